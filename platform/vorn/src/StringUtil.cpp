#include "vorn/StringUtil.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cwctype>

#include <QString>

namespace vorn {

std::string StringUtil::ToString(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

std::wstring StringUtil::ToWString(const std::string& text)
{
    return QString::fromStdString(text).toStdWString();
}

std::wstring StringUtil::ToWString(double value, int digits)
{
    if (digits < 1)
        digits = 1;
    if (digits > 20)
        digits = 20;
    // printf's %g, but std::to_chars ignores the process locale, so a
    // decimal comma never creeps in.
    char text[64];
    // A whole number of fewer digits than asked for is printed as it is,
    // which integer conversion does far faster (sizes are mostly whole).
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const double limit = kPowersOfTen[digits < 15 ? digits : 15];
    if (std::trunc(value) == value && std::fabs(value) < limit && !(value == 0.0 && std::signbit(value)))
    {
        const std::to_chars_result whole = std::to_chars(text, text + sizeof text, static_cast<int64_t>(value));
        return std::wstring(text, whole.ptr);
    }
    const std::to_chars_result result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return std::wstring(text, result.ptr);
}

std::wstring StringUtil::TrimSpace(const std::wstring& text)
{
    const auto isSpace = [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    std::wstring::size_type begin = 0;
    std::wstring::size_type end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace vorn
