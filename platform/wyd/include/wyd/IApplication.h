#pragma once

#include <cstdint>
#include <string>

#include "wyd/WydExport.h"

namespace wyd {

// What the calling application tells the platform about itself.
struct ApplicationRecord
{
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Patch = 0;
    int32_t Build = 0;
};

// The collaboration platform's application object.
class WYD_API IApplication
{
public:
    virtual ~IApplication() = default;

    // The application object, or null when the platform is not available.
    static IApplication* Get();

    virtual bool SetProductCode(const std::wstring& productCode) = 0;
    virtual void SetApplicationRecord(const ApplicationRecord& record) = 0;
    virtual void Prepare() = 0;
    // True when the platform holds a message that must stop the caller.
    virtual bool HasBlockingMessage() const = 0;
    virtual void GetBlockingMessage(std::wstring& message) const = 0;
    virtual void Release() = 0;
};

} // namespace wyd
