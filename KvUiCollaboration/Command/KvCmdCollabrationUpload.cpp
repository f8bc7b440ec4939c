#include "Command/KvCmdCollabrationUpload.h"

#include "Command/KvCollabrationCommandFrame.h"

namespace kv {

KvCmdCollabrationUpload::KvCmdCollabrationUpload() : FenqCommandBase(CommandId, false) {}

KvCmdCollabrationUpload::~KvCmdCollabrationUpload() { ReleaseCollabrationApplication(); }

bool KvCmdCollabrationUpload::IsEnabled() const { return true; }

bool KvCmdCollabrationUpload::IsVisible() const { return true; }

vorn::OwnerPtr<vorn::IAction> KvCmdCollabrationUpload::ExecuteCommand(const vorn::CommandParameters& /*parameters*/)
{
    if (!RunCollabrationPrologue())
        return nullptr;
    return nullptr;
}

} // namespace kv
