#include "kv/FenqCommandBase.h"

#include <atomic>

#include "kv/sim/HostStatus.h"
#include "vorn/sim/UiDocuments.h"

namespace kv {

namespace {
std::atomic<bool> g_inDocumentEnvironment{true};
std::atomic<bool> g_inEditMode{false};
} // namespace

FenqCommandBase::FenqCommandBase(const std::wstring& commandId, bool useTransactionBackup)
    : vorn::CommandBase(commandId), m_useTransactionBackup(useTransactionBackup)
{
}

FenqCommandBase::~FenqCommandBase() = default;

bool FenqCommandBase::IsEnabled() const
{
    return vorn::CommandBase::IsEnabled();
}

vorn::IDocument* FenqCommandBase::GetCurDocument() const
{
    return vorn::sim::UiDocuments::CurrentDocument();
}

vorn::IModelView* FenqCommandBase::GetCurModelView() const
{
    return vorn::sim::UiDocuments::CurrentModelView();
}

vorn::IUiDocument* FenqCommandBase::GetCurrentUIDoc() const
{
    return vorn::sim::UiDocuments::CurrentUiDocument();
}

bool CmdStatusUtils::IsInDocumentEnvironment() { return g_inDocumentEnvironment; }
bool CmdStatusUtils::IsInEditMode() { return g_inEditMode; }

namespace sim {

// Returns to the starting state, inside the document environment and out of edit mode. The empty
// path puts the credential key back at the user's default place.
void HostStatus::Reset()
{
    g_inDocumentEnvironment = true;
    g_inEditMode = false;
    SetCredentialKeyFile(std::string());
}

void HostStatus::SetInDocumentEnvironment(bool value) { g_inDocumentEnvironment = value; }
void HostStatus::SetInEditMode(bool value) { g_inEditMode = value; }

} // namespace sim

} // namespace kv
