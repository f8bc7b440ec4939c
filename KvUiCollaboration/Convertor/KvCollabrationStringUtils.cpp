#include "Convertor/KvCollabrationStringUtils.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <string_view>
#include <locale.h>
#include <type_traits>

#include "vorn/StringUtil.h"

namespace kv {

namespace {

// The characters a number may be written with, narrowed: the leading part
// of the text after its leading spaces.
std::string NumberPrefix(const std::wstring& text)
{
    std::wstring::size_type i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    std::string out;
    for (; i < text.size(); ++i)
    {
        const wchar_t c = text[i];
        if (!((c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.' || c == L'e' || c == L'E'))
            break;
        out += static_cast<char>(c);
    }
    // from_chars takes no plus sign; a second sign makes no number.
    if (!out.empty() && out[0] == '+')
    {
        out.erase(0, 1);
        if (!out.empty() && (out[0] == '+' || out[0] == '-'))
            out.clear();
    }
    return out;
}

// Read without streams, so without any locale: a failed read gives 0, an
// out-of-range one the type's limit (or 0 for a number too small).
template <typename T>
T ReadNumber(const std::wstring& text)
{
    const std::string digits = NumberPrefix(text);
    const char* begin = digits.data();
    const char* end = begin + digits.size();
    T value{};
    const std::from_chars_result result = std::from_chars(begin, end, value);
    if constexpr (std::is_floating_point_v<T>)
        // An exponent without digits makes the whole text no number.
        if (result.ptr != end && (*result.ptr == 'e' || *result.ptr == 'E') &&
            std::string_view(begin, static_cast<std::size_t>(result.ptr - begin)).find_first_of("eE") ==
                std::string_view::npos)
            return T{};
    if (result.ec == std::errc())
        return value;
    if (result.ec != std::errc::result_out_of_range)
        return T{};
    const bool negative = !digits.empty() && digits[0] == '-';
    if constexpr (std::is_floating_point_v<T>)
    {
        const std::string::size_type exponent = digits.find_first_of("eE");
        const bool tiny = exponent != std::string::npos ? digits.find('-', exponent) == exponent + 1
                                                        : digits.find_first_not_of("-0.") == std::string::npos ||
                                                              digits.find_first_of("123456789") > digits.find('.');
        if (tiny)
            return negative ? -T{} : T{};
    }
    return negative ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
}

// Scans with the "C" locale for this thread only, so a decimal comma in the
// process locale cannot change how a placement reads.
class ClassicNumericLocale
{
public:
    ClassicNumericLocale() : m_c(newlocale(LC_NUMERIC_MASK, "C", nullptr)), m_previous(m_c ? uselocale(m_c) : nullptr)
    {}
    ~ClassicNumericLocale()
    {
        if (m_c)
        {
            uselocale(m_previous);
            freelocale(m_c);
        }
    }
    ClassicNumericLocale(const ClassicNumericLocale&) = delete;
    ClassicNumericLocale& operator=(const ClassicNumericLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_previous;
};

} // namespace

double StringToDouble(const std::wstring& text) { return ReadNumber<double>(text); }

int64_t StringToInt64(const std::wstring& text) { return ReadNumber<int64_t>(text); }

namespace {

// A token that is all a whole number, [-]digits, of at most 15 digits: below
// 2^53, so the double holding it is exact, as from_chars would read it (-0
// included). Placements' coordinates are mostly whole.
bool ReadWholeNumber(const char* token, std::size_t length, double& value)
{
    const bool negative = length > 0 && token[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    if (length == first || length - first > 15)
        return false;
    uint64_t whole = 0;
    for (std::size_t i = first; i < length; ++i)
    {
        if (token[i] < '0' || token[i] > '9')
            return false;
        whole = whole * 10 + static_cast<uint64_t>(token[i] - '0');
    }
    const auto magnitude = static_cast<double>(whole);
    value = negative ? -magnitude : magnitude;
    return true;
}

// The usual placement, "Origin{X=<n> Y=<n> Z=<n>}" with plain numbers, read
// without a locale, from narrow or wide text alike (a number's characters
// are ASCII: only they are narrowed); false for any other text, which
// sscanf then reads.
template <typename Char>
bool ReadPlainOrigin(std::basic_string_view<Char> text, double (&xyz)[3])
{
    using Unit = std::make_unsigned_t<Char>;
    static const std::string_view before[] = {"Origin{X=", " Y=", " Z="};
    for (int i = 0; i < 3; ++i)
    {
        const std::string_view literal = before[i];
        if (text.size() < literal.size())
            return false;
        for (std::size_t k = 0; k < literal.size(); ++k)
            if (text[k] != static_cast<Char>(literal[k]))
                return false;
        text.remove_prefix(literal.size());
        if (text.empty() || !((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '.'))
            return false;
        // No number holds a space, a brace or a character beyond ASCII: the
        // number ends before the first of them. A longer run is left to the
        // scan's reading of the whole text.
        char token[64];
        std::size_t length = 0;
        for (; length < text.size() && length < sizeof token; ++length)
        {
            const auto unit = static_cast<Unit>(text[length]);
            if (unit >= 0x80 || unit == ' ' || unit == '}')
                break;
            token[length] = static_cast<char>(unit);
        }
        if (length == sizeof token)
            return false;
        if (ReadWholeNumber(token, length, xyz[i]))
        {
            text.remove_prefix(length);
            continue;
        }
        const std::from_chars_result result = std::from_chars(token, token + length, xyz[i]);
        if (result.ec != std::errc())
            return false;
        text.remove_prefix(static_cast<std::size_t>(result.ptr - token));
    }
    return !text.empty() && text[0] == '}';
}

vorn::Vector3d ScanOrigin(const std::string& placement)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    ClassicNumericLocale classic;
    std::sscanf(placement.c_str(), "Origin{X=%lf Y=%lf Z=%lf},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}", &x, &y,
                &z);
    return vorn::Vector3d(x, y, z);
}

} // namespace

vorn::Vector3d ScanPlacementOrigin(const std::string& placement)
{
    double xyz[3] = {0.0, 0.0, 0.0};
    if (ReadPlainOrigin(std::string_view(placement), xyz))
        return vorn::Vector3d(xyz[0], xyz[1], xyz[2]);
    return ScanOrigin(placement);
}

vorn::Vector3d ScanPlacementOrigin(const std::wstring& placement)
{
    double xyz[3] = {0.0, 0.0, 0.0};
    if (ReadPlainOrigin(std::wstring_view(placement), xyz))
        return vorn::Vector3d(xyz[0], xyz[1], xyz[2]);
    // ASCII text narrows as it is, any other goes through UTF-8.
    return ScanOrigin(vorn::StringUtil::ToString(placement));
}

} // namespace kv
