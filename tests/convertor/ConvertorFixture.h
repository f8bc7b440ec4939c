#pragma once

#include <locale>
#include <string>
#include <vector>

#include "CollabFixture.h"
#include "vorn/sim/Model.h"

namespace kvtest {

// A target host document and a collaboration document to convert from, the
// shared tables emptied, and the project "P1" named "示例工程" open to the
// logged-in user.
class ConvertorFixture : public CollabFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A collaboration element with these parameters, by standard code.
    vorn::IElement* AddCollabElement(const std::vector<vorn::sim::ParameterSpec>& parameters,
                                     std::optional<int64_t> id = std::nullopt);
    // Records a host level for a floor key, as the level import does.
    vorn::ElementId AddLevel(const std::wstring& floorKey, const std::wstring& name);

    // The warning messages raised so far, in order.
    static std::vector<std::wstring> WarningMessages();

    vorn::IDocument* m_target = nullptr;
    vorn::IDocument* m_collab = nullptr;
};

// While it lives, numbers are written the German way, with a decimal comma,
// in both the C locale (LC_NUMERIC) and the C++ global locale: a reading that
// follows the process locale reads "200.5" as something else. Fails the
// running test when the system lacks de_DE.UTF-8 (scripts/setup.sh makes it).
class DecimalCommaLocale
{
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

private:
    std::string m_previousC;
    std::locale m_previousGlobal;
};

using vorn::sim::ParameterSpec;

inline ParameterSpec Text(const wchar_t* code, const std::wstring& value) { return ParameterSpec::ByCode(code, value); }
inline ParameterSpec Number(const wchar_t* code, double value) { return ParameterSpec::ByCode(code, value); }

} // namespace kvtest
