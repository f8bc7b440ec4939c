#include "vorn/StringUtil.h"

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
    // QString::number ignores the process locale, so a decimal comma never
    // creeps in.
    return QString::number(value, 'g', digits).toStdWString();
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
