#pragma once

#include <string>

#include "kv/FenqCommandBase.h"

namespace kv {

// Saves and submits the current work unit in the background.
class KvCmdCollabrationUpload : public FenqCommandBase
{
public:
    static constexpr const wchar_t* CommandId = L"kvCollabrationUploadCmd";

    KvCmdCollabrationUpload();
    ~KvCmdCollabrationUpload() override;

    bool IsEnabled() const override;
    bool IsVisible() const override;
    vorn::OwnerPtr<vorn::IAction> ExecuteCommand(const vorn::CommandParameters& parameters) override;
};

} // namespace kv
