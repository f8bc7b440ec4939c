#include "Convertor/KvCollabrationStringUtils.h"

#include <cstdio>
#include <locale.h>
#include <locale>
#include <sstream>

#include "vorn/StringUtil.h"

namespace kv {

namespace {

template <typename T>
T ReadNumber(const std::wstring& text)
{
    std::wistringstream stream(vorn::StringUtil::TrimSpace(text));
    stream.imbue(std::locale::classic());
    // A failed extraction stores 0, an out-of-range one the type's limit.
    T value{};
    stream >> value;
    return value;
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

vorn::Vector3d ScanPlacementOrigin(const std::string& placement)
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    ClassicNumericLocale classic;
    std::sscanf(placement.c_str(), "Origin{X=%lf Y=%lf Z=%lf},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}", &x, &y,
                &z);
    return vorn::Vector3d(x, y, z);
}

} // namespace kv
