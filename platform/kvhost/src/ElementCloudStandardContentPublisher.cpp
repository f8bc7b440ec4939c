#include "kv/ElementCloudStandardContentPublisher.h"

namespace kv {

ElementCloudStandardContentPublisher* ElementCloudStandardContentPublisher::Get()
{
    // Never destroyed: a publication may still refer to it while the process ends.
    static ElementCloudStandardContentPublisher* const publisher = new ElementCloudStandardContentPublisher;
    return publisher;
}

} // namespace kv
