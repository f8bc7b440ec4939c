#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv/Grids.h"
#include "kv/Levels.h"
#include "kv/sim/LevelsAndGrids.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "vorn/Geometry.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Model.h"

namespace {

using kv::FenqModelViewInput;
using kv::FenqPlanViewInput;
using kv::GridNewInput;
using kv::GridNewUtils;
using kv::IFenqPlanView;
using kv::IGridNew;
using kv::ILevel;
using kv::LevelUtils;
using kv::sim::LevelsAndGrids;
using vorn::ElementId;
using vorn::IDocument;
using vorn::IElement;
using vorn::OwnerPtr;
using vorn::Vector2d;
using vorn::Vector3d;
using vorn::sim::ChangeKind;
using vorn::sim::ElementKind;
using vorn::sim::ElementSpec;
using vorn::sim::Model;
using Bic = vorn::BuiltInCategoryUniIdentities;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A document of another implementation: no host would take it for its own.
class ForeignDocument final : public IDocument
{
public:
    std::wstring GetName() const override { return L"foreign"; }
    IElement* GetElement(const ElementId&) const override { return nullptr; }
    std::vector<IElement*> GetAllElements() const override { return {}; }
};

// A curve of another implementation, free to hold what vorn's refuse.
class ForeignCurve final : public vorn::ICurve2d
{
public:
    ForeignCurve(Vector2d start, bool cloneable) : m_start(start), m_cloneable(cloneable) {}
    std::wstring ToString() const override { return L"foreign"; }
    OwnerPtr<vorn::IGeometry> Clone() const override
    {
        return m_cloneable ? OwnerPtr<vorn::IGeometry>(new ForeignCurve(*this)) : nullptr;
    }
    Vector2d GetStartPoint() const override { return m_start; }
    Vector2d GetEndPoint() const override { return {1000.0, 0.0}; }

private:
    Vector2d m_start;
    bool m_cloneable;
};

struct Refusal
{
    const char* Name;
    std::function<void()> Arrange; // run before the call; may be empty
    std::string Reason;
};

void ExpectLastRefusal(const std::string& kind, const IDocument* document, const std::string& reason,
                       std::size_t before)
{
    const std::vector<kv::sim::LevelsAndGridsRefusal> now = LevelsAndGrids::Refusals();
    ASSERT_EQ(now.size(), before + 1);
    EXPECT_EQ(now.back().Kind, kind);
    EXPECT_EQ(now.back().Document, document);
    EXPECT_EQ(now.back().Reason, reason);
}

class LevelsAndGridsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Model::Reset();
        LevelsAndGrids::Reset();
        m_doc = Model::CreateDocument(L"target");
        m_other = Model::CreateDocument(L"other");
        m_levelType = LevelsAndGrids::AddLevelType(m_doc, L"标高")->GetElementId();
        m_building = LevelsAndGrids::AddBuilding(m_doc, L"1#楼")->GetElementId();
    }

    void TearDown() override
    {
        m_transaction.reset();
        LevelsAndGrids::Reset();
        Model::Reset();
    }

    void Begin()
    {
        m_transaction = vorn::IUserTransaction::Create(m_doc, L"协同转换", true);
        ASSERT_TRUE(m_transaction);
    }

    // As the add-in calls it for a floor at z.
    ILevel* CreateLevel(const std::wstring& name, double z, ElementId building = ElementId::InvalidID)
    {
        return ILevel::Create(m_doc, m_levelType, name, Vector3d(-20000.0, 0, z), Vector3d(20000.0, 0, z),
                              Vector3d::UnitY, building, 0);
    }

    static GridNewInput GridRecord(IDocument* document, const std::wstring& name)
    {
        GridNewInput input;
        input.Document = document;
        input.Name = name;
        input.VerticalExtents = vorn::Intervald(-1000.0, 7000.0);
        input.Curves.push_back(vorn::ILine2d::Create({0.0, 0.0}, {0.0, 9000.0}));
        return input;
    }

    IDocument* m_doc = nullptr;
    IDocument* m_other = nullptr;
    ElementId m_levelType;
    ElementId m_building;
    OwnerPtr<vorn::IUserTransaction> m_transaction;
};

// ------------------------------------------------------------------ levels

TEST_F(LevelsAndGridsTest, LevelHangsOffAGenericOwnerElementFoundByName)
{
    Begin();
    ILevel* level = CreateLevel(L"F1", 3000.0, m_building);
    ASSERT_NE(level, nullptr);
    ILevel* unhoused = CreateLevel(L"F2", 6000.0);
    ASSERT_NE(unhoused, nullptr);

    IElement* owner = level->GetOwnerElement();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetDocument(), m_doc);
    EXPECT_EQ(owner->GetCategory(), LevelsAndGrids::LevelCategory());
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F1"), owner->GetElementId());
    EXPECT_EQ(level->GetName(), L"F1");
    EXPECT_EQ(level->GetElevation(), 3000.0);

    // The path the add-in takes from the id back to the level.
    IElement* found = m_doc->GetElement(LevelUtils::GetLevelIdByName(m_doc, L"F1"));
    ASSERT_EQ(found, owner);
    auto* generic = static_cast<vorn::IGenericElement*>(found->QueryObject(vorn::IGenericElement::ClassType));
    ASSERT_NE(generic, nullptr);
    EXPECT_EQ(ILevel::FromExternalObject(generic->GetExternalObject()), level);
    EXPECT_EQ(static_cast<ILevel*>(generic->GetExternalObject()), level);

    const std::optional<kv::sim::LevelRecord> record = LevelsAndGrids::FindLevel(m_doc, owner->GetElementId());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Name, L"F1");
    EXPECT_EQ(record->Elevation, 3000.0);
    EXPECT_EQ(record->Start, Vector3d(-20000.0, 0, 3000.0));
    EXPECT_EQ(record->End, Vector3d(20000.0, 0, 3000.0));
    EXPECT_EQ(record->Direction, Vector3d::UnitY);
    EXPECT_EQ(record->LevelType, m_levelType);
    EXPECT_EQ(record->Building, m_building);
    EXPECT_TRUE(record->Created);
    EXPECT_EQ(record->Level, level);
    EXPECT_EQ(LevelsAndGrids::FindLevel(m_doc, unhoused->GetOwnerElement()->GetElementId())->Building,
              ElementId::InvalidID);

    // Made as host changes of the open transaction.
    const std::vector<vorn::sim::TransactionRecord> transactions = Model::Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    ASSERT_EQ(transactions[0].Changes.size(), 2u);
    EXPECT_EQ(transactions[0].Changes[0].Kind, ChangeKind::ElementCreated);
    EXPECT_EQ(transactions[0].Changes[0].Element, owner->GetElementId());
}

TEST_F(LevelsAndGridsTest, LevelCreationRefusesWhatNoHostWouldMake)
{
    ForeignDocument foreign;
    IDocument* gone = Model::CreateDocument(L"gone");
    ASSERT_TRUE(Model::DestroyDocument(gone));
    // Ids are per document: the other's level type gets an id this one does not use.
    for (int i = 0; i < 20; ++i)
        Model::AddElement(m_other, ElementSpec());
    const ElementId otherType = LevelsAndGrids::AddLevelType(m_other, L"标高")->GetElementId();
    ASSERT_EQ(m_doc->GetElement(otherType), nullptr);
    ElementSpec plainType;
    plainType.Kind = ElementKind::Type;
    const ElementId notLevelType = Model::AddElement(m_doc, plainType)->GetElementId();
    ElementSpec plainLevelType; // the category, but no type element
    plainLevelType.Category = Bic::BICU_NEW_LEVEL_TYPE;
    const ElementId plainWithCategory = Model::AddElement(m_doc, plainLevelType)->GetElementId();
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"existing", 0.0));
    Begin();
    ASSERT_TRUE(CreateLevel(L"made", 3000.0));

    struct Case
    {
        const char* Name;
        IDocument* Document;
        ElementId Type;
        std::wstring LevelName;
        Vector3d Start;
        Vector3d End;
        Vector3d Direction;
        ElementId Building;
        std::string Reason;
    };
    const Vector3d s(-20000.0, 0, 0);
    const Vector3d e(20000.0, 0, 0);
    const Vector3d d = Vector3d::UnitY;
    const ElementId none = ElementId::InvalidID;
    const ElementId minusOne = ElementId::Create(-1);
    const std::string type = "level type id names no level type of the document";
    const std::string building = "building id names no building of the document";
    const std::string nonFinite = "non-finite point";
    const std::vector<Case> cases = {
        {"no document", nullptr, m_levelType, L"F", s, e, d, none, "no document"},
        {"destroyed document", gone, m_levelType, L"F", s, e, d, none, "not a document of the host"},
        {"foreign document", &foreign, m_levelType, L"F", s, e, d, none, "not a document of the host"},
        {"type InvalidID", m_doc, none, L"F", s, e, d, none, type},
        {"type -1", m_doc, minusOne, L"F", s, e, d, none, type},
        {"type of another document", m_doc, otherType, L"F", s, e, d, none, type},
        {"type element of another category", m_doc, notLevelType, L"F", s, e, d, none, type},
        {"plain element of the level-type category", m_doc, plainWithCategory, L"F", s, e, d, none, type},
        {"type is the building", m_doc, m_building, L"F", s, e, d, none, type},
        {"building -1", m_doc, m_levelType, L"F", s, e, d, minusOne, building},
        {"building is the level type", m_doc, m_levelType, L"F", s, e, d, m_levelType, building},
        {"building without element", m_doc, m_levelType, L"F", s, e, d, ElementId::Create(987654), building},
        {"empty name", m_doc, m_levelType, L"", s, e, d, none, "empty name"},
        {"name of a setup level", m_doc, m_levelType, L"existing", s, e, d, none,
         "name taken by a level of the document"},
        {"name of a created level", m_doc, m_levelType, L"made", s, e, d, none,
         "name taken by a level of the document"},
        {"NaN start", m_doc, m_levelType, L"F", {kNaN, 0, 0}, e, d, none, nonFinite},
        {"infinite end", m_doc, m_levelType, L"F", s, {kInf, 0, 0}, d, none, nonFinite},
        {"NaN height at both ends", m_doc, m_levelType, L"F", {0, 0, kNaN}, {1, 0, kNaN}, d, none, nonFinite},
        {"NaN direction", m_doc, m_levelType, L"F", s, e, {0, kNaN, 0}, none, nonFinite},
        {"start is end", m_doc, m_levelType, L"F", s, s, d, none, "start and end coincide"},
        {"ends at two heights", m_doc, m_levelType, L"F", s, {20000.0, 0, 1.0}, d, none,
         "start and end at different heights"},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const std::size_t elements = m_doc->GetAllElements().size();
        const std::size_t refusals = LevelsAndGrids::Refusals().size();
        EXPECT_EQ(ILevel::Create(c.Document, c.Type, c.LevelName, c.Start, c.End, c.Direction, c.Building, 0),
                  nullptr);
        EXPECT_EQ(m_doc->GetAllElements().size(), elements);
        ExpectLastRefusal("level", c.Document, c.Reason, refusals);
    }

    ASSERT_TRUE(LevelsAndGrids::SetRefuseAll("level", true));
    const std::size_t refusals = LevelsAndGrids::Refusals().size();
    EXPECT_EQ(CreateLevel(L"F", 0.0), nullptr);
    ExpectLastRefusal("level", m_doc, "refused by test switch", refusals);
    ASSERT_TRUE(LevelsAndGrids::SetRefuseAll("level", false));
    EXPECT_NE(CreateLevel(L"F", 0.0), nullptr);
    EXPECT_FALSE(LevelsAndGrids::SetRefuseAll("storey", true));
}

TEST_F(LevelsAndGridsTest, SetElevationIsAHostChangeUndoneByADiscardedTransaction)
{
    ILevel* level = LevelsAndGrids::AddLevel(m_doc, L"F1", 0.0, m_levelType);
    ASSERT_NE(level, nullptr);
    const ElementId id = level->GetOwnerElement()->GetElementId();

    Begin();
    level->SetElevation(3000.0);
    EXPECT_EQ(level->GetElevation(), 3000.0);
    EXPECT_EQ(LevelsAndGrids::FindLevel(m_doc, id)->End, Vector3d(20000.0, 0, 3000.0));
    ASSERT_EQ(Model::Transactions().back().Changes.size(), 1u);
    EXPECT_EQ(Model::Transactions().back().Changes[0].Element, id);
    m_transaction.reset();

    EXPECT_EQ(level->GetElevation(), 0.0);
    EXPECT_EQ(LevelsAndGrids::FindLevel(m_doc, id)->Start, Vector3d(-20000.0, 0, 0.0));
    const std::vector<kv::sim::ElevationChange> changes = LevelsAndGrids::ElevationChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Element, id);
    EXPECT_EQ(changes[0].Name, L"F1");
    EXPECT_EQ(changes[0].From, 0.0);
    EXPECT_EQ(changes[0].To, 3000.0);

    Begin();
    level->SetElevation(-450.0);
    ASSERT_TRUE(m_transaction->Commit());
    m_transaction.reset();
    EXPECT_EQ(level->GetElevation(), -450.0);

    // Outside a transaction: kept, and recorded as breaking the rule.
    level->SetElevation(100.0);
    EXPECT_EQ(level->GetElevation(), 100.0);
    ASSERT_EQ(Model::UntransactedChanges().size(), 1u);
    EXPECT_EQ(Model::UntransactedChanges()[0].Element, id);

    const std::size_t refusals = LevelsAndGrids::Refusals().size();
    level->SetElevation(kNaN);
    EXPECT_EQ(level->GetElevation(), 100.0);
    ExpectLastRefusal("level-elevation", m_doc, "non-finite elevation", refusals);
}

TEST_F(LevelsAndGridsTest, GetLevelIdByNameLooksOnlyAtTheLevelsOfThatDocument)
{
    ILevel* level = LevelsAndGrids::AddLevel(m_doc, L"F1", 0.0);
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_other, L"F9", 0.0));
    ElementSpec namedLikeALevel; // an element of that name that is no level
    namedLikeALevel.Kind = ElementKind::Generic;
    namedLikeALevel.Name = L"F2";
    namedLikeALevel.Category = LevelsAndGrids::LevelCategory();
    Model::AddElement(m_doc, namedLikeALevel);

    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F1"), level->GetOwnerElement()->GetElementId());
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F2"), ElementId::InvalidID);
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F9"), ElementId::InvalidID);
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"f1"), ElementId::InvalidID);
    EXPECT_EQ(LevelUtils::GetLevelIdByName(nullptr, L"F1"), ElementId::InvalidID);

    // Scripted answers for the add-in's paths where the id leads to no level.
    const ElementId noElement = ElementId::Create(424242);
    LevelsAndGrids::SetLevelIdByName(m_doc, L"F1", noElement);
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F1"), noElement);
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_other, L"F1"), ElementId::InvalidID);
}

TEST_F(LevelsAndGridsTest, OnlyLevelsPassTheCastFromAnExternalObject)
{
    ILevel* level = LevelsAndGrids::AddLevel(m_doc, L"F1", 0.0);
    ASSERT_NE(level, nullptr);
    FenqPlanViewInput view;
    view.Document = m_doc;
    view.Name = L"F1";
    view.Level = level;
    IFenqPlanView* planView = IFenqPlanView::Create(&view);
    ASSERT_NE(planView, nullptr);
    IGridNew* grid = LevelsAndGrids::AddGrid(m_doc, L"A");
    ASSERT_NE(grid, nullptr);
    ElementSpec spec;
    spec.Kind = ElementKind::Generic;
    spec.ExternalObject = std::make_shared<int>(7);
    IElement* other = Model::AddElement(m_doc, spec);

    auto external = [](IElement* element) {
        return static_cast<vorn::IGenericElement*>(element->QueryObject(vorn::IGenericElement::ClassType))
            ->GetExternalObject();
    };
    EXPECT_EQ(ILevel::FromExternalObject(external(level->GetOwnerElement())), level);
    EXPECT_EQ(ILevel::FromExternalObject(external(planView->GetOwnerElement())), nullptr);
    EXPECT_EQ(ILevel::FromExternalObject(external(grid->GetOwnerElement())), nullptr);
    EXPECT_EQ(ILevel::FromExternalObject(external(other)), nullptr);
    EXPECT_EQ(ILevel::FromExternalObject(nullptr), nullptr);
}

TEST_F(LevelsAndGridsTest, OwnerElementsCanBeMadeMissing)
{
    ILevel* level = LevelsAndGrids::AddLevel(m_doc, L"F1", 0.0);
    IGridNew* grid = LevelsAndGrids::AddGrid(m_doc, L"A");
    ASSERT_TRUE(level && grid);

    LevelsAndGrids::SetLevelOwnerMissing(true);
    EXPECT_EQ(level->GetOwnerElement(), nullptr);
    EXPECT_NE(grid->GetOwnerElement(), nullptr);
    LevelsAndGrids::SetLevelOwnerMissing(false);
    LevelsAndGrids::SetGridOwnerMissing(true);
    EXPECT_NE(level->GetOwnerElement(), nullptr);
    EXPECT_EQ(grid->GetOwnerElement(), nullptr);
    LevelsAndGrids::Reset();
    EXPECT_NE(grid->GetOwnerElement(), nullptr);
}

TEST_F(LevelsAndGridsTest, LevelsOutlastResetOfTheRecords)
{
    ILevel* level = LevelsAndGrids::AddLevel(m_doc, L"F1", 0.0);
    ASSERT_NE(level, nullptr);
    const ElementId id = level->GetOwnerElement()->GetElementId();
    LevelsAndGrids::Reset();

    // The document still holds its level; Reset forgets only records.
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F1"), id);
    ASSERT_EQ(LevelsAndGrids::Levels(m_doc).size(), 1u);
    EXPECT_EQ(CreateLevel(L"F1", 0.0), nullptr);
    Begin();
    level->SetElevation(500.0);
    m_transaction.reset();
    EXPECT_EQ(level->GetElevation(), 0.0);
}

// ------------------------------------------------------------ CompareLevel

TEST_F(LevelsAndGridsTest, CompareLevelDefaultRule)
{
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"1F", 0.0));
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"2F", 3000.0));
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"2F'", 3000.0));

    struct Case
    {
        const char* Name;
        IDocument* Document;
        std::wstring NameIn;
        double Elevation;
        int Answer;
        std::wstring NameOut;
    };
    const std::vector<Case> cases = {
        {"same name, same elevation", m_doc, L"1F", 0.0, kv::LCT_SAME, L"1F"},
        {"same name, within tolerance", m_doc, L"1F", 0.009, kv::LCT_SAME, L"1F"},
        {"same name, just outside tolerance", m_doc, L"1F", 0.011, kv::LCT_NAME_AT_OTHER_ELEVATION, L"1F"},
        {"same name, other elevation", m_doc, L"1F", 3000.0, kv::LCT_NAME_AT_OTHER_ELEVATION, L"1F"},
        {"same name, NaN elevation", m_doc, L"1F", kNaN, kv::LCT_NAME_AT_OTHER_ELEVATION, L"1F"},
        {"other name at a taken elevation: the first such level's", m_doc, L"3F", 3000.0, kv::LCT_SAME_ELEVATION,
         L"2F"},
        {"other name, free elevation", m_doc, L"3F", 6000.0, kv::LCT_NEW, L"3F"},
        {"other document", m_other, L"1F", 0.0, kv::LCT_NEW, L"1F"},
        {"no document", nullptr, L"1F", 0.0, kv::LCT_NEW, L"1F"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        std::wstring name = c.NameIn;
        EXPECT_EQ(kv::IncrementImportUtil::CompareLevel(c.Document, name, c.Elevation), c.Answer);
        EXPECT_EQ(name, c.NameOut);

        const std::vector<kv::sim::CompareLevelCall> calls = LevelsAndGrids::CompareLevelCalls();
        ASSERT_EQ(calls.size(), i + 1);
        EXPECT_EQ(calls[i].Document, c.Document);
        EXPECT_EQ(calls[i].NameIn, c.NameIn);
        if (std::isnan(c.Elevation))
            EXPECT_TRUE(std::isnan(calls[i].Elevation));
        else
            EXPECT_EQ(calls[i].Elevation, c.Elevation);
        EXPECT_EQ(calls[i].Answer, c.Answer);
        EXPECT_EQ(calls[i].NameOut, c.NameOut);
        EXPECT_FALSE(calls[i].Scripted);
    }
}

TEST_F(LevelsAndGridsTest, CompareLevelAnswersTheScriptInOrderThenTheRule)
{
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"1F", 0.0));
    LevelsAndGrids::ScriptCompareLevel(1);
    LevelsAndGrids::ScriptCompareLevel(3, std::wstring(L"底层"));
    LevelsAndGrids::ScriptCompareLevel(7);

    std::wstring a = L"1F";
    std::wstring b = L"1F";
    std::wstring c = L"9F";
    std::wstring d = L"1F";
    EXPECT_EQ(kv::IncrementImportUtil::CompareLevel(m_doc, a, 0.0), 1);
    EXPECT_EQ(kv::IncrementImportUtil::CompareLevel(m_doc, b, 0.0), 3);
    EXPECT_EQ(kv::IncrementImportUtil::CompareLevel(m_doc, c, 0.0), 7);
    EXPECT_EQ(kv::IncrementImportUtil::CompareLevel(m_doc, d, 0.0), kv::LCT_SAME);
    EXPECT_EQ(a, L"1F");
    EXPECT_EQ(b, L"底层");
    EXPECT_EQ(c, L"9F");

    const std::vector<kv::sim::CompareLevelCall> calls = LevelsAndGrids::CompareLevelCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].Scripted && calls[1].Scripted && calls[2].Scripted);
    EXPECT_FALSE(calls[3].Scripted);
    EXPECT_EQ(calls[1].NameIn, L"1F");
    EXPECT_EQ(calls[1].NameOut, L"底层");
    EXPECT_EQ(calls[2].Answer, 7);

    LevelsAndGrids::ScriptCompareLevel(2);
    LevelsAndGrids::Reset();
    std::wstring e = L"1F";
    EXPECT_EQ(kv::IncrementImportUtil::CompareLevel(m_doc, e, 0.0), kv::LCT_SAME);
}

TEST_F(LevelsAndGridsTest, ElementsByCategoryInDocumentOrderWithAnOptionalNullFirst)
{
    const ElementId second = LevelsAndGrids::AddBuilding(m_doc, L"2#楼")->GetElementId();
    LevelsAndGrids::AddBuilding(m_other, L"别的楼");

    auto ids = [](const std::vector<IElement*>& elements) {
        std::vector<int64_t> out;
        for (const IElement* element : elements)
            out.push_back(element ? element->GetElementId().AsInt64() : -1);
        return out;
    };
    using Ids = std::vector<int64_t>;
    EXPECT_EQ(ids(kv::FenqDocUtils::GetElementsByCategory(m_doc, Bic::BICU_BUILDING)),
              (Ids{m_building.AsInt64(), second.AsInt64()}));
    EXPECT_EQ(ids(kv::FenqDocUtils::GetElementsByCategory(m_doc, Bic::BICU_NEW_LEVEL_TYPE)),
              (Ids{m_levelType.AsInt64()}));
    EXPECT_TRUE(kv::FenqDocUtils::GetElementsByCategory(m_doc, Bic::BICU_LINK_DOCUMENT_ELEMENT).empty());
    EXPECT_TRUE(kv::FenqDocUtils::GetElementsByCategory(nullptr, Bic::BICU_BUILDING).empty());

    LevelsAndGrids::SetNullEntryFirst(Bic::BICU_BUILDING, true);
    EXPECT_EQ(ids(kv::FenqDocUtils::GetElementsByCategory(m_doc, Bic::BICU_BUILDING)),
              (Ids{-1, m_building.AsInt64(), second.AsInt64()}));
    EXPECT_EQ(ids(kv::FenqDocUtils::GetElementsByCategory(m_doc, Bic::BICU_NEW_LEVEL_TYPE)),
              (Ids{m_levelType.AsInt64()}));
    LevelsAndGrids::SetNullEntryFirst(Bic::BICU_BUILDING, false);
    EXPECT_EQ(kv::FenqDocUtils::GetElementsByCategory(m_doc, Bic::BICU_BUILDING).size(), 2u);
}

// -------------------------------------------------------------- plan views

TEST_F(LevelsAndGridsTest, PlanViewRecordDefaults)
{
    const FenqModelViewInput base;
    const FenqPlanViewInput plan;
    EXPECT_EQ(base.ViewType, L"");
    EXPECT_FALSE(base.UseCropRegion);
    EXPECT_EQ(base.CropRegionWidth, 0.0);
    EXPECT_EQ(base.CropRegionHeight, 0.0);

    EXPECT_EQ(plan.Document, nullptr);
    EXPECT_EQ(plan.Name, L"");
    EXPECT_EQ(plan.ViewType, L"PlanViewType");
    EXPECT_EQ(plan.ViewDirection, Vector3d::NegaUnitZ);
    EXPECT_EQ(plan.Origin, Vector3d());
    EXPECT_EQ(plan.RightDirection, Vector3d::UnitX);
    EXPECT_EQ(plan.UpDirection, Vector3d::UnitY);
    EXPECT_TRUE(plan.UseCropRegion);
    EXPECT_EQ(plan.CropRegionWidth, 30000.0);
    EXPECT_EQ(plan.CropRegionHeight, 24000.0);
    EXPECT_FALSE(plan.CropRegionVisible);
    EXPECT_EQ(plan.FieldOfView, 45.0);
    EXPECT_FALSE(plan.Perspective);
    EXPECT_EQ(plan.DetailLevel, 10);
    EXPECT_FALSE(plan.IsTemplate);
    EXPECT_FALSE(plan.Locked);
    EXPECT_EQ(plan.Level, nullptr);
    EXPECT_EQ(plan.TopOffset, 2300.0);
    EXPECT_EQ(plan.CutPlaneOffset, 1200.0);
    EXPECT_EQ(plan.BottomOffset, -150.0);
    EXPECT_EQ(plan.ViewDepthOffset, -150.0);
}

TEST_F(LevelsAndGridsTest, PlanViewKeepsACopyOfEveryFieldOfItsRecord)
{
    Begin();
    ILevel* level = CreateLevel(L"F1", 3000.0);
    ASSERT_NE(level, nullptr);

    // Every member off its default, so a field the copy drops shows.
    auto input = std::make_unique<FenqPlanViewInput>();
    input->Document = m_doc;
    input->Name = L"F1";
    input->ViewType = L"Other";
    input->ViewDirection = {0, 0, -2};
    input->Origin = {1, 2, 3};
    input->RightDirection = {0, 1, 0};
    input->UpDirection = {-1, 0, 0};
    input->UseCropRegion = false;
    input->CropRegionWidth = 1.5;
    input->CropRegionHeight = 2.5;
    input->CropRegionVisible = true;
    input->FieldOfView = 60.0;
    input->Perspective = true;
    input->DetailLevel = -3;
    input->IsTemplate = true;
    input->Locked = true;
    input->Level = level;
    input->TopOffset = 1.0;
    input->CutPlaneOffset = 2.0;
    input->BottomOffset = 3.0;
    input->ViewDepthOffset = 4.0;
    IFenqPlanView* view = IFenqPlanView::Create(input.get());
    ASSERT_NE(view, nullptr);
    const FenqPlanViewInput want = *input;
    input.reset();

    IElement* owner = view->GetOwnerElement();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetCategory(), LevelsAndGrids::PlanViewCategory());
    EXPECT_EQ(view->GetName(), L"F1");
    const std::vector<kv::sim::PlanViewRecord> views = LevelsAndGrids::PlanViews(m_doc);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].Element, owner->GetElementId());
    EXPECT_EQ(views[0].Name, L"F1");
    EXPECT_EQ(views[0].Level, level->GetOwnerElement()->GetElementId());
    ASSERT_TRUE(views[0].Input);
    const FenqPlanViewInput& got = *views[0].Input;
    EXPECT_EQ(got.Document, want.Document);
    EXPECT_EQ(got.Name, want.Name);
    EXPECT_EQ(got.ViewType, want.ViewType);
    EXPECT_EQ(got.ViewDirection, want.ViewDirection);
    EXPECT_EQ(got.Origin, want.Origin);
    EXPECT_EQ(got.RightDirection, want.RightDirection);
    EXPECT_EQ(got.UpDirection, want.UpDirection);
    EXPECT_EQ(got.UseCropRegion, want.UseCropRegion);
    EXPECT_EQ(got.CropRegionWidth, want.CropRegionWidth);
    EXPECT_EQ(got.CropRegionHeight, want.CropRegionHeight);
    EXPECT_EQ(got.CropRegionVisible, want.CropRegionVisible);
    EXPECT_EQ(got.FieldOfView, want.FieldOfView);
    EXPECT_EQ(got.Perspective, want.Perspective);
    EXPECT_EQ(got.DetailLevel, want.DetailLevel);
    EXPECT_EQ(got.IsTemplate, want.IsTemplate);
    EXPECT_EQ(got.Locked, want.Locked);
    EXPECT_EQ(got.Level, want.Level);
    EXPECT_EQ(got.TopOffset, want.TopOffset);
    EXPECT_EQ(got.CutPlaneOffset, want.CutPlaneOffset);
    EXPECT_EQ(got.BottomOffset, want.BottomOffset);
    EXPECT_EQ(got.ViewDepthOffset, want.ViewDepthOffset);
    EXPECT_EQ(Model::Transactions().back().Changes.size(), 2u);
}

TEST_F(LevelsAndGridsTest, PlanViewRefusals)
{
    ForeignDocument foreign;
    ILevel* level = LevelsAndGrids::AddLevel(m_doc, L"F1", 0.0);
    ILevel* elsewhere = LevelsAndGrids::AddLevel(m_other, L"F1", 0.0);
    ASSERT_TRUE(level && elsewhere);
    Begin();
    ILevel* undone = CreateLevel(L"gone", 0.0);
    ASSERT_NE(undone, nullptr);
    m_transaction.reset();
    int notALevel = 0;

    FenqPlanViewInput input;
    const std::string noLevelOfDoc = "Level is no level of the document";
    const std::vector<Refusal> cases = {
        {"no document", [&] { input.Document = nullptr; }, "no document"},
        {"foreign document", [&] { input.Document = &foreign; }, "not a document of the host"},
        {"no level", [&] { input.Level = nullptr; }, "no level"},
        {"level of another document", [&] { input.Level = elsewhere; }, noLevelOfDoc},
        {"level undone", [&] { input.Level = undone; }, noLevelOfDoc},
        {"not a level at all", [&] { input.Level = reinterpret_cast<ILevel*>(&notALevel); }, noLevelOfDoc},
        {"empty name", [&] { input.Name.clear(); }, "empty name"},
        {"test switch", [] { LevelsAndGrids::SetRefuseAll("plan-view", true); }, "refused by test switch"},
    };
    for (const Refusal& c : cases)
    {
        SCOPED_TRACE(c.Name);
        input = FenqPlanViewInput();
        input.Document = m_doc;
        input.Name = L"F1";
        input.Level = level;
        c.Arrange();
        const std::size_t refusals = LevelsAndGrids::Refusals().size();
        EXPECT_EQ(IFenqPlanView::Create(&input), nullptr);
        ExpectLastRefusal("plan-view", input.Document, c.Reason, refusals);
        EXPECT_TRUE(LevelsAndGrids::PlanViews(m_doc).empty());
    }
    LevelsAndGrids::SetRefuseAll("plan-view", false);

    const std::size_t refusals = LevelsAndGrids::Refusals().size();
    EXPECT_EQ(IFenqPlanView::Create(nullptr), nullptr);
    ExpectLastRefusal("plan-view", nullptr, "no record", refusals);
}

// ------------------------------------------------------------------- grids

TEST_F(LevelsAndGridsTest, GridKeepsItsNameAndACloneOfItsCurves)
{
    Begin();
    GridNewInput input = GridRecord(m_doc, L"1");
    input.Curves.push_back(vorn::IArc2d::Create({0.0, 0.0}, {6000.0, 0.0}, {3000.0, 1500.0}));
    input.LineStyle = 4;
    input.LabelStyle = 0;
    input.StartBubbleVisible = true;
    input.EndBubbleVisible = true;
    const vorn::ICurve2d* callersCurve = input.Curves[0].get();

    EXPECT_FALSE(GridNewUtils::IsNameDuplicated(m_doc, L"1"));
    IGridNew* grid = IGridNew::Create(&input);
    ASSERT_NE(grid, nullptr);
    input.Curves.clear(); // the service read the record during the call only

    EXPECT_EQ(grid->GetName(), L"1");
    IElement* owner = grid->GetOwnerElement();
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->GetCategory(), LevelsAndGrids::GridCategory());
    EXPECT_EQ(Model::Transactions().back().Changes.back().Element, owner->GetElementId());

    const std::vector<kv::sim::GridRecord> grids = LevelsAndGrids::Grids(m_doc);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].Element, owner->GetElementId());
    EXPECT_EQ(grids[0].Name, L"1");
    EXPECT_EQ(grids[0].Curves, (std::vector<std::wstring>{L"Line2d((0,0),(0,9000))",
                                                          L"Arc2d((0,0),(6000,0),(3000,1500))"}));
    EXPECT_EQ(grids[0].VerticalExtents.GetMin(), -1000.0);
    EXPECT_EQ(grids[0].VerticalExtents.GetMax(), 7000.0);
    EXPECT_EQ(grids[0].LineStyle, 4u);
    EXPECT_EQ(grids[0].LabelStyle, 0);
    EXPECT_TRUE(grids[0].StartBubbleVisible);
    EXPECT_TRUE(grids[0].EndBubbleVisible);
    EXPECT_TRUE(grids[0].Created);
    ASSERT_TRUE(grids[0].Input);
    EXPECT_EQ(grids[0].Input->Document, m_doc);
    ASSERT_EQ(grids[0].Input->Curves.size(), 2u);
    EXPECT_NE(grids[0].Input->Curves[0].get(), callersCurve);

    EXPECT_TRUE(GridNewUtils::IsNameDuplicated(m_doc, L"1"));
    EXPECT_FALSE(GridNewUtils::IsNameDuplicated(m_doc, L"1_1"));
    EXPECT_FALSE(GridNewUtils::IsNameDuplicated(m_other, L"1"));
    EXPECT_FALSE(GridNewUtils::IsNameDuplicated(nullptr, L"1"));
    // A level of that name is no grid.
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"B", 0.0));
    EXPECT_FALSE(GridNewUtils::IsNameDuplicated(m_doc, L"B"));

    // The add-in's way round a taken name.
    GridNewInput suffixed = GridRecord(m_doc, L"1_1");
    EXPECT_NE(IGridNew::Create(&suffixed), nullptr);
}

TEST_F(LevelsAndGridsTest, GridCreationRefusals)
{
    ForeignDocument foreign;
    ASSERT_TRUE(LevelsAndGrids::AddGrid(m_doc, L"taken"));
    Begin();
    GridNewInput input;
    const std::vector<Refusal> cases = {
        {"test switch", [] { LevelsAndGrids::SetRefuseAll("grid", true); }, "refused by test switch"},
        {"no document", [&] { input.Document = nullptr; }, "no document"},
        {"foreign document", [&] { input.Document = &foreign; }, "not a document of the host"},
        {"no curve", [&] { input.Curves.clear(); }, "no curve"},
        {"a null curve after a good one", [&] { input.Curves.emplace_back(); }, "null curve"},
        {"non-finite curve",
         [&] { input.Curves.push_back(std::make_unique<ForeignCurve>(Vector2d(kNaN, 0.0), true)); },
         "non-finite curve"},
        {"curve without a copy",
         [&] { input.Curves.push_back(std::make_unique<ForeignCurve>(Vector2d(0.0, 0.0), false)); },
         "curve cannot be copied"},
        {"empty name", [&] { input.Name.clear(); }, "empty name"},
        {"taken name", [&] { input.Name = L"taken"; }, "name taken by a grid of the document"},
        {"NaN lower extent", [&] { input.VerticalExtents = vorn::Intervald(kNaN, 0.0); }, "non-finite extents"},
        {"infinite upper extent", [&] { input.VerticalExtents = vorn::Intervald(0.0, kInf); },
         "non-finite extents"},
        {"extents upside down", [&] { input.VerticalExtents = vorn::Intervald(10.0, -10.0); },
         "extents upside down"},
    };
    for (const Refusal& c : cases)
    {
        SCOPED_TRACE(c.Name);
        input = GridRecord(m_doc, L"A");
        LevelsAndGrids::SetRefuseAll("grid", false);
        c.Arrange();
        const std::size_t elements = m_doc->GetAllElements().size();
        const std::size_t refusals = LevelsAndGrids::Refusals().size();
        EXPECT_EQ(IGridNew::Create(&input), nullptr);
        EXPECT_EQ(m_doc->GetAllElements().size(), elements);
        ExpectLastRefusal("grid", input.Document, c.Reason, refusals);
    }
    LevelsAndGrids::SetRefuseAll("grid", false);

    const std::size_t refusals = LevelsAndGrids::Refusals().size();
    EXPECT_EQ(IGridNew::Create(nullptr), nullptr);
    ExpectLastRefusal("grid", nullptr, "no record", refusals);

    // Extents of no height are a grid all the same.
    input = GridRecord(m_doc, L"A");
    input.VerticalExtents = vorn::Intervald(0.0, 0.0);
    EXPECT_NE(IGridNew::Create(&input), nullptr);
}

TEST_F(LevelsAndGridsTest, DefaultVerticalExtentsSpanTheLevelsWithAMargin)
{
    auto plane = vorn::IPlane::Create(Vector3d::Zero, Vector3d::UnitZ,
                                      {vorn::Constants::MATH_NEGINFINITY, vorn::Constants::MATH_INFINITY},
                                      {vorn::Constants::MATH_NEGINFINITY, vorn::Constants::MATH_INFINITY});
    ASSERT_TRUE(plane);
    auto extents = [&](IDocument* document) {
        const vorn::Intervald got = GridNewUtils::GetGridDefaultVerticalExtents(document, plane.get(), 0);
        return std::vector<double>{got.GetMin(), got.GetMax()};
    };
    EXPECT_EQ(extents(m_doc), (std::vector<double>{-1000.0, 1000.0}));
    EXPECT_EQ(extents(nullptr), (std::vector<double>{-1000.0, 1000.0}));

    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"2F", 3000.0));
    EXPECT_EQ(extents(m_doc), (std::vector<double>{2000.0, 4000.0}));
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"B1", -4500.0));
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"1F", 0.0));
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_other, L"9F", 30000.0));
    EXPECT_EQ(extents(m_doc), (std::vector<double>{-5500.0, 4000.0}));
}

TEST_F(LevelsAndGridsTest, PresetParametersFillBothFlags)
{
    bool start = false;
    bool end = true;
    EXPECT_TRUE(GridNewUtils::setGridNewPresetParameter(m_doc, start, end));
    EXPECT_TRUE(start);
    EXPECT_FALSE(end);

    ForeignDocument foreign;
    for (IDocument* document : {static_cast<IDocument*>(nullptr), static_cast<IDocument*>(&foreign)})
    {
        bool untouchedStart = false;
        bool untouchedEnd = true;
        EXPECT_FALSE(GridNewUtils::setGridNewPresetParameter(document, untouchedStart, untouchedEnd));
        EXPECT_FALSE(untouchedStart);
        EXPECT_TRUE(untouchedEnd);
    }
}

// ------------------------------------------------------------ transactions

TEST_F(LevelsAndGridsTest, ADiscardedTransactionTakesLevelsPlanViewsAndGridsAway)
{
    ILevel* kept = LevelsAndGrids::AddLevel(m_doc, L"kept", 0.0, m_levelType);
    ASSERT_TRUE(LevelsAndGrids::AddGrid(m_doc, L"A"));
    const std::size_t elements = m_doc->GetAllElements().size();

    Begin();
    ILevel* level = CreateLevel(L"F1", 3000.0);
    ASSERT_NE(level, nullptr);
    FenqPlanViewInput view;
    view.Document = m_doc;
    view.Name = L"F1";
    view.Level = level;
    IFenqPlanView* planView = IFenqPlanView::Create(&view);
    ASSERT_NE(planView, nullptr);
    GridNewInput gridInput = GridRecord(m_doc, L"1");
    IGridNew* grid = IGridNew::Create(&gridInput);
    ASSERT_NE(grid, nullptr);
    kept->SetElevation(-300.0);
    m_transaction.reset();

    EXPECT_EQ(m_doc->GetAllElements().size(), elements);
    ASSERT_EQ(LevelsAndGrids::Levels(m_doc).size(), 1u);
    EXPECT_EQ(LevelsAndGrids::Levels(m_doc)[0].Name, L"kept");
    EXPECT_EQ(kept->GetElevation(), 0.0);
    EXPECT_TRUE(LevelsAndGrids::PlanViews(m_doc).empty());
    ASSERT_EQ(LevelsAndGrids::Grids(m_doc).size(), 1u);
    EXPECT_EQ(LevelsAndGrids::Grids(m_doc)[0].Name, L"A");
    EXPECT_EQ(LevelUtils::GetLevelIdByName(m_doc, L"F1"), ElementId::InvalidID);
    EXPECT_FALSE(GridNewUtils::IsNameDuplicated(m_doc, L"1"));

    // The objects stay usable, but belong to no document any more.
    EXPECT_EQ(level->GetOwnerElement(), nullptr);
    EXPECT_EQ(planView->GetOwnerElement(), nullptr);
    EXPECT_EQ(grid->GetOwnerElement(), nullptr);
    EXPECT_EQ(level->GetName(), L"F1");
    const std::size_t refusals = LevelsAndGrids::Refusals().size();
    level->SetElevation(1.0);
    ExpectLastRefusal("level-elevation", m_doc, "level is not in its document", refusals);

    // Their names are free again.
    Begin();
    EXPECT_NE(CreateLevel(L"F1", 3000.0), nullptr);
    EXPECT_NE(IGridNew::Create(&gridInput), nullptr);
}

TEST_F(LevelsAndGridsTest, CreationOutsideATransactionIsRecordedAndSetupIsNot)
{
    ASSERT_TRUE(LevelsAndGrids::AddLevel(m_doc, L"setup", 0.0));
    ASSERT_TRUE(LevelsAndGrids::AddGrid(m_doc, L"setup"));
    EXPECT_TRUE(Model::UntransactedChanges().empty());

    ILevel* level = CreateLevel(L"F1", 0.0);
    ASSERT_NE(level, nullptr);
    GridNewInput input = GridRecord(m_doc, L"1");
    IGridNew* grid = IGridNew::Create(&input);
    ASSERT_NE(grid, nullptr);
    const std::vector<vorn::sim::ChangeRecord> changes = Model::UntransactedChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].Element, level->GetOwnerElement()->GetElementId());
    EXPECT_EQ(changes[1].Element, grid->GetOwnerElement()->GetElementId());
    EXPECT_FALSE(LevelsAndGrids::Levels(m_doc)[0].Created);
    EXPECT_TRUE(LevelsAndGrids::Levels(m_doc)[1].Created);
    EXPECT_FALSE(LevelsAndGrids::Grids(m_doc)[0].Created);
}

} // namespace
