#pragma once

#include <string>

#include "kv/FenqCommandBase.h"

namespace kv {

// Imports a collaboration project into the current document.
class KvCmdCollabrationRvo : public FenqCommandBase
{
public:
    static constexpr const wchar_t* CommandId = L"kvCollabrationRvoCmd";

    KvCmdCollabrationRvo();
    ~KvCmdCollabrationRvo() override;

    bool IsEnabled() const override;
    bool IsVisible() const override;
    vorn::OwnerPtr<vorn::IAction> ExecuteCommand(const vorn::CommandParameters& parameters) override;

private:
    // The project chosen by the last run that got past the project choice.
    std::wstring m_projectId;
};

} // namespace kv
