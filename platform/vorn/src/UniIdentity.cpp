#include "vorn/UniIdentity.h"

#include <mutex>
#include <unordered_set>

namespace vorn {

UniIdentity UniIdentity::Create(const std::wstring& name)
{
    if (name.empty())
        return UniIdentity();
    struct Names
    {
        std::mutex Lock;
        // A node keeps its place whatever is added after it.
        std::unordered_set<std::wstring> Kept;
    };
    // Never destroyed: identities in static storage of any library may still
    // be read while the process exits.
    static Names* const names = new Names;
    const std::lock_guard<std::mutex> lock(names->Lock);
    return UniIdentity(&*names->Kept.insert(name).first);
}

} // namespace vorn
