#include "Command/KvCmdCollabrationRvo.h"

#include "Command/KvCollabrationCommandFrame.h"

namespace kv {

KvCmdCollabrationRvo::KvCmdCollabrationRvo() : FenqCommandBase(CommandId, false) {}

KvCmdCollabrationRvo::~KvCmdCollabrationRvo() { ReleaseCollabrationApplication(); }

bool KvCmdCollabrationRvo::IsEnabled() const
{
    return FenqCommandBase::IsEnabled() && CmdStatusUtils::IsInDocumentEnvironment() && !CmdStatusUtils::IsInEditMode();
}

bool KvCmdCollabrationRvo::IsVisible() const { return true; }

vorn::OwnerPtr<vorn::IAction> KvCmdCollabrationRvo::ExecuteCommand(const vorn::CommandParameters& /*parameters*/)
{
    if (!RunCollabrationPrologue())
        return nullptr;
    return nullptr;
}

} // namespace kv
