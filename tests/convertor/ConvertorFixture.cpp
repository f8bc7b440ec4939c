/*
 * Gives each converter test two new documents, a logged-in account with project P1 and an empty
 * warning list. Helpers put source elements into m_collab and levels into m_target, marking each
 * level in the shared tables. DecimalCommaLocale works apart from the fixture and swaps the
 * process locale for its lifetime.
 */
#include "ConvertorFixture.h"

#include <clocale>

#include "KvCollabrationDocConvertorMapDatas.h"

namespace kvtest {

void ConvertorFixture::SetUp()
{
    CollabFixture::SetUp();
    m_target = vorn::sim::Model::CreateDocument(L"目标文档");
    m_collab = vorn::sim::Model::CreateDocument(L"协同数据集");
    vorn::sim::Model::SetCurrentDocument(m_target);

    auto& tables = kv::KvCollabrationDocConvertorMapDatas::GetInstance();
    // The tables outlive a test, so parent ids recorded for an earlier test's documents must go.
    tables.GetParentElementIds().clear();
    tables.GetRVOImportLog().GetUnimportedInstanceFW().clear();
    UseAccount(L"tester", L"pw", R"([{"id":"P1","name":"示例工程"}])", R"([{"project":"P1"}])");
    ASSERT_TRUE(LogInDirectly(L"tester", L"pw"));
    tables.SetProjectName(L"P1");
    // Comes last so that WarningMessages() reports nothing recorded during the set-up.
    vorn::sim::Host::ClearRecords();
}

void ConvertorFixture::TearDown()
{
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().clear();
    CollabFixture::TearDown();
}

vorn::IElement* ConvertorFixture::AddCollabElement(const std::vector<vorn::sim::ParameterSpec>& parameters,
                                                   std::optional<int64_t> id)
{
    vorn::sim::ElementSpec spec;
    spec.Id = id;
    spec.Parameters = parameters;
    return vorn::sim::Model::AddElement(m_collab, spec);
}

vorn::ElementId ConvertorFixture::AddLevel(const std::wstring& floorKey, const std::wstring& name)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = vorn::sim::ElementKind::Generic;
    spec.Name = name;
    const vorn::ElementId id = vorn::sim::Model::AddElement(m_target, spec)->GetElementId();
    // Marking the same key again points it at the newest level.
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().MarkCollabrationLevelToCurLevel(floorKey, id);
    return id;
}

std::vector<std::wstring> ConvertorFixture::WarningMessages()
{
    std::vector<std::wstring> messages;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        messages.push_back(warning.Message);
    return messages;
}

namespace {

template <typename Char>
class CommaDecimal : public std::numpunct<Char>
{
protected:
    Char do_decimal_point() const override { return Char(','); }
    Char do_thousands_sep() const override { return Char('.'); }
    // The byte value 3 groups digits in threes, so 1234567 prints as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

} // namespace

DecimalCommaLocale::DecimalCommaLocale() : m_previousC(std::setlocale(LC_ALL, nullptr))
{
    // Unnamed, so installing it leaves the C locale to the line below.
    std::locale comma(std::locale(std::locale(), new CommaDecimal<char>), new CommaDecimal<wchar_t>);
    m_previousGlobal = std::locale::global(comma);
    // The facets above do not reach C functions such as strtod, which follow LC_NUMERIC. On
    // failure setlocale leaves the C locale unchanged.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        ADD_FAILURE() << "the de_DE.UTF-8 locale is missing; scripts/setup.sh generates it";
}

DecimalCommaLocale::~DecimalCommaLocale()
{
    // This order matters: restoring a named global locale also sets the C locale, so the saved C
    // name must be applied last.
    std::locale::global(m_previousGlobal);
    std::setlocale(LC_ALL, m_previousC.c_str());
}

} // namespace kvtest
