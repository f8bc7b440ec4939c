/*
 * Keeps the registered commands in one process-wide list, in order of registration, and finds them
 * by the id each command reports. The list has its own mutex, separate from the one in HostState.
 * Adding and removing change the list under that mutex, release it, and then log the event and
 * send an effect line. The availability switch only decides whether ICommandManager::Get hands the
 * manager out; the sim::Host calls at the end reach the list either way.
 */
#include <algorithm>

#include "HostState.h"

namespace vorn {

CommandBase::CommandBase(const std::wstring& commandId) : m_commandId(commandId) {}
CommandBase::~CommandBase() = default;
const std::wstring& CommandBase::GetCommandId() const { return m_commandId; }
bool CommandBase::IsEnabled() const { return true; }
bool CommandBase::IsVisible() const { return true; }
bool CommandBase::HasCommandData() const { return false; }
bool CommandBase::ShouldPopExistingActionsBeforeExecution() const { return true; }
bool CommandBase::ShouldClearSelectionBeforeExecution() const { return false; }
bool CommandBase::ShouldClearNotificationMessagesBeforeExecution() const { return true; }
bool CommandBase::ShouldEnableTransactionBackupBeforeExecution() const { return true; }

namespace {

using sim::CommandEvent;
using sim::detail::HostState;

class CommandManager final : public ICommandManager
{
public:
    bool AddCommand(const std::wstring& moduleName, OwnerPtr<ICommand> command) override
    {
        if (!command)
            return false;
        // Copied, because the command is moved into the list below and another thread could remove
        // it before Record reads the id.
        const std::wstring id = command->GetCommandId();
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            // An id is registered once: the first command stays, and the refused one is not handed
            // back, since the call took ownership of it.
            if (Find(id) != m_commands.end())
                return false;
            m_commands.push_back(Entry{moduleName, std::move(command)});
        }
        Record(CommandEvent::Kind::Added, moduleName, id);
        return true;
    }

    bool RemoveCommand(const std::wstring& commandId) override
    {
        Entry removed;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            auto it = Find(commandId);
            if (it == m_commands.end())
                return false;
            removed = std::move(*it);
            m_commands.erase(it);
        }
        // Logged before the command is destroyed: commandId may refer to the string inside that
        // very command, as when a caller passes GetCommandId() straight in.
        Record(CommandEvent::Kind::Removed, removed.Module, commandId);
        removed.Command.reset(); // the command's destructor runs here, outside the lock
        return true;
    }

    // The pointer is borrowed: the list keeps ownership, and the pointer dies when the command is
    // removed.
    ICommand* GetCommand(const std::wstring& commandId) const override
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = std::find_if(m_commands.begin(), m_commands.end(),
                               [&](const Entry& e) { return e.Command->GetCommandId() == commandId; });
        return it == m_commands.end() ? nullptr : it->Command.get();
    }

    std::vector<std::pair<std::wstring, std::wstring>> List() const
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        std::vector<std::pair<std::wstring, std::wstring>> out;
        for (const Entry& e : m_commands)
            out.emplace_back(e.Command->GetCommandId(), e.Module);
        return out;
    }

    // Takes commands from the back, so A, B, C are removed as C, B, A. Each goes through
    // RemoveCommand and so gets its own log entry. The list is looked at afresh in every round,
    // with no lock held in between, so a command's destructor may itself use the manager.
    void RemoveAll()
    {
        while (true)
        {
            std::wstring id;
            {
                std::lock_guard<std::recursive_mutex> lock(m_mutex);
                if (m_commands.empty())
                    return;
                id = m_commands.back().Command->GetCommandId();
            }
            RemoveCommand(id);
        }
    }

private:
    struct Entry
    {
        std::wstring Module;
        OwnerPtr<ICommand> Command;
    };

    std::vector<Entry>::iterator Find(const std::wstring& id)
    {
        return std::find_if(m_commands.begin(), m_commands.end(),
                            [&](const Entry& e) { return e.Command->GetCommandId() == id; });
    }

    static void Record(CommandEvent::Kind kind, const std::wstring& module, const std::wstring& id)
    {
        HostState& s = HostState::Get();
        {
            std::lock_guard<std::recursive_mutex> lock(s.Mutex);
            s.CommandLog.push_back(CommandEvent{kind, module, id});
        }
        s.Emit(std::string(kind == CommandEvent::Kind::Added ? "register " : "unregister ") + sim::Utf8(id) + " (" +
               sim::Utf8(module) + ")");
    }

    mutable std::recursive_mutex m_mutex;
    std::vector<Entry> m_commands;
};

CommandManager& TheCommandManager()
{
    static CommandManager manager;
    return manager;
}

} // namespace

// Null while the switch is off. The commands stay registered meanwhile and are found again once it
// is back on.
ICommandManager* ICommandManager::Get()
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.CommandManagerAvailable ? &TheCommandManager() : nullptr;
}

std::vector<std::pair<std::wstring, std::wstring>> sim::Host::RegisteredCommands()
{
    return TheCommandManager().List();
}

void sim::Host::RemoveAllCommands()
{
    TheCommandManager().RemoveAll();
}

} // namespace vorn
