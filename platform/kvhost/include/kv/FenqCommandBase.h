#pragma once

#include "kv/KvHostExport.h"
#include "vorn/ICommand.h"

namespace vorn {
class IDocument;
class IModelView;
class IUiDocument;
} // namespace vorn

namespace kv {

// The host's base of building-model commands.
class KVHOST_API FenqCommandBase : public vorn::CommandBase
{
public:
    // useTransactionBackup: whether the host keeps a backup of the document
    // while the command runs.
    FenqCommandBase(const std::wstring& commandId, bool useTransactionBackup);
    ~FenqCommandBase() override;

    bool IsEnabled() const override;

protected:
    // What the user works on now; null when there is none.
    vorn::IDocument* GetCurDocument() const;
    vorn::IModelView* GetCurModelView() const;
    vorn::IUiDocument* GetCurrentUIDoc() const;

private:
    [[maybe_unused]] bool m_useTransactionBackup;
};

class KVHOST_API CmdStatusUtils
{
public:
    static bool IsInDocumentEnvironment();
    static bool IsInEditMode();
};

} // namespace kv
