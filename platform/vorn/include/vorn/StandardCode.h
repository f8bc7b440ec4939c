#pragma once

#include <string>
#include <unordered_map>

#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

// One entry of a standard-code table.
class VORN_API IStandardCodeItem
{
public:
    virtual ~IStandardCodeItem() = default;
    virtual std::wstring GetCode() const = 0;
    // 1 yes/no, 2 integer, 3 number, 4 text, 5 value list, 6 code reference.
    virtual int GetDataType() const = 0;
};

// A whole standard-code system the host can work with.
class VORN_API ISpecificStandardCodeSystem
{
public:
    virtual ~ISpecificStandardCodeSystem() = default;
    static OwnerPtr<ISpecificStandardCodeSystem> CreateDefaultStandardCodeSystem();
    virtual std::wstring GetName() const = 0;
};

// The host's standard-code system.
class VORN_API IStandardCodeSystemProxy
{
public:
    virtual ~IStandardCodeSystemProxy() = default;
    static IStandardCodeSystemProxy* Get();

    // Code -> item of one table ("41", "42", "43", "18" ...); borrowed items,
    // entries may be null.
    virtual std::unordered_map<std::wstring, IStandardCodeItem*> GetStandardCodeItems(const std::wstring& tableId) const = 0;
    // Takes the system; false with the reason in `error` when refused.
    virtual bool SetStandardCodeSystem(OwnerPtr<ISpecificStandardCodeSystem> system, int mode, std::wstring* error) = 0;
};

} // namespace vorn
