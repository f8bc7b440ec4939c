/*
 * Drives a simulated host through its dataset interfaces and checks the results from behind. A
 * JSON text becomes the simulated platform's store, the bridge function LoadStoreDatasets
 * registers its datasets, and the tests then load, filter, open and publish them through
 * IDatasetManager, IDatasetFilterManager and IDataset. What happened is read back from Model,
 * which holds documents and elements, and from the records that Datasets keeps of loads, opens,
 * filters and publications. That state is static and shared, so the fixture resets it around each
 * test. Order matters: the store comes before the bridge, a filter before the load naming its key,
 * and a scripted outcome before the publication.
 */
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "StoreDatasets.h"
#include "vorn/Dataset.h"
#include "vorn/Element.h"
#include "vorn/Parameter.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace {

using namespace std::chrono_literals;
using vorn::IDataset;
using vorn::IDatasetManager;
using vorn::IDocument;
using vorn::OwnerPtr;
using vorn::sim::Datasets;
using vorn::sim::ElementKind;
using vorn::sim::Model;
using vorn::sim::PublishOutcome;
using Ids = std::vector<int64_t>;

// One type element, three categories, a category given as a number, and an
// element without the category parameter.
const char* const kStore = R"({
  "datasets": [
    { "id": "ds-1", "name": "一层结构", "elements": [
      { "id": 100, "type": true, "name": "矩形柱 400x400", "parameters": { "4323192102": 400 } },
      { "id": 101, "name": "KZ-1", "parameters": { "43111117": "31211000", "43311511": "F1" } },
      { "id": 102, "name": "KL-1", "parameters": { "43111117": "31211900" } },
      { "id": 103, "name": "Q-1",  "parameters": { "43111117": "31211300", "43231717": 200.5 } },
      { "id": 104, "name": "loose", "parameters": { "43111131": "31211000" } },
      { "id": 105, "name": "KZ-2", "parameters": { "43111117": "31211000" } },
      { "id": 106, "name": "KL-2", "parameters": { "43111117": 31211900 } }
    ] },
    { "id": "ds-2", "elements": [ { "id": 1, "parameters": { "43111117": "31211000" } } ] }
  ]
})";

// The ids of ds-1 in store order. Id lists are compared as vectors, so order counts, and an
// element added to ds-1 in kStore has to be added here too.
const Ids kAll{100, 101, 102, 103, 104, 105, 106};

// Each test starts with ds-1 and ds-2 registered and no loads, opens or filters recorded, so tests
// can count records from zero and read the latest one with back().
class DatasetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The resets run before the store is loaded as well as in TearDown, so a test does not
        // depend on what ran earlier in the same process.
        Datasets::Reset();
        Model::Reset();
        wyd::sim::Platform::Reset();
        std::string error;
        // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on the
        // store being present. The second argument names the source in error messages.
        ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(kStore, "datasets.json", error)) << error;
        ASSERT_TRUE(kvhost::LoadStoreDatasets(error)) << error;
    }
    void TearDown() override
    {
        // GoogleTest calls this even when SetUp failed. It also drops fault switches and publish
        // scripts that a test left set.
        Datasets::Reset();
        Model::Reset();
        wyd::sim::Platform::Reset();
    }

    // Asked for on each call and not kept, because the answer turns null while
    // SetManagerAvailable(false) is in force.
    static IDatasetManager* Manager() { return IDatasetManager::Get(); }

    // Built and registered as the import builds its filters; the caller's
    // objects are gone when this returns.
    static std::wstring RegisterOrFilter(const std::wstring& datasetId, const std::vector<std::wstring>& codes,
                                         int actionType = 1)
    {
        // The root gets one child for each code, all of them on parameter 43111117, so an element
        // passes when its value equals one of the codes. With no codes the root has no children,
        // and only type elements pass.
        OwnerPtr<vorn::IDatasetLogicalOrFilter> root = vorn::IDatasetLogicalOrFilter::Create();
        std::vector<OwnerPtr<vorn::IDatasetFilter>> children;
        for (const std::wstring& code : codes)
        {
            OwnerPtr<vorn::IDatasetActionFilter> action = vorn::IDatasetActionFilter::Create();
            action->SetParameterCode(L"43111117");
            action->SetParameterValue(code);
            // Type 1 is the one that matches on the value; the loading cases pass 2 to show that
            // no plain element is kept then.
            action->SetActionType(actionType);
            children.push_back(std::move(action));
        }
        root->SetFilters(std::move(children));
        root->SetDatasetId(datasetId);
        // EXPECT and not ASSERT, since a fatal assertion needs a function returning void and this
        // one returns the key.
        EXPECT_TRUE(vorn::IDatasetFilterManager::Get()->AddFilter(root.get()));
        // The filter's own id is the key that LoadDataset takes. It is returned by value, so it
        // outlives root.
        return root->GetId();
    }

    // Keeps the order in which Model lists the elements; the callers' expected lists depend on it.
    static Ids IdsIn(const IDocument* document)
    {
        Ids ids;
        for (const vorn::sim::ElementRecord& e : Model::Elements(document))
            ids.push_back(e.Id.AsInt64());
        return ids;
    }
};

// ---------------------------------------------------------------- bridge

TEST_F(DatasetTest, TheBridgeRegistersEveryStoreDatasetInPlaceOfEarlierOnes)
{
    // SetUp has already registered two datasets. If the bridge appended, there would be five after
    // the next call: those two, this one and two more. The count of 2 below shows that it
    // replaces.
    vorn::sim::DatasetSpec stale;
    stale.Id = L"stale";
    ASSERT_TRUE(Datasets::Register(stale));
    std::string error;
    ASSERT_TRUE(kvhost::LoadStoreDatasets(error));

    const std::vector<vorn::sim::DatasetSpec> registered = Datasets::Registered();
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered[0].Id, L"ds-1");
    EXPECT_EQ(registered[0].Name, L"一层结构");
    EXPECT_EQ(registered[1].Id, L"ds-2");

    // Version -1 is what the successful loads in these tests pass; a load of version 3 is refused
    // further down.
    IDataset* dataset = Manager()->LoadDataset(L"ds-1", -1, true, L"");
    ASSERT_NE(dataset, nullptr);
    const auto type = Model::Element(dataset->GetDocument(), vorn::ElementId::Create(100));
    ASSERT_TRUE(type);
    // The store's "type": true becomes ElementKind::Type; an element without that mark, such as
    // 103, becomes Plain.
    EXPECT_EQ(type->Kind, ElementKind::Type);
    EXPECT_EQ(type->Name, L"矩形柱 400x400");
    const auto wall = Model::Element(dataset->GetDocument(), vorn::ElementId::Create(103));
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->Kind, ElementKind::Plain);
    EXPECT_EQ(wall->Name, L"Q-1");
    ASSERT_TRUE(wall->Find(L"43111117"));
    // std::get throws if the variant holds another type, so this checks the kind of value as well:
    // the quoted code arrives as text, while 200.5 below arrives as a double.
    EXPECT_EQ(std::get<std::wstring>(wall->Find(L"43111117")->Value), L"31211300");
    ASSERT_TRUE(wall->Find(L"43231717"));
    EXPECT_EQ(std::get<double>(wall->Find(L"43231717")->Value), 200.5);

    // The element reads back through the host's own interfaces, as converters read it.
    vorn::IElement* element = dataset->GetDocument()->GetElement(vorn::ElementId::Create(106));
    // Element 106 has its category as a JSON number, yet the parameter interface must give the
    // text 31211900, with no decimals. Parameters are fetched by definition id, so the code is
    // first turned into an id in this document's library.
    ASSERT_NE(element, nullptr);
    const int id =
        vorn::IParameterDefinitionLibrary::Get(dataset->GetDocument())->GetParameterDefinitionIdByCode(L"43111117");
    EXPECT_EQ(element->GetElementParameters()->GetParameterById(id)->GetValueAsString(), L"31211900");

    wyd::sim::Platform::Reset();
    // Without a store the bridge still succeeds, and it clears the two datasets registered before.
    ASSERT_TRUE(kvhost::LoadStoreDatasets(error));
    EXPECT_TRUE(Datasets::Registered().empty()) << "no store, no datasets";
}

TEST_F(DatasetTest, TheBridgeListsStoreParametersAsPlainSpecs)
{
    const std::vector<vorn::sim::DatasetSpec> registered = Datasets::Registered();
    ASSERT_EQ(registered.size(), 2u);
    ASSERT_EQ(registered[0].Elements.size(), kAll.size());
    // Index 3 is element 103, the one with both a text and a number parameter.
    const vorn::sim::ElementSpec& wall = registered[0].Elements[3];
    EXPECT_EQ(wall.SharedParameters, nullptr);
    ASSERT_EQ(wall.Parameters.size(), 2u);
    EXPECT_EQ(wall.Parameters[0].Code, L"43111117");
    // Text() points at the value when it is text and is null for a number, so it is checked before
    // it is dereferenced.
    ASSERT_NE(wall.Parameters[0].Text(), nullptr);
    EXPECT_EQ(*wall.Parameters[0].Text(), L"31211300");
    EXPECT_EQ(wall.Parameters[1].Code, L"43231717");
    EXPECT_EQ(wall.Parameters[1].Text(), nullptr);
    EXPECT_EQ(std::get<double>(wall.Parameters[1].Value), 200.5);
}

// Store elements' parameters are read where the store keeps them: each
// document's writes are its own, and the store lives as long as they read it.
TEST_F(DatasetTest, DocumentsOfOneStoreDatasetAreIndependentAndOutliveTheStore)
{
    // Two loads of one dataset give two documents over the same store data, which is what lets a
    // write to one be checked against the other.
    IDataset* first = Manager()->LoadDataset(L"ds-1", -1, true, L"");
    IDataset* second = Manager()->LoadDataset(L"ds-1", -1, true, L"");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    IDocument* one = first->GetDocument();
    IDocument* two = second->GetDocument();
    // Taken before the write and the resets, as the baseline for the comparison near the end.
    const auto secondWall = Model::Element(two, vorn::ElementId::Create(103));
    ASSERT_TRUE(secondWall);

    vorn::IElement* wall = one->GetElement(vorn::ElementId::Create(103));
    const int category = vorn::IParameterDefinitionLibrary::Get(one)->GetParameterDefinitionIdByCode(L"43111117");
    {
        // The change is made inside a transaction and committed before it is read back; the block
        // ends the transaction object's life first.
        auto t = vorn::IUserTransaction::Create(one, L"t", true);
        OwnerPtr<vorn::IParameter> p = wall->GetElementParameters()->GetParameterById(category);
        ASSERT_TRUE(p);
        p->SetValueAsString(L"31211900");
        // The parameter is an object held by the caller, so after the new value is set on it, it
        // is handed back to the element.
        ASSERT_TRUE(wall->GetElementParameters()->SetParameter(p.get(), false));
        ASSERT_TRUE(t->Commit());
    }
    EXPECT_EQ(std::get<std::wstring>(Model::Element(one, vorn::ElementId::Create(103))->Find(L"43111117")->Value),
              L"31211900");
    EXPECT_EQ(std::get<std::wstring>(Model::Element(two, vorn::ElementId::Create(103))->Find(L"43111117")->Value),
              L"31211300");
    // Looks into the store itself: the write to the first document must not have reached the text
    // that both documents read, so 31211300 is still there.
    const wyd::sim::ParameterValue* kept =
        wyd::sim::Platform::CurrentStore()->Datasets[0].Elements[3].Find(L"43111117");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*std::get<wyd::sim::SharedText>(*kept), L"31211300");

    // Nothing else holds the store now but the documents' elements.
    const std::weak_ptr<const wyd::sim::Store> store = wyd::sim::Platform::CurrentStore();
    wyd::sim::Platform::Reset();
    // Only the registrations go. Documents already loaded stay usable, as the reads below need.
    Datasets::ClearRegistered();
    ASSERT_EQ(wyd::sim::Platform::CurrentStore(), nullptr);
    // The weak pointer owns nothing, so it expires exactly when the last owner lets go. Here the
    // owners left are the two documents' elements.
    EXPECT_FALSE(store.expired());
    const auto after = Model::Element(two, vorn::ElementId::Create(103));
    ASSERT_TRUE(after);
    ASSERT_EQ(after->Parameters.size(), secondWall->Parameters.size());
    for (std::size_t i = 0; i < after->Parameters.size(); ++i)
    {
        EXPECT_EQ(after->Parameters[i].Code, secondWall->Parameters[i].Code);
        EXPECT_EQ(after->Parameters[i].Value, secondWall->Parameters[i].Value);
    }
    // 106 holds a number, so its text form has to be produced from store data after the platform
    // has dropped the store.
    vorn::IElement* beam = two->GetElement(vorn::ElementId::Create(106));
    const int beamCategory = vorn::IParameterDefinitionLibrary::Get(two)->GetParameterDefinitionIdByCode(L"43111117");
    EXPECT_EQ(beam->GetElementParameters()->GetParameterById(beamCategory)->GetValueAsString(), L"31211900");
    // The documents go one at a time: the store must survive the first and end with the second.
    // This shows that both hold it and that neither leaks it.
    Model::DestroyDocument(one);
    EXPECT_FALSE(store.expired()) << "the second document still reads it";
    Model::DestroyDocument(two);
    EXPECT_TRUE(store.expired());
}

TEST_F(DatasetTest, TheBridgeNamesADatasetWhoseElementIdTheHostCannotGive)
{
    std::string error;
    // The store text itself loads with the id -1 in it; it is the bridge that refuses it.
    ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(
        R"({"datasets":[{"id":"bad","elements":[{"id":7},{"id":-1}]},{"id":"good"}]})", "bad.json", error))
        << error;
    EXPECT_FALSE(kvhost::LoadStoreDatasets(error));
    // The path counts from zero, so elements/1 is the second element, the one with id -1. The
    // prefix is the source name given to LoadStoreText.
    EXPECT_EQ(error, "bad.json: /datasets/0/elements/1/id: dataset \"bad\" holds an element id the host cannot give");
    // A false answer does not mean that nothing was registered: the bad dataset is left out, the
    // one after it is still taken, and the two from SetUp are gone.
    ASSERT_EQ(Datasets::Registered().size(), 1u);
    EXPECT_EQ(Datasets::Registered()[0].Id, L"good");
}

// ---------------------------------------------------------------- loading

struct FilterCase
{
    // Name only labels the trace of a failing case. Codes and ActionType go to RegisterOrFilter,
    // and Kept must be in store order.
    const char* Name;
    std::vector<std::wstring> Codes;
    int ActionType;
    Ids Kept;
};

TEST_F(DatasetTest, ALoadKeepsExactlyWhatItsFilterKeepsAndEveryTypeElement)
{
    // For 31211000, elements 101 and 105 hold the code under 43111117. 104 holds it under another
    // parameter and is dropped, and 100 stays because it is a type element, giving {100, 101,
    // 105}. For 31211900, 102 matches as text and 106 as a number.
    const FilterCase cases[] = {
        {"columns", {L"31211000"}, 1, {100, 101, 105}},
        {"beams, text and number values", {L"31211900"}, 1, {100, 102, 106}},
        {"columns or walls", {L"31211000", L"31211300"}, 1, {100, 101, 103, 105}},
        {"a code no element has", {L"33333333"}, 1, {100}},
        {"no children", {}, 1, {100}},
        {"an action type with no meaning", {L"31211000"}, 2, {100}},
        {"a code matched only whole", {L"3121"}, 1, {100}},
    };
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Filters from earlier cases stay registered, so each load must pick its own by key.
        const std::wstring key = RegisterOrFilter(L"ds-1", c.Codes, c.ActionType);
        IDataset* dataset = Manager()->LoadDataset(L"ds-1", -1, true, key);
        ASSERT_NE(dataset, nullptr);
        EXPECT_EQ(IdsIn(dataset->GetDocument()), c.Kept);
        // The load record must list the same ids as the document, so tests that read only the
        // record can rely on it.
        EXPECT_EQ(Datasets::Loads().back().ElementIds, c.Kept);
        EXPECT_EQ(Datasets::Loads().back().FilterKey, key);
    }
}

TEST_F(DatasetTest, AnEmptyKeyKeepsEveryElementAndEachLoadIsNew)
{
    IDataset* first = Manager()->LoadDataset(L"ds-1", -1, true, L"");
    IDataset* second = Manager()->LoadDataset(L"ds-1", -1, false, L"");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Loads are not shared or cached: the same id gives a new dataset and a new document each
    // time.
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetDocument(), second->GetDocument());
    EXPECT_EQ(IdsIn(first->GetDocument()), kAll);
    EXPECT_EQ(first->GetId(), L"ds-1");
    EXPECT_EQ(first->GetName(), L"一层结构");
    EXPECT_EQ(first->GetDocument()->GetName(), L"一层结构");

    // Records are in call order, so index 0 is the read-only load and index 1 the other.
    const auto loads = Datasets::Loads();
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[0].DatasetId, L"ds-1");
    EXPECT_EQ(loads[0].Version, -1);
    EXPECT_TRUE(loads[0].ReadOnly);
    EXPECT_FALSE(loads[1].ReadOnly);
    EXPECT_TRUE(loads[0].Loaded);
    EXPECT_EQ(loads[0].Dataset, first);
    EXPECT_EQ(loads[0].Document, first->GetDocument());
}

TEST_F(DatasetTest, LoadsThatCannotBeServedAnswerNullAndAreRecorded)
{
    // A valid key, but one registered for ds-2. It is used below on ds-1, where it must be
    // refused.
    const std::wstring otherDatasetsKey = RegisterOrFilter(L"ds-2", {L"31211000"});
    struct Refusal
    {
        const char* Name;
        std::wstring Id;
        int Version;
        std::wstring Key;
    };
    // ds-2 is registered, so its refusal can come only from this switch and not from an unknown
    // id.
    Datasets::SetDatasetFailing(L"ds-2", true);
    const Refusal refusals[] = {
        {"unknown id", L"ds-9", -1, L""},
        {"id that differs in case", L"DS-1", -1, L""},
        {"failing id", L"ds-2", -1, L""},
        {"an older version", L"ds-1", 3, L""},
        {"unknown filter key", L"ds-1", -1, L"filter-unknown"},
        {"another dataset's filter", L"ds-1", -1, otherDatasetsKey},
    };
    // Counted after the setup and before the refusals, so a document left by one of them would
    // show at the end.
    const std::size_t documents = Model::Documents().size();
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(Manager()->LoadDataset(r.Id, r.Version, true, r.Key), nullptr);
        const vorn::sim::DatasetLoadRecord record = Datasets::Loads().back();
        EXPECT_EQ(record.DatasetId, r.Id);
        EXPECT_FALSE(record.Loaded);
        EXPECT_FALSE(record.Error.empty());
        EXPECT_EQ(record.Dataset, nullptr);
    }
    EXPECT_EQ(Model::Documents().size(), documents) << "a refused load leaves no document behind";

    Datasets::SetDatasetFailing(L"ds-2", false);
    // The same key works on its own dataset once the switch is off, so the refusal on ds-1 came
    // from the mismatch and not from a bad key.
    EXPECT_NE(Manager()->LoadDataset(L"ds-2", -1, true, otherDatasetsKey), nullptr);
}

TEST_F(DatasetTest, RegisteredFiltersAreTheRegistrysOwnCopies)
{
    OwnerPtr<vorn::IDatasetLogicalOrFilter> root = vorn::IDatasetLogicalOrFilter::Create();
    OwnerPtr<vorn::IDatasetActionFilter> action = vorn::IDatasetActionFilter::Create();
    action->SetParameterCode(L"43111117");
    action->SetParameterValue(L"31211300");
    action->SetActionType(1);
    std::vector<OwnerPtr<vorn::IDatasetFilter>> children;
    children.push_back(std::move(action));
    root->SetFilters(std::move(children));
    root->SetDatasetId(L"ds-1");
    ASSERT_TRUE(vorn::IDatasetFilterManager::Get()->AddFilter(root.get()));
    // Saved now because root is destroyed before the load that needs the key.
    const std::wstring key = root->GetId();

    // Changing and destroying the caller's object leaves the registered one alone.
    root->SetFilters({});
    // If the registry held the caller's object, the load below would meet a filter for ds-2 with
    // no children, not one that keeps wall 103.
    root->SetDatasetId(L"ds-2");
    root.reset();

    IDataset* walls = Manager()->LoadDataset(L"ds-1", -1, true, key);
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(IdsIn(walls->GetDocument()), (Ids{100, 103}));

    const auto filters = Datasets::Filters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].What, vorn::sim::FilterRecord::Kind::LogicalOr);
    EXPECT_EQ(filters[0].Key, key);
    EXPECT_EQ(filters[0].DatasetId, L"ds-1");
    ASSERT_EQ(filters[0].Children.size(), 1u);
    EXPECT_EQ(filters[0].Children[0].What, vorn::sim::FilterRecord::Kind::Action);
    EXPECT_EQ(filters[0].Children[0].Code, L"43111117");
    EXPECT_EQ(filters[0].Children[0].Value, L"31211300");
    EXPECT_EQ(filters[0].Children[0].ActionType, 1);
}

TEST_F(DatasetTest, FilterKeysAreUniqueAndASecondAddOfAKeyReplacesIt)
{
    const std::wstring a = RegisterOrFilter(L"ds-1", {L"31211000"});
    const std::wstring b = RegisterOrFilter(L"ds-1", {L"31211000"});
    // The two filters have the same content, so the key belongs to the filter object and is not
    // derived from what it matches.
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(Datasets::FilterCount(), 2u);

    OwnerPtr<vorn::IDatasetLogicalOrFilter> root = vorn::IDatasetLogicalOrFilter::Create();
    root->SetDatasetId(L"ds-1");
    vorn::IDatasetFilterManager* manager = vorn::IDatasetFilterManager::Get();
    ASSERT_TRUE(manager->AddFilter(root.get()));
    // The root has no children yet, so only the type element 100 is kept.
    EXPECT_EQ(IdsIn(Manager()->LoadDataset(L"ds-1", -1, true, root->GetId())->GetDocument()), Ids{100});

    OwnerPtr<vorn::IDatasetActionFilter> beams = vorn::IDatasetActionFilter::Create();
    beams->SetParameterCode(L"43111117");
    beams->SetParameterValue(L"31211900");
    beams->SetActionType(1);
    std::vector<OwnerPtr<vorn::IDatasetFilter>> children;
    children.push_back(std::move(beams));
    root->SetFilters(std::move(children));
    // The same object keeps its id, so this second add replaces the entry: the count is 3 and not
    // 4, and the same key now selects the beams 102 and 106. Until this call the registry still
    // held the childless copy.
    ASSERT_TRUE(manager->AddFilter(root.get()));
    EXPECT_EQ(Datasets::FilterCount(), 3u);
    EXPECT_EQ(IdsIn(Manager()->LoadDataset(L"ds-1", -1, true, root->GetId())->GetDocument()), (Ids{100, 102, 106}));
    EXPECT_FALSE(manager->AddFilter(nullptr));
}

TEST_F(DatasetTest, AccessorsAndCreationsAnswerEmptyUnderTheirFaultSwitches)
{
    // Four independent switches: two make the manager accessors answer null, two make the filter
    // factories answer an empty pointer.
    Datasets::SetManagerAvailable(false);
    Datasets::SetFilterManagerAvailable(false);
    Datasets::SetOrFilterCreationRefused(true);
    Datasets::SetActionFilterCreationRefused(true);
    EXPECT_EQ(IDatasetManager::Get(), nullptr);
    EXPECT_EQ(vorn::IDatasetFilterManager::Get(), nullptr);
    EXPECT_FALSE(vorn::IDatasetLogicalOrFilter::Create());
    EXPECT_FALSE(vorn::IDatasetActionFilter::Create());

    // Reset also lifts the switches, which keeps a fault set in one test from reaching the next.
    Datasets::Reset();
    EXPECT_NE(IDatasetManager::Get(), nullptr);
    EXPECT_NE(vorn::IDatasetFilterManager::Get(), nullptr);
    EXPECT_TRUE(vorn::IDatasetLogicalOrFilter::Create());
    EXPECT_TRUE(vorn::IDatasetActionFilter::Create());
}

// ---------------------------------------------------------------- documents

TEST_F(DatasetTest, OnlyDatasetDocumentsHaveADataset)
{
    IDataset* loaded = Manager()->LoadDataset(L"ds-1", -1, true, L"");
    IDataset* opened = Manager()->OpenDataset(L"ds-2");
    // It has the same name as ds-1's document, so a lookup by name would wrongly find a dataset
    // for it.
    IDocument* ordinary = Model::CreateDocument(L"一层结构"); // a dataset's name is no mark of one
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(opened, nullptr);

    EXPECT_EQ(Manager()->GetDatasetByDocument(loaded->GetDocument()), loaded);
    EXPECT_EQ(Manager()->GetDatasetByDocument(opened->GetDocument()), opened);
    EXPECT_EQ(Manager()->GetDatasetByDocument(ordinary), nullptr);
    EXPECT_EQ(Manager()->GetDatasetByDocument(nullptr), nullptr);

    // Closing the document leaves the dataset without one.
    IDocument* document = loaded->GetDocument();
    // The pointer was saved beforehand because the dataset answers null for its document from here
    // on.
    ASSERT_TRUE(Model::DestroyDocument(document));
    EXPECT_EQ(loaded->GetDocument(), nullptr);
    EXPECT_EQ(Manager()->GetDatasetByDocument(document), nullptr);
}

// Records what it was given; answers as told.
class RecordingInitializer : public vorn::IDocumentInitializer
{
public:
    // Holds references to the test's own variables, because the manager owns this object and
    // destroys it before the test looks at the results. Those variables must outlive it.
    RecordingInitializer(std::vector<IDocument*>& seen, bool& destroyed, bool answer)
        : m_seen(seen), m_destroyed(destroyed), m_answer(answer)
    {
    }
    ~RecordingInitializer() override { m_destroyed = true; }
    // The answer decides the open: with false, OpenDataset gives null and the new document is
    // removed.
    bool InitializeDocument(IDocument* document) override
    {
        m_seen.push_back(document);
        // The document is whole by the time it is prepared.
        ElementsSeen = Model::Elements(document).size();
        return m_answer;
    }
    // Static because the object is already gone when the test reads it. It keeps its value between
    // tests, so it means something only after a call.
    static inline std::size_t ElementsSeen = 0;

private:
    std::vector<IDocument*>& m_seen;
    bool& m_destroyed;
    bool m_answer;
};

TEST_F(DatasetTest, OpenDatasetPreparesAWholeDocumentOnceAndMakesItCurrent)
{
    std::vector<IDocument*> seen;
    bool destroyed = false;
    // Ownership passes to the manager, which holds the initializer until the next open, whichever
    // dataset that is for.
    Manager()->SetDocumentInitializer(std::make_unique<RecordingInitializer>(seen, destroyed, true));
    EXPECT_TRUE(Datasets::HasPendingInitializer());

    IDataset* dataset = Manager()->OpenDataset(L"ds-1");
    ASSERT_NE(dataset, nullptr);
    ASSERT_NE(dataset->GetDocument(), nullptr);
    EXPECT_EQ(IdsIn(dataset->GetDocument()), kAll);
    // One entry, equal to the dataset's document: the initializer ran once and on the document
    // that was handed out.
    EXPECT_EQ(seen, std::vector<IDocument*>{dataset->GetDocument()});
    EXPECT_EQ(RecordingInitializer::ElementsSeen, kAll.size());
    EXPECT_TRUE(destroyed) << "used once, then dropped";
    EXPECT_FALSE(Datasets::HasPendingInitializer());
    EXPECT_EQ(Model::CurrentDocument(), dataset->GetDocument());

    IDataset* again = Manager()->OpenDataset(L"ds-1");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, dataset);
    // The second open had no initializer, so the count stays at 1.
    EXPECT_EQ(seen.size(), 1u);

    const auto opens = Datasets::Opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_TRUE(opens[0].Opened);
    EXPECT_TRUE(opens[0].HadInitializer);
    EXPECT_TRUE(opens[0].Initialized);
    EXPECT_EQ(opens[0].Dataset, dataset);
    EXPECT_FALSE(opens[1].HadInitializer);
}

TEST_F(DatasetTest, AnOpenThatFailsStillUsesUpTheInitializer)
{
    std::vector<IDocument*> seen;
    bool destroyed = false;
    // Made current so that a failed open which changed the current document would be noticed.
    IDocument* current = Model::CreateDocument(L"before");
    Model::SetCurrentDocument(current);

    Manager()->SetDocumentInitializer(std::make_unique<RecordingInitializer>(seen, destroyed, true));
    EXPECT_EQ(Manager()->OpenDataset(L"ds-9"), nullptr);
    // The id is unknown, so there is no document to prepare: the initializer is dropped without
    // being called, and seen stays empty.
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(seen.empty());

    // An initializer that cannot prepare the document fails the open.
    destroyed = false;
    const std::size_t documents = Model::Documents().size();
    Manager()->SetDocumentInitializer(std::make_unique<RecordingInitializer>(seen, destroyed, false));
    EXPECT_EQ(Manager()->OpenDataset(L"ds-1"), nullptr);
    EXPECT_EQ(seen.size(), 1u);
    // The initializer did receive a document, as seen shows, so the equal count means that
    // document was removed after the refusal.
    EXPECT_EQ(Model::Documents().size(), documents);
    EXPECT_EQ(Model::CurrentDocument(), current);

    Datasets::SetDatasetFailing(L"ds-2", true);
    EXPECT_EQ(Manager()->OpenDataset(L"ds-2"), nullptr);

    const auto opens = Datasets::Opens();
    ASSERT_EQ(opens.size(), 3u);
    for (const auto& open : opens)
    {
        EXPECT_FALSE(open.Opened);
        EXPECT_FALSE(open.Error.empty());
    }
    // Index 1 is the ds-1 open, whose initializer ran and answered false. HadInitializer is true
    // and Initialized false, which tells it apart from an open that had none.
    EXPECT_TRUE(opens[1].HadInitializer);
    EXPECT_FALSE(opens[1].Initialized);
}

// ---------------------------------------------------------------- publishing

class Publisher : public vorn::IDatasetPublisher
{
};

// Status is what the future reports before its result is taken, and Got is what get() then gives.
struct PublishCase
{
    const char* Name;
    PublishOutcome Outcome;
    std::future_status Status; // from a wait of 10 ms
    enum class Result { Version, Null, Throws } Got;
};

TEST_F(DatasetTest, PublishAsyncDeliversTheScriptedOutcome)
{
    IDataset* dataset = Manager()->OpenDataset(L"ds-1");
    ASSERT_NE(dataset, nullptr);
    Publisher publisher;

    using R = PublishCase::Result;
    const PublishCase cases[] = {
        {"version", PublishOutcome::Version, std::future_status::ready, R::Version},
        {"null version", PublishOutcome::NullVersion, std::future_status::ready, R::Null},
        {"exception", PublishOutcome::Throws, std::future_status::ready, R::Throws},
        {"deferred", PublishOutcome::Deferred, std::future_status::deferred, R::Version},
    };
    for (const PublishCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // The script must be set before PublishAsync is called. v7 is the version name that the
        // Version and Deferred cases must deliver.
        Datasets::SetPublishOutcome(L"ds-1", {c.Outcome, L"v7", "server said no"});
        std::future<OwnerPtr<vorn::IDatasetVersion>> future = dataset->PublishAsync(&publisher);
        ASSERT_TRUE(future.valid());
        // For a deferred future wait_for returns at once without running the work; the get() below
        // runs it on this thread and then yields the version.
        EXPECT_EQ(future.wait_for(10ms), c.Status);
        switch (c.Got)
        {
        case R::Version: {
            OwnerPtr<vorn::IDatasetVersion> version = future.get();
            ASSERT_TRUE(version);
            EXPECT_EQ(version->GetVersionName(), L"v7");
            break;
        }
        case R::Null:
            // The future is ready but holds an empty pointer. A caller that checks only for
            // exceptions would miss this outcome.
            EXPECT_FALSE(future.get());
            break;
        case R::Throws:
            EXPECT_THROW(future.get(), std::runtime_error);
            break;
        }
        const vorn::sim::PublishRecord record = Datasets::Publishes().back();
        EXPECT_EQ(record.DatasetId, L"ds-1");
        EXPECT_EQ(record.Dataset, dataset);
        EXPECT_EQ(record.Publisher, &publisher);
        EXPECT_EQ(record.Outcome, c.Outcome);
    }

    // Here the call itself throws and no future exists, unlike Throws, where the exception waits
    // inside the future until get().
    Datasets::SetPublishOutcome(L"ds-1", {PublishOutcome::CallThrows, L"", "no connection"});
    EXPECT_THROW(dataset->PublishAsync(nullptr), std::runtime_error);
    EXPECT_EQ(Datasets::Publishes().back().Publisher, nullptr);
    // Four cases plus the call that threw: a publication is recorded even when it gives no future.
    EXPECT_EQ(Datasets::Publishes().size(), 5u);
}

TEST_F(DatasetTest, WithoutAScriptAPublicationSucceeds)
{
    IDataset* dataset = Manager()->OpenDataset(L"ds-2");
    auto future = dataset->PublishAsync(nullptr);
    // With nothing scripted for the dataset, the future is ready at once and holds a version.
    ASSERT_EQ(future.wait_for(0ms), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

TEST_F(DatasetTest, APendingPublicationWaitsUntilTheTestSettlesIt)
{
    IDataset* dataset = Manager()->OpenDataset(L"ds-1");
    Datasets::SetPublishOutcome(L"ds-1", {PublishOutcome::Pending});
    // Three publications for three endings: the first gets a version, the second an empty result,
    // and the third is left unsettled.
    auto first = dataset->PublishAsync(nullptr);
    auto second = dataset->PublishAsync(nullptr);
    auto third = dataset->PublishAsync(nullptr);
    // A timeout, neither ready nor deferred, shows that the work is really outstanding.
    EXPECT_EQ(first.wait_for(20ms), std::future_status::timeout);
    EXPECT_EQ(Datasets::PendingPublishCount(L"ds-1"), 3u);

    // Settled from this thread while another waits, oldest first.
    std::thread waiter([&first] {
        // The long bound makes a lost settlement fail the test and not hang it. An ASSERT here
        // leaves only the lambda, so the join below still completes.
        ASSERT_EQ(first.wait_for(10s), std::future_status::ready);
        OwnerPtr<vorn::IDatasetVersion> version = first.get();
        ASSERT_TRUE(version);
        EXPECT_EQ(version->GetVersionName(), L"8");
    });
    EXPECT_TRUE(Datasets::SettlePending(L"ds-1", L"8"));
    waiter.join();
    // std::nullopt settles the next oldest with an empty version, which reaches the second future.
    EXPECT_TRUE(Datasets::SettlePending(L"ds-1", std::nullopt));
    ASSERT_EQ(second.wait_for(0ms), std::future_status::ready);
    EXPECT_FALSE(second.get());
    // ds-2 has nothing pending, so there is nothing to settle and the answer is false.
    EXPECT_FALSE(Datasets::SettlePending(L"ds-2", L"1"));

    // One never settled breaks at Reset instead of hanging its waiter.
    Datasets::Reset();
    ASSERT_EQ(third.wait_for(1s), std::future_status::ready);
    // The future becomes ready with a broken promise, which get() reports as std::future_error and
    // not as the runtime_error of a scripted failure.
    EXPECT_THROW(third.get(), std::future_error);
}

} // namespace
