#pragma once

#include <string>
#include <vector>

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
    // The user's choice of project, datasets and categories; false when
    // the dialog was cancelled or left a list empty.
    bool SelectProjectScope(std::vector<std::wstring>& dataSetIds, std::vector<std::wstring>& categoryCodes);
    // The shared tables and the import log, ready for a new import.
    void ResetImportLog();

    // The project chosen by the last run that got past the project choice.
    std::wstring m_projectId;
};

} // namespace kv
