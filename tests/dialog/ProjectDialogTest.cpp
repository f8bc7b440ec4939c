/*
 * Checks the dialog for choosing a project and its packages, and the scope dialog opened from it,
 * against a simulated platform. Each test starts with a store loaded from JSON text and a
 * logged-in user; building the dialog lists that user's projects and selects the first, the
 * selection fills the package table, and the ticked rows decide which dataset ids the getters
 * return. The categories are a separate choice made in the scope dialog. Most input is real mouse
 * clicks, so dialogs are shown before they are clicked. Modal windows block the call that opens
 * them, so a ModalWatcher has to be in place before that call.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>

#include "CollabFixture.h"
#include "Widgets.h"
#include "Dialog/KvCollabrationProjectSelDlg.h"
#include "Dialog/KvCollabrationSelectScopeDlg.h"
#include "ModalWatcher.h"
#include "wyd/sim/Platform.h"

namespace {

using kvtest::Child;

using kv::KvCollabrationProjectSelDlg;
using kv::KvCollabrationSelectScopeDlg;
using Codes = std::vector<std::wstring>;
using Ticks = std::vector<bool>;

// The project id sits on the list items and the package id on the first column of the table. The
// tests read the ids back through these numbers, so they must equal the roles the dialog writes.
constexpr int ProjectIdRole = Qt::UserRole + 1;
constexpr int PackageIdRole = Qt::UserRole + 2;
constexpr int CodeRole = Qt::UserRole + 5;

// In the row order of the scope dialog, so a tick at index 2 there stands for the third code here.
const Codes AllCodes{L"31211000", L"31211300", L"31211900", L"31212200", L"31212810", L"31212820", L"33333333"};

// P1 offers PK-1 {ds-b, ds-c}, PK-2 {ds-a, ds-c} and PK-4 {ds-d}; PK-3 holds
// only a dataset in edit. P2 is listed but closed to the user, P3 has no
// submitted dataset, P4 hands out a null package and one without property.
const char* const StoreText = R"({
  "statuses": [{"text": "已提交", "value": 2}, {"text": "编辑中", "value": 1}],
  "accounts": [{"user": "u", "password": %PASSWORD%, "projects": %ACCESS%}],
  "projects": [
    {"id": "P1", "name": "一号楼",
     "items": [{"id": "I1", "datasets": [
       {"id": "ds-a", "status": "已提交"}, {"id": "ds-b", "status": "已提交"}, {"id": "ds-c", "status": "已提交"},
       {"id": "ds-d", "status": "已提交"}, {"id": "ds-e", "status": "编辑中"}]}],
     "packages": [
       {"property": {"id": "PK-1", "name": "结构一层", "responsible": "张三", "date": "2024-03-05"},
        "units": [{"datasets": ["ds-c", "ds-e"]}, {"datasets": ["ds-b"]}]},
       {"property": {"id": "PK-2", "name": "结构二层", "responsible": "李四", "date": "2024/04/01 08:00"},
        "units": [{"datasets": ["ds-a", "ds-c"]}]},
       {"property": {"id": "PK-3", "name": "编辑中的包", "responsible": "王五"}, "units": [{"datasets": ["ds-e"]}]},
       {"property": {"id": "PK-4", "name": "三层", "date": "昨天"}, "units": [{"datasets": ["ds-d"]}]}]},
    {"id": "P2", "name": "无权限项目",
     "packages": [{"property": {"id": "PK-X", "name": "X"}, "units": [{"datasets": ["ds-a"]}]}]},
    {"id": "P3", "name": "未提交项目",
     "packages": [{"property": {"id": "PK-E", "name": "E"}, "units": [{"datasets": ["ds-e"]}]}]},
    {"id": "P4", "name": "带空项",
     "packages": [null, {"property": null, "units": [{"datasets": ["ds-a"]}]},
                  {"property": {"id": "PK-5", "name": "五"}, "units": [null, {"datasets": ["ds-d"]}]}]}],
  "datasets": [{"id": "ds-a"}, {"id": "ds-b"}, {"id": "ds-c"}, {"id": "ds-d"}, {"id": "ds-e"}]
})";

// The order here becomes the order of the list, and tests click by row: 0 is P1, 1 is P2, 2 is P3
// and 3 is P4. The null entry gets no row, so it does not shift P3 and P4.
const char* const DefaultAccess =
    R"([{"project": "P1"}, {"project": "P2", "open": false}, null, {"project": "P3"}, {"project": "P4"}])";

void LoadStore(const std::string& access)
{
    std::string text = StoreText;
    // The counts 10 and 8 are the lengths of the two placeholders, percent signs included.
    // Renaming a placeholder means changing its length here too, or part of it stays in the JSON.
    text.replace(text.find("%PASSWORD%"), 10, wyd::sim::Platform::MakePasswordEntry(L"pw", 1000));
    text.replace(text.find("%ACCESS%"), 8, access);
    std::string error;
    ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(text, "dialog-store.json", error)) << error;
}

// Besides collecting the messages, fails the test for a warning from any other function. Callers
// therefore clear the host's records just before the step they examine, or earlier warnings would
// count as well.
std::vector<std::wstring> WarningsFrom(const std::string& function)
{
    std::vector<std::wstring> messages;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
    {
        EXPECT_EQ(warning.Function, function) << vorn::sim::Utf8(warning.Message);
        messages.push_back(warning.Message);
    }
    return messages;
}

class ProjectDialogTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the store is loaded and the user logged in, so a
        // test body can build the dialog straight away.
        CollabFixture::SetUp();
        LogIn(DefaultAccess);
    }

    // Can be called again inside a test to replace the store and the user's project list. A failed
    // ASSERT in LoadStore leaves only LoadStore, so the login is still tried and then reports its
    // own failure.
    static void LogIn(const std::string& access)
    {
        LoadStore(access);
        ASSERT_TRUE(kvtest::LogInDirectly(L"u", L"pw"));
    }

    static QListWidget* List(QWidget& d) { return Child<QListWidget>(d, "projectListWidget"); }
    static QTableWidget* Table(QWidget& d) { return Child<QTableWidget>(d, "dataTableWidget"); }

    static void Show(QWidget& dialog)
    {
        dialog.show();
        // The window is made active as well as visible, since the box about lacking access takes
        // the active window as its parent.
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }

    // Clicks a project of the list, as a user does.
    static void ClickProject(QWidget& dialog, int row)
    {
        QListWidget* list = List(dialog);
        QListWidgetItem* item = list->item(row);
        ASSERT_NE(item, nullptr);
        // visualItemRect is in viewport coordinates, so the click goes to the viewport and not to
        // the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
        // Confirms that the click selected the row, so a missed click is reported here and not as
        // a puzzling table later.
        ASSERT_EQ(list->currentRow(), row);
    }

    // Clicks the check box of a package row.
    static void ClickTick(QTableWidget* table, int row)
    {
        const QModelIndex index = table->model()->index(row, 0);
        // A row outside the visible area has no usable rectangle to click, so it is scrolled into
        // view before visualRect is asked.
        table->scrollTo(index);
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualRect(index);
        // The style reserves room for a check box only when this feature is set; without it the
        // box rectangle would come out empty.
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        // Asks the style where the box lies, because only a click inside it toggles the tick. A
        // click elsewhere in the cell just selects the row.
        const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }

    static Ticks RowTicks(QWidget& dialog)
    {
        Ticks ticks;
        QTableWidget* table = Table(dialog);
        // A row without an item in its first column counts as not ticked, so tables with empty
        // rows can be read too.
        for (int row = 0; row < table->rowCount(); ++row)
            ticks.push_back(table->item(row, 0) && table->item(row, 0)->checkState() == Qt::Checked);
        return ticks;
    }

    // Brings the rows to the wanted ticks by clicking only those that differ, since a click
    // toggles. It expects an item in the first column of each row, unlike RowTicks.
    static void SetTicks(QWidget& dialog, const Ticks& wanted)
    {
        QTableWidget* table = Table(dialog);
        ASSERT_EQ(size_t(table->rowCount()), wanted.size());
        for (int row = 0; row < table->rowCount(); ++row)
            if ((table->item(row, 0)->checkState() == Qt::Checked) != wanted[row])
                ClickTick(table, row);
        // Reads the table again, so a click that missed its box stops here.
        ASSERT_EQ(RowTicks(dialog), wanted);
    }

    // Gives "(none)" where the cell has no item at all, which keeps that apart from an item whose
    // text is empty, such as the unnamed responsible of PK-4.
    static std::vector<QString> Column(QWidget& dialog, int column, int role = Qt::DisplayRole)
    {
        std::vector<QString> texts;
        QTableWidget* table = Table(dialog);
        for (int row = 0; row < table->rowCount(); ++row)
            texts.push_back(table->item(row, column) ? table->item(row, column)->data(role).toString()
                                                     : QStringLiteral("(none)"));
        return texts;
    }
};

TEST_F(ProjectDialogTest, FormIsAFixedDialogWithOnlyACloseButton)
{
    KvCollabrationProjectSelDlg dialog;
    EXPECT_EQ(dialog.parentWidget(), nullptr);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KvCollabrationProjectSelDlg"));
    EXPECT_EQ(dialog.size(), QSize(506, 342));
    // Minimum and maximum both equal the size, which is what keeps the user from resizing the
    // dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(506, 342));
    EXPECT_EQ(dialog.maximumSize(), QSize(506, 342));
    EXPECT_EQ(dialog.font().family(), QStringLiteral("微软雅黑"));

    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBox")->geometry(), QRect(9, 9, 210, 288));
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBox_2")->geometry(), QRect(225, 9, 271, 288));
    EXPECT_EQ(Child<QWidget>(dialog, "layoutWidget")->geometry(), QRect(9, 303, 481, 27));
    EXPECT_TRUE(Child<QPushButton>(dialog, "regionSelButton")->isEnabled());

    QListWidget* list = List(dialog);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);

    QTableWidget* table = Table(dialog);
    EXPECT_EQ(table->columnCount(), 3);
    EXPECT_TRUE(table->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(table->wordWrap());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    // Section 0 exists only because the preselected P1 fills the table; an empty table would have
    // no row to ask about.
    EXPECT_EQ(table->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
}

TEST_F(ProjectDialogTest, FormTextsAreTranslatedButPlatformTextsShownAsGiven)
{
    // Set before the dialog is built, since its texts are translated during construction. The
    // marker shows which texts went through translation.
    vorn::sim::Host::SetTranslationMarker(L"@");
    KvCollabrationProjectSelDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("@同步模型"));
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBox")->title(), QStringLiteral("@项目"));
    EXPECT_EQ(Child<QGroupBox>(dialog, "groupBox_2")->title(), QStringLiteral("@模型"));
    EXPECT_EQ(Child<QPushButton>(dialog, "regionSelButton")->text(), QStringLiteral("@选择同步范围"));
    EXPECT_EQ(Child<QPushButton>(dialog, "okButton")->text(), QStringLiteral("@确定"));
    EXPECT_EQ(Child<QPushButton>(dialog, "cancelButton")->text(), QStringLiteral("@取消"));

    QTableWidget* table = Table(dialog);
    const QStringList headers{QStringLiteral("@交付包"), QStringLiteral("@负责人"), QStringLiteral("@日期")};
    for (int column = 0; column < 3; ++column)
    {
        EXPECT_EQ(table->horizontalHeaderItem(column)->text(), headers[column]);
        // The accessible description of each header must carry the same translated text as the
        // visible one.
        EXPECT_EQ(table->model()->headerData(column, Qt::Horizontal, Qt::AccessibleDescriptionRole).toString(),
                  headers[column]);
    }
    // Names and dates from the platform carry no marker, so they were not sent through
    // translation.
    EXPECT_EQ(List(dialog)->item(0)->text(), QStringLiteral("一号楼"));
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("结构一层"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("张三"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("2024-03-05"));
    for (const auto& request : vorn::sim::Host::Translations())
        EXPECT_EQ(request.Context, L"KvUiCollaboration");
}

TEST_F(ProjectDialogTest, ProjectsAreListedAsThePlatformGivesThem)
{
    KvCollabrationProjectSelDlg dialog;
    QListWidget* list = List(dialog);
    ASSERT_EQ(list->count(), 4); // the null entry is passed over
    // The two arrays run in parallel and follow the access list. P2 appears although it is closed
    // to the user; that is reported only when it is selected.
    const char* const names[] = {"一号楼", "无权限项目", "未提交项目", "带空项"};
    const char* const ids[] = {"P1", "P2", "P3", "P4"};
    for (int row = 0; row < 4; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(list->item(row)->text(), QString::fromUtf8(names[row]));
        EXPECT_EQ(list->item(row)->toolTip(), QString::fromUtf8(names[row]));
        EXPECT_EQ(list->item(row)->data(ProjectIdRole).toString(), QString::fromLatin1(ids[row]));
    }
    // The first row is already current without a click, and the getters answer for it straight
    // from construction.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(dialog.GetSelProjectId(), L"P1");
    EXPECT_EQ(dialog.GetSelCategoryCodes(), AllCodes);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(ProjectDialogTest, PackagesWithSubmittedDatasetsFillTheTableFirstOneTicked)
{
    KvCollabrationProjectSelDlg dialog;
    QTableWidget* table = Table(dialog);
    // P1 has four packages but gets three rows: PK-3 holds only ds-e, which is still in edit, so
    // it is left out without a gap.
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(Column(dialog, 0), (std::vector<QString>{"结构一层", "结构二层", "三层"}));
    EXPECT_EQ(Column(dialog, 0, Qt::ToolTipRole), Column(dialog, 0));
    EXPECT_EQ(Column(dialog, 0, PackageIdRole), (std::vector<QString>{"PK-1", "PK-2", "PK-4"}));
    // PK-4 names no responsible, which gives an item with empty text, not an absent item.
    EXPECT_EQ(Column(dialog, 1), (std::vector<QString>{"张三", "李四", ""}));
    EXPECT_EQ(Column(dialog, 1, Qt::ToolTipRole), Column(dialog, 1));
    // Dates are shown exactly as the platform writes them. Different formats, and even a word that
    // is no date, pass through unparsed.
    EXPECT_EQ(Column(dialog, 2), (std::vector<QString>{"2024-03-05", "2024/04/01 08:00", "昨天"}));
    EXPECT_EQ(Column(dialog, 2, Qt::ToolTipRole), Column(dialog, 2));
    EXPECT_EQ(RowTicks(dialog), (Ticks{true, false, false}));
    for (int row = 0; row < 3; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_TRUE(table->item(row, 0)->flags() & Qt::ItemIsUserCheckable);
        // Only the first column carries the package id and the check box; the other cells must
        // have neither.
        EXPECT_FALSE(table->item(row, 1)->data(PackageIdRole).isValid());
        EXPECT_FALSE(table->item(row, 1)->data(Qt::CheckStateRole).isValid());
        ASSERT_NE(table->verticalHeaderItem(row), nullptr);
        // The accessible description of a row header is the row number counted from 0.
        EXPECT_EQ(table->model()->headerData(row, Qt::Vertical, Qt::AccessibleDescriptionRole).toString(),
                  QString::number(row));
    }
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

struct TickCase
{
    const char* Name;
    // One entry for each of P1's three rows: PK-1, PK-2, PK-4.
    Ticks Ticked;
    Codes DatasetIds;
};

class ProjectDialogTickTest : public ProjectDialogTest, public ::testing::WithParamInterface<TickCase>
{
};

TEST_P(ProjectDialogTickTest, TickedPackagesGiveTheirSubmittedDatasetsSortedAndOnce)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    SetTicks(dialog, GetParam().Ticked);
    EXPECT_EQ(dialog.GetSelDatasetIds(), GetParam().DatasetIds);
    EXPECT_EQ(dialog.GetSelProjectId(), L"P1");
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

// PK-1 lists ds-c and ds-e, then ds-b; ds-e is in edit and drops out, and sorting gives ds-b,
// ds-c. Ticking PK-2 as well adds ds-a, which sorts to the front although its row comes later, and
// ds-c, which both packages hold, appears once. With nothing ticked the result is empty, without a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectDialogTickTest,
    ::testing::Values(TickCase{"FirstByDefault", {true, false, false}, {L"ds-b", L"ds-c"}},
                      TickCase{"SharedIdOnceLaterRowFirst", {true, true, false}, {L"ds-a", L"ds-b", L"ds-c"}},
                      TickCase{"AllThree", {true, true, true}, {L"ds-a", L"ds-b", L"ds-c", L"ds-d"}},
                      TickCase{"LastTwo", {false, true, true}, {L"ds-a", L"ds-c", L"ds-d"}},
                      TickCase{"None", {false, false, false}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProjectDialogTest, AnotherProjectRebuildsTheTableAndResetsTheTicks)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    SetTicks(dialog, {false, true, true});
    // The getter returns a reference, so a caller can also set the categories through it. The
    // value must survive the project changes below.
    dialog.GetSelCategoryCodes() = {L"31211900"};

    ClickProject(dialog, 2); // nothing submitted
    EXPECT_EQ(Table(dialog)->rowCount(), 0);
    EXPECT_EQ(dialog.GetSelProjectId(), L"P3");
    // With no rows there is nothing ticked, so no ids from the former project may remain.
    EXPECT_TRUE(dialog.GetSelDatasetIds().empty());

    ClickProject(dialog, 0);
    // The ticks on the second and third rows are forgotten: coming back to P1 builds the table
    // anew with only its first row ticked.
    EXPECT_EQ(RowTicks(dialog), (Ticks{true, false, false}));
    EXPECT_EQ(dialog.GetSelProjectId(), L"P1");
    EXPECT_EQ(dialog.GetSelDatasetIds(), (Codes{L"ds-b", L"ds-c"}));
    // Categories belong to the dialog, not to the project, so both changes leave them alone.
    EXPECT_EQ(dialog.GetSelCategoryCodes(), Codes{L"31211900"});
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(ProjectDialogTest, AProjectWithoutAccessIsReportedOncePerSelection)
{
    vorn::sim::Host::SetTranslationMarker(L"@");
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);

    // Copies what the box shows, because the box itself is gone by the time the checks run.
    struct Box
    {
        QString Title, Text;
        QMessageBox::StandardButtons Buttons;
        QWidget* Parent;
    };
    std::vector<Box> boxes;
    // Set up before the click, because the click does not return until the box is closed, and it
    // is this callback that closes it. An ASSERT in here leaves only the callback.
    kvtest::ModalWatcher watcher([&](QWidget* shown) {
        auto* box = qobject_cast<QMessageBox*>(shown);
        ASSERT_NE(box, nullptr);
        boxes.push_back({box->windowTitle(), box->text(), box->standardButtons(), box->parentWidget()});
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });

    ClickProject(dialog, 1);
    ASSERT_EQ(boxes.size(), 1u);
    // The marker is set but does not appear, so the title and the text of this box are shown
    // untranslated.
    EXPECT_EQ(boxes[0].Title, QStringLiteral("提示"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("该用户没有访问该项目的权限"));
    EXPECT_EQ(boxes[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(boxes[0].Parent, &dialog); // the active window
    EXPECT_EQ(Table(dialog)->rowCount(), 0);
    // The closed project stays selected and its id is still returned; just the table and the
    // dataset ids are empty.
    EXPECT_EQ(dialog.GetSelProjectId(), L"P2");
    EXPECT_TRUE(dialog.GetSelDatasetIds().empty());

    // Selecting an open project brings no box, and going back to the closed one reports it again,
    // so the message follows each selection and is not shown just once per dialog.
    ClickProject(dialog, 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Table(dialog)->rowCount(), 3);
    ClickProject(dialog, 1);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(ProjectDialogTest, AClosedFirstProjectIsReportedWhileTheDialogIsBuilt)
{
    // Logs in again with the closed project in the first place, so that the preselection itself
    // runs into it.
    LogIn(R"([{"project": "P2", "open": false}, {"project": "P1"}])");
    int boxes = 0;
    // Must exist before the dialog does: the box opens inside the dialog's constructor, which
    // waits until it is closed.
    kvtest::ModalWatcher watcher([&](QWidget* shown) {
        if (auto* box = qobject_cast<QMessageBox*>(shown))
        {
            ++boxes;
            box->button(QMessageBox::Ok)->click();
        }
    });
    KvCollabrationProjectSelDlg dialog;
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(dialog.GetSelProjectId(), L"P2");
    EXPECT_EQ(Table(dialog)->rowCount(), 0);
    EXPECT_TRUE(dialog.GetSelDatasetIds().empty());
    // The category list is complete even though the first project could not be opened.
    EXPECT_EQ(dialog.GetSelCategoryCodes(), AllCodes);
}

TEST_F(ProjectDialogTest, NullAndPropertylessPackagesLeaveEmptyRowsAtTheEnd)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    // Drops what was recorded so far, so that only the warnings caused by the click on P4 are
    // compared.
    vorn::sim::Host::ClearRecords();
    ClickProject(dialog, 3);
    // One warning for two unusable packages: the one without property is reported, the null one is
    // passed over silently.
    EXPECT_EQ(WarningsFrom("kv::KvCollabrationProjectSelDlg::InitDatasets"),
              std::vector<std::wstring>{L"item->GetProperty()为空"});

    QTableWidget* table = Table(dialog);
    ASSERT_EQ(table->rowCount(), 3);
    // P4's three packages give three rows, but only PK-5 can be filled. It moves up to row 0
    // although it comes last in the store, and rows 1 and 2 stay without items.
    EXPECT_EQ(Column(dialog, 0), (std::vector<QString>{"五", "(none)", "(none)"}));
    EXPECT_EQ(RowTicks(dialog), (Ticks{true, false, false}));
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(table->item(2, column), nullptr);

    vorn::sim::Host::ClearRecords();
    // The null unit inside PK-5 is skipped, and its other unit gives ds-d.
    EXPECT_EQ(dialog.GetSelDatasetIds(), Codes{L"ds-d"});
    // Reading the ids warns once for each of the two rows without an item. The records were
    // cleared just before, so the warning from filling the table is not mixed in.
    EXPECT_EQ(WarningsFrom("kv::KvCollabrationProjectSelDlg::GetSelDatasetIds"),
              (std::vector<std::wstring>{L"pItem为空", L"pItem为空"}));
}

struct EmptyCase
{
    const char* Name;
    bool ManagerAvailable;
    bool LoggedIn;
    // JSON for the user's project list, put into the store in place of the default one.
    const char* Access;
    std::vector<std::wstring> Warnings; // from InitProjects
};

class ProjectDialogEmptyTest : public ProjectDialogTest, public ::testing::WithParamInterface<EmptyCase>
{
};

TEST_P(ProjectDialogEmptyTest, NothingToChooseGivesEmptyResultsButEveryCategory)
{
    const EmptyCase& c = GetParam();
    // Undoes the login made by SetUp, so that each case decides for itself whether a user is
    // logged in.
    wyd::sim::Platform::Reset();
    LoadStore(c.Access);
    if (c.LoggedIn)
    {
        ASSERT_TRUE(kvtest::LogInDirectly(L"u", L"pw"));
    }
    // Switched after the login, so the case without a manager still has a logged-in user and
    // differs only in the manager.
    wyd::sim::Platform::SetProjectManagerAvailable(c.ManagerAvailable);
    // WarningsFrom rejects warnings from other functions, so anything recorded during the setup
    // has to go first.
    vorn::sim::Host::ClearRecords();

    KvCollabrationProjectSelDlg dialog;
    EXPECT_EQ(WarningsFrom("kv::KvCollabrationProjectSelDlg::InitProjects"), c.Warnings);
    EXPECT_EQ(List(dialog)->count(), 0);
    EXPECT_EQ(Table(dialog)->rowCount(), 0);
    // The columns are there even when no project is, since they come with the form and not with
    // the data.
    EXPECT_EQ(Table(dialog)->columnCount(), 3);
    EXPECT_EQ(dialog.GetSelProjectId(), L"");
    EXPECT_TRUE(dialog.GetSelDatasetIds().empty());
    EXPECT_EQ(dialog.GetSelCategoryCodes(), AllCodes);
}

// Only the absent project manager is worth a warning. A user who is not logged in, or whose list
// holds just a null entry, gives an empty dialog without any message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectDialogEmptyTest,
    ::testing::Values(EmptyCase{"NoProjectManager", false, true, DefaultAccess, {L"pProjectManager为空"}},
                      EmptyCase{"NobodyLoggedIn", true, false, DefaultAccess, {}},
                      EmptyCase{"NoProjectsForTheUser", true, true, "[null]", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProjectDialogTest, ALostProjectManagerEmptiesTheTable)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    // Taken away after the dialog was filled, so the list still has its rows and P4 can be
    // clicked.
    wyd::sim::Platform::SetProjectManagerAvailable(false);
    vorn::sim::Host::ClearRecords();
    ClickProject(dialog, 3);
    EXPECT_EQ(WarningsFrom("kv::KvCollabrationProjectSelDlg::InitDatasets"),
              std::vector<std::wstring>{L"pProjectManager为空"});
    // The rows of P1 must not stay behind, or the ids would belong to another project than the
    // selected one.
    EXPECT_EQ(Table(dialog)->rowCount(), 0);
    EXPECT_EQ(dialog.GetSelProjectId(), L"P4");
    EXPECT_TRUE(dialog.GetSelDatasetIds().empty());
}

// One opening of the scope dialog. The steps run on the same project dialog, so ShownTicked has to
// match what the last accepted step left.
struct ScopeStep
{
    Ticks ShownTicked; // the scope dialog's rows when it opens
    Ticks Wanted;      // empty: leave the rows as they are
    bool Accept;
    Codes After;
};

TEST_F(ProjectDialogTest, TheScopeDialogNarrowsTheCategoriesAndRemembersThem)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    const Ticks all(7, true), none(7, false);
    // Ticks at indexes 2 and 6, which AllCodes maps to 31211900 and 33333333.
    const Ticks beamAndGrid{false, false, true, false, false, false, true};
    // Cancelled steps leave both the codes and the next opening as they were: after the third step
    // the fourth still opens with two ticks. Accepting no ticks at all counts as a choice, so the
    // fifth step opens with nothing ticked instead of falling back to every category.
    const std::vector<ScopeStep> steps{
        {all, {}, false, AllCodes},                                   // first opening cancelled
        {all, beamAndGrid, true, {L"31211900", L"33333333"}},         // narrowed
        {beamAndGrid, all, false, {L"31211900", L"33333333"}},        // changes cancelled
        {beamAndGrid, none, true, {}},                                // nothing accepted
        {none, all, false, {}},                                       // still nothing
        {none, all, true, AllCodes},
    };

    for (size_t i = 0; i < steps.size(); ++i)
    {
        SCOPED_TRACE(i);
        const ScopeStep& step = steps[i];
        Ticks shown;
        QWidget* parent = nullptr;
        // A new watcher for each step, so Seen counts the openings of that step alone. It is
        // created before the click, which returns only when the scope dialog is closed.
        kvtest::ModalWatcher watcher([&](QWidget* modal) {
            auto* scope = qobject_cast<KvCollabrationSelectScopeDlg*>(modal);
            ASSERT_NE(scope, nullptr);
            parent = scope->parentWidget();
            auto* table = scope->findChild<QTableWidget*>(QStringLiteral("typeTableWidget"));
            for (int row = 0; row < table->rowCount(); ++row)
                shown.push_back(table->item(row, 0)->checkState() == Qt::Checked);
            // An empty Wanted makes no round here, so the rows stay as they were. Otherwise only
            // the rows that differ are clicked, as a click toggles.
            for (size_t row = 0; row < step.Wanted.size(); ++row)
                if (shown[row] != step.Wanted[row])
                    ClickTick(table, int(row));
            QTest::mouseClick(scope->findChild<QPushButton*>(step.Accept ? QStringLiteral("okButton")
                                                                         : QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(dialog, "regionSelButton"), Qt::LeftButton);
        EXPECT_EQ(watcher.Seen(), 1);
        // The scope dialog is a child of the project dialog.
        EXPECT_EQ(parent, &dialog);
        EXPECT_EQ(shown, step.ShownTicked);
        EXPECT_EQ(dialog.GetSelCategoryCodes(), step.After);
    }
    // The categories never touch the package choice.
    EXPECT_EQ(dialog.GetSelDatasetIds(), (Codes{L"ds-b", L"ds-c"}));
}

TEST_F(ProjectDialogTest, TheFirstScopeOpeningShowsEveryCategoryWhateverTheCallerSet)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    // Set by the caller before the scope dialog was opened for the first time. The opening does
    // not take it over: all seven rows come up ticked.
    dialog.GetSelCategoryCodes() = {L"31211000"};
    Ticks shown;
    kvtest::ModalWatcher watcher([&](QWidget* modal) {
        auto* table = modal->findChild<QTableWidget*>(QStringLiteral("typeTableWidget"));
        ASSERT_NE(table, nullptr);
        for (int row = 0; row < table->rowCount(); ++row)
            shown.push_back(table->item(row, 0)->data(Qt::CheckStateRole).toInt() == Qt::Checked);
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    });
    // It opens as the mouse button goes down.
    QTest::mousePress(Child<QPushButton>(dialog, "regionSelButton"), Qt::LeftButton);
    // Checked before the release, so the scope dialog has already been opened and closed by the
    // press alone.
    EXPECT_EQ(watcher.Seen(), 1);
    QTest::mouseRelease(Child<QPushButton>(dialog, "regionSelButton"), Qt::LeftButton);
    EXPECT_EQ(shown, Ticks(7, true));
    // Although the dialog was cancelled, the caller's single code is gone and the full list is
    // back.
    EXPECT_EQ(dialog.GetSelCategoryCodes(), AllCodes);
}

struct EndCase
{
    const char* Name;
    const char* Button; // null: the window is closed
    // What exec returns for this way of ending the dialog.
    int Result;
};

class ProjectDialogEndTest : public ProjectDialogTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(ProjectDialogEndTest, ExecutedModallyItEndsWithItsButtons)
{
    KvCollabrationProjectSelDlg dialog;
    // exec blocks until the dialog ends, so the ticking and the closing are done from this
    // callback, which runs while exec waits.
    kvtest::ModalWatcher watcher([&](QWidget* shown) {
        ASSERT_EQ(shown, &dialog);
        // Moves the tick from PK-1 to PK-2, so the ids read at the end are ds-a and ds-c and
        // cannot be confused with the default ds-b and ds-c.
        SetTicks(dialog, {false, true, false});
        if (GetParam().Button)
            QTest::mouseClick(Child<QPushButton>(dialog, GetParam().Button), Qt::LeftButton);
        else
            dialog.close();
    });
    // Accepted only through the OK button; cancel and closing the window both give Rejected, yet
    // the getters below answer the same in all three cases.
    EXPECT_EQ(dialog.exec(), GetParam().Result);
    EXPECT_EQ(watcher.Seen(), 1);
    // The getters do not depend on how the dialog ended.
    EXPECT_EQ(dialog.GetSelProjectId(), L"P1");
    EXPECT_EQ(dialog.GetSelDatasetIds(), (Codes{L"ds-a", L"ds-c"}));
    EXPECT_EQ(dialog.GetSelCategoryCodes(), AllCodes);
}

INSTANTIATE_TEST_SUITE_P(Endings, ProjectDialogEndTest,
                         ::testing::Values(EndCase{"Ok", "okButton", QDialog::Accepted},
                                           EndCase{"Cancel", "cancelButton", QDialog::Rejected},
                                           EndCase{"CloseButton", nullptr, QDialog::Rejected}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ProjectDialogTest, InitDialogRefillsAndTheTableStillFollowsTheProject)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    // Moves away from the first project, so that the return to P1 below is the work of InitDialog.
    ClickProject(dialog, 2);
    dialog.InitDialog();
    dialog.InitDialog();
    // Filled once by the constructor and twice more here, the list still has 4 entries and not 12:
    // each refill replaces the old rows.
    EXPECT_EQ(List(dialog)->count(), 4);
    EXPECT_EQ(dialog.GetSelProjectId(), L"P1");
    EXPECT_EQ(Table(dialog)->rowCount(), 3);

    // The project id and the dataset ids name the same project.
    ClickProject(dialog, 3);
    // After the refills a click must still reach the table. P4 in the list together with PK-5 and
    // ds-d shows that both sides moved on.
    EXPECT_EQ(dialog.GetSelProjectId(), L"P4");
    EXPECT_EQ(Column(dialog, 0, PackageIdRole)[0], QStringLiteral("PK-5"));
    EXPECT_EQ(dialog.GetSelDatasetIds(), Codes{L"ds-d"});

    // Followed once per change, however often the dialog was refilled.
    int boxes = 0;
    kvtest::ModalWatcher watcher([&](QWidget* shown) {
        ++boxes;
        static_cast<QMessageBox*>(shown)->button(QMessageBox::Ok)->click();
    });
    // If each InitDialog connected the selection signal again, this one click would bring up three
    // boxes.
    ClickProject(dialog, 1);
    EXPECT_EQ(boxes, 1);
}

TEST_F(ProjectDialogTest, TheExportedSlotShowsThePackagesOfTheItemItIsGiven)
{
    KvCollabrationProjectSelDlg dialog;
    const QMetaObject* meta = dialog.metaObject();
    // Slots are looked up by signature, and their indexes follow the order of declaration, so the
    // comparisons below fix that order for the three slots.
    const int change = meta->indexOfSlot("OnProjectSelChange(QListWidgetItem*)");
    // indexOfSlot gives -1 for an unknown slot. With this index at 0 or more, the two comparisons
    // after it also prove that the other slots exist.
    ASSERT_GE(change, 0);
    EXPECT_LT(change, meta->indexOfSlot("OnProjectSelChanged()"));
    EXPECT_LT(meta->indexOfSlot("OnProjectSelChanged()"), meta->indexOfSlot("OnRegionSelect()"));

    vorn::sim::Host::ClearRecords();
    // On the same thread the call runs directly, so the table can be read on the next line.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "OnProjectSelChange", Q_ARG(QListWidgetItem*, List(dialog)->item(3))));
    EXPECT_EQ(Column(dialog, 0, PackageIdRole), (std::vector<QString>{"PK-5", "(none)", "(none)"}));
    // The slot fills the table from the item it is handed and does not select it: P4's packages
    // are shown while P1 is still the current row.
    EXPECT_EQ(List(dialog)->currentRow(), 0);
    // No item: nothing happens.
    ASSERT_TRUE(QMetaObject::invokeMethod(&dialog, "OnProjectSelChange", Q_ARG(QListWidgetItem*, nullptr)));
    EXPECT_EQ(Table(dialog)->rowCount(), 3);
    EXPECT_EQ(Column(dialog, 0, PackageIdRole)[0], QStringLiteral("PK-5"));
    // The single warning comes from P4's package without property; the call with a null item adds
    // none.
    EXPECT_EQ(WarningsFrom("kv::KvCollabrationProjectSelDlg::InitDatasets"),
              std::vector<std::wstring>{L"item->GetProperty()为空"});
}

TEST_F(ProjectDialogTest, TheProjectListKeepsItsOwnSignals)
{
    KvCollabrationProjectSelDlg dialog;
    Show(dialog);
    // Refilled first, so that the check also covers a list that has gone through InitDialog again.
    dialog.InitDialog();
    std::vector<QListWidgetItem*> clicked;
    QObject::connect(List(dialog), &QListWidget::itemClicked, [&](QListWidgetItem* item) { clicked.push_back(item); });
    ClickProject(dialog, 2);
    // An outside listener gets exactly one itemClicked with the clicked item, so the dialog's own
    // handling neither swallows nor repeats the signal.
    EXPECT_EQ(clicked, std::vector<QListWidgetItem*>{List(dialog)->item(2)});
}

} // namespace
