#pragma once

#include "kv/KvHostExport.h"
#include "vorn/Dataset.h"

namespace kv {

// The host's contribution of cloud standard content to a dataset's
// publication; handed to vorn::IDataset::PublishAsync.
class KVHOST_API ElementCloudStandardContentPublisher : public vorn::IDatasetPublisher
{
public:
    // The host's one publisher; never null.
    static ElementCloudStandardContentPublisher* Get();

    ElementCloudStandardContentPublisher(const ElementCloudStandardContentPublisher&) = delete;
    ElementCloudStandardContentPublisher& operator=(const ElementCloudStandardContentPublisher&) = delete;

private:
    ElementCloudStandardContentPublisher() = default;
};

} // namespace kv
