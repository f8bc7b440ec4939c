#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "KvUiCollaborationExport.h"
#include "vorn/OwnerPtr.h"

class QListWidgetItem;

namespace Ui {
class KvCollabrationProjectSelDlg;
}

namespace kv {

// The modal choice of a collaboration project, of the archive packages whose
// submitted datasets are wanted and of the element categories to import.
class KV_UICOLLABORATION_API KvCollabrationProjectSelDlg : public QDialog
{
    Q_OBJECT

public:
    explicit KvCollabrationProjectSelDlg(QWidget* parent = nullptr);
    ~KvCollabrationProjectSelDlg() override;

    // Refills the project list and the package table.
    void InitDialog();

    // The current project's id; empty without a current project.
    std::wstring GetSelProjectId() const;
    // The submitted datasets of the ticked packages, ascending, each once.
    std::vector<std::wstring> GetSelDatasetIds() const;
    // All category codes until the scope dialog narrows them.
    std::vector<std::wstring>& GetSelCategoryCodes();

private slots:
    void OnProjectSelChange(QListWidgetItem* pItem);
    void OnProjectSelChanged();
    void OnRegionSelect();

private:
    void InitProjects();
    void InitTableHeader();
    void InitDatasets(QListWidgetItem* pCurProjectItem);

    vorn::OwnerPtr<Ui::KvCollabrationProjectSelDlg> m_ui;
    std::vector<std::wstring> m_selCategoryCodes;
    // The project whose packages the table shows.
    std::wstring m_projectId;
    bool m_scopeChosen;
};

} // namespace kv
