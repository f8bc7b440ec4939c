#include "Command/KvCmdCollabrationOpen.h"

#include "Command/KvCollabrationCommandFrame.h"

namespace kv {

KvCmdCollabrationOpen::KvCmdCollabrationOpen() : FenqCommandBase(CommandId, false) {}

KvCmdCollabrationOpen::~KvCmdCollabrationOpen() { ReleaseCollabrationApplication(); }

bool KvCmdCollabrationOpen::IsEnabled() const { return true; }

bool KvCmdCollabrationOpen::IsVisible() const { return true; }

vorn::OwnerPtr<vorn::IAction> KvCmdCollabrationOpen::ExecuteCommand(const vorn::CommandParameters& /*parameters*/)
{
    if (!RunCollabrationPrologue())
        return nullptr;
    return nullptr;
}

} // namespace kv
