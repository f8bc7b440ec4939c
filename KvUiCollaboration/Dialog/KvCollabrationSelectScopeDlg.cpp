/*
 * Shows one row per element category and reports which are ticked. The constructor builds
 * everything through InitDialog: InitTypeNameMap fills the code table, and InitTableItems turns it
 * into rows that carry their code in a data role. From then on the ticks in column 0 are the only
 * record of the choice; the buttons and SetCategoryCodes write them and GetCategoryVector reads
 * them. GetAllCategoryCodes goes to the map instead and so ignores the ticks.
 */
#include "Dialog/KvCollabrationSelectScopeDlg.h"

#include <algorithm>
#include <new>

#include <QHeaderView>
#include <QStringList>
#include <QTableWidgetItem>

namespace kv {

namespace {

// Where column 0 of a row keeps its category code.
constexpr int CategoryCodeRole = Qt::UserRole + 5;

// The tooltip repeats the text for cells too narrow to show it. The item must not be null.
void SetTextAndTip(QTableWidgetItem* item, const std::wstring& text)
{
    const QString shown = QString::fromStdWString(text);
    item->setText(shown);
    item->setToolTip(shown);
}

} // namespace

// The form has to be set up before InitDialog, which works on its table. Rows are complete when
// the constructor returns, so the codes can be read without showing the dialog.
KvCollabrationSelectScopeDlg::KvCollabrationSelectScopeDlg(QWidget* parent) : QDialog(parent), ui()
{
    ui.setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    InitDialog();

    connect(ui.SelectAllBtn, &QPushButton::pressed, this, &KvCollabrationSelectScopeDlg::OnSelectAllCategory);
    connect(ui.UnSelectAllBtn, &QPushButton::pressed, this, &KvCollabrationSelectScopeDlg::OnUnSelectAllCategory);
}

KvCollabrationSelectScopeDlg::~KvCollabrationSelectScopeDlg() = default;

// May be called again: the map entries are overwritten, not added, and new cells replace the old
// ones. Any choice made before is lost, since the new rows start ticked.
void KvCollabrationSelectScopeDlg::InitDialog()
{
    InitTypeNameMap();

    QTableWidget* table = ui.typeTableWidget;
    table->horizontalHeader()->setStretchLastSection(true);
    // Both columns share the table's width.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Keeps the names from being edited; the check boxes still react to clicks.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setHidden(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    InitTableHeader();
    InitTableItems();
}

// Each code needs exactly two names, for the two columns in order. The map sorts by code text, so
// the order of these lines does not set the row order: 31211300 lands in row 1 before 31211900 in
// row 2, and 33333333 comes last in row 6.
void KvCollabrationSelectScopeDlg::InitTypeNameMap()
{
    // The category names are shown as written.
    m_typeNameMap[L"33333333"] = {L"轴网", L"轴网"};
    m_typeNameMap[L"31211000"] = {L"结构柱", L"柱"};
    m_typeNameMap[L"31211900"] = {L"结构梁", L"梁"};
    m_typeNameMap[L"31211300"] = {L"结构墙", L"墙"};
    m_typeNameMap[L"31212810"] = {L"墙洞口", L"墙洞"};
    m_typeNameMap[L"31212200"] = {L"结构板", L"板"};
    m_typeNameMap[L"31212820"] = {L"板洞口", L"板洞"};
}

void KvCollabrationSelectScopeDlg::InitTableHeader()
{
    const QStringList labels{KvQTr(QStringLiteral("原构件类别")), KvQTr(QStringLiteral("导入后构件类别"))};
    QTableWidget* table = ui.typeTableWidget;
    // Columns come first, then labels, then the accessible texts, which need the header items that
    // the labels create.
    table->setColumnCount(labels.size());
    table->setHorizontalHeaderLabels(labels);
    for (int column = 0; column < labels.size(); ++column)
        table->model()->setHeaderData(column, Qt::Horizontal, labels[column], Qt::AccessibleDescriptionRole);
}

void KvCollabrationSelectScopeDlg::InitTableItems()
{
    if (m_typeNameMap.empty())
        return;

    QTableWidget* table = ui.typeTableWidget;
    table->setRowCount(static_cast<int>(m_typeNameMap.size()));
    int row = 0;
    for (const auto& entry : m_typeNameMap)
    {
        const std::vector<std::wstring>& names = entry.second;
        // Guards the two index accesses below. A skipped entry does not advance row, so the next
        // entry takes its place.
        if (names.size() != 2)
        {
            KV_DEBUG_WARN(L"Item初始化有误");
            continue;
        }

        QTableWidgetItem* opItemSrc = new (std::nothrow) QTableWidgetItem();
        if (!opItemSrc)
        {
            KV_DEBUG_WARN(L"opItemSrc为空");
            continue;
        }
        opItemSrc->setCheckState(Qt::Checked);
        SetTextAndTip(opItemSrc, names[0]);
        // Lets the tick be traced to its code without relying on the row number or the shown name.
        opItemSrc->setData(CategoryCodeRole, QString::fromStdWString(entry.first));
        table->setItem(row, 0, opItemSrc);

        QTableWidgetItem* opImportItem = new (std::nothrow) QTableWidgetItem();
        if (!opImportItem)
        {
            KV_DEBUG_WARN(L"opImportItem为空");
            continue;
        }
        SetTextAndTip(opImportItem, names[1]);
        table->setItem(row, 1, opImportItem);

        // Without a header item the setHeaderData call below would have no effect.
        table->setVerticalHeaderItem(row, new QTableWidgetItem());
        table->model()->setHeaderData(row, Qt::Vertical, QString::number(row), Qt::AccessibleDescriptionRole);
        ++row;
    }
}

// Works from the map, so it also serves as the default selection of a dialog that is never
// executed.
std::vector<std::wstring> KvCollabrationSelectScopeDlg::GetAllCategoryCodes() const
{
    std::vector<std::wstring> codes;
    codes.reserve(m_typeNameMap.size());
    for (const auto& entry : m_typeNameMap)
        codes.push_back(entry.first);
    return codes;
}

// Collects codes from the rows, which follow the map, so the result is ascending too. With only
// 31211900 unticked, it returns the other six codes, from 31211000 to 33333333. With nothing
// ticked it is empty.
std::vector<std::wstring> KvCollabrationSelectScopeDlg::GetCategoryVector() const
{
    std::vector<std::wstring> codes;
    const QTableWidget* table = ui.typeTableWidget;
    for (int row = 0; row < table->model()->rowCount(); ++row)
    {
        const QTableWidgetItem* item = table->item(row, 0);
        if (!item || item->checkState() != Qt::Checked)
            continue;
        const QString code = item->data(CategoryCodeRole).toString();
        if (!code.isEmpty())
            codes.push_back(code.toStdWString());
    }
    return codes;
}

// Codes without a row are ignored, and an empty list unticks everything. Given 31211000 and an
// unknown code, only row 0 ends up ticked.
void KvCollabrationSelectScopeDlg::SetCategoryCodes(std::vector<std::wstring> codes)
{
    QTableWidget* table = ui.typeTableWidget;
    for (int row = 0; row < table->model()->rowCount(); ++row)
    {
        QTableWidgetItem* item = table->item(row, 0);
        if (!item)
            continue;
        // Cleared first, so a tick from before cannot survive for a code missing from the list.
        item->setCheckState(Qt::Unchecked);
        const QString code = item->data(CategoryCodeRole).toString();
        if (!code.isEmpty() && std::find(codes.begin(), codes.end(), code.toStdWString()) != codes.end())
            item->setCheckState(Qt::Checked);
    }
}

// Changes ticks only. The project dialog reads them after an accepted exec, so cancelling still
// discards the change.
void KvCollabrationSelectScopeDlg::OnSelectAllCategory()
{
    QTableWidget* table = ui.typeTableWidget;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (QTableWidgetItem* item = table->item(row, 0))
            item->setCheckState(Qt::Checked);
}

// Counterpart of OnSelectAllCategory; afterwards GetCategoryVector returns an empty list until a
// row is ticked again.
void KvCollabrationSelectScopeDlg::OnUnSelectAllCategory()
{
    QTableWidget* table = ui.typeTableWidget;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        if (QTableWidgetItem* item = table->item(row, 0))
            item->setCheckState(Qt::Unchecked);
}

} // namespace kv
