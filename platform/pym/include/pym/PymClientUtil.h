#pragma once

#include <functional>
#include <string>

#if defined(PYM_BUILDING_LIBRARY)
#define PYM_API __attribute__((visibility("default")))
#else
#define PYM_API
#endif

namespace pym {

// The usage-logging client.
class PYM_API PymClientUtil
{
public:
    // Records one custom usage datum; the callback, when it holds a target,
    // is told whether the record was sent.
    static void LogCustomData(const std::wstring& key, const std::wstring& value, const std::function<bool()>& callback);
};

} // namespace pym
