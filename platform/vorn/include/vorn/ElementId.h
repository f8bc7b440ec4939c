/*
 * Wraps a 64-bit integer as a distinct id type that can be compared, ordered and hashed, so it can
 * be a key in ordered and unordered containers. A default-constructed id equals InvalidID.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "vorn/VornExport.h"

namespace vorn {

// Identifier of an element in a host document.
class VORN_API ElementId
{
public:
    constexpr ElementId() = default;

    // Takes the value unchecked; the int64_t minimum yields an id equal to InvalidID.
    static constexpr ElementId Create(int64_t value) { return ElementId(value); }

    constexpr int64_t AsInt64() const { return m_value; }
    constexpr bool IsValid() const;

    friend constexpr bool operator==(ElementId a, ElementId b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(ElementId a, ElementId b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(ElementId a, ElementId b) { return a.m_value < b.m_value; }

    // "None". Differs from -1, which some lookups use as their own miss value.
    static const ElementId InvalidID;

private:
    constexpr explicit ElementId(int64_t value) : m_value(value) {}

    int64_t m_value = std::numeric_limits<int64_t>::min();
};

inline constexpr ElementId ElementId::InvalidID{};

// Tests against the sentinel alone, so Create(0) and Create(-1) both count as valid, whether or
// not a document holds such an element.
constexpr bool ElementId::IsValid() const { return m_value != InvalidID.m_value; }

} // namespace vorn

template <>
struct std::hash<vorn::ElementId>
{
    size_t operator()(vorn::ElementId id) const noexcept { return std::hash<int64_t>()(id.AsInt64()); }
};
