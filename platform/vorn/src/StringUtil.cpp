#include "vorn/StringUtil.h"

#include <charconv>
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
