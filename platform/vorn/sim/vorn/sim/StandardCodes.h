#pragma once

// Control side of the host's standard-code system.

#include <string>
#include <vector>

#include "vorn/StandardCode.h"

namespace vorn::sim {

struct VORN_API StandardCodeSpec
{
    std::wstring Code;
    int DataType = 0;
    bool Null = false; // the table hands out a null entry under this code
};

struct VORN_API StandardCodeSystemRecord
{
    std::wstring Name;
    int Mode = 0;
    bool Accepted = false;
};

class VORN_API StandardCodes
{
public:
    // No tables, the proxy available, systems accepted, no records.
    static void Reset();
    static void SetTable(const std::wstring& tableId, const std::vector<StandardCodeSpec>& items);
    static void SetProxyAvailable(bool available);
    // While set, SetStandardCodeSystem refuses with this reason.
    static void RefuseSystems(const std::wstring& reason);
    static std::vector<StandardCodeSystemRecord> SystemsSet();
};

} // namespace vorn::sim
