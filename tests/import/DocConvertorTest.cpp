/*
 * Builds small simulated collaboration documents, runs the document converter on them and checks
 * its return value, the progress it reported and the warnings it raised. The element walk is
 * pinned down through the progress numbers: they climb towards 90 in steps of 90 divided by the
 * element count, type elements included. Exact comparison of the whole warning list also catches
 * unexpected extra messages. Further cases check the converter registry and the import stubs,
 * which convert nothing.
 */
#include <gtest/gtest.h>

#include "Convertor/KvCollaborationDocImportConvertor.h"
#include "Convertor/KvCollabrationBeamConvertor.h"
#include "Convertor/KvCollabrationColumnConvertor.h"
#include "Convertor/KvCollabrationDocConvertor.h"
#include "Convertor/KvCollabrationSlabConvertor.h"
#include "Convertor/KvCollabrationSlabHoleConvertor.h"
#include "Convertor/KvCollabrationWallConvertor.h"
#include "Convertor/KvCollabrationWallHoleConvertor.h"
#include "ImportFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/sim/Structures.h"
#include "vorn/Parameter.h"
#include "vorn/Transaction.h"

namespace {

using vorn::sim::ProgressCall;

// Supplies the source document and reads back the progress; the target document comes from the
// base fixture's SetUp.
class DocConvertorTest : public kvtest::ImportFixture
{
protected:
    // A collaboration document: `types` type elements first, then elements
    // with these category codes ("" for none).
    vorn::IDocument* Collab(int types, const std::vector<std::wstring>& categories)
    {
        vorn::IDocument* document = vorn::sim::Model::CreateDocument(L"协同数据集");
        for (int i = 0; i < types; ++i)
        {
            vorn::sim::ElementSpec type;
            type.Kind = vorn::sim::ElementKind::Type;
            // The types carry the column code, which has a registered converter. A walk that
            // failed to skip them would try to convert a column and raise warnings, so the tests
            // can tell skipping from an unknown code.
            type.Parameters.push_back(vorn::sim::ParameterSpec::ByCode(L"43111117", L"31211000"));
            vorn::sim::Model::AddElement(document, type);
        }
        for (const std::wstring& category : categories)
        {
            vorn::sim::ElementSpec element;
            // An empty category still adds an element, just without the code parameter. This
            // differs from an element whose HasParameterSet is false, which draws a warning.
            if (!category.empty())
                element.Parameters.push_back(vorn::sim::ParameterSpec::ByCode(L"43111117", category));
            vorn::sim::Model::AddElement(document, element);
        }
        return document;
    }

    // Progress values of the single conversion run so far. A second reporter with the same
    // description fails the check, so call this in tests that convert once.
    static std::vector<double> Reports()
    {
        auto reporters = Reporters(L"协同构件转换");
        EXPECT_EQ(reporters.size(), 1u);
        // EXPECT_EQ does not stop the function, so the empty case needs its own guard before
        // reporters[0] is read.
        return reporters.empty() ? std::vector<double>() : Values(reporters[0], ProgressCall::Kind::SetProgress);
    }
};

TEST_F(DocConvertorTest, AnEmptyDocumentReportsNothingAndFinishes)
{
    kv::KvCollabrationDocConvertor convertor(Collab(0, {}), m_target);
    EXPECT_TRUE(convertor.ConvertFromCollabration());
    EXPECT_TRUE(Reports().empty());
    // at(0) throws when no reporter was made, which gtest records as a failure instead of reading
    // past the end.
    EXPECT_TRUE(Finished(Reporters(L"协同构件转换").at(0)));
}

TEST_F(DocConvertorTest, TypeElementsCountInTheWholeButReportNothing)
{
    // Category codes without a converter, or none: skipped, yet they advance.
    kv::KvCollabrationDocConvertor convertor(
        Collab(2, {L"33333333", L"", L"99999999", L"33333333", L"", L"99999999", L"33333333", L""}), m_target);
    EXPECT_TRUE(convertor.ConvertFromCollabration());
    // Ten elements share 90, so each step is 9. The two types enlarge the divisor but add no step,
    // so eight reports end at 8 * 9 = 72 and not at 90.
    EXPECT_EQ(Reports(), (std::vector<double>{9, 18, 27, 36, 45, 54, 63, 72}));
    EXPECT_TRUE(WarningMessages().empty());
    EXPECT_TRUE(vorn::sim::Model::Elements(m_target).empty());
}

TEST_F(DocConvertorTest, RegistersTheSixConvertersOnceWhateverTheConstructions)
{
    kv::KvCollabrationDocConvertor first(Collab(0, {}), m_target);
    // A second construction must leave the registry at six entries, neither adding duplicates nor
    // dropping any.
    kv::KvCollabrationDocConvertor second(Collab(0, {}), m_target);
    const auto& registered = kv::ConvertorFactory::Registered();
    EXPECT_EQ(registered.size(), 6u);
    auto library = vorn::IParameterDefinitionLibrary::Get(m_target);
    // The sample pointer is null and only carries the expected class into decltype. A code that
    // yields no converter gives a null pointer, for which dynamic_cast is null too, so the check
    // returns false instead of crashing.
    auto is = [&](const wchar_t* code, auto* sample) {
        auto convertor = kv::ConvertorFactory::CreateConvertor(code, m_target, library);
        return dynamic_cast<decltype(sample)>(convertor.get()) != nullptr;
    };
    EXPECT_TRUE(is(L"31211000", static_cast<kv::KvCollabrationColumnConvertor*>(nullptr)));
    EXPECT_TRUE(is(L"31211900", static_cast<kv::KvCollabrationBeamConvertor*>(nullptr)));
    EXPECT_TRUE(is(L"31211300", static_cast<kv::KvCollabrationWallConvertor*>(nullptr)));
    EXPECT_TRUE(is(L"31212810", static_cast<kv::KvCollabrationWallHoleConvertor*>(nullptr)));
    EXPECT_TRUE(is(L"31212200", static_cast<kv::KvCollabrationSlabConvertor*>(nullptr)));
    EXPECT_TRUE(is(L"31212820", static_cast<kv::KvCollabrationSlabHoleConvertor*>(nullptr)));
    EXPECT_EQ(kv::ConvertorFactory::CreateConvertor(L"33333333", m_target, library), nullptr);
}

TEST_F(DocConvertorTest, WithoutADocumentOrAReporterNothingIsConverted)
{
    kv::KvCollabrationDocConvertor noDocument(nullptr, m_target);
    EXPECT_FALSE(noDocument.ConvertFromCollabration());
    // Set after the first conversion so that the refused reporter is the one the second conversion
    // asks for. Both runs add to one warning list, hence the two messages in this order.
    vorn::sim::Progress::RefuseNextCreations(1);
    kv::KvCollabrationDocConvertor noReporter(Collab(0, {L"31211000"}), m_target);
    EXPECT_FALSE(noReporter.ConvertFromCollabration());
    EXPECT_EQ(WarningMessages(), (std::vector<std::wstring>{L"m_pCollabrationDoc为空", L"opReporter为空"}));
}

TEST_F(DocConvertorTest, AnElementWithoutParametersIsWarnedAndPassedOver)
{
    vorn::IDocument* document = Collab(0, {});
    vorn::sim::ElementSpec bare;
    // Takes away the parameter set itself, which is a different path from a set that lacks the
    // category code.
    bare.HasParameterSet = false;
    vorn::sim::Model::AddElement(document, bare);
    kv::KvCollabrationDocConvertor convertor(document, m_target);
    EXPECT_TRUE(convertor.ConvertFromCollabration());
    EXPECT_EQ(WarningMessages(), std::vector<std::wstring>{L"pParams为空"});
    // The element is the only one, so its step is the full 90: it counts as passed even though it
    // drew a warning.
    EXPECT_EQ(Reports(), std::vector<double>{90});
}

TEST_F(DocConvertorTest, AConverterThatMakesNothingKeepsTheWalkGoing)
{
    // A column without any of its parameters: warnings, no element.
    kv::KvCollabrationDocConvertor convertor(Collab(0, {L"31211000", L"31211000"}), m_target);
    EXPECT_TRUE(convertor.ConvertFromCollabration());
    EXPECT_EQ(Reports(), (std::vector<double>{45, 90}));
    // The warnings one failed column leaves, in order. Two columns must give the sequence twice,
    // which shows that the first failure did not end the walk.
    const std::vector<std::wstring> once = {L"sectionParam为空", L"opInput为空", L"pColumn为空"};
    std::vector<std::wstring> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(WarningMessages(), twice);
}

// Their members cannot be set or read from outside, so a copy shows nothing.
TEST(DocImportStubTest, ConvertsNothing)
{
    kv::KvCollaborationDocImportConvertor stub;
    EXPECT_FALSE(stub.Convert());
    // Null arguments are enough here, since both calls are expected to return false without doing
    // any work.
    kv::KvCollaborationColumnImportConvertor column(nullptr, nullptr);
    EXPECT_FALSE(column.Convert());
    EXPECT_FALSE(column.Apply());
}

} // namespace
