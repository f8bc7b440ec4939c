#pragma once

#include <string>

#include "kv/FenqCommandBase.h"

namespace kv {

// Opens a dataset of a collaboration project as a work-unit document.
class KvCmdCollabrationOpen : public FenqCommandBase
{
public:
    static constexpr const wchar_t* CommandId = L"kvCollabrationOpenCmd";

    KvCmdCollabrationOpen();
    ~KvCmdCollabrationOpen() override;

    bool IsEnabled() const override;
    bool IsVisible() const override;
    vorn::OwnerPtr<vorn::IAction> ExecuteCommand(const vorn::CommandParameters& parameters) override;

private:
    // The project chosen by the last run that got past the project choice.
    std::wstring m_projectId;
};

} // namespace kv
