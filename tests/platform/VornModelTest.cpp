/*
 * Checks the in-memory document model through the same interfaces the host offers. Specs describe
 * elements, parameters and families; the model's Add calls put them in place as unrecorded setup,
 * while changes through the interfaces go into the open transaction or, without one, into a list
 * of untransacted changes. The fixtures reset the static model around each test, and the model
 * owns the elements that the raw pointers name. Several suites turn what a reader sees into text
 * and compare it before and after a change, or between two ways of making the same element.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "vorn/Family.h"
#include "vorn/Parameter.h"
#include "vorn/StringUtil.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Host.h"
#include "vorn/sim/Model.h"

namespace {

using vorn::ElementId;
using vorn::IDocument;
using vorn::IElement;
using vorn::IParameter;
using vorn::OwnerPtr;
using vorn::UniIdentity;
using vorn::sim::ElementKind;
using vorn::sim::ElementSpec;
using vorn::sim::Model;
using vorn::sim::ParameterSpec;

// The identity is the same in all documents, unlike the numeric definition id, so tests keep
// identities and ask the library for the id when they need it.
UniIdentity WidthUid() { return vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(); }
UniIdentity HeightUid() { return vorn::GetParamDef_RectSectionHeightBuiltInParameter()->GetUid(); }

// Returns the id in the given document's own library, negative when the code is not registered
// there.
int IdOfCode(IDocument* document, const std::wstring& code)
{
    return vorn::IParameterDefinitionLibrary::Get(document)->GetParameterDefinitionIdByCode(code);
}

int IdOfUid(IDocument* document, const UniIdentity& uid)
{
    return vorn::IParameterDefinitionLibrary::Get(document)->GetParameterDefinitionIdByUid(uid);
}

// Gives each test one empty document named "target", with the model's static state reset before
// and after.
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Model::Reset();
        m_doc = Model::CreateDocument(L"target");
    }
    void TearDown() override { Model::Reset(); }

    // Adds an element as setup, so nothing is recorded and unknown codes are registered on the
    // way. The result is null when the parameters name one definition twice.
    IElement* AddWithParameters(std::vector<ParameterSpec> parameters, ElementKind kind = ElementKind::Plain)
    {
        ElementSpec spec;
        spec.Kind = kind;
        spec.Parameters = std::move(parameters);
        return Model::AddElement(m_doc, spec);
    }

    // Owned by the model and gone after a reset or DestroyDocument.
    IDocument* m_doc = nullptr;
};

// ---------------------------------------------------------------- documents

TEST_F(ModelTest, LookupsThatFindNothingAnswerTheirMissValue)
{
    // The element has one parameter, so the misses below are not just those of an empty set.
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"43111117", L"31211900")});
    ASSERT_NE(element, nullptr);
    vorn::IElementParameters* params = element->GetElementParameters();
    vorn::IParameterDefinitionLibrary* library = vorn::IParameterDefinitionLibrary::Get(m_doc);

    for (const ElementId id : {ElementId::Create(999), ElementId::Create(-1), ElementId::InvalidID})
        EXPECT_EQ(m_doc->GetElement(id), nullptr) << id.AsInt64();
    // A failed definition lookup answers a negative id, and callers may pass it straight on, so
    // such ids must be a plain miss here.
    for (const int definitionId : {-1, -12345, 0, 999999999})
        EXPECT_FALSE(params->GetParameterById(definitionId)) << definitionId;

    // Misses are negative ids, with no particular value promised.
    EXPECT_LT(library->GetParameterDefinitionIdByCode(L"99999999"), 0);
    EXPECT_LT(library->GetParameterDefinitionIdByCode(L""), 0);
    EXPECT_LT(library->GetParameterDefinitionIdByUid(UniIdentity::Create(L"nobody")), 0);
    EXPECT_FALSE(library->GetParameterDefinitionUidById(-5).IsValid());
    EXPECT_EQ(library->GetParameterDefinitionByUid(UniIdentity::Create(L"nobody")), nullptr);
    EXPECT_FALSE(params->GetParameterByUid(WidthUid()));
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(m_doc, L"none"), nullptr);
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(nullptr, L"none"), nullptr);
    EXPECT_EQ(vorn::IParameterDefinitionLibrary::Get(nullptr), nullptr);

    IDocument* gone = Model::CreateDocument(L"gone");
    ASSERT_TRUE(Model::DestroyDocument(gone));
    // The pointer is stale by now: the library lookup and the transaction must both answer null
    // for it.
    EXPECT_EQ(vorn::IParameterDefinitionLibrary::Get(gone), nullptr);
    EXPECT_FALSE(vorn::IUserTransaction::Create(gone, L"t", true));
}

TEST_F(ModelTest, IdsCountFromOneInInsertionOrderAndChosenIdsAreChecked)
{
    std::vector<IElement*> added;
    for (int i = 0; i < 3; ++i)
        added.push_back(Model::AddElement(m_doc, ElementSpec{}));
    EXPECT_EQ(added[0]->GetElementId(), ElementId::Create(1));
    EXPECT_EQ(added[2]->GetElementId(), ElementId::Create(3));

    ElementSpec chosen;
    // Larger than 32 bits can hold, so an id narrowed on its way would not be found again.
    chosen.Id = 7000000000123;
    IElement* collaboration = Model::AddElement(m_doc, chosen);
    ASSERT_NE(collaboration, nullptr);
    EXPECT_EQ(m_doc->GetElement(ElementId::Create(7000000000123)), collaboration);

    // The three refusals are -1, the reserved invalid id, and 2, which the second element already
    // has.
    for (const int64_t bad : {int64_t{-1}, ElementId::InvalidID.AsInt64(), int64_t{2}})
    {
        chosen.Id = bad;
        EXPECT_EQ(Model::AddElement(m_doc, chosen), nullptr) << bad;
    }

    added.push_back(collaboration);
    // Elements come back in the order they were added, and the refused ones have left nothing
    // behind.
    EXPECT_EQ(m_doc->GetAllElements(), added);
    EXPECT_EQ(Model::CreateDocument(L"other")->GetAllElements().size(), 0u);
}

// Handed-out ids lie close together, chosen ones anywhere: each element is
// found by its id wherever the id lies and whatever came before it, and gone
// once it is deleted.
TEST_F(ModelTest, EveryElementIsFoundByItsIdWhereverTheIdLies)
{
    // The expected contents by id, which the checks below hold against the model after each phase.
    std::map<int64_t, IElement*> byId;
    // The emplace fails if the model gives out an id twice, so this also checks that handed-out
    // ids are unique among the live elements.
    auto add = [&](std::optional<int64_t> id) {
        ElementSpec spec;
        spec.Id = id;
        IElement* element = Model::AddElement(m_doc, spec);
        ASSERT_NE(element, nullptr) << (id ? *id : 0);
        ASSERT_TRUE(byId.emplace(element->GetElementId().AsInt64(), element).second);
    };
    // Compares addresses, so an element that was undone must come back as the same object. The
    // missing ids lie below, between and just beside the ids in use.
    auto checkAll = [&](const char* when) {
        for (const auto& [id, element] : byId)
            ASSERT_EQ(m_doc->GetElement(ElementId::Create(id)), element) << when << ": " << id;
        for (const int64_t missing : {int64_t{0}, int64_t{5000}, int64_t{123456}, int64_t{7000000000122}})
            ASSERT_EQ(m_doc->GetElement(ElementId::Create(missing)), nullptr) << when << ": " << missing;
    };

    for (int i = 0; i < 3; ++i)
        add(std::nullopt);
    // Just ahead of the next id, far ahead, and at the far end.
    for (const int64_t chosen : {int64_t{5}, int64_t{6}, int64_t{70}, int64_t{200}, int64_t{1000},
                                 int64_t{7000000000123}, std::numeric_limits<int64_t>::max()})
        add(chosen);
    // Past the chosen ones, so that those kept apart now lie among the others.
    for (int i = 0; i < 1100; ++i)
        add(std::nullopt);
    // Ids 1 to 3 are gone, so the next is 4, and then 7 because 5 and 6 were chosen. The largest
    // chosen id does not move the counter.
    EXPECT_EQ(m_doc->GetElement(ElementId::Create(4))->GetElementId(), ElementId::Create(4));
    // 1103 handed out from 1, skipping the chosen 5, 6, 70, 200 and 1000.
    EXPECT_EQ(byId.count(7), 1u);
    // 1103 ids handed out plus 5 chosen ones skipped makes 1108 the last.
    EXPECT_EQ(byId.count(1108), 1u);
    EXPECT_EQ(byId.count(1109), 0u);
    checkAll("added");

    // Mixes ids handed out early and late with chosen ones near, far and at the end of the range.
    const std::vector<int64_t> deleted = {3, 70, 200, 1000, std::numeric_limits<int64_t>::max(), 300};
    {
        // Not committed, so leaving the block undoes the six deletions.
        auto discarded = vorn::IUserTransaction::Create(m_doc, L"t", true);
        for (const int64_t id : deleted)
            ASSERT_TRUE(Model::DeleteElement(m_doc, ElementId::Create(id))) << id;
        for (const int64_t id : deleted)
            ASSERT_EQ(m_doc->GetElement(ElementId::Create(id)), nullptr) << id;
    }
    checkAll("discarded");

    auto committed = vorn::IUserTransaction::Create(m_doc, L"t", true);
    for (const int64_t id : deleted)
    {
        ASSERT_TRUE(Model::DeleteElement(m_doc, ElementId::Create(id))) << id;
        // The expected contents follow the deletion, so the check after the commit covers the
        // elements that remain.
        byId.erase(id);
    }
    ASSERT_TRUE(committed->Commit());
    for (const int64_t id : deleted)
        EXPECT_EQ(m_doc->GetElement(ElementId::Create(id)), nullptr) << id;
    checkAll("deleted");
    // A deleted id may be chosen again once the deletion is committed; the element after it takes
    // the next free id from the counter.
    add(int64_t{200});
    add(std::nullopt);
    checkAll("added again");
}

// States which interfaces an element kind must offer; all others must be null when queried.
struct KindCase
{
    ElementKind Kind;
    bool Instance;
    bool Type;
    bool Generic;
    bool Link;
};

class ElementKindTest : public ModelTest, public ::testing::WithParamInterface<KindCase>
{
};

TEST_P(ElementKindTest, OffersExactlyTheInterfacesOfItsKind)
{
    const KindCase& c = GetParam();
    // A shared object of any type will do, since the model hands back its address without looking
    // inside.
    auto level = std::make_shared<int>(42);
    ElementSpec spec;
    spec.Kind = c.Kind;
    spec.ExternalObject = level;
    // These ids name no element of the document. The link gives them back as they were set.
    spec.LinkedElementIds = {ElementId::Create(5), ElementId::Create(77)};
    IElement* element = Model::AddElement(m_doc, spec);
    ASSERT_NE(element, nullptr);

    EXPECT_EQ(element->QueryObject(vorn::IInstance::ClassType) != nullptr, c.Instance);
    EXPECT_EQ(element->QueryObject(vorn::IGenericType::ClassType) != nullptr, c.Type);
    EXPECT_EQ(element->QueryObject(vorn::IGenericElement::ClassType) != nullptr, c.Generic);
    EXPECT_EQ(element->QueryObject(vorn::ILinkDocumentElement::ClassType) != nullptr, c.Link);
    // The interface must be reachable by a cast exactly when it is reachable by a query, so that
    // both ways agree.
    EXPECT_EQ(dynamic_cast<vorn::IGenericElement*>(element) != nullptr, c.Generic);
    EXPECT_EQ(dynamic_cast<vorn::IInstance*>(element) != nullptr, c.Instance);

    if (c.Instance)
    {
        // static_cast checks nothing, so the class type asked for must match the type cast to.
        auto* instance = static_cast<vorn::IInstance*>(element->QueryObject(vorn::IInstance::ClassType));
        EXPECT_EQ(instance->GetOwnerElement(), element);
    }
    if (c.Generic)
    {
        auto* generic = static_cast<vorn::IGenericElement*>(element->QueryObject(vorn::IGenericElement::ClassType));
        EXPECT_EQ(generic->GetExternalObject(), level.get());
        EXPECT_EQ(generic->GetOwnerElement(), element);
    }
    if (c.Link)
    {
        auto* link = static_cast<vorn::ILinkDocumentElement*>(
            element->QueryObject(vorn::ILinkDocumentElement::ClassType));
        EXPECT_EQ(link->GetLinkedElementIds(), spec.LinkedElementIds);
        // The link and the element share one status object, so hiding through either affects both.
        EXPECT_EQ(link->GetStatus(), element->GetStatus());
    }
    // The external object can be reached this way for all kinds in the table, including those that
    // do not offer IGenericElement.
    EXPECT_EQ(Model::ExternalObjectOf(element), level);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ElementKindTest,
                         ::testing::Values(KindCase{ElementKind::Plain, false, false, false, false},
                                           KindCase{ElementKind::Instance, true, false, false, false},
                                           KindCase{ElementKind::Type, false, true, false, false},
                                           KindCase{ElementKind::Generic, false, false, true, false},
                                           KindCase{ElementKind::LinkDocument, false, false, false, true}));

// Families come from AddFamily or LoadFamily and instance types from CreateInstanceType.
// AddElement has no family to tie such an element to, so it returns null.
TEST_F(ModelTest, ControlApiRefusesKindsOnlyTheHostMakes)
{
    for (const ElementKind kind : {ElementKind::Family, ElementKind::InstanceType})
    {
        ElementSpec spec;
        spec.Kind = kind;
        EXPECT_EQ(Model::AddElement(m_doc, spec), nullptr);
    }
    EXPECT_EQ(Model::AddElement(nullptr, ElementSpec{}), nullptr);
}

TEST_F(ModelTest, BasicInformationResolvesTheTypeElementAndMissingPartsAreNull)
{
    ElementSpec typeSpec;
    typeSpec.Kind = ElementKind::Type;
    // The type is added first because the instance refers to it by id.
    IElement* type = Model::AddElement(m_doc, typeSpec);
    ElementSpec spec;
    spec.Kind = ElementKind::Instance;
    spec.Name = L"梁1";
    spec.TypeId = type->GetElementId();
    IElement* instance = Model::AddElement(m_doc, spec);
    ASSERT_NE(instance->GetBasicInformation(), nullptr);
    EXPECT_EQ(instance->GetBasicInformation()->GetType(), type);
    EXPECT_EQ(instance->GetBasicInformation()->GetName(), L"梁1");

    // Parts can be left out one by one, and each getter answers null for a part that is not there.
    ElementSpec bare;
    bare.HasParameterSet = false;
    bare.HasBasicInformation = false;
    bare.HasStatus = false;
    IElement* plain = Model::AddElement(m_doc, bare);
    EXPECT_EQ(plain->GetElementParameters(), nullptr);
    EXPECT_EQ(plain->GetBasicInformation(), nullptr);
    EXPECT_EQ(plain->GetStatus(), nullptr);

    ElementSpec untyped;
    // A default spec does have basic information, but it names no type, so the inner lookup is the
    // one that yields null.
    EXPECT_EQ(Model::AddElement(m_doc, untyped)->GetBasicInformation()->GetType(), nullptr);
}

// The current document must be cleared when that document is destroyed, or callers would be handed
// a dangling pointer.
TEST_F(ModelTest, CurrentDocumentIsOneOfTheStandInsAndGoesWithIt)
{
    EXPECT_EQ(Model::CurrentDocument(), nullptr);
    Model::SetCurrentDocument(m_doc);
    EXPECT_EQ(Model::CurrentDocument(), m_doc);
    Model::DestroyDocument(m_doc);
    EXPECT_EQ(Model::CurrentDocument(), nullptr);
    EXPECT_TRUE(Model::Documents().empty());
}

// ---------------------------------------------------------------- parameters

TEST_F(ModelTest, GettersHandOutCopiesThatReachTheElementOnlyThroughSetParameter)
{
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"43111131", L"矩形梁")});
    vorn::IElementParameters* params = element->GetElementParameters();
    const int id = IdOfCode(m_doc, L"43111131");

    // The getter returns an owned copy, so changing it leaves the element at its old value until
    // it is passed to SetParameter.
    OwnerPtr<IParameter> copy = params->GetParameterById(id);
    ASSERT_TRUE(copy);
    copy->SetValueAsString(L"T型梁");
    EXPECT_EQ(params->GetParameterById(id)->GetValueAsString(), L"矩形梁");

    // The clone is taken from the changed copy and is independent of that as well.
    OwnerPtr<IParameter> clone = copy->Clone();
    clone->SetValueAsString(L"变截面梁");
    EXPECT_EQ(copy->GetValueAsString(), L"T型梁");

    ASSERT_TRUE(params->SetParameter(copy.get(), false));
    EXPECT_EQ(params->GetParameterByUid(copy->GetParameterDefinitionUid())->GetValueAsString(), L"T型梁");
    // One change in all: the edits to the copy and the clone recorded nothing, and SetParameter
    // without a transaction recorded itself.
    EXPECT_EQ(Model::UntransactedChanges().size(), 1u);
}

TEST_F(ModelTest, SetParameterAddsOnlyWhenAskedAndRefusesAnotherDocumentsParameter)
{
    IElement* source = AddWithParameters({ParameterSpec::ByUid(WidthUid(), 300.0)});
    IElement* target = AddWithParameters({});
    // Comes from another element of the same document, so its definition id fits the target's
    // library.
    OwnerPtr<IParameter> width = source->GetElementParameters()->GetParameterByUid(WidthUid());

    // Without the add flag a parameter the element lacks is refused, and the element still lacks
    // it afterwards.
    EXPECT_FALSE(target->GetElementParameters()->SetParameter(width.get(), false));
    EXPECT_FALSE(target->GetElementParameters()->GetParameterByUid(WidthUid()));
    EXPECT_TRUE(target->GetElementParameters()->SetParameter(width.get(), true));
    EXPECT_EQ(target->GetElementParameters()->GetParameterByUid(WidthUid())->GetValueAsDouble(), 300.0);
    EXPECT_FALSE(target->GetElementParameters()->SetParameter(nullptr, true));

    IDocument* other = Model::CreateDocument(L"other");
    ElementSpec spec;
    spec.Parameters = {ParameterSpec::ByUid(WidthUid(), 1.0)};
    IElement* foreign = Model::AddElement(other, spec);
    // The target element has the same identity, but the definition id belongs to the first
    // document's library, so even the add flag does not help and the old value stays.
    EXPECT_FALSE(foreign->GetElementParameters()->SetParameter(width.get(), true));
    EXPECT_EQ(foreign->GetElementParameters()->GetParameterByUid(WidthUid())->GetValueAsDouble(), 1.0);
}

// A parameter of another implementation than the stand-in's own.
class OtherParameter final : public IParameter
{
public:
    // The id and the identity are given separately, so that a test can make a pair that does not
    // match the library.
    OtherParameter(int id, UniIdentity uid, vorn::sim::ParameterValue value, bool valid)
        : m_id(id), m_uid(std::move(uid)), m_value(std::move(value)), m_valid(valid)
    {
    }
    int GetParameterDefinitionId() const override { return m_id; }
    UniIdentity GetParameterDefinitionUid() const override { return m_uid; }
    bool IsNumber() const override { return std::holds_alternative<double>(m_value); }
    // The text of a number is "?", so a model that took the text instead of the number would show
    // it in the stored value.
    std::wstring GetValueAsString() const override { return IsNumber() ? L"?" : std::get<std::wstring>(m_value); }
    double GetValueAsDouble() const override { return IsNumber() ? std::get<double>(m_value) : 0.0; }
    // Setting a value replaces the kind held as well, so IsNumber follows the last setter called.
    void SetValueAsString(const std::wstring& value) override { m_value = value; }
    void SetValueAsDouble(double value) override { m_value = value; }
    bool IsValid() const override { return m_valid; }
    OwnerPtr<IParameter> Clone() const override { return std::make_unique<OtherParameter>(*this); }

private:
    int m_id;
    UniIdentity m_uid;
    vorn::sim::ParameterValue m_value;
    bool m_valid;
};

// Written, refused and added alike whatever implements the parameter given.
TEST_F(ModelTest, SetParameterTakesAParameterOfAnotherImplementationByItsValue)
{
    IElement* element = AddWithParameters({ParameterSpec::ByUid(WidthUid(), 300.0), ParameterSpec::ByCode(L"43111131", L"矩形梁")});
    vorn::IElementParameters* params = element->GetElementParameters();
    const int width = IdOfUid(m_doc, WidthUid());
    const int text = IdOfCode(m_doc, L"43111131");
    // The identity of a standard code is the code with "StandardCode:" before it.
    const UniIdentity textUid = UniIdentity::Create(L"StandardCode:43111131");

    // The temporary lives until the end of the statement, so the model must copy what it needs
    // during the call. The validity flag is taken over along with the value.
    ASSERT_TRUE(params->SetParameter(std::make_unique<OtherParameter>(width, WidthUid(), 250.0, false).get(), false));
    EXPECT_EQ(params->GetParameterById(width)->GetValueAsDouble(), 250.0);
    EXPECT_FALSE(params->GetParameterById(width)->IsValid());
    ASSERT_TRUE(params->SetParameter(std::make_unique<OtherParameter>(text, textUid, L"T型梁", true).get(), false));
    EXPECT_EQ(params->GetParameterById(text)->GetValueAsString(), L"T型梁");
    // Another library's id for the identity.
    EXPECT_FALSE(params->SetParameter(std::make_unique<OtherParameter>(width + 1, WidthUid(), 1.0, true).get(), true));
    // The refused write has left the value from the first one in place.
    EXPECT_EQ(params->GetParameterById(width)->GetValueAsDouble(), 250.0);

    IElement* bare = AddWithParameters({});
    const auto height = std::make_unique<OtherParameter>(IdOfUid(m_doc, HeightUid()), HeightUid(), 600.0, true);
    EXPECT_FALSE(bare->GetElementParameters()->SetParameter(height.get(), false));
    ASSERT_TRUE(bare->GetElementParameters()->SetParameter(height.get(), true));
    EXPECT_EQ(bare->GetElementParameters()->GetParameterByUid(HeightUid())->GetValueAsDouble(), 600.0);

    // Two writes and one addition; the refused calls leave no record.
    const auto changes = Model::UntransactedChanges();
    ASSERT_EQ(changes.size(), 3u);
    // Standard-code parameters are named by their bare code, and text values stand in quotation
    // marks.
    EXPECT_EQ(changes[1].What, L"parameter 43111131 of element " + std::to_wstring(element->GetElementId().AsInt64()) +
                                   L" = \"T型梁\"");
}

// Pairs a number with the text the parameter must show for it.
class NumberTextTest : public ModelTest, public ::testing::WithParamInterface<std::pair<double, const wchar_t*>>
{
};

TEST_P(NumberTextTest, NumberTextIsTheShortestThatReadsBackExactly)
{
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"1", GetParam().first)});
    OwnerPtr<IParameter> p = element->GetElementParameters()->GetParameterById(IdOfCode(m_doc, L"1"));
    EXPECT_TRUE(p->IsNumber());
    // Unlike the general form of printf, whole numbers are written in full here: 1e20 gives a one
    // and twenty zeros. Fractions get as few digits as read back exactly.
    EXPECT_EQ(p->GetValueAsString(), GetParam().second);
    std::wistringstream in(p->GetValueAsString());
    // The classic locale fixes the point as decimal separator, whatever the process is set to.
    in.imbue(std::locale::classic());
    double back = 0;
    in >> back;
    // Negative zero is written "0" and still passes, because 0.0 and -0.0 compare equal.
    EXPECT_EQ(back, GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(Values, NumberTextTest,
                         ::testing::Values(std::make_pair(0.1, L"0.1"), std::make_pair(200.5, L"200.5"),
                                           std::make_pair(-300.0, L"-300"), std::make_pair(6000.0, L"6000"),
                                           std::make_pair(1.0 / 3.0, L"0.3333333333333333"),
                                           std::make_pair(1e-9, L"1e-09"), std::make_pair(-0.0, L"0"),
                                           std::make_pair(4611686018427387904.0, L"4611686018427387904"),
                                           std::make_pair(-9223372036854775808.0, L"-9223372036854775808"),
                                           std::make_pair(1e20, L"100000000000000000000")));

TEST_F(ModelTest, TextValuesGiveNoNumberAndValidityIsKeptPerParameter)
{
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"43231321", L"123.5"),
                                           ParameterSpec::ByCode(L"43231311", L"x", false)});
    vorn::IElementParameters* params = element->GetElementParameters();
    OwnerPtr<IParameter> text = params->GetParameterById(IdOfCode(m_doc, L"43231321"));
    EXPECT_FALSE(text->IsNumber());
    // Text that looks like a number is not converted: "123.5" gives 0, so callers must ask
    // IsNumber first.
    EXPECT_EQ(text->GetValueAsDouble(), 0.0);
    EXPECT_TRUE(IParameter::IsValidParameter(text));

    OwnerPtr<IParameter> invalid = params->GetParameterById(IdOfCode(m_doc, L"43231311"));
    // An invalid parameter is still handed out, and IsValidParameter tells it from a usable one.
    // The same call also accepts an empty pointer and answers false.
    ASSERT_TRUE(invalid);
    EXPECT_FALSE(IParameter::IsValidParameter(invalid));
    EXPECT_FALSE(IParameter::IsValidParameter(OwnerPtr<IParameter>()));
}

TEST_F(ModelTest, LibraryRegistersCodesOnceAndKnowsTheBuiltInsOfEveryDocument)
{
    vorn::IParameterDefinitionLibrary* library = vorn::IParameterDefinitionLibrary::Get(m_doc);
    // Makes a definition that belongs to no library yet; an empty code yields null.
    auto make = [](const std::wstring& code, vorn::ParameterStorageType storage) {
        return vorn::IParameterDefinition::CreateStandardCodeParameterDefinition(
            code, L"", storage, vorn::GetUnitUid_None(), vorn::GetParameterTypeId_Text());
    };
    EXPECT_FALSE(make(L"", vorn::ParameterStorageType::String));

    ASSERT_TRUE(library->AddParameterDefinition(make(L"18500000", vorn::ParameterStorageType::String)));
    const int id = library->GetParameterDefinitionIdByCode(L"18500000");
    ASSERT_GE(id, 0);
    const UniIdentity uid = library->GetParameterDefinitionUidById(id);
    EXPECT_EQ(library->GetParameterDefinitionIdByUid(uid), id);
    ASSERT_NE(library->GetParameterDefinitionByUid(uid), nullptr);

    // The second definition has the same code but stores an integer. It is refused as a whole, so
    // the first one's storage type stands.
    EXPECT_FALSE(library->AddParameterDefinition(make(L"18500000", vorn::ParameterStorageType::Int)));
    EXPECT_EQ(library->GetParameterDefinitionByUid(uid)->GetStorageType(), vorn::ParameterStorageType::String);
    EXPECT_FALSE(library->AddParameterDefinition(nullptr));

    IDocument* other = Model::CreateDocument(L"other");
    // Built-in definitions are known in a new document without being registered first.
    const std::vector<const vorn::IParameterDefinition*> builtIns = {
        vorn::GetParamDef_RectSectionWidthBuiltInParameter(), vorn::GetParamDef_RectSectionHeightBuiltInParameter(),
        vorn::GetParamDef_CoreThicknessBuiltInParameter(), vorn::GetParamDef_FloorCoreThicknessBuiltInParameter()};
    // A set, so two built-ins that shared an identity would make the final count smaller than 4.
    std::set<UniIdentity> distinct;
    for (const auto* definition : builtIns)
    {
        distinct.insert(definition->GetUid());
        EXPECT_GE(IdOfUid(m_doc, definition->GetUid()), 0);
        EXPECT_GE(IdOfUid(other, definition->GetUid()), 0);
        // An id of one document's library addresses nothing in another's.
        EXPECT_FALSE(vorn::IParameterDefinitionLibrary::Get(other)
                         ->GetParameterDefinitionUidById(IdOfUid(m_doc, definition->GetUid()))
                         .IsValid());
    }
    EXPECT_EQ(distinct.size(), 4u);
    // The code was registered in the first document's library and is unknown in this one.
    EXPECT_LT(IdOfCode(other, L"18500000"), 0);
}

// Readers make and drop copies all the time, on any thread: each copy held
// is its own, whichever copies were dropped before it and wherever.
TEST_F(ModelTest, CopiesHeldAtOnceAreEachTheirOwnWhereverTheOthersWereDropped)
{
    // Element i holds the number i under code "1", so the value of a copy tells which element it
    // was read from.
    std::vector<IElement*> elements;
    for (int i = 0; i < 3; ++i)
        elements.push_back(
            AddWithParameters({ParameterSpec::ByCode(L"1", double(i)), ParameterSpec::ByCode(L"2", L"t")}));
    const int id = IdOfCode(m_doc, L"1");
    // Takes copies from the elements in turn and keeps the expected value next to each. Both the
    // list and i grow by one per step, so from an empty list the elements come in the order 0, 2,
    // 1, 0.
    auto take = [&](std::size_t count, std::vector<std::pair<double, OwnerPtr<IParameter>>>& into) {
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::size_t which = (into.size() + i) % elements.size();
            into.emplace_back(double(which), elements[which]->GetElementParameters()->GetParameterById(id));
        }
    };
    // Looks at value and identity of all copies held, so memory reused while its copy is still
    // alive would show as a wrong value.
    auto check = [](const std::vector<std::pair<double, OwnerPtr<IParameter>>>& held) {
        for (const auto& [value, copy] : held)
        {
            ASSERT_TRUE(copy);
            ASSERT_EQ(copy->GetValueAsDouble(), value);
            ASSERT_EQ(copy->GetParameterDefinitionUid(), vorn::UniIdentity::Create(L"StandardCode:1"));
        }
    };

    std::vector<std::pair<double, OwnerPtr<IParameter>>> held;
    take(6000, held);
    // Drops every second copy, which leaves gaps between live ones: 3000 of 6000 remain, and the
    // next 5000 bring the list to 8000.
    for (std::size_t i = 0; i < held.size(); i += 2)
        held[i].second.reset();
    held.erase(std::remove_if(held.begin(), held.end(), [](const auto& h) { return !h.second; }), held.end());
    take(5000, held);
    check(held);

    // Made on a thread that ends while its copies live on; some dropped there.
    std::vector<std::pair<double, OwnerPtr<IParameter>>> fromWorker;
    std::thread worker([&] {
        take(3000, fromWorker);
        // Destroys on the worker 4000 copies that were made on the main thread.
        held.resize(held.size() / 2);
        for (auto& h : fromWorker)
            h.second->SetValueAsDouble(h.first);
    });
    // The worker holds references to both lists, so nothing here may touch them before it has
    // ended.
    worker.join();
    take(3000, held);
    check(held);
    check(fromWorker);
    // The opposite case: copies made on the finished thread are dropped on this one, and more are
    // taken afterwards.
    fromWorker.clear();
    take(100, held);
    check(held);
}

// Readers ask for the same code from the same text object again and again:
// whatever the library remembers of it, each answer is the library's now.
TEST_F(ModelTest, ACodeAskedForAgainFollowsItsDefinitionAndItsText)
{
    vorn::IParameterDefinitionLibrary* library = vorn::IParameterDefinitionLibrary::Get(m_doc);
    // Registers a code in the library; inside a transaction the definition is undone with it.
    auto define = [&](const std::wstring& code) {
        return library->AddParameterDefinition(vorn::IParameterDefinition::CreateStandardCodeParameterDefinition(
            code, L"", vorn::ParameterStorageType::String, vorn::GetUnitUid_None(), vorn::GetParameterTypeId_Text()));
    };
    // One text object for all three lookups, so an answer remembered from an earlier one would
    // show.
    const std::wstring asked = L"18500000";

    // This miss must not be remembered either, since the code gets defined right after it.
    EXPECT_LT(library->GetParameterDefinitionIdByCode(asked), 0);
    {
        // The definition exists while the transaction is open and goes when the block ends without
        // a commit.
        auto discarded = vorn::IUserTransaction::Create(m_doc, L"discarded", true);
        ASSERT_TRUE(define(L"18500000"));
        EXPECT_GE(library->GetParameterDefinitionIdByCode(asked), 0);
    }
    EXPECT_LT(library->GetParameterDefinitionIdByCode(asked), 0) << "the definition was undone";

    // Registered outside a transaction, so these four stay for the questions below.
    ASSERT_TRUE(define(L"18500000"));
    ASSERT_TRUE(define(L"18500001"));
    ASSERT_TRUE(define(L"185000001"));
    ASSERT_TRUE(define(L"185000002"));
    const int first = IdOfCode(m_doc, L"18500000");
    const int second = IdOfCode(m_doc, L"18500001");
    const int longer = IdOfCode(m_doc, L"185000001");
    const int longerLast = IdOfCode(m_doc, L"185000002");
    ASSERT_TRUE(first >= 0 && second >= 0 && longer >= 0 && longerLast >= 0);
    // The ids must differ, or a wrong answer below could pass for the right one.
    ASSERT_TRUE(first != second && second != longer && first != longer && longerLast != longer);

    // One text object changed in place between the questions: the same
    // address, another code.
    std::wstring text;
    // The order matters: the rows repeat a code, change one character at either end, shorten,
    // lengthen and empty the text, so comparing just the address, the length or part of the text
    // would give a wrong answer somewhere.
    const struct
    {
        const wchar_t* Code;
        int Id;
    } questions[] = {
        {L"18500000", first},
        {L"18500000", first},
        {L"18500001", second},
        {L"1850000", -1},
        {L"185000001", longer},
        {L"18500000", first},
        {L"", -1},
        {L"18500001", second},
        // Only the first or only the last character differs.
        {L"28500001", -1},
        {L"185000001", longer},
        {L"185000002", longerLast},
        {L"185000001", longer},
    };
    for (const auto& q : questions)
    {
        // Assigns into the same string object, so its address stays the same while the code
        // changes.
        text.assign(q.Code);
        const int id = library->GetParameterDefinitionIdByCode(text);
        // Misses are any negative id, so they are brought to -1 before the comparison.
        EXPECT_EQ(id < 0 ? -1 : id, q.Id) << vorn::StringUtil::ToString(q.Code);
    }
}

TEST_F(ModelTest, ControlApiRegistersUnknownCodesWithoutRecordingAChange)
{
    EXPECT_LT(IdOfCode(m_doc, L"43311511"), 0);
    // Adding an element as setup registers codes that the library does not know yet.
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"43311511", L"F1")});
    ASSERT_GE(IdOfCode(m_doc, L"43311511"), 0);
    // This is the model's own setter, which replaces the value without a record. The element's
    // SetParameter would have left one in the untransacted list.
    EXPECT_TRUE(Model::SetParameter(element, ParameterSpec::ByCode(L"43311511", L"F2")));
    const auto record = Model::Element(m_doc, element->GetElementId());
    ASSERT_TRUE(record && record->Find(L"43311511"));
    EXPECT_EQ(std::get<std::wstring>(record->Find(L"43311511")->Value), L"F2");
    EXPECT_TRUE(Model::UntransactedChanges().empty());

    // One definition given twice in one element is a fault in the test data.
    EXPECT_EQ(AddWithParameters({ParameterSpec::ByCode(L"1", 1.0), ParameterSpec::ByCode(L"1", 2.0)}), nullptr);
    // A default spec names neither a code nor an identity, so the element is refused.
    EXPECT_EQ(AddWithParameters({ParameterSpec{}}), nullptr);
}

// ---------------------------------------------------------------- transactions

struct Scene
{
    IDocument* Doc = nullptr;
    // An instance with a width of 300.
    IElement* Element = nullptr;
    ElementId Id;
    std::uintptr_t ElementAddress = 0; // compared only: the element may be gone
    // An element without parameters, the target of the case that adds one.
    IElement* Bare = nullptr;
    // Has one type, "Default", with a width of 400.
    vorn::IFamily* Family = nullptr;
    // Path of a document that holds a family named "loaded", which is not in the scene at first.
    std::wstring FamilyFile;
};

// One way to change a document, run once for each ending. The observation must differ once the
// change is made, and must be the same again after a discard.
struct ChangeCase
{
    const char* Name;
    // Must not open a transaction of its own, because the test decides whether there is one and
    // how it ends.
    std::function<void(Scene&)> Change;
    // What the scene looks like, as text, so before and after compare.
    std::function<std::string(Scene&)> Observe;
};

std::string Text(const std::wstring& w) { return vorn::sim::Utf8(w); }

// Gives the width as text, "none" when there is no such type and "no width" when the type lacks
// the parameter, so the three cases stay apart in a comparison.
std::string TypeWidth(Scene& s, const wchar_t* type)
{
    vorn::IFamilyType* t = s.Family->GetFamilyTypeByName(type);
    if (!t)
        return "none";
    IParameter* p = t->GetParameterById(IdOfUid(s.Doc, WidthUid()));
    return p ? Text(p->GetValueAsString()) : "no width";
}

std::string ElementCount(Scene& s) { return std::to_string(s.Doc->GetAllElements().size()); }

// The test parameters are indexes into this table, so a new row is picked up by the instantiation
// with no other change.
const std::vector<ChangeCase>& ChangeCases()
{
    static const std::vector<ChangeCase> cases = {
        {"ElementCreation",
         [](Scene& s) {
             ElementSpec spec;
             spec.Kind = ElementKind::Instance;
             // CreateElement is the recorded way to make an element; AddElement would count as
             // setup and could not be undone.
             ASSERT_NE(Model::CreateElement(s.Doc, spec), nullptr);
         },
         ElementCount},
        {"ElementDeletion", [](Scene& s) { ASSERT_TRUE(Model::DeleteElement(s.Doc, s.Id)); },
         [](Scene& s) {
             // A discard brings back the very same element.
             const auto found = reinterpret_cast<std::uintptr_t>(s.Doc->GetElement(s.Id));
             // After a deletion the lookup gives null, which cannot equal the kept address. The
             // address is compared as a number because the element may no longer exist.
             return ElementCount(s) + (found == s.ElementAddress ? " same" : " gone");
         }},
        {"ParameterWrite",
         [](Scene& s) {
             // A copy with width 300, which reaches the element when it is passed to SetParameter.
             auto p = s.Element->GetElementParameters()->GetParameterByUid(WidthUid());
             p->SetValueAsDouble(450);
             ASSERT_TRUE(s.Element->GetElementParameters()->SetParameter(p.get(), false));
         },
         [](Scene& s) {
             return Text(s.Element->GetElementParameters()->GetParameterByUid(WidthUid())->GetValueAsString());
         }},
        {"ParameterAdded",
         [](Scene& s) {
             auto p = s.Element->GetElementParameters()->GetParameterByUid(WidthUid());
             ASSERT_TRUE(s.Bare->GetElementParameters()->SetParameter(p.get(), true));
         },
         [](Scene& s) { return s.Bare->GetElementParameters()->GetParameterByUid(WidthUid()) ? "has" : "lacks"; }},
        {"TypeParameterWrite",
         [](Scene& s) {
             vorn::IFamilyType* type = s.Family->GetFamilyTypeByName(L"Default");
             // A family type hands out its own parameter and not a copy, so it is cloned first to
             // make SetParameter the one that changes the type.
             auto p = type->GetParameterById(IdOfUid(s.Doc, WidthUid()))->Clone();
             p->SetValueAsDouble(555);
             ASSERT_TRUE(type->SetParameter(s.Doc, p.get()));
         },
         [](Scene& s) { return TypeWidth(s, L"Default"); }},
        {"BorrowedTypeParameterWrite",
         [](Scene& s) {
             vorn::IFamilyType* type = s.Family->GetFamilyTypeByName(L"Default");
             // Writes straight through the type's own parameter, with no SetParameter call. Such a
             // write must be recorded and undone all the same.
             type->GetParameterById(IdOfUid(s.Doc, WidthUid()))->SetValueAsDouble(1);
         },
         [](Scene& s) { return TypeWidth(s, L"Default"); }},
        {"FamilyTypeAdded",
         [](Scene& s) {
             // The new type takes over the width of "Default", so the observation goes from "none
             // 1" to "400 2".
             auto type = vorn::IFamilyType::Create(L"300x600", s.Family->GetFamilyTypes().front());
             ASSERT_TRUE(s.Family->AddFamilyType(type.get()));
         },
         [](Scene& s) { return TypeWidth(s, L"300x600") + " " + std::to_string(s.Family->GetFamilyTypes().size()); }},
        {"InstanceTypeCreated", [](Scene& s) { ASSERT_NE(s.Family->CreateInstanceType(L"Default"), nullptr); },
         [](Scene& s) {
             // Families are elements too, so the scene starts as "3 lacks": the instance, the bare
             // element and the family.
             return ElementCount(s) + (s.Family->GetInstanceTypeByName(L"Default") ? " has" : " lacks");
         }},
        {"FamilyLoaded",
         [](Scene& s) {
             std::wstring error;
             ASSERT_NE(vorn::FamilyUtils::LoadFamily(s.Doc, s.FamilyFile, error, nullptr), nullptr) << Text(error);
         },
         [](Scene& s) {
             return ElementCount(s) + (vorn::IFamily::GetFamilyByName(s.Doc, L"loaded") ? " has" : " lacks");
         }},
        {"ParameterDefinitionAdded",
         [](Scene& s) {
             // The scene uses built-in definitions alone, so this code is unknown before the
             // change.
             ASSERT_TRUE(vorn::IParameterDefinitionLibrary::Get(s.Doc)->AddParameterDefinition(
                 vorn::IParameterDefinition::CreateStandardCodeParameterDefinition(
                     L"43111117", L"", vorn::ParameterStorageType::String, vorn::GetUnitUid_None(),
                     vorn::GetParameterTypeId_Text())));
         },
         [](Scene& s) { return std::to_string(IdOfCode(s.Doc, L"43111117") >= 0); }},
        {"VisibilityChanged", [](Scene& s) { s.Element->GetStatus()->SetIsVisible(false); },
         [](Scene& s) { return std::to_string(s.Element->GetStatus()->IsVisible()); }},
    };
    return cases;
}

// Declared ahead of its definition in the families section because the fixture below already
// writes a file.
std::wstring WriteFile(const std::string& name, const std::string& content);

// The values serve as indexes into the name tables of PrintTo and ChangeCaseName, so all three
// must keep the same order.
enum class Ending
{
    Commit,
    Discard,
    NoTransaction,
};

// gtest finds this function by the type of its argument and uses it when it prints a test's
// parameter.
void PrintTo(Ending ending, std::ostream* out)
{
    static const char* const names[] = {"commit", "discard", "no transaction"};
    *out << names[static_cast<int>(ending)];
}

// Builds the scene as setup before each test, so the records start empty and hold nothing but the
// change under test.
class TransactionChangeTest : public ModelTest,
                              public ::testing::WithParamInterface<std::tuple<std::size_t, Ending>>
{
protected:
    void SetUp() override
    {
        // The base fixture must run first, because it makes the document the scene is built in.
        ModelTest::SetUp();
        m_scene.Doc = m_doc;
        m_scene.Element = AddWithParameters({ParameterSpec::ByUid(WidthUid(), 300.0)}, ElementKind::Instance);
        m_scene.Id = m_scene.Element->GetElementId();
        m_scene.ElementAddress = reinterpret_cast<std::uintptr_t>(m_scene.Element);
        m_scene.Bare = AddWithParameters({});
        vorn::sim::FamilySpec family;
        family.Name = L"family";
        family.Types = {{L"Default", {ParameterSpec::ByUid(WidthUid(), 400.0)}}};
        m_scene.Family = Model::AddFamily(m_doc, family);
        m_scene.FamilyFile = WriteFile("loaded.json", R"({"format": "vorn-family-document", "version": 1,
            "name": "loaded", "types": [{"name": "T"}]})");
    }

    Scene m_scene;
};

// Runs one change under one ending and checks both what the document shows afterwards and what the
// records say.
TEST_P(TransactionChangeTest, CommitKeepsDiscardUndoesAndNoTransactionRecords)
{
    const ChangeCase& c = ChangeCases()[std::get<0>(GetParam())];
    const Ending ending = std::get<1>(GetParam());
    const std::string before = c.Observe(m_scene);
    {
        // Lives in the inner block, so a transaction that was not committed is discarded before
        // the document is observed again.
        OwnerPtr<vorn::IUserTransaction> t;
        if (ending != Ending::NoTransaction)
        {
            t = vorn::IUserTransaction::Create(m_doc, L"change", true);
            ASSERT_TRUE(t);
        }
        c.Change(m_scene);
        // A failed assertion inside the change leaves just that function, so the test has to ask
        // whether one failed.
        ASSERT_FALSE(HasFatalFailure());
        // Asked while the transaction is still open: changes take effect at once, not at the
        // commit. This also guards the discard check, which a change without effect would pass.
        ASSERT_NE(c.Observe(m_scene), before) << "the change did nothing";
        if (ending == Ending::Commit)
        {
            EXPECT_TRUE(t->Commit());
        }
    }
    const std::string after = c.Observe(m_scene);
    if (ending == Ending::Discard)
    {
        EXPECT_EQ(after, before);
    }
    else
    {
        EXPECT_NE(after, before);
    }

    const auto transactions = Model::Transactions();
    const auto untransacted = Model::UntransactedChanges();
    EXPECT_FALSE(Model::HasOpenTransaction(m_doc));
    if (ending == Ending::NoTransaction)
    {
        EXPECT_TRUE(transactions.empty());
        // Some changes may leave more than one record, so the test asks for at least one and looks
        // at the document of the first.
        ASSERT_FALSE(untransacted.empty());
        EXPECT_EQ(untransacted.front().Document, m_doc);
        return;
    }
    EXPECT_TRUE(untransacted.empty());
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].State, ending == Ending::Commit ? vorn::sim::TransactionRecord::Outcome::Committed
                                                             : vorn::sim::TransactionRecord::Outcome::Discarded);
    // A discarded transaction keeps its list of changes, although their effects are gone.
    EXPECT_FALSE(transactions[0].Changes.empty());
}

// Joins the change and the ending, for example "ParameterWriteDiscarded". gtest requires the
// result to be unique and free of spaces.
std::string ChangeCaseName(const ::testing::TestParamInfo<std::tuple<std::size_t, Ending>>& info)
{
    static const char* const endings[] = {"Committed", "Discarded", "Untransacted"};
    return std::string(ChangeCases()[std::get<0>(info.param)].Name) +
           endings[static_cast<int>(std::get<1>(info.param))];
}

// Crosses the 11 changes with the 3 endings, which makes 33 tests.
INSTANTIATE_TEST_SUITE_P(Changes, TransactionChangeTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, ChangeCases().size()),
                                            ::testing::Values(Ending::Commit, Ending::Discard,
                                                              Ending::NoTransaction)),
                         ChangeCaseName);

TEST_F(ModelTest, OneOpenTransactionPerDocument)
{
    IDocument* other = Model::CreateDocument(L"other");
    OwnerPtr<vorn::IUserTransaction> first = vorn::IUserTransaction::Create(m_doc, L"协同转换", true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetName(), L"协同转换");
    EXPECT_FALSE(vorn::IUserTransaction::Create(m_doc, L"nested", true));
    // The transaction is a temporary that ends with the statement, so it is recorded as discarded.
    // It also shows that the limit of one applies per document.
    EXPECT_TRUE(vorn::IUserTransaction::Create(other, L"elsewhere", true));
    EXPECT_FALSE(vorn::IUserTransaction::Create(nullptr, L"none", true));
    EXPECT_TRUE(first->Commit());
    // A transaction can be committed once; a second try answers false and leaves the record as
    // committed.
    EXPECT_FALSE(first->Commit());
    EXPECT_TRUE(vorn::IUserTransaction::Create(m_doc, L"after", true));

    Model::SetTransactionsRefused(true);
    EXPECT_FALSE(vorn::IUserTransaction::Create(m_doc, L"refused", true));

    using Outcome = vorn::sim::TransactionRecord::Outcome;
    std::vector<std::pair<std::string, Outcome>> seen;
    // Records come in the order of the Create calls, refused ones included, even the one made for
    // no document.
    for (const auto& r : Model::Transactions())
        seen.emplace_back(Text(r.Name), r.State);
    const std::vector<std::pair<std::string, Outcome>> expected = {
        {"协同转换", Outcome::Committed}, {"nested", Outcome::Refused},    {"elsewhere", Outcome::Discarded},
        {"none", Outcome::Refused},       {"after", Outcome::Discarded}, {"refused", Outcome::Refused}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ModelTest, UndoneElementsLeaveNoTraceAndTheirIdsAreNotReused)
{
    ElementId undone;
    {
        auto t = vorn::IUserTransaction::Create(m_doc, L"t", true);
        IElement* element = Model::CreateElement(m_doc, ElementSpec{});
        // The id is kept and not the pointer, which is invalid once the block ends and the
        // creation is undone.
        undone = element->GetElementId();
    }
    EXPECT_EQ(m_doc->GetElement(undone), nullptr);
    EXPECT_TRUE(Model::Elements(m_doc).empty());
    // The counter does not go back on a discard, so an id kept from an undone element cannot come
    // to mean another one.
    EXPECT_NE(Model::AddElement(m_doc, ElementSpec{})->GetElementId(), undone);
}

TEST_F(ModelTest, SetupIsNeverRecordedNorUndone)
{
    {
        // The setup calls are made while this transaction is open, and it is then discarded: the
        // element and the family must stay, and the record must list no change.
        auto t = vorn::IUserTransaction::Create(m_doc, L"t", true);
        IElement* element = AddWithParameters({ParameterSpec::ByCode(L"1", 1.0)});
        Model::SetParameter(element, ParameterSpec::ByCode(L"1", 2.0));
        Model::AddFamily(m_doc, vorn::sim::FamilySpec{L"f", {}});
    }
    EXPECT_EQ(m_doc->GetAllElements().size(), 2u);
    EXPECT_TRUE(Model::UntransactedChanges().empty());
    EXPECT_TRUE(Model::Transactions().at(0).Changes.empty());
}

TEST_F(ModelTest, UntransactedChangesSayWhatChanged)
{
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"43111117", L"31211900")});
    auto p = element->GetElementParameters()->GetParameterById(IdOfCode(m_doc, L"43111117"));
    p->SetValueAsString(L"31211000");
    element->GetElementParameters()->SetParameter(p.get(), false);
    element->GetStatus()->SetIsVisible(false);
    // Lets code outside the model report a change of its own; null means that there is nothing to
    // call on an undo.
    Model::RecordChange(m_doc, vorn::sim::ChangeKind::Other, ElementId::InvalidID, L"level elevation", nullptr);

    const auto changes = Model::UntransactedChanges();
    // One record per change, in the order they were made.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].Kind, vorn::sim::ChangeKind::ParameterWritten);
    EXPECT_EQ(changes[0].Element, element->GetElementId());
    EXPECT_NE(changes[0].What.find(L"43111117"), std::wstring::npos);
    EXPECT_NE(changes[0].What.find(L"31211000"), std::wstring::npos);
    EXPECT_EQ(changes[1].Kind, vorn::sim::ChangeKind::VisibilityChanged);
    EXPECT_EQ(changes[2].What, L"level elevation");
    EXPECT_EQ(changes[2].DocumentName, L"target");
}

TEST_F(ModelTest, ACreationOutsideATransactionSaysWhichElementAndSetupSaysNothing)
{
    ElementSpec spec;
    spec.Id = 7001;
    ASSERT_NE(Model::AddElement(m_doc, spec), nullptr);
    EXPECT_TRUE(Model::UntransactedChanges().empty());
    // One more than 2 to the power of 53, which a double cannot hold, so an id that passed through
    // a double would come out changed.
    spec.Id = 9007199254740993;
    ASSERT_NE(Model::CreateElement(m_doc, spec), nullptr);
    const auto changes = Model::UntransactedChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].Kind, vorn::sim::ChangeKind::ElementCreated);
    EXPECT_EQ(changes[0].Element.AsInt64(), 9007199254740993);
    EXPECT_EQ(changes[0].What, L"element 9007199254740993 created");
}

TEST_F(ModelTest, RecordedChangesOfOtherStandInsAreUndoneWithTheTransaction)
{
    double elevation = 0;
    {
        auto t = vorn::IUserTransaction::Create(m_doc, L"t", true);
        elevation = 3000;
        // The undo function holds a reference to the local variable, which is declared outside the
        // block so that it outlives the transaction.
        Model::RecordChange(m_doc, vorn::sim::ChangeKind::Other, ElementId::InvalidID, L"elevation",
                            [&elevation]() { elevation = 0; });
    }
    // The model knows nothing of the variable, so the zero can only come from the undo function
    // being called.
    EXPECT_EQ(elevation, 0);
}

TEST_F(ModelTest, DestroyingTheDocumentAbandonsItsOpenTransaction)
{
    auto t = vorn::IUserTransaction::Create(m_doc, L"t", true);
    Model::CreateElement(m_doc, ElementSpec{});
    // Destroys the document under its open transaction. The commit must then fail, and dropping
    // the transaction must not touch the document any more.
    Model::DestroyDocument(m_doc);
    EXPECT_FALSE(t->Commit());
    t.reset();
    // Kept apart from a discard, since there was no document left in which to undo anything.
    EXPECT_EQ(Model::Transactions().at(0).State, vorn::sim::TransactionRecord::Outcome::Abandoned);
}

// ---------------------------------------------------------------- parameters kept by a source

// Parameters as a test keeps them, read by the elements made from them.
class ListSource final : public vorn::sim::ParameterSource
{
public:
    // The position in the list is the index that the model asks for. A value is either a number or
    // a shared text.
    std::vector<std::pair<std::wstring, Value>> Items;

    std::size_t Size() const override { return Items.size(); }
    // Returns a reference into the list, so the list must not be altered while an element still
    // reads from it.
    const std::wstring& CodeAt(std::size_t index) const override { return Items[index].first; }
    Value ValueAt(std::size_t index) const override { return Items[index].second; }
};

// Two texts and two numbers, so that both kinds of value pass through each check that uses this
// source.
std::shared_ptr<ListSource> ColumnSource()
{
    auto source = std::make_shared<ListSource>();
    auto text = [](const wchar_t* t) { return std::make_shared<const std::wstring>(t); };
    source->Items = {{L"43111117", text(L"31211000")},
                     {L"4323192102", 500.0},
                     {L"43111131", text(L"矩形柱")},
                     {L"43231715", 3600.5}};
    return source;
}

// The same parameters as plain specs.
std::vector<ParameterSpec> SpecsOf(const ListSource& source)
{
    std::vector<ParameterSpec> specs;
    // SpecAt comes from the base class, so the plain specs are built by the model's own reading of
    // the source.
    for (std::size_t i = 0; i < source.Size(); ++i)
        specs.push_back(source.SpecAt(i));
    return specs;
}

// Everything a reader can see of the element's parameters and of the
// records its changes left, as text.
std::string ParametersSeen(IDocument* document, ElementId id)
{
    // The result is compared between documents and between ways of making an element, so it must
    // not contain a raw definition id, which could differ for equal contents.
    std::ostringstream out;
    const auto record = Model::Element(document, id);
    if (!record)
        return "no element";
    IElement* element = document->GetElement(id);
    vorn::IElementParameters* params = element->GetElementParameters();
    for (const vorn::sim::ParameterRecord& p : record->Parameters)
    {
        // Ids are the document's own: only whether they agree is compared.
        out << (p.DefinitionId == IdOfCode(document, p.Code)) << ' ' << Text(p.Uid.GetName()) << ' ' << Text(p.Code)
            << ' ' << p.Valid << ' ';
        if (const auto* text = std::get_if<std::wstring>(&p.Value))
            out << '"' << Text(*text) << '"';
        else
            out << std::get<double>(p.Value);
        // Reads the parameter once by id and once by identity, since either way could go wrong
        // without the other.
        for (const OwnerPtr<IParameter>& read :
             {params->GetParameterById(p.DefinitionId), params->GetParameterByUid(p.Uid)})
        {
            if (!read)
            {
                out << " unread";
                continue;
            }
            out << " | " << (read->GetParameterDefinitionId() == p.DefinitionId) << ' '
                << Text(read->GetParameterDefinitionUid().GetName()) << ' ' << read->IsNumber() << ' '
                << read->IsValid() << ' ' << Text(read->GetValueAsString()) << ' ' << read->GetValueAsDouble();
        }
        out << '\n';
    }
    // Misses are part of the text, so an element that answered for an id it lacks would differ as
    // well.
    for (const int missing : {-1, 0, 999999})
        out << "id " << missing << (params->GetParameterById(missing) ? " read\n" : " none\n");
    out << (params->GetParameterByUid(UniIdentity()) ? "empty uid read\n" : "empty uid none\n");
    // The word "kept" stands before the changes of all transactions, discarded ones included; the
    // number after it is the outcome.
    for (const auto& t : Model::Transactions())
        for (const auto& c : t.Changes)
            out << "kept " << static_cast<int>(t.State) << ' ' << static_cast<int>(c.Kind) << ' ' << c.Element.AsInt64()
                << ' ' << Text(c.What) << '\n';
    for (const auto& c : Model::UntransactedChanges())
        out << "untransacted " << static_cast<int>(c.Kind) << ' ' << Text(c.What) << '\n';
    return out.str();
}

// Looks the code up in the element's own document. An unknown code gives a negative id, for which
// the element answers null.
OwnerPtr<IParameter> ReadCode(IElement* element, const std::wstring& code)
{
    return element->GetElementParameters()->GetParameterById(IdOfCode(element->GetDocument(), code));
}

struct SourceUseCase
{
    const char* Name;
    // What is done to the element between its making and the comparison. It runs twice, once per
    // way of making the element.
    std::function<void(IElement*)> Use;
};

class SourceUseTest : public ModelTest, public ::testing::WithParamInterface<SourceUseCase>
{
};

// An element that reads its parameters from a source behaves as one made
// from the same parameters as specs, whatever is done with it.
TEST_P(SourceUseTest, BehavesAsAnElementOfTheSameSpecs)
{
    const std::shared_ptr<ListSource> source = ColumnSource();
    // Builds the whole scene anew for each way, so ids and records start from the same state and
    // the texts can be compared as a whole.
    auto observe = [&](bool shared) {
        Model::Reset();
        IDocument* document = Model::CreateDocument(L"dataset");
        ElementSpec spec;
        // A fixed id, because the id appears in the recorded texts and is needed to find the
        // element again at the end.
        spec.Id = 1001;
        if (shared)
            spec.SharedParameters = source;
        else
            spec.Parameters = SpecsOf(*source);
        IElement* element = Model::AddElement(document, spec);
        if (!element)
            return std::string("refused");
        GetParam().Use(element);
        return ParametersSeen(document, ElementId::Create(1001));
    };
    const std::string plain = observe(false);
    EXPECT_EQ(observe(true), plain);
    // What the element did is its own: the source still holds what it held.
    EXPECT_EQ(SpecsOf(*source).size(), 4u);
    EXPECT_EQ(*std::get<std::shared_ptr<const std::wstring>>(source->Items[0].second), L"31211000");
    EXPECT_EQ(std::get<double>(source->Items[1].second), 500.0);
}

// Reads a copy, changes it and stores it. The parameter must already be there, since the add flag
// is false.
void WriteText(IElement* element, const wchar_t* code, const wchar_t* value)
{
    OwnerPtr<IParameter> p = ReadCode(element, code);
    ASSERT_TRUE(p);
    p->SetValueAsString(value);
    ASSERT_TRUE(element->GetElementParameters()->SetParameter(p.get(), false));
}

// Runs the change in a transaction of its own. Without the commit the transaction is discarded
// when this function returns, before the caller looks at the element.
void InTransaction(IElement* element, bool commit, const std::function<void()>& change)
{
    auto t = vorn::IUserTransaction::Create(element->GetDocument(), L"t", true);
    ASSERT_TRUE(t);
    change();
    if (commit)
    {
        EXPECT_TRUE(t->Commit());
    }
}

// Adds a parameter the element lacks, taken from another element.
void AddWidth(IElement* element, bool commit)
{
    // The lending element is added as setup before the transaction starts, so it leaves no record.
    // It lies in the same document because a parameter of another document would be refused.
    ElementSpec spec;
    spec.Parameters = {ParameterSpec::ByUid(WidthUid(), 300.0)};
    IElement* from = Model::AddElement(element->GetDocument(), spec);
    ASSERT_NE(from, nullptr);
    OwnerPtr<IParameter> width = from->GetElementParameters()->GetParameterByUid(WidthUid());
    InTransaction(element, commit,
                  [&] { ASSERT_TRUE(element->GetElementParameters()->SetParameter(width.get(), true)); });
}

INSTANTIATE_TEST_SUITE_P(
    Uses, SourceUseTest,
    ::testing::Values(
        SourceUseCase{"ReadOnly", [](IElement*) {}},
        SourceUseCase{"WrittenWithoutTransaction", [](IElement* e) { WriteText(e, L"43111117", L"31211900"); }},
        SourceUseCase{"WrittenAndCommitted",
                      [](IElement* e) { InTransaction(e, true, [e] { WriteText(e, L"43111131", L"T型柱"); }); }},
        SourceUseCase{"WrittenTwiceAndDiscarded",
                      [](IElement* e) {
                          // Writes one parameter twice with another in between: the undo has to
                          // pass the middle value and arrive at the one from the source.
                          InTransaction(e, false, [e] {
                              WriteText(e, L"43111117", L"31211900");
                              OwnerPtr<IParameter> p = ReadCode(e, L"4323192102");
                              p->SetValueAsDouble(650);
                              ASSERT_TRUE(e->GetElementParameters()->SetParameter(p.get(), false));
                              WriteText(e, L"43111117", L"31211300");
                          });
                      }},
        SourceUseCase{"ParameterAddedAndCommitted", [](IElement* e) { AddWidth(e, true); }},
        SourceUseCase{"ParameterAddedAndDiscarded", [](IElement* e) { AddWidth(e, false); }},
        SourceUseCase{"SetupReplacesAndAdds",
                      [](IElement* e) {
                          // The first call replaces a parameter that the source supplies, the
                          // second adds one it lacks, both without a record.
                          ASSERT_TRUE(Model::SetParameter(e, ParameterSpec::ByCode(L"4323192102", 450.0)));
                          ASSERT_TRUE(Model::SetParameter(e, ParameterSpec::ByCode(L"43311511", L"F2")));
                      }},
        SourceUseCase{"HiddenAndDeletedAndDiscarded",
                      [](IElement* e) {
                          // Document and id are taken before the change, so that the deletion does
                          // not depend on the element it removes.
                          IDocument* d = e->GetDocument();
                          const ElementId id = e->GetElementId();
                          InTransaction(e, false, [e, d, id] {
                              e->GetStatus()->SetIsVisible(false);
                              ASSERT_TRUE(Model::DeleteElement(d, id));
                          });
                      }}),
    [](const ::testing::TestParamInfo<SourceUseCase>& info) { return std::string(info.param.Name); });

TEST_F(ModelTest, ElementsOfOneSourceAreIndependentAndKeepItWhileTheyReadIt)
{
    std::shared_ptr<ListSource> source = ColumnSource();
    // Counts the owners of the source without being one.
    const std::weak_ptr<ListSource> watch = source;
    IDocument* other = Model::CreateDocument(L"other");
    ElementSpec spec;
    spec.SharedParameters = source;
    IElement* first = Model::AddElement(m_doc, spec);
    IElement* second = Model::AddElement(other, spec);
    // Drops the spec's own reference, so three owners remain: the local variable and the two
    // elements.
    spec.SharedParameters.reset();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Taken before the write, so that the later text can be shown to differ by the write's record
    // alone.
    const std::string secondBefore = ParametersSeen(other, second->GetElementId());
    // Reads and records leave both reading the source.
    EXPECT_EQ(watch.use_count(), 3);

    // The write makes the first element take its parameters into its own keeping and let go of the
    // source, which lowers the count from 3 to 2.
    WriteText(first, L"43111117", L"31211900");
    EXPECT_EQ(ReadCode(first, L"43111117")->GetValueAsString(), L"31211900");
    EXPECT_EQ(ReadCode(second, L"43111117")->GetValueAsString(), L"31211000");
    EXPECT_EQ(*std::get<std::shared_ptr<const std::wstring>>(source->Items[0].second), L"31211000");
    // The written element holds its own parameters now.
    EXPECT_EQ(watch.use_count(), 2);

    // The second element is now the last owner.
    source.reset();
    EXPECT_FALSE(watch.expired()) << "the second element still reads it";
    // A parameter the write did not touch must have been taken over too.
    EXPECT_EQ(ReadCode(first, L"43111131")->GetValueAsString(), L"矩形柱");
    EXPECT_EQ(ReadCode(second, L"4323192102")->GetValueAsDouble(), 500.0);
    // The list of untransacted changes covers all documents, so the write to the first element
    // appears here, while the second element's own lines are unchanged.
    EXPECT_EQ(ParametersSeen(other, second->GetElementId()),
              secondBefore + "untransacted " +
                  std::to_string(static_cast<int>(vorn::sim::ChangeKind::ParameterWritten)) +
                  " parameter 43111117 of element 1 = \"31211900\"\n");
    // Destroying the document drops the last reader and with it the source.
    Model::DestroyDocument(other);
    EXPECT_TRUE(watch.expired());
}

// The codes a source brought are undone with the transaction that made its
// element: the same source made again reads under the definitions made then.
TEST_F(ModelTest, ASourceMadeAgainAfterItsCodesWereUndoneReadsUnderTheNewDefinitions)
{
    const std::shared_ptr<ListSource> source = ColumnSource();
    ElementSpec spec;
    spec.SharedParameters = source;
    // Ids of the definitions that the discard will remove, kept to show that they do not come back
    // to life.
    std::vector<int> undoneIds;
    {
        auto discarded = vorn::IUserTransaction::Create(m_doc, L"discarded", true);
        ASSERT_TRUE(discarded);
        // Made through CreateElement, so the transaction covers the element and the definitions
        // its source brought.
        IElement* element = Model::CreateElement(m_doc, spec);
        ASSERT_NE(element, nullptr);
        for (const auto& item : source->Items)
        {
            undoneIds.push_back(IdOfCode(m_doc, item.first));
            EXPECT_TRUE(ReadCode(element, item.first));
        }
    }
    for (const auto& item : source->Items)
        ASSERT_LT(IdOfCode(m_doc, item.first), 0) << "the definition was undone";

    // The same id is used in the fresh document below, so that the two elements can be compared
    // under one id.
    spec.Id = 77;
    IElement* again = Model::AddElement(m_doc, spec);
    ASSERT_NE(again, nullptr);
    vorn::IElementParameters* params = again->GetElementParameters();
    // The codes are registered anew under other ids. An element that still answered to the old ids
    // would be reading by a mapping that was undone.
    for (const int id : undoneIds)
        EXPECT_FALSE(params->GetParameterById(id)) << "id " << id << " is no definition's now";
    // The discarded transaction's record is no part of what is compared.
    Model::ClearRecords();
    const std::string seen = ParametersSeen(m_doc, again->GetElementId());

    // As an element of the same parameters in a document that never saw them.
    Model::Reset();
    IDocument* fresh = Model::CreateDocument(L"fresh");
    ElementSpec plain;
    plain.Id = 77;
    plain.Parameters = SpecsOf(*source);
    ASSERT_NE(Model::AddElement(fresh, plain), nullptr);
    // The numeric ids may differ between the two documents; the text says only whether each one
    // agrees with its library.
    EXPECT_EQ(seen, ParametersSeen(fresh, ElementId::Create(77)));
}

// Both ends are included: 2 to 100 makes 99 specs and 1000 to 1400 makes 401. Adding an element
// with them registers that many codes in a row.
std::vector<ParameterSpec> NumberedSpecs(int from, int to)
{
    std::vector<ParameterSpec> specs;
    for (int i = from; i <= to; ++i)
        specs.push_back(ParameterSpec::ByCode(std::to_wstring(i), 0.0));
    return specs;
}

// Sources of one document whose codes are the same, in another order, or
// registered far apart in the library: by any id each element reads its own
// source's parameter of that id, or none.
TEST_F(ModelTest, EveryIdReadsTheElementsOwnSourceOrNothing)
{
    auto text = [](const wchar_t* t) { return std::make_shared<const std::wstring>(t); };
    // Builds a source from a list in the order given, since the order of the codes is one of the
    // things that vary here.
    auto sourceOf = [](std::vector<std::pair<std::wstring, ListSource::Value>> items) {
        auto source = std::make_shared<ListSource>();
        source->Items = std::move(items);
        return source;
    };
    auto add = [&](const std::shared_ptr<ListSource>& source) {
        ElementSpec spec;
        spec.SharedParameters = source;
        return Model::AddElement(m_doc, spec);
    };
    const std::vector<std::shared_ptr<ListSource>> sources = {
        sourceOf({{L"43111117", text(L"31211000")}, {L"4323192102", 500.0}, {L"43231715", 3600.0}}),
        // The same codes in the same order, other values.
        sourceOf({{L"43111117", text(L"31211900")}, {L"4323192102", 300.0}, {L"43231715", 4200.0}}),
        // The same codes in another order.
        sourceOf({{L"43231715", 2900.0}, {L"43111117", text(L"31211300")}, {L"4323192102", 200.0}}),
        // A subset.
        sourceOf({{L"4323192102", 250.0}}),
    };
    std::vector<IElement*> elements;
    for (const auto& source : sources)
        elements.push_back(add(source));
    // Codes registered long after the first ones: their ids lie far apart.
    ASSERT_NE(AddWithParameters(NumberedSpecs(1000, 1400)), nullptr);
    // Each mixes a code registered at the very start with ones registered late, so the ids of a
    // single source lie hundreds apart and not in rising order.
    const std::vector<std::shared_ptr<ListSource>> far = {
        sourceOf({{L"43111117", text(L"31212200")}, {L"43311511", text(L"F3")}}),
        sourceOf({{L"43311511", text(L"F4")}, {L"1200", 12.0}, {L"43111117", text(L"31212810")}}),
    };
    for (const auto& source : far)
        elements.push_back(add(source));
    std::vector<std::shared_ptr<ListSource>> all = sources;
    all.insert(all.end(), far.begin(), far.end());

    // The last code to be registered, as the other codes of the far sources were known by then.
    // The assertion after it makes sure of that, because it bounds the search below.
    const int highest = IdOfCode(m_doc, L"43311511");
    ASSERT_GT(highest, IdOfCode(m_doc, L"1400"));
    for (std::size_t e = 0; e < elements.size(); ++e)
    {
        SCOPED_TRACE(e);
        ASSERT_NE(elements[e], nullptr);
        vorn::IElementParameters* params = elements[e]->GetElementParameters();
        // Goes two past either end, so negative ids and ids beyond the library are asked for as
        // well.
        for (int id = -2; id <= highest + 2; ++id)
        {
            // The expected answer comes from a plain search of the element's own source and stays
            // null when no item has this id.
            const ListSource::Value* expected = nullptr;
            for (const auto& [code, value] : all[e]->Items)
                if (IdOfCode(m_doc, code) == id)
                    expected = &value;
            const OwnerPtr<IParameter> read = params->GetParameterById(id);
            ASSERT_EQ(read != nullptr, expected != nullptr) << "id " << id;
            if (!read)
                continue;
            EXPECT_EQ(read->GetParameterDefinitionId(), id);
            EXPECT_EQ(read->GetParameterDefinitionUid(),
                      vorn::IParameterDefinitionLibrary::Get(m_doc)->GetParameterDefinitionUidById(id));
            // The kind of value decides which getter to compare with: the number, or the shared
            // text.
            if (const double* number = std::get_if<double>(expected))
                EXPECT_EQ(read->GetValueAsDouble(), *number) << "id " << id;
            else
                EXPECT_EQ(read->GetValueAsString(), *std::get<std::shared_ptr<const std::wstring>>(*expected))
                    << "id " << id;
        }
    }
}

TEST_F(ModelTest, ASourceThatNamesAParameterTwiceOrWithoutCodeIsRefused)
{
    struct Case
    {
        const char* Name;
        std::vector<std::pair<std::wstring, ListSource::Value>> Items;
        std::vector<ParameterSpec> Parameters;
        bool Made;
    };
    // 99 specs by code and then one by identity that means the same definition as the source's
    // code "1". The repetition must be found although it is spelled another way and lies behind
    // many others.
    std::vector<ParameterSpec> manyThenOne = NumberedSpecs(2, 100);
    manyThenOne.push_back(ParameterSpec::ByUid(UniIdentity::Create(L"StandardCode:1"), 0.0));
    const Case cases[] = {
        {"a code repeated", {{L"43111117", 1.0}, {L"4323192102", 2.0}, {L"43111117", 3.0}}, {}, false},
        {"an empty code", {{L"43111117", 1.0}, {L"", 2.0}}, {}, false},
        {"a code the specs repeat", {{L"43111117", 1.0}}, {ParameterSpec::ByCode(L"43111117", 2.0)}, false},
        {"its identity repeated past many", {{L"1", 1.0}}, manyThenOne, false},
        {"many, none repeated", {{L"1", 1.0}}, NumberedSpecs(2, 100), true},
        {"no parameters", {}, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // A fresh model for each case, so the element count below is that of this case alone.
        Model::Reset();
        IDocument* document = Model::CreateDocument(L"d");
        auto source = std::make_shared<ListSource>();
        source->Items = c.Items;
        ElementSpec spec;
        spec.Parameters = c.Parameters;
        spec.SharedParameters = source;
        IElement* made = Model::AddElement(document, spec);
        EXPECT_EQ(made != nullptr, c.Made);
        // A refused element must leave nothing in the document.
        EXPECT_EQ(Model::Elements(document).size(), c.Made ? 1u : 0u);
        if (made)
        {
            // Parameters from the source and from the specs add up: 1 and 99 give 100 in the case
            // without a repetition.
            EXPECT_EQ(Model::Element(document, made->GetElementId())->Parameters.size(),
                      c.Items.size() + c.Parameters.size());
        }
    }
}

// Writes and other changes are undone together, newest first: a write to
// a parameter the same transaction added is undone before the addition.
TEST_F(ModelTest, ADiscardUndoesWritesAndOtherChangesNewestFirst)
{
    IElement* source = AddWithParameters({ParameterSpec::ByUid(WidthUid(), 300.0)});
    // A copy with 300, used first to add the parameter and at the end to write that value back.
    OwnerPtr<IParameter> width = source->GetElementParameters()->GetParameterByUid(WidthUid());
    // This element exists before the transaction, so the undo must restore its values, whereas the
    // created one must go altogether.
    IElement* kept = AddWithParameters({ParameterSpec::ByCode(L"43111117", L"31211000")});
    const std::string before = ParametersSeen(m_doc, kept->GetElementId());
    ElementId made;
    {
        auto t = vorn::IUserTransaction::Create(m_doc, L"t", true);
        ASSERT_TRUE(t);
        IElement* element = Model::CreateElement(m_doc, ElementSpec{});
        made = element->GetElementId();
        ASSERT_TRUE(element->GetElementParameters()->SetParameter(width.get(), true));
        // Each round reads a new copy, which already holds what the previous step stored.
        for (const double value : {400.0, 500.0})
        {
            OwnerPtr<IParameter> p = element->GetElementParameters()->GetParameterByUid(WidthUid());
            p->SetValueAsDouble(value);
            ASSERT_TRUE(element->GetElementParameters()->SetParameter(p.get(), false));
        }
        WriteText(kept, L"43111117", L"31211900");
        // A change of another kind between two writes to the same element, so the undo has to keep
        // to one common order for both kinds.
        kept->GetStatus()->SetIsVisible(false);
        WriteText(kept, L"43111117", L"31211300");
        ASSERT_TRUE(element->GetElementParameters()->SetParameter(width.get(), false));
    }
    EXPECT_EQ(m_doc->GetElement(made), nullptr);
    EXPECT_TRUE(kept->GetStatus()->IsVisible());
    const auto whole = Model::Transactions().at(0);
    std::vector<std::string> texts;
    for (const auto& c : whole.Changes)
        texts.push_back(Text(c.What));
    const std::string id = std::to_string(made.AsInt64());
    const std::string other = std::to_string(kept->GetElementId().AsInt64());
    // The changes are listed oldest first, the reverse of the order in which they are undone.
    // Additions and writes have different texts, and the last write is listed although it repeats
    // the first value.
    const std::vector<std::string> expected = {
        "element " + id + " created",
        "parameter BuiltInParameter:RectSectionWidth added to element " + id + " = 300",
        "parameter BuiltInParameter:RectSectionWidth of element " + id + " = 400",
        "parameter BuiltInParameter:RectSectionWidth of element " + id + " = 500",
        "parameter 43111117 of element " + other + " = \"31211900\"",
        "element " + other + " hidden",
        "parameter 43111117 of element " + other + " = \"31211300\"",
        "parameter BuiltInParameter:RectSectionWidth of element " + id + " = 300",
    };
    EXPECT_EQ(texts, expected);
    // What the transaction's record says is all the element shows now.
    const std::string after = ParametersSeen(m_doc, kept->GetElementId());
    // The text begins with the element's parameters and misses and ends with the records, so an
    // unchanged beginning means that all the element's values are back.
    EXPECT_EQ(after.substr(0, before.size()), before);
}

// ---------------------------------------------------------------- families

std::wstring WriteFile(const std::string& name, const std::string& content)
{
    // Needs HOME to be set, as std::string cannot be built from a null pointer.
    const std::string dir = std::string(std::getenv("HOME")) + "/family-files";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/" + name;
    // The temporary stream is closed at the end of the statement, so the content is written out
    // before the path is returned. An older file of that name is emptied first.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return vorn::StringUtil::ToWString(path);
}

// Adds a beam family with one type, "Default", 300 wide and 600 high, on which most of the family
// tests build.
class FamilyTest : public ModelTest
{
protected:
    vorn::IFamily* AddBeamFamily()
    {
        vorn::sim::FamilySpec spec;
        spec.Name = L"现浇混凝土矩形梁";
        spec.Types = {{L"Default", {ParameterSpec::ByUid(WidthUid(), 300.0), ParameterSpec::ByUid(HeightUid(), 600.0)}}};
        return Model::AddFamily(m_doc, spec);
    }

    // Expects the type to have a width whose id comes from this fixture's document; a type without
    // one would give a null pointer here.
    double Width(const vorn::IFamilyType* type) { return type->GetParameterById(IdOfUid(m_doc, WidthUid()))->GetValueAsDouble(); }
};

TEST_F(FamilyTest, CreateCopiesTheTemplatesParametersAndValues)
{
    vorn::IFamily* family = AddBeamFamily();
    vorn::IFamilyType* templateType = family->GetFamilyTypes().front();
    OwnerPtr<vorn::IFamilyType> type = vorn::IFamilyType::Create(L"矩形梁_200x400_P1", templateType);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetName(), L"矩形梁_200x400_P1");
    // A new type starts with the values of its template, not just with the same set of parameters.
    EXPECT_EQ(Width(type.get()), 300.0);
    EXPECT_EQ(type->GetParameterById(IdOfUid(m_doc, HeightUid()))->GetValueAsDouble(), 600.0);

    // Cloned because the type hands out its own parameter, and changing that would bypass
    // SetParameter.
    auto width = type->GetParameterById(IdOfUid(m_doc, WidthUid()))->Clone();
    width->SetValueAsDouble(200);
    EXPECT_TRUE(type->SetParameter(m_doc, width.get()));
    EXPECT_EQ(Width(type.get()), 200.0);
    // The new type has its own values, so the template keeps its width.
    EXPECT_EQ(Width(templateType), 300.0);
    // A type outside any family is no change to the document.
    EXPECT_TRUE(Model::UntransactedChanges().empty());

    EXPECT_FALSE(vorn::IFamilyType::Create(L"x", nullptr));
    EXPECT_FALSE(vorn::IFamilyType::Create(L"", templateType));
    EXPECT_EQ(type->GetParameterById(-1), nullptr);
}

TEST_F(FamilyTest, AddFamilyTypeKeepsACopyOfItsOwn)
{
    vorn::IFamily* family = AddBeamFamily();
    OwnerPtr<vorn::IFamilyType> type = vorn::IFamilyType::Create(L"B", family->GetFamilyTypes().front());
    auto width = type->GetParameterById(IdOfUid(m_doc, WidthUid()))->Clone();
    width->SetValueAsDouble(250);
    type->SetParameter(m_doc, width.get());

    // The type was changed before it is added, so the family must store the changed width of 250
    // and not the template's 300.
    ASSERT_TRUE(family->AddFamilyType(type.get()));
    vorn::IFamilyType* stored = family->GetFamilyTypeByName(L"B");
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(stored, type.get());
    EXPECT_EQ(Width(stored), 250.0);

    // Changes the caller's type and then destroys it; neither may reach the copy the family keeps.
    width->SetValueAsDouble(999);
    type->SetParameter(m_doc, width.get());
    type.reset();
    EXPECT_EQ(Width(stored), 250.0);

    OwnerPtr<vorn::IFamilyType> again = vorn::IFamilyType::Create(L"B", stored);
    // The name "B" is taken in this family, and the refusal must leave the stored type as it is.
    EXPECT_FALSE(family->AddFamilyType(again.get()));
    EXPECT_FALSE(family->AddFamilyType(nullptr));
    ASSERT_EQ(family->GetFamilyTypes().size(), 2u);
    // The pointer to the stored type stays good across the refused additions.
    EXPECT_EQ(family->GetFamilyTypes()[1], stored);
}

TEST_F(FamilyTest, InstanceTypesShareTheirFamilyTypesParameters)
{
    vorn::IFamily* family = AddBeamFamily();
    // An instance type needs a family type of the same name, and there can be one for each: the
    // second request for "Default" is refused.
    EXPECT_EQ(family->CreateInstanceType(L"no such type"), nullptr);
    IElement* instanceType = family->CreateInstanceType(L"Default");
    ASSERT_NE(instanceType, nullptr);
    EXPECT_EQ(family->CreateInstanceType(L"Default"), nullptr);
    EXPECT_EQ(family->GetInstanceTypeByName(L"Default"), instanceType);
    EXPECT_EQ(instanceType->GetCategory(), vorn::BuiltInCategoryUniIdentities::BICU_INSTANCE_TYPE);
    EXPECT_NE(instanceType->QueryObject(vorn::IGenericType::ClassType), nullptr);
    EXPECT_EQ(m_doc->GetElement(instanceType->GetElementId()), instanceType);

    std::vector<IElement*> instances;
    for (int i = 0; i < 2; ++i)
    {
        ElementSpec spec;
        spec.Kind = ElementKind::Instance;
        spec.TypeId = instanceType->GetElementId();
        instances.push_back(Model::AddElement(m_doc, spec));
    }
    // As the add-in writes a type dimension after creating an element.
    IElement* type = instances[1]->GetBasicInformation()->GetType();
    // Goes from the instance to its type element and writes there, so the change is meant for all
    // instances of the type.
    auto width = type->GetElementParameters()->GetParameterByUid(WidthUid());
    width->SetValueAsDouble(350);
    ASSERT_TRUE(type->GetElementParameters()->SetParameter(width.get(), false));

    // The type element and the family type show one set of parameters: the write appears in the
    // family, through the other instance and in the model's record.
    EXPECT_EQ(Width(family->GetFamilyTypeByName(L"Default")), 350.0);
    EXPECT_EQ(instances[0]->GetBasicInformation()->GetType()->GetElementParameters()->GetParameterByUid(WidthUid())
                  ->GetValueAsDouble(),
              350.0);
    const auto record = Model::Element(m_doc, instanceType->GetElementId());
    ASSERT_TRUE(record);
    EXPECT_EQ(std::get<double>(record->Find(WidthUid())->Value), 350.0);
}

// A transaction keeps each write's text, whatever it shares with the set it
// wrote to; read back, every record says the whole of it.
TEST_F(FamilyTest, WritesInATransactionAreRecordedWithTheirWholeText)
{
    vorn::IFamily* family = AddBeamFamily();
    IElement* instanceType = family->CreateInstanceType(L"Default");
    ASSERT_NE(instanceType, nullptr);
    IElement* element = AddWithParameters({ParameterSpec::ByCode(L"43111117", L"31211900")});
    // The value's type picks the setter at compile time: a double goes in as a number, anything
    // else as text.
    const auto write = [](IElement* owner, OwnerPtr<IParameter> p, auto value, bool add) {
        if constexpr (std::is_same_v<decltype(value), double>)
            p->SetValueAsDouble(value);
        else
            p->SetValueAsString(value);
        return owner->GetElementParameters()->SetParameter(p.get(), add);
    };
    {
        auto t = vorn::IUserTransaction::Create(m_doc, L"写入", true);
        ASSERT_TRUE(write(instanceType, instanceType->GetElementParameters()->GetParameterByUid(WidthUid()), 250.5, false));
        // The text contains a quotation mark, which the record repeats as it is, without an
        // escape.
        ASSERT_TRUE(write(element, element->GetElementParameters()->GetParameterById(IdOfCode(m_doc, L"43111117")),
                          std::wstring(L"柱\"x"), false));
        // Takes the height from the type element and adds it to an element that lacks it, which
        // works because both lie in one document.
        ASSERT_TRUE(write(element, instanceType->GetElementParameters()->GetParameterByUid(HeightUid()), 700.0, true));
        t->Commit();
    }
    const std::wstring id = std::to_wstring(element->GetElementId().AsInt64());
    const std::vector<std::wstring> expected = {
        L"parameter BuiltInParameter:RectSectionWidth of type 'Default' of family '现浇混凝土矩形梁' = 250.5",
        L"parameter 43111117 of element " + id + L" = \"柱\"x\"",
        L"parameter BuiltInParameter:RectSectionHeight added to element " + id + L" = 700",
    };
    const auto changes = Model::Transactions().back().Changes;
    ASSERT_EQ(changes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(changes[i].What, expected[i]) << i;
    // A write through the instance type's element is recorded as a change of the family type,
    // since that is where the value is kept.
    EXPECT_EQ(changes[0].Kind, vorn::sim::ChangeKind::FamilyTypeParameterWritten);
    EXPECT_EQ(changes[1].Element, element->GetElementId());

    // Discarded, the same writes are undone.
    {
        auto t = vorn::IUserTransaction::Create(m_doc, L"丢弃", true);
        write(instanceType, instanceType->GetElementParameters()->GetParameterByUid(WidthUid()), 1.0, false);
    }
    // Undone to the value of the committed transaction, 250.5, and not to the 300 the family began
    // with.
    EXPECT_EQ(Width(family->GetFamilyTypeByName(L"Default")), 250.5);
    EXPECT_EQ(Model::Transactions().back().Changes.at(0).What,
              L"parameter BuiltInParameter:RectSectionWidth of type 'Default' of family '现浇混凝土矩形梁' = 1");
}

// A record names the definition by its library's label, or by its identity
// where the entry's id is another library's; the value as it reads back.
// In a transaction or not, each text is the same, even where many labels of
// one length alternate.
TEST_F(FamilyTest, EachWriteIsRecordedInFullInATransactionOrNot)
{
    // Ten codes of the same length, 43111101 to 43111110, so a label found by its length alone
    // would be wrong.
    std::vector<std::wstring> codes;
    for (int i = 1; i <= 10; ++i)
        codes.push_back(std::to_wstring(43111100 + i));
    for (const bool transacted : {true, false})
    {
        SCOPED_TRACE(transacted ? "in a transaction" : "without one");
        IDocument* doc = Model::CreateDocument(transacted ? L"transacted" : L"untransacted");
        IDocument* foreignDoc = Model::CreateDocument(L"foreign");
        vorn::sim::FamilySpec spec;
        spec.Name = L"梁";
        spec.Types = {{L"Default", {ParameterSpec::ByUid(WidthUid(), 300.0), ParameterSpec::ByUid(HeightUid(), 600.0)}}};
        vorn::IFamily* family = Model::AddFamily(doc, spec);
        // The foreign family has one type with a code that the first document does not register.
        spec.Types = {{L"Default", {ParameterSpec::ByCode(L"43111117", 1.0)}}};
        vorn::IFamily* foreignFamily = Model::AddFamily(foreignDoc, spec);
        ASSERT_TRUE(family && foreignFamily);
        // Its entries keep the ids of the foreign document's library.
        OwnerPtr<vorn::IFamilyType> foreignType =
            vorn::IFamilyType::Create(L"外来", foreignFamily->GetFamilyTypes().front());
        // The added type keeps its ids, which mean nothing in this document's library; that is the
        // case in which the record has to fall back to the identity.
        ASSERT_TRUE(family->AddFamilyType(foreignType.get()));
        IElement* type = family->CreateInstanceType(L"Default");
        IElement* foreign = family->CreateInstanceType(L"外来");
        ElementSpec elementSpec;
        elementSpec.Parameters.push_back(ParameterSpec::ByCode(L"43111131", L"矩形梁"));
        for (const std::wstring& code : codes)
            elementSpec.Parameters.push_back(ParameterSpec::ByCode(code, 0.0));
        IElement* element = Model::AddElement(doc, elementSpec);
        IElement* bare = Model::AddElement(doc, ElementSpec{});
        ASSERT_TRUE(type && foreign && element && bare);
        const std::wstring elementId = std::to_wstring(element->GetElementId().AsInt64());
        // The family type and the instance types were made without a transaction and recorded
        // themselves, so those records are cleared to leave just the writes.
        Model::ClearRecords();

        // Reads a parameter from one element, sets a value and stores it in the same or another
        // element. A null value leaves the parameter as it was read.
        const auto write = [&](IElement* from, IElement* to, const UniIdentity& uid, auto value, bool add = false) {
            OwnerPtr<IParameter> p = from->GetElementParameters()->GetParameterByUid(uid);
            ASSERT_TRUE(p);
            if constexpr (std::is_same_v<decltype(value), double>)
                p->SetValueAsDouble(value);
            else if constexpr (!std::is_same_v<decltype(value), std::nullptr_t>)
                p->SetValueAsString(value);
            ASSERT_TRUE(to->GetElementParameters()->SetParameter(p.get(), add));
        };
        const auto uidOf = [](const std::wstring& code) { return UniIdentity::Create(L"StandardCode:" + code); };
        const std::wstring ofType = L" of type 'Default' of family '梁' = ";
        std::vector<std::wstring> expected;
        // Stays empty in the second round, so the same writes then go to the untransacted list.
        OwnerPtr<vorn::IUserTransaction> t;
        if (transacted)
            t = vorn::IUserTransaction::Create(doc, L"写入", true);

        // The changed width and the expected text are added in pairs, so both lists must keep the
        // same order.
        write(type, type, WidthUid(), -0.125);
        expected.push_back(L"parameter BuiltInParameter:RectSectionWidth" + ofType + L"-0.125");
        // A large whole number appears in the record with all its digits, as it does when the
        // parameter is read.
        write(type, type, WidthUid(), 1e20);
        expected.push_back(L"parameter BuiltInParameter:RectSectionWidth" + ofType + L"100000000000000000000");
        // Named by its identity, with "StandardCode:" in front, because the entry's id is not one
        // of this library.
        write(foreign, foreign, uidOf(L"43111117"), 5.0);
        expected.push_back(L"parameter StandardCode:43111117 of type '外来' of family '梁' = 5");
        // A lone surrogate is no character, so the record shows the replacement character U+FFFD
        // in its place.
        write(element, element, uidOf(L"43111131"), std::wstring(L"\xD800梁\""));
        expected.push_back(L"parameter 43111131 of element " + elementId + L" = \"\xFFFD梁\"\"");
        write(element, element, uidOf(L"43111131"), std::wstring(L"T型梁"));
        expected.push_back(L"parameter 43111131 of element " + elementId + L" = \"T型梁\"");
        // Goes through all ten labels twice with the values 0 to 9 and then 100 to 109, so each
        // label comes back after nine others.
        for (int round = 0; round < 2; ++round)
            for (std::size_t i = 0; i < codes.size(); ++i)
            {
                write(element, element, uidOf(codes[i]), round * 100.0 + i);
                expected.push_back(L"parameter " + codes[i] + L" of element " + elementId + L" = " +
                                   std::to_wstring(round * 100 + i));
            }
        // Copies the height without changing it, so the record shows the type's 600.
        write(type, bare, HeightUid(), nullptr, true);
        expected.push_back(L"parameter BuiltInParameter:RectSectionHeight added to element " +
                           std::to_wstring(bare->GetElementId().AsInt64()) + L" = 600");
        // The assertions in the write function leave only that function, so a failure is caught
        // here before the lists are compared.
        ASSERT_FALSE(HasFatalFailure());

        std::vector<vorn::sim::ChangeRecord> changes;
        if (transacted)
        {
            ASSERT_TRUE(t->Commit());
            ASSERT_EQ(Model::Transactions().size(), 1u);
            changes = Model::Transactions().front().Changes;
        }
        else
            changes = Model::UntransactedChanges();
        ASSERT_EQ(changes.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(changes[i].What, expected[i]) << i;
            EXPECT_EQ(changes[i].Document, doc) << i;
        }
        EXPECT_EQ(changes[0].Kind, vorn::sim::ChangeKind::FamilyTypeParameterWritten);
        // A type has no element of its own in the record: the element named is the family.
        EXPECT_EQ(changes[0].Element, family->GetElementId());
        // Entry 4 is the second text write, after three writes to types and the first text.
        EXPECT_EQ(changes[4].Kind, vorn::sim::ChangeKind::ParameterWritten);
        EXPECT_EQ(changes[4].Element, element->GetElementId());
        // Makes sure that the next round starts with empty records, which its counts depend on.
        Model::ClearRecords();
    }
}

TEST_F(FamilyTest, FamilyWithoutTypesAndRefusedSpecs)
{
    // A family may have no types at all and can still be found by name.
    vorn::IFamily* empty = Model::AddFamily(m_doc, vorn::sim::FamilySpec{L"基本其它墙", {}});
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetFamilyTypes().empty());
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(m_doc, L"基本其它墙"), empty);
    EXPECT_EQ(m_doc->GetElement(empty->GetElementId())->GetCategory(), vorn::BuiltInCategoryUniIdentities::BICU_FAMILY);

    // Refused in turn: a name already in the document, an empty name, and two types of one name.
    EXPECT_EQ(Model::AddFamily(m_doc, vorn::sim::FamilySpec{L"基本其它墙", {}}), nullptr);
    EXPECT_EQ(Model::AddFamily(m_doc, vorn::sim::FamilySpec{L"", {}}), nullptr);
    EXPECT_EQ(Model::AddFamily(m_doc, vorn::sim::FamilySpec{L"dup", {{L"a", {}}, {L"a", {}}}}), nullptr);
    // Family names are looked up per document.
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(Model::CreateDocument(L"other"), L"基本其它墙"), nullptr);
}

// A document the loader must refuse, with a part of the message it must give.
struct BadDocument
{
    const char* Name;
    std::string Content; // empty: the file does not exist
    // Searched for inside the message, so the rest of the wording may change without breaking the
    // test.
    const wchar_t* Reason;
};

class FamilyDocumentRefusalTest : public ModelTest, public ::testing::WithParamInterface<BadDocument>
{
};

TEST_P(FamilyDocumentRefusalTest, IsRefusedWithAReasonAndChangesNothing)
{
    const BadDocument& c = GetParam();
    std::wstring path = WriteFile(std::string(c.Name) + ".json", c.Content);
    // The file is written under the plain name even when it is empty, so the longer path is the
    // one that names no file.
    if (c.Content.empty())
        path += L".missing";
    std::wstring error;
    auto t = vorn::IUserTransaction::Create(m_doc, L"load", true);
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(m_doc, path, error, nullptr), nullptr);
    EXPECT_NE(error.find(c.Reason), std::wstring::npos) << Text(error);
    // Nothing may be left in the document while the transaction is still open, so the refusal does
    // not rely on a discard to tidy up.
    EXPECT_TRUE(m_doc->GetAllElements().empty());
    // Failed loads are logged too, with the same message the caller got.
    ASSERT_EQ(Model::FamilyLoads().size(), 1u);
    EXPECT_FALSE(Model::FamilyLoads()[0].Loaded);
    EXPECT_EQ(Model::FamilyLoads()[0].Error, error);
}

// Defined before the table below, which joins it into its texts during static initialisation;
// objects of one file are built in the order they are written.
const std::string kTypes = R"("types": [{"name": "T", "parameters": []}])";

// Each entry is chosen for one reason, and the message must name that reason. "Version", for
// example, asks for version 2 where accepted files have 1, "TooDeep" nests 40 arrays and
// "TooLarge" carries 70000 characters of padding.
const BadDocument kBadDocuments[] = {
    BadDocument{"Missing", "", L"cannot be opened"},
    BadDocument{"NotJson", "family: beam", L"is not JSON"},
    BadDocument{"Truncated", R"({"format": "vorn-family-document", "version": 1, "name": )", L"is not JSON"},
    BadDocument{"Foreign", R"({"projects": []})", L"is not a family document"},
    BadDocument{"ForeignArray", R"([1, 2])", L"is not a family document"},
    BadDocument{"Version", R"({"format": "vorn-family-document", "version": 2, "name": "f", )" + kTypes + "}",
                    L"version"},
    BadDocument{"NoTypes", R"({"format": "vorn-family-document", "version": 1, "name": "f", "types": []})",
                    L"lists no family type"},
    BadDocument{"NoName", R"({"format": "vorn-family-document", "version": 1, )" + kTypes + "}",
                    L"lacks the field \"name\""},
    BadDocument{"ControlName", R"({"format": "vorn-family-document", "version": 1, "name": "a\u0001", )" +
                                       kTypes + "}",
                    L"control characters"},
    BadDocument{"UnknownField",
                    R"({"format": "vorn-family-document", "version": 1, "name": "f", "path": "/x", )" + kTypes + "}",
                    L"unknown field \"path\""},
    BadDocument{"RepeatedField",
                    R"({"format": "vorn-family-document", "version": 1, "name": "f", "name": "g", )" + kTypes + "}",
                    L"twice"},
    BadDocument{"UnknownDefinition", R"({"format": "vorn-family-document", "version": 1, "name": "f", "types":
                    [{"name": "T", "parameters": [{"definition": "BuiltInParameter:Nothing", "value": 1}]}]})",
                    L"unknown definition"},
    BadDocument{"BadValue", R"({"format": "vorn-family-document", "version": 1, "name": "f", "types":
                    [{"name": "T", "parameters": [{"definition": "BuiltInParameter:CoreThickness", "value": null}]}]})",
                    L"neither a number nor a text"},
    BadDocument{"RepeatedType", R"({"format": "vorn-family-document", "version": 1, "name": "f", "types":
                    [{"name": "T"}, {"name": "T"}]})",
                    L"repeats a type name"},
    BadDocument{"TooDeep", R"({"format": "vorn-family-document", "_x": )" + std::string(40, '[') +
                                   std::string(40, ']') + "}",
                    L"nested too deeply"},
    BadDocument{"TooLarge",
                    R"({"format": "vorn-family-document", "_pad": ")" + std::string(70000, 'x') + "\"}",
                    L"larger than"},
};

INSTANTIATE_TEST_SUITE_P(Documents, FamilyDocumentRefusalTest, ::testing::ValuesIn(kBadDocuments),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FamilyTest, LoadRefusesADirectoryANameAlreadyThereAndAnInjectedFault)
{
    std::wstring error;
    // The home directory exists but is no file, so the refusal is for what it is and not for being
    // missing.
    const std::wstring dir = vorn::StringUtil::ToWString(std::string(std::getenv("HOME")));
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(m_doc, dir, error, nullptr), nullptr);
    EXPECT_NE(error.find(L"not a regular file"), std::wstring::npos) << Text(error);
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(m_doc, L"", error, nullptr), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(nullptr, dir, error, nullptr), nullptr);
    EXPECT_FALSE(error.empty());

    // A correct document whose family has the same name as the beam family added next, so the name
    // is the one thing that stands in its way.
    const std::wstring path = WriteFile("same.json", R"({"format": "vorn-family-document", "version": 1,
        "name": "现浇混凝土矩形梁", "types": [{"name": "T"}]})");
    AddBeamFamily();
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(m_doc, path, error, nullptr), nullptr);
    EXPECT_NE(error.find(L"already"), std::wstring::npos) << Text(error);

    // Has no family of that name, so the refusal that follows can only be the injected one.
    IDocument* other = Model::CreateDocument(L"other");
    // Applies to one load: the next call fails with exactly this text, and the one after it
    // succeeds with the same file.
    Model::FailNextFamilyLoad(L"磁盘已满");
    EXPECT_EQ(vorn::FamilyUtils::LoadFamily(other, path, error, nullptr), nullptr);
    EXPECT_EQ(error, L"磁盘已满");
    EXPECT_NE(vorn::FamilyUtils::LoadFamily(other, path, error, nullptr), nullptr) << Text(error);
    // A successful load clears the message that the failed one left in the same string.
    EXPECT_TRUE(error.empty());
}

} // namespace
