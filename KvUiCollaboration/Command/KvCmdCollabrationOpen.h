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
    // The project dialog; true with the lowest id of the ticked packages'
    // datasets.
    bool SelectDataset(std::wstring& datasetId);
    // Opens the dataset as the work unit and prepares its standard codes,
    // link visibility and project configuration.
    bool LoadDataSet(const std::wstring& datasetId);

    // The project chosen in the last accepted project dialog; kept between runs.
    std::wstring m_projectId;
};

} // namespace kv
