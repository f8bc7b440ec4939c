// The add-in's commands come and go with the library: static registrars hand
// them to the host's command manager at load and take them back at unload.
// All three live in this one file so their order is fixed.

#include <string>

#include "Command/KvCmdCollabrationOpen.h"
#include "Command/KvCmdCollabrationRvo.h"
#include "Command/KvCmdCollabrationUpload.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/ICommand.h"

namespace kv {

namespace {

template <typename TCommand>
class CommandRegistrar
{
public:
    explicit CommandRegistrar(const std::wstring& moduleName)
    {
        vorn::OwnerPtr<vorn::ICommand> command(new TCommand());
        m_commandId = command->GetCommandId();
        vorn::ICommandManager* manager = vorn::ICommandManager::Get();
        if (!manager)
        {
            KV_DEBUG_WARN(L"pCommandManager为空");
            return;
        }
        manager->AddCommand(moduleName, std::move(command));
    }

    ~CommandRegistrar()
    {
        vorn::ICommandManager* manager = vorn::ICommandManager::Get();
        if (!manager)
        {
            KV_DEBUG_WARN(L"pCommandManager为空");
            return;
        }
        manager->RemoveCommand(m_commandId);
    }

    CommandRegistrar(const CommandRegistrar&) = delete;
    CommandRegistrar& operator=(const CommandRegistrar&) = delete;

private:
    std::wstring m_commandId;
};

const CommandRegistrar<KvCmdCollabrationRvo> g_rvoRegistrar{std::wstring(KvModuleName)};
const CommandRegistrar<KvCmdCollabrationOpen> g_openRegistrar{std::wstring(KvModuleName)};
const CommandRegistrar<KvCmdCollabrationUpload> g_uploadRegistrar{std::wstring(KvModuleName)};

} // namespace

} // namespace kv

extern "C" {

__attribute__((visibility("default"))) void InitializeAddin() {}
__attribute__((visibility("default"))) void UnInitializeAddin() {}
}
