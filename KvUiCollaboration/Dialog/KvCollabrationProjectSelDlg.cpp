/*
 * Lets the user pick a collaboration project, tick archive packages and narrow the element
 * categories, then answers with ids and codes. Choosing a project runs InitDatasets, which stores
 * its id in m_projectId and fills the package table; each row carries its package id in a data
 * role. The getters read the widgets when called, so the widgets hold the selection state, except
 * the category codes, which are kept in m_selCategoryCodes. InitProjects must run before
 * InitDatasets, since it makes the first project current, and InitTableHeader must have created
 * the columns by then.
 */
#include "Dialog/KvCollabrationProjectSelDlg.h"

#include <memory>
#include <new>
#include <set>

#include <QApplication>
#include <QHeaderView>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QStringList>
#include <QTableWidgetItem>

#include "Dialog/KvCollabrationSelectScopeDlg.h"
#include "KvCollabrationUtil.h"
#include "KvUiCollaborationCommon.h"
#include "wyd/CollaborationProject.h"
// The form's texts go through the host translator (uic -tr kv::KvUiTr).
#include "ui_KvCollabrationProjectSelDlg.h"

namespace kv {

namespace {

// Where a project item keeps its project id.
constexpr int ProjectIdRole = Qt::UserRole + 1;
// Where column 0 of a package row keeps its package id.
constexpr int PackageIdRole = Qt::UserRole + 2;

// Makes a cell whose tooltip repeats its text, so a value cut off by the column stays readable.
// Returns null when allocation fails, which callers check. The caller owns the cell until setItem
// hands it to the table.
QTableWidgetItem* NewCell(const std::wstring& text)
{
    QTableWidgetItem* cell = new (std::nothrow) QTableWidgetItem();
    if (cell)
    {
        const QString shown = QString::fromStdWString(text);
        cell->setText(shown);
        cell->setToolTip(shown);
    }
    return cell;
}

} // namespace

KvCollabrationProjectSelDlg::KvCollabrationProjectSelDlg(QWidget* parent)
    : QDialog(parent), m_ui(new Ui::KvCollabrationProjectSelDlg()), m_scopeChosen(false)
{
    // Creates the child widgets, so everything below that goes through m_ui depends on it.
    m_ui->setupUi(this);
    // Replaces the default window flags, which leaves a title bar with a close button and no
    // context help button.
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    setFixedSize(506, 342);

    // The order matters: the first call makes row 0 current, the second creates the columns, and
    // only then can package cells be placed. With no project there is no current item and the
    // table stays empty.
    InitProjects();
    InitTableHeader();
    if (QListWidgetItem* pCurrent = m_ui->projectListWidget->currentItem())
        InitDatasets(pCurrent);

    QTableWidget* table = m_ui->dataTableWidget;
    table->horizontalHeader()->setStretchLastSection(true);
    // Blocks typing over the texts only; the check boxes in column 0 can still be toggled.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setWordWrap(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setHidden(true);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    m_ui->regionSelButton->setEnabled(true);

    // Connected only now, so filling the list does not call the slot.
    connect(m_ui->projectListWidget, &QListWidget::itemSelectionChanged, this,
            &KvCollabrationProjectSelDlg::OnProjectSelChanged);
    connect(m_ui->regionSelButton, &QPushButton::pressed, this, &KvCollabrationProjectSelDlg::OnRegionSelect);

    // Never shown: its constructor already fills the category table, so this fetches the full code
    // list as the default for a user who never opens the scope dialog.
    KvCollabrationSelectScopeDlg scopeDlg(this);
    m_selCategoryCodes = scopeDlg.GetAllCategoryCodes();
}

// Defined here, where the form class is complete; the header only forward-declares it.
KvCollabrationProjectSelDlg::~KvCollabrationProjectSelDlg() = default;

// Starts the project and package choice afresh, with the first project current again. The category
// choice survives, because neither m_selCategoryCodes nor m_scopeChosen is touched.
void KvCollabrationProjectSelDlg::InitDialog()
{
    InitProjects();
    InitTableHeader();
    if (QListWidgetItem* pCurrent = m_ui->projectListWidget->currentItem())
        InitDatasets(pCurrent);
    // InitProjects dropped it; without it the table would stop following the
    // current project and the two results would name different projects.
    connect(m_ui->projectListWidget, &QListWidget::itemSelectionChanged, this,
            &KvCollabrationProjectSelDlg::OnProjectSelChanged, Qt::UniqueConnection);
}

// Refills the list from the project manager and makes the first entry current. It leaves the list
// disconnected from this dialog, so a caller has to connect OnProjectSelChanged again afterwards.
void KvCollabrationProjectSelDlg::InitProjects()
{
    QListWidget* list = m_ui->projectListWidget;
    // Only this dialog's connections: the list's own wiring (itemClicked and
    // the like) must survive a refill.
    disconnect(list, nullptr, this, nullptr);
    list->clear();

    wyd::ICollaborationProjectManager* pProjectManager = wyd::ICollaborationProjectManager::Get();
    if (!pProjectManager)
    {
        KV_DEBUG_WARN(L"pProjectManager为空");
        return;
    }

    for (const std::shared_ptr<wyd::ICollaborationProject>& project : pProjectManager->GetAllProjects())
    {
        // A null entry gets no list row, so list rows need not match positions in the manager's
        // result.
        if (!project)
            continue;
        QListWidgetItem* opProjectItem = new (std::nothrow) QListWidgetItem();
        if (!opProjectItem)
        {
            KV_DEBUG_WARN(L"opProjectItem为空");
            continue;
        }
        const QString name = QString::fromStdWString(project->GetName());
        opProjectItem->setText(name);
        opProjectItem->setToolTip(name);
        opProjectItem->setData(ProjectIdRole, QString::fromStdWString(project->GetId()));
        // Inserting at count() appends, which keeps the manager's order, and the list owns the
        // item from here on.
        list->insertItem(list->count(), opProjectItem);
    }

    // Gives the callers a current item to pass to InitDatasets; an empty list has none.
    if (list->count() > 0)
        list->setCurrentRow(0);
}

void KvCollabrationProjectSelDlg::InitTableHeader()
{
    const QStringList labels{KvQTr(QStringLiteral("交付包")), KvQTr(QStringLiteral("负责人")),
                             KvQTr(QStringLiteral("日期"))};
    QTableWidget* table = m_ui->dataTableWidget;
    // Must precede the labels, since labels beyond the column count are dropped.
    table->setColumnCount(labels.size());
    // Also creates the header items that the setHeaderData calls below write to; without an item
    // such a call changes nothing.
    table->setHorizontalHeaderLabels(labels);
    for (int column = 0; column < labels.size(); ++column)
        table->model()->setHeaderData(column, Qt::Horizontal, labels[column], Qt::AccessibleDescriptionRole);
}

// Rebuilds the package table for one project. Each early return leaves the table without rows, so
// packages of the previous project never stay on screen.
void KvCollabrationProjectSelDlg::InitDatasets(QListWidgetItem* pCurProjectItem)
{
    QTableWidget* table = m_ui->dataTableWidget;
    table->model()->removeRows(0, table->model()->rowCount());

    if (!pCurProjectItem)
    {
        KV_DEBUG_WARN(L"pCurProjectItem为空");
        return;
    }
    if (!wyd::ICollaborationProjectManager::Get())
    {
        KV_DEBUG_WARN(L"pProjectManager为空");
        return;
    }

    // Stored before the load, because GetSelDatasetIds later looks up the ticked packages under
    // this id. If the load fails, the id is already that of the current project, but no row is
    // left to tick.
    m_projectId = pCurProjectItem->data(ProjectIdRole).toString().toStdWString();
    std::shared_ptr<wyd::ICollaborationProject> project = wyd::ICollaborationProject::Load(m_projectId);
    // A failed load is reported to the user as missing access. The constructor can get here too,
    // before the dialog is visible.
    if (!project)
    {
        // Shown as written.
        QMessageBox::information(QApplication::activeWindow(), QStringLiteral("提示"),
                                 QStringLiteral("该用户没有访问该项目的权限"), QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }

    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages;
    KvCollabrationUtil::GetAllPackages(project, packages);
    if (packages.empty())
        return;

    // Sized for all packages, although some may be skipped. Skipped ones do not advance row, so
    // the gaps gather at the end: for {null, A, B} the table has three rows, A in row 0, B in row
    // 1, and row 2 without cells.
    table->setRowCount(static_cast<int>(packages.size()));
    int row = 0;
    for (const std::shared_ptr<wyd::IArchivePackage>& item : packages)
    {
        if (!item)
            continue;
        const std::shared_ptr<wyd::IArchivePackageProperty> property = item->GetProperty();
        if (!property)
        {
            KV_DEBUG_WARN(L"item->GetProperty()为空");
            continue;
        }

        QTableWidgetItem* opNameItem = NewCell(property->GetName());
        if (!opNameItem)
        {
            KV_DEBUG_WARN(L"opNameItem为空");
            continue;
        }
        // Tests the row, not the position in packages, so the first package that gets a row starts
        // ticked even if earlier entries were skipped.
        opNameItem->setCheckState(row == 0 ? Qt::Checked : Qt::Unchecked);
        // GetSelDatasetIds reads the id back from here, so the shown name need not be unique.
        opNameItem->setData(PackageIdRole, QString::fromStdWString(property->GetId()));
        // The table takes ownership and deletes a cell already at this place. That covers the case
        // where a later cell failed and the next package reuses the row.
        table->setItem(row, 0, opNameItem);

        QTableWidgetItem* opOwnerItem = NewCell(property->GetResponsiblePerson());
        if (!opOwnerItem)
        {
            KV_DEBUG_WARN(L"opOwnerItem为空");
            continue;
        }
        table->setItem(row, 1, opOwnerItem);

        QTableWidgetItem* opTimeItem = NewCell(property->GetDate());
        if (!opTimeItem)
        {
            KV_DEBUG_WARN(L"opTimeItem为空");
            continue;
        }
        table->setItem(row, 2, opTimeItem);

        // The row needs a header item of its own, as setHeaderData on a row without one does
        // nothing. The header is hidden, so the number serves accessibility only.
        table->setVerticalHeaderItem(row, new QTableWidgetItem());
        table->model()->setHeaderData(row, Qt::Vertical, QString::number(row), Qt::AccessibleDescriptionRole);
        ++row;
    }
}

// Reads the list rather than m_projectId. The two agree as long as OnProjectSelChanged follows
// each change of selection.
std::wstring KvCollabrationProjectSelDlg::GetSelProjectId() const
{
    const QListWidgetItem* pCurrent = m_ui->projectListWidget->currentItem();
    return pCurrent ? pCurrent->data(ProjectIdRole).toString().toStdWString() : std::wstring();
}

// Resolves each ticked package to its datasets and merges them in a set. If one ticked package
// yields d1 and d2 and another d2 and d3, the result is d1, d2, d3.
std::vector<std::wstring> KvCollabrationProjectSelDlg::GetSelDatasetIds() const
{
    std::set<std::wstring> ids;
    const QTableWidget* table = m_ui->dataTableWidget;
    for (int row = 0; row < table->model()->rowCount(); ++row)
    {
        const QTableWidgetItem* pItem = table->item(row, 0);
        // Trailing rows left by skipped packages have no cell in column 0.
        if (!pItem)
        {
            KV_DEBUG_WARN(L"pItem为空");
            continue;
        }
        if (pItem->checkState() != Qt::Checked)
            continue;
        const QString packageId = pItem->data(PackageIdRole).toString();
        if (packageId.isEmpty())
            continue;
        const std::set<std::wstring> packageIds =
            KvCollabrationUtil::GetArchiveUnitDataSets(packageId.toStdWString(), m_projectId);
        ids.insert(packageIds.begin(), packageIds.end());
    }
    return std::vector<std::wstring>(ids.begin(), ids.end());
}

// Hands out the member itself: the reference lives as long as the dialog, and the next scope
// choice changes what it refers to.
std::vector<std::wstring>& KvCollabrationProjectSelDlg::GetSelCategoryCodes() { return m_selCategoryCodes; }

void KvCollabrationProjectSelDlg::OnProjectSelChange(QListWidgetItem* pItem)
{
    if (pItem)
        InitDatasets(pItem);
}

void KvCollabrationProjectSelDlg::OnProjectSelChanged()
{
    if (QListWidgetItem* pCurrent = m_ui->projectListWidget->currentItem())
        InitDatasets(pCurrent);
}

// Opens a fresh scope dialog each time, so the previous choice has to be put back by hand.
// Cancelling keeps the stored codes; on the first opening the stored codes become the full list.
void KvCollabrationProjectSelDlg::OnRegionSelect()
{
    KvCollabrationSelectScopeDlg scopeDlg(this);
    // The first opening shows every category ticked.
    if (m_scopeChosen)
        scopeDlg.SetCategoryCodes(m_selCategoryCodes);
    if (scopeDlg.exec() == QDialog::Accepted)
        m_selCategoryCodes = scopeDlg.GetCategoryVector();
    else if (!m_scopeChosen)
        m_selCategoryCodes = scopeDlg.GetAllCategoryCodes();
    // Set after a cancel as well. The codes stored by then are what the next opening ticks.
    m_scopeChosen = true;
}

} // namespace kv
