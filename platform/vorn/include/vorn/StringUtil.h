#pragma once

#include <string>

#include "vorn/VornExport.h"

namespace vorn {

class VORN_API StringUtil
{
public:
    // Narrow text is UTF-8.
    static std::string ToString(const std::wstring& text);
    static std::wstring ToWString(const std::string& text);
    // A number as text with up to `digits` significant digits; reads back as
    // the same number.
    static std::wstring ToWString(double value, int digits);
    static std::wstring TrimSpace(const std::wstring& text);
};

} // namespace vorn
