#pragma once

#include <cstddef>
#include <string_view>

namespace kv {

// Orders wide texts as std::less<std::wstring> does: code unit by code unit,
// then the shorter first. For tables of keys of a few characters (floor keys,
// family names) looked up for every element: there a call into the library's
// compare costs more than the comparison, which here is compiled in place.
// Codes of eight or more digits that share long prefixes compare faster in
// the library. Transparent, so a key is found by a view of its text too.
struct TextLess
{
    using is_transparent = void;

    bool operator()(std::wstring_view a, std::wstring_view b) const noexcept
    {
        const std::size_t common = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < common; ++i)
            if (a[i] != b[i])
                return a[i] < b[i];
        return a.size() < b.size();
    }
};

} // namespace kv
