/*
 * These tests drive the category selection dialog through its real widgets and check what it
 * reports back. The expected rows sit in one table and one code list, and the fixture's helpers
 * find the table widget, read its check boxes and click them as a mouse would. Tests set a state
 * by code, by button or by click, then compare GetCategoryVector, the ticked codes in row order,
 * with GetAllCategoryCodes, which stays the full list whatever is ticked. Cases that click at a
 * table position show the dialog first, while those that end the dialog act from a watcher
 * callback during exec.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>

#include "CollabFixture.h"
#include "Widgets.h"
#include "Dialog/KvCollabrationSelectScopeDlg.h"
#include "ModalWatcher.h"

namespace {

using kvtest::Child;

using kv::KvCollabrationSelectScopeDlg;
using Codes = std::vector<std::wstring>;

// Item data role under which the first column carries its category code. It has to equal the role
// the dialog writes to, or the lookup yields an invalid value and the code comparison fails.
constexpr int CodeRole = Qt::UserRole + 5;

struct CategoryRow
{
    const wchar_t* Code;
    const char* Source; // UTF-8
    const char* Imported;
};

// The position in this array is the expected table row, so the order matters. The narrow strings
// are decoded with fromUtf8 and must therefore be compiled as UTF-8.
const CategoryRow Rows[] = {
    {L"31211000", "结构柱", "柱"},   {L"31211300", "结构墙", "墙"},   {L"31211900", "结构梁", "梁"},
    {L"31212200", "结构板", "板"},   {L"31212810", "墙洞口", "墙洞"}, {L"31212820", "板洞口", "板洞"},
    {L"33333333", "轴网", "轴网"},
};

// Same codes in the same order as Rows; a category added to one must be added to the other, and
// the literal row counts of 7 changed with them.
const Codes AllCodes{L"31211000", L"31211300", L"31211900", L"31212200", L"31212810", L"31212820", L"33333333"};

class ScopeDialogTest : public kvtest::CollabFixture
{
protected:
    static QTableWidget* Table(QWidget& dialog) { return Child<QTableWidget>(dialog, "typeTableWidget"); }

    // Reads the widget itself rather than the dialog's getters, so the two can be checked against
    // each other. A row with no item in the first column counts as unticked.
    static std::vector<bool> Ticks(QWidget& dialog)
    {
        std::vector<bool> ticks;
        QTableWidget* table = Table(dialog);
        for (int row = 0; row < table->rowCount(); ++row)
            ticks.push_back(table->item(row, 0) && table->item(row, 0)->checkState() == Qt::Checked);
        return ticks;
    }

    // Clicks the check box of a row, as a user does.
    static void ClickTick(QTableWidget* table, int row)
    {
        const QModelIndex index = table->model()->index(row, 0);
        // The row must lie inside the viewport, or its rectangle falls outside the area that can
        // be clicked.
        table->scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualRect(index);
        // The style lays out room for a check box only when this feature is set; without it the
        // rectangle asked for below would not mark the box.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        // The click goes to the viewport, not the table, because visualRect gives viewport
        // coordinates.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return when it fails.
    static void Show(QWidget& dialog)
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
};

TEST_F(ScopeDialogTest, AFreshDialogTicksEveryCategoryInCodeOrder)
{
    KvCollabrationSelectScopeDlg dialog;
    QTableWidget* table = Table(dialog);
    // The size is asserted before the loop, which indexes both the table and Rows up to 6.
    ASSERT_EQ(table->rowCount(), 7);
    ASSERT_EQ(table->columnCount(), 2);
    for (int row = 0; row < 7; ++row)
    {
        SCOPED_TRACE(row);
        const QTableWidgetItem* source = table->item(row, 0);
        const QTableWidgetItem* imported = table->item(row, 1);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(source->checkState(), Qt::Checked);
        EXPECT_EQ(source->text(), QString::fromUtf8(Rows[row].Source));
        EXPECT_EQ(source->toolTip(), QString::fromUtf8(Rows[row].Source));
        EXPECT_EQ(source->data(CodeRole).toString(), QString::fromWCharArray(Rows[row].Code));
        EXPECT_EQ(imported->text(), QString::fromUtf8(Rows[row].Imported));
        EXPECT_EQ(imported->toolTip(), QString::fromUtf8(Rows[row].Imported));
        // The second column is plain text: no code, and no check state at all, which differs from
        // being unchecked because an item without one shows no box.
        EXPECT_FALSE(imported->data(CodeRole).isValid());
        EXPECT_FALSE(imported->data(Qt::CheckStateRole).isValid());
        EXPECT_TRUE(source->flags() & Qt::ItemIsUserCheckable);
        ASSERT_NE(table->verticalHeaderItem(row), nullptr);
        // The accessible description of a row header is its zero-based index, "0" to "6".
        EXPECT_EQ(table->model()->headerData(row, Qt::Vertical, Qt::AccessibleDescriptionRole).toString(),
                  QString::number(row));
    }
    EXPECT_EQ(dialog.GetCategoryVector(), AllCodes);
    EXPECT_EQ(dialog.GetAllCategoryCodes(), AllCodes);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(ScopeDialogTest, FormIsAResizableDialogWithOnlyACloseButton)
{
    // Declared before the dialog so that it is destroyed after it; the dialog then detaches itself
    // and is not deleted a second time as a child.
    QWidget parent;
    KvCollabrationSelectScopeDlg dialog(&parent);
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KvCollabrationSelectScopeDlg"));
    EXPECT_EQ(dialog.size(), QSize(300, 400));
    // Equal minimum and maximum sizes would mean a fixed size.
    EXPECT_NE(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_SetFont));

    const Qt::WindowFlags flags = dialog.windowFlags();
    // Compared as a whole value after masking, since Qt::Dialog shares a bit with Qt::Window and a
    // plain bit test would also accept other window types.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(Child<QWidget>(dialog, "layoutWidget")->geometry(), QRect(10, 350, 281, 33));
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBox")->geometry(), QRect(10, 10, 276, 321));
    for (const char* name : {"okButton", "cancelButton", "SelectAllBtn", "UnSelectAllBtn"})
        EXPECT_NE(Child<QPushButton>(dialog, name), nullptr);

    QTableWidget* table = Table(dialog);
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table->wordWrap());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(ScopeDialogTest, FormTextsAreTranslatedButCategoryNamesShownAsWritten)
{
    // Must come before the dialog is constructed, so that the texts fetched while it is built
    // carry the marker.
    vorn::sim::Host::SetTranslationMarker(L"@");
    KvCollabrationSelectScopeDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("@选择同步范围"));
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBox")->title(), QStringLiteral("@按类型选择"));
    EXPECT_EQ(Child<QPushButton>(dialog, "okButton")->text(), QStringLiteral("@确定"));
    EXPECT_EQ(Child<QPushButton>(dialog, "cancelButton")->text(), QStringLiteral("@取消"));
    EXPECT_EQ(Child<QPushButton>(dialog, "SelectAllBtn")->text(), QStringLiteral("@全选"));
    EXPECT_EQ(Child<QPushButton>(dialog, "UnSelectAllBtn")->text(), QStringLiteral("@全不选"));

    QTableWidget* table = Table(dialog);
    const QStringList headers{QStringLiteral("@原构件类别"), QStringLiteral("@导入后构件类别")};
    for (int column = 0; column < 2; ++column)
    {
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
        EXPECT_EQ(table->model()->headerData(column, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(),
                  headers[column]);
    }
    // No marker here: category names reach the table untranslated. The first and last rows are
    // sampled, one from each column.
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("结构柱"));
    EXPECT_EQ(table->item(6, 1)->text(), QStringLiteral("轴网"));
    for (const auto& request : vorn::sim::Host::Translations())
        EXPECT_EQ(request.Context, L"KvUiCollaboration");
}

// Given is what the caller passes, in any order; Ticked is the expected result, in row order. Name
// becomes part of the test name, so it must be unique and hold only letters, digits or
// underscores.
struct SetCodesCase
{
    const char* Name;
    Codes Given;
    Codes Ticked;
};

class ScopeDialogSetCodesTest : public ScopeDialogTest, public ::testing::WithParamInterface<SetCodesCase>
{
};

TEST_P(ScopeDialogSetCodesTest, TicksExactlyTheRowsOfTheGivenCodes)
{
    KvCollabrationSelectScopeDlg dialog;
    // Start from a mix, so a row left as it was shows.
    dialog.SetCategoryCodes({L"31211000", L"31212820"});
    // The new set replaces the old one. For BeamAndGrid, rows 0 and 5 are ticked beforehand and
    // must be cleared, leaving rows 2 and 6.
    dialog.SetCategoryCodes(GetParam().Given);
    EXPECT_EQ(dialog.GetCategoryVector(), GetParam().Ticked);
    EXPECT_EQ(dialog.GetAllCategoryCodes(), AllCodes);
}

// Codes match only as whole strings: "3121" begins six of the codes yet ticks none, and a trailing
// space also prevents a match. Unknown codes are ignored, and a repeated code appears once in the
// result.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScopeDialogSetCodesTest,
    ::testing::Values(SetCodesCase{"BeamAndGrid", {L"31211900", L"33333333"}, {L"31211900", L"33333333"}},
                      SetCodesCase{"OrderOfTheRowsNotOfTheCodes", {L"33333333", L"31211000"}, {L"31211000", L"33333333"}},
                      SetCodesCase{"Duplicates", {L"31212200", L"31212200"}, {L"31212200"}},
                      SetCodesCase{"Empty", {}, {}},
                      SetCodesCase{"UnknownCodes", {L"99999999", L""}, {}},
                      SetCodesCase{"TrailingSpace", {L"31211900 "}, {}},
                      SetCodesCase{"Prefix", {L"3121"}, {}},
                      SetCodesCase{"All", AllCodes, AllCodes}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScopeDialogTest, ButtonsTickAndUntickEveryRowOnPress)
{
    KvCollabrationSelectScopeDlg dialog;
    Show(dialog);
    QPushButton* none = Child<QPushButton>(dialog, "UnSelectAllBtn");
    QPushButton* all = Child<QPushButton>(dialog, "SelectAllBtn");

    // They act as the mouse button goes down.
    QTest::mousePress(none, Qt::LeftButton);
    EXPECT_EQ(Ticks(dialog), std::vector<bool>(7, false));
    EXPECT_TRUE(dialog.GetCategoryVector().empty());
    QTest::mouseRelease(none, Qt::LeftButton);
    EXPECT_EQ(dialog.GetAllCategoryCodes(), AllCodes);

    // With all rows cleared, one click on row 2 ticks it alone. This also leaves a mixed state for
    // the next button, which must keep that row ticked while ticking the other six.
    ClickTick(Table(dialog), 2);
    EXPECT_EQ(dialog.GetCategoryVector(), Codes{L"31211900"});

    QTest::mousePress(all, Qt::LeftButton);
    EXPECT_EQ(dialog.GetCategoryVector(), AllCodes);
    QTest::mouseRelease(all, Qt::LeftButton);
}

TEST_F(ScopeDialogTest, UserTicksChangeTheResult)
{
    KvCollabrationSelectScopeDlg dialog;
    Show(dialog);
    // Every row starts ticked, so these two clicks untick rows 0 and 6 and leave the five codes
    // between them.
    ClickTick(Table(dialog), 0);
    ClickTick(Table(dialog), 6);
    EXPECT_EQ(dialog.GetCategoryVector(),
              (Codes{L"31211300", L"31211900", L"31212200", L"31212810", L"31212820"}));
    // A second click on the same row ticks it again, and as the last row its code returns to the
    // end of the result.
    ClickTick(Table(dialog), 6);
    EXPECT_EQ(dialog.GetCategoryVector().back(), L"33333333");
}

TEST_F(ScopeDialogTest, InitDialogRebuildsEveryRowTicked)
{
    KvCollabrationSelectScopeDlg dialog;
    // Clearing first makes the renewed ticks visible. The row count must still be 7 afterwards,
    // since rows added to the old ones would give 14.
    dialog.SetCategoryCodes({});
    dialog.InitDialog();
    EXPECT_EQ(Table(dialog)->rowCount(), 7);
    EXPECT_EQ(dialog.GetCategoryVector(), AllCodes);
    EXPECT_EQ(dialog.GetAllCategoryCodes(), AllCodes);
}

struct ExecCase
{
    const char* Name;
    const char* Button; // null: the window is closed
    int Result;
};

class ScopeDialogExecTest : public ScopeDialogTest, public ::testing::WithParamInterface<ExecCase>
{
};

TEST_P(ScopeDialogExecTest, EndingTheDialogLeavesTheTicksAlone)
{
    KvCollabrationSelectScopeDlg dialog;
    dialog.SetCategoryCodes({L"31212810"});
    // Created before exec, which blocks until the dialog ends, so the callback has to do the
    // clicking. It holds the dialog by reference and relies on the dialog outliving it.
    kvtest::ModalWatcher watcher([&](QWidget* shown) {
        if (shown != &dialog)
            return;
        if (GetParam().Button)
            QTest::mouseClick(Child<QPushButton>(dialog, GetParam().Button), Qt::LeftButton);
        else
            dialog.close();
    });
    EXPECT_EQ(dialog.exec(), GetParam().Result);
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(dialog.GetCategoryVector(), Codes{L"31212810"});
}

// Closing the window gives the same result as Cancel, because QDialog treats a close as a
// rejection.
INSTANTIATE_TEST_SUITE_P(Endings, ScopeDialogExecTest,
                         ::testing::Values(ExecCase{"Ok", "okButton", QDialog::Accepted},
                                           ExecCase{"Cancel", "cancelButton", QDialog::Rejected},
                                           ExecCase{"CloseButton", nullptr, QDialog::Rejected}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ScopeDialogTest, AcceptingWithNothingTickedIsAllowed)
{
    KvCollabrationSelectScopeDlg dialog;
    kvtest::ModalWatcher watcher([&](QWidget*) {
        // The order matters: the OK click ends the dialog, so the rows have to be cleared before
        // it.
        QTest::mouseClick(Child<QPushButton>(dialog, "UnSelectAllBtn"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.GetCategoryVector().empty());
    EXPECT_EQ(dialog.GetAllCategoryCodes(), AllCodes);
}

} // namespace
