/*
 * Decides whether a work unit's window may close by putting the question to the user. IsEnabled
 * picks out the documents that belong to a dataset, and Close shows the message box and turns the
 * answer into a yes or no. Neither keeps any state, so each close asks afresh.
 */
#include "CollaborationUiDocumentCloseStrategy.h"

#include "KvUiCollaborationCommon.h"
#include "pym/PymClientUtil.h"
#include "vorn/Dataset.h"
#include "vorn/UiServices.h"

namespace kv {

namespace {

// These are the message box's answers as ConfirmCloseWorkUnit compares them. An answer other than
// 2 or 4 is returned without being logged.
const int CloseAnyway = 2;
const int Cancel = 4;

// Asks whether to close the work unit and records the answer.
int ConfirmCloseWorkUnit()
{
    const int answer = vorn::UiCommonDialog::ShowMessageBox(
        KvTr(L"提示"), KvTr(L"关闭工作单元后，您修改的内容将丢失，同时缓存将被删除，是否继续关闭此工作单元？"),
        vorn::UiCommonDialog::YesNo);
    if (answer == Cancel)
        pym::PymClientUtil::LogCustomData(L"选择", KvTr(L"取消"), std::function<bool()>());
    else if (answer == CloseAnyway)
        pym::PymClientUtil::LogCustomData(L"选择", KvTr(L"仍然关闭"), std::function<bool()>());
    return answer;
}

} // namespace

bool CollaborationUiDocumentCloseStrategy::IsEnabled(const vorn::IUiDocument* pUiDocument) const
{
    if (!pUiDocument)
    {
        KV_DEBUG_WARN(L"pUiDocument为空");
        return false;
    }
    vorn::IDocument* pDoc = pUiDocument->GetDocument();
    if (!pDoc)
    {
        KV_DEBUG_WARN(L"pDoc为空");
        return false;
    }
    vorn::IDatasetManager* pDatasetManager = vorn::IDatasetManager::Get();
    if (!pDatasetManager)
    {
        KV_DEBUG_WARN(L"pDatasetManager为空");
        return false;
    }
    // A document without a dataset gives null here, so ordinary documents are left to other
    // handling.
    return pDatasetManager->GetDatasetByDocument(pDoc) != nullptr;
}

bool CollaborationUiDocumentCloseStrategy::Close(vorn::IUiDocument* pUiDocument) const
{
    if (!pUiDocument)
    {
        KV_DEBUG_WARN(L"pUIDoc为空");
        return false;
    }
    if (!pUiDocument->GetDocument())
    {
        KV_DEBUG_WARN(L"pDoc为空");
        return false;
    }
    // Only the answer 2 lets the window close; 4, or any other value, gives false and keeps the
    // work unit open.
    return ConfirmCloseWorkUnit() == CloseAnyway;
}

bool CollaborationUiDocumentCloseStrategy::ShouldContinueSubsequentStrategy() const
{
    return false;
}

CollaborationUiDocumentCloseStrategy::~CollaborationUiDocumentCloseStrategy() = default;

} // namespace kv
