/*
 * Lets a caller empty or copy out the usage records that LogCustomData keeps in memory.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "pym/PymClientUtil.h"

namespace pym::sim {

class PYM_API UsageLog
{
public:
    static void Reset();
    static std::vector<std::pair<std::wstring, std::wstring>> Records();
};

} // namespace pym::sim
