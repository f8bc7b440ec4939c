/*
 * Imports standard codes from simulated tables into a document and checks the parameter
 * definitions that come out. The fixture fills the tables, runs the import inside a committed
 * transaction and finds definitions by code. Tests then read the last transaction's changes, the
 * host's debug warnings and the announced displays. These simulators are shared state, so a test
 * switches a service off before it runs the import.
 */
#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "KvCollabrationUtil.h"
#include "kv/sim/ParameterDisplays.h"
#include "vorn/Parameter.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/StandardCodes.h"

namespace {

using vorn::sim::StandardCodeSpec;

class StandardCodeTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        m_document = vorn::sim::Model::CreateDocument(L"工作单元");
        // Every data kind once, a code in two tables, a null entry.
        vorn::sim::StandardCodes::SetTable(L"41", {{L"4100000001", 1}, {L"4100000002", 5}, {L"4300000001", 4}});
        // Kinds 0 and 7 get no definition, while kind 2 gives an Int.
        vorn::sim::StandardCodes::SetTable(L"42", {{L"4200000001", 0}, {L"4200000002", 7}, {L"4200000003", 2}});
        // 4300000001 comes again with kind 5, a value list. The expected definition is text, from
        // kind 4 in table 41, which shows that this repeat is passed over.
        vorn::sim::StandardCodes::SetTable(L"43", {{L"4300000001", 5}, {L"4300000002", 3}, {L"4300000003", 0, true}});
        vorn::sim::StandardCodes::SetTable(L"18", {{L"1800000001", 6}});
        // Kind 4 gives text in table 41, so the missing definition for this code comes from its
        // table and not from its kind.
        vorn::sim::StandardCodes::SetTable(L"99", {{L"9900000001", 4}});
    }

    void Initialize()
    {
        // The commit puts this run at the back of the simulator's transaction list, where the
        // tests read its changes.
        auto transaction = vorn::IUserTransaction::Create(m_document, L"初始化协同文档", true);
        kv::KvCollabrationUtil::InitializeStandardCode(m_document);
        transaction->Commit();
    }

    const vorn::IParameterDefinition* Definition(const std::wstring& code) const
    {
        vorn::IParameterDefinitionLibrary* library = vorn::IParameterDefinitionLibrary::Get(m_document);
        const int id = library->GetParameterDefinitionIdByCode(code);
        // A negative id means that the code is unknown; a known id is turned into a uid first, as
        // the definition is fetched by uid.
        return id < 0 ? nullptr : library->GetParameterDefinitionByUid(library->GetParameterDefinitionUidById(id));
    }

    vorn::IDocument* m_document = nullptr;
};

struct KindCase
{
    const wchar_t* Code;
    vorn::ParameterStorageType Storage;
    vorn::UniIdentity (*ParameterType)();
};

TEST_F(StandardCodeTest, EveryHandledItemGetsADefinitionOfItsKind)
{
    Initialize();
    const KindCase cases[] = {
        {L"4100000001", vorn::ParameterStorageType::Bool, &vorn::GetParameterTypeId_YesNo},
        {L"4100000002", vorn::ParameterStorageType::Custom, &vorn::GetParameterTypeId_ValueList},
        // The first table's item wins.
        {L"4300000001", vorn::ParameterStorageType::String, &vorn::GetParameterTypeId_Text},
        {L"4200000003", vorn::ParameterStorageType::Int, &vorn::GetParameterTypeId_Number},
        {L"4300000002", vorn::ParameterStorageType::Double, &vorn::GetParameterTypeId_Float},
        {L"1800000001", vorn::ParameterStorageType::Custom, &vorn::GetParameterTypeId_StandardCodeReference},
    };
    for (const KindCase& c : cases)
    {
        const vorn::IParameterDefinition* definition = Definition(c.Code);
        ASSERT_NE(definition, nullptr) << vorn::sim::Utf8(c.Code);
        EXPECT_EQ(definition->GetStorageType(), c.Storage) << vorn::sim::Utf8(c.Code);
        EXPECT_EQ(definition->GetParameterTypeUid(), c.ParameterType()) << vorn::sim::Utf8(c.Code);
        EXPECT_EQ(definition->GetUnitUid(), vorn::GetUnitUid_None());
        EXPECT_TRUE(definition->GetName().empty());
    }
    for (const wchar_t* untouched : {L"4200000001", L"4200000002", L"4300000003", L"9900000001"})
        EXPECT_EQ(Definition(untouched), nullptr) << vorn::sim::Utf8(untouched);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
    // Only the value list is announced for display.
    EXPECT_EQ(kv::sim::ParameterDisplays::Announced(m_document),
              std::vector<vorn::UniIdentity>{Definition(L"4100000002")->GetUid()});
}

TEST_F(StandardCodeTest, ASecondRunAddsNothingButAnnouncesAgain)
{
    Initialize();
    // Read before the second run, because back() then refers to the later transaction.
    const auto changesAfterFirst = vorn::sim::Model::Transactions().back().Changes.size();
    Initialize();
    EXPECT_GT(changesAfterFirst, 0u);
    EXPECT_TRUE(vorn::sim::Model::Transactions().back().Changes.empty());
    // One value list announced per run makes two entries, although the second run adds no
    // definition.
    EXPECT_EQ(kv::sim::ParameterDisplays::Announced(m_document).size(), 2u);
}

TEST_F(StandardCodeTest, WithoutADisplayManagerTheDefinitionsAreStillMade)
{
    kv::sim::ParameterDisplays::SetAvailable(false);
    Initialize();
    EXPECT_NE(Definition(L"4100000002"), nullptr);
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"IParameterDisplayManager not exist");
}

// The import gives up with one warning, yet the surrounding transaction still commits, with an
// empty change list.
TEST_F(StandardCodeTest, WithoutAStandardCodeSystemNothingChanges)
{
    vorn::sim::StandardCodes::SetProxyAvailable(false);
    Initialize();
    EXPECT_EQ(Definition(L"4100000001"), nullptr);
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"pStandardCodeSystemProxy not exist");
    EXPECT_TRUE(vorn::sim::Model::Transactions().back().Changes.empty());
}

TEST_F(StandardCodeTest, ADocumentTheHostDoesNotKnowIsWarned)
{
    // Called without Initialize, which would first open a transaction on the fixture's own
    // document.
    kv::KvCollabrationUtil::InitializeStandardCode(nullptr);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
}

} // namespace
