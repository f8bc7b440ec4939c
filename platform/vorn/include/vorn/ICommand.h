#pragma once

#include <string>

#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

// What a command hands the host to go on with after it ran; may be empty.
class VORN_API IAction
{
public:
    virtual ~IAction() = default;
};

// Arguments the host passes to a command; opaque to commands.
class VORN_API CommandParameters
{
public:
    CommandParameters() = default;
};

class VORN_API ICommand
{
public:
    virtual ~ICommand() = default;
    virtual const std::wstring& GetCommandId() const = 0;
    virtual bool IsEnabled() const = 0;
    virtual bool IsVisible() const = 0;
    virtual OwnerPtr<IAction> ExecuteCommand(const CommandParameters& parameters) = 0;
    virtual bool HasCommandData() const = 0;
    virtual bool ShouldPopExistingActionsBeforeExecution() const = 0;
    virtual bool ShouldClearSelectionBeforeExecution() const = 0;
    virtual bool ShouldClearNotificationMessagesBeforeExecution() const = 0;
    virtual bool ShouldEnableTransactionBackupBeforeExecution() const = 0;
};

class VORN_API CommandBase : public ICommand
{
public:
    explicit CommandBase(const std::wstring& commandId);
    ~CommandBase() override;

    const std::wstring& GetCommandId() const override;
    bool IsEnabled() const override;
    bool IsVisible() const override;
    bool HasCommandData() const override;
    bool ShouldPopExistingActionsBeforeExecution() const override;
    bool ShouldClearSelectionBeforeExecution() const override;
    bool ShouldClearNotificationMessagesBeforeExecution() const override;
    bool ShouldEnableTransactionBackupBeforeExecution() const override;

private:
    std::wstring m_commandId;
};

class VORN_API ICommandManager
{
public:
    virtual ~ICommandManager() = default;

    static ICommandManager* Get();

    // Takes ownership of the command and files it under the module name.
    virtual bool AddCommand(const std::wstring& moduleName, OwnerPtr<ICommand> command) = 0;
    // Unregisters and destroys the command.
    virtual bool RemoveCommand(const std::wstring& commandId) = 0;
    virtual ICommand* GetCommand(const std::wstring& commandId) const = 0;
};

} // namespace vorn
