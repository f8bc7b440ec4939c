/*
 * Opens and closes a command's use of the platform's application object, which both functions
 * fetch anew instead of keeping a pointer.
 */
#include "Command/KvCollabrationCommandFrame.h"

#include "KvCollabrationUtil.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/UiServices.h"
#include "wyd/IApplication.h"

namespace kv {

bool RunCollabrationPrologue()
{
    wyd::IApplication* pWydApp = wyd::IApplication::Get();
    if (!pWydApp)
    {
        KV_DEBUG_WARN(L"pWydApp为空");
        return false;
    }
    // The identity is set before Prepare, and the blocking message is asked for after it; a
    // message ends the run before any login.
    pWydApp->SetProductCode(L"KAVELIN");
    pWydApp->SetApplicationRecord(wyd::ApplicationRecord{1, 10, 0, 0});
    pWydApp->Prepare();
    if (pWydApp->HasBlockingMessage())
    {
        std::wstring message;
        pWydApp->GetBlockingMessage(message);
        vorn::UiCommonDialog::ShowMessageBox(KvTr(L"云协同"), message, vorn::UiCommonDialog::Ok);
        return false;
    }
    return KvCollabrationUtil::CollabrationLogin();
}

void ReleaseCollabrationApplication()
{
    if (wyd::IApplication* pWydApp = wyd::IApplication::Get())
        pWydApp->Release();
}

} // namespace kv
