#pragma once

#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "KvUiCollaborationExport.h"
// Before the form: its texts go through kv::KvUiTr (uic -tr).
#include "KvUiCollaborationCommon.h"
#include "ui_KvCollabrationSelectScopeDlg.h"

namespace kv {

// The modal choice of the element categories an import brings over: one
// ticked row per category code.
class KV_UICOLLABORATION_API KvCollabrationSelectScopeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit KvCollabrationSelectScopeDlg(QWidget* parent = nullptr);
    ~KvCollabrationSelectScopeDlg() override;

    // Rebuilds every row, all ticked.
    void InitDialog();

    // Every known code, ascending, whatever the ticks.
    std::vector<std::wstring> GetAllCategoryCodes() const;
    // The codes of the ticked rows, in row order.
    std::vector<std::wstring> GetCategoryVector() const;
    // Ticks exactly the rows whose code is in `codes`.
    void SetCategoryCodes(std::vector<std::wstring> codes);

private slots:
    void OnSelectAllCategory();
    void OnUnSelectAllCategory();

private:
    void InitTableHeader();
    void InitTableItems();
    void InitTypeNameMap();

    Ui::KvCollabrationSelectScopeDlg ui;
    // Category code -> {collaboration category name, host category name}.
    std::map<std::wstring, std::vector<std::wstring>> m_typeNameMap;
};

} // namespace kv
