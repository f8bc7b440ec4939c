#pragma once

#include "kv/KvHostExport.h"
#include "vorn/UniIdentity.h"

namespace vorn {
class IDocument;
}

namespace kv {

// Which parameters the host shows with their value lists.
class KVHOST_API IParameterDisplayManager
{
public:
    virtual ~IParameterDisplayManager() = default;
    // The document's manager, or null.
    static IParameterDisplayManager* Get(const vorn::IDocument* document);
    virtual bool AddParameterDisplay(const vorn::UniIdentity& definitionUid) = 0;
};

} // namespace kv
