#pragma once

#include <memory>

namespace vorn {

// The host's owning pointer: ownership passes by move only.
template <typename T, typename Deleter = std::default_delete<T>>
using OwnerPtr = std::unique_ptr<T, Deleter>;

// Moves ownership to a pointer of a derived type. When the object is not of
// that type it is destroyed and the result is empty.
template <typename To, typename From>
OwnerPtr<To> TransferOwnershipCast(OwnerPtr<From>&& from)
{
    if (To* to = dynamic_cast<To*>(from.get()))
    {
        from.release();
        return OwnerPtr<To>(to);
    }
    from.reset();
    return OwnerPtr<To>();
}

} // namespace vorn
