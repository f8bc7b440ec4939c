// The whole import of a generated project (bench/ProjectStore.h) on the
// stand-ins: levels, grids, dataset loading with filters, conversion of every
// kind, commit. Beside it, the same host elements made by calling the
// structure services directly with filled records, and the ratio of the
// add-in's conversion to that.

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "HeapCount.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationImport.h"
#include "ProjectStore.h"
#include "StoreDatasets.h"
#include "kv/StructureServices.h"
#include "kv/sim/FamilyDocuments.h"
#include "kv/sim/LevelsAndGrids.h"
#include "kv/sim/Structures.h"
#include "vorn/Element.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Host.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Progress.h"
#include "wyd/IUserSession.h"
#include "wyd/sim/Platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// These are the six category codes that ProjectStore.cpp writes. ImportBench expects as many
// structures as the store has elements, so a kind added there has to be added here too.
const std::vector<std::wstring> AllCategories = {L"31211000", L"31211900", L"31211300",
                                                 L"31212810", L"31212200", L"31212820"};

// The store text of each size, made once.
const std::string& StoreText(std::size_t elements)
{
    // References into a std::map stay valid as other sizes are added, so the returned text can be
    // held. The password entry uses a single hashing iteration, which keeps the login of each
    // fresh host cheap.
    static std::map<std::size_t, std::string> texts;
    static const std::string entry = wyd::sim::Platform::MakePasswordEntry(kvbench::kProjectPassword, 1);
    std::string& text = texts[elements];
    if (text.empty())
        text = kvbench::MakeProjectStore(elements, entry);
    return text;
}

// Every stand-in back to its start, the project's store loaded and its user
// logged in, as kvhost has it before the command runs; the host document.
vorn::IDocument* FreshHost(benchmark::State& state, std::size_t elements)
{
    vorn::sim::Model::Reset();
    vorn::sim::Datasets::Reset();
    vorn::sim::Progress::Reset();
    vorn::sim::Host::Reset();
    kv::sim::Structures::Reset();
    kv::sim::LevelsAndGrids::Reset();
    kv::sim::FamilyDocuments::Reset();
    wyd::sim::Platform::Reset();
    auto& tables = kv::KvCollabrationDocConvertorMapDatas::GetInstance();
    // The tables are a process-wide instance, so what an earlier import left in these two
    // collections is cleared by hand.
    tables.GetParentElementIds().clear();
    tables.GetRVOImportLog().GetUnimportedInstanceFW().clear();

    std::string error;
    wyd::LoginMessage message;
    // The order matters: the store is loaded first, then the datasets from it, then the login
    // against its accounts. The first failure stops the chain; a refused login leaves `error`
    // empty and so gets its own message.
    if (!wyd::sim::Platform::LoadStoreText(StoreText(elements), "bench-store.json", error) ||
        !kvhost::LoadStoreDatasets(error) ||
        !wyd::IUserSession::Get()->Login(kvbench::kProjectUserWide,
                                         kvbench::kProjectPassword, message))
    {
        state.SkipWithError(error.empty() ? "login refused" : error.c_str());
        return nullptr;
    }
    tables.SetProjectName(kvbench::kProjectId);

    vorn::IDocument* document = vorn::sim::Model::CreateDocument(L"模型");
    kv::sim::LevelsAndGrids::AddLevelType(document, L"标高");
    kv::sim::LevelsAndGrids::AddBuilding(document, L"建筑");
    return document;
}

// Gives an import that is set up but not yet run: the caller opens the transaction and calls the
// four conversion steps. The dataset ids come from the same function that names them in the store,
// so they match it.
kv::KvCollabrationImport ImportInto(vorn::IDocument* document)
{
    std::vector<std::wstring> datasets;
    for (int i = 0; i < kvbench::kProjectDatasets; ++i)
        datasets.push_back(kvbench::ProjectDatasetId(i));
    kv::KvCollabrationImport import;
    import.SetMyDocument(document);
    import.SetCategoryCodes(AllCategories);
    import.SetDataSetIds(datasets);
    import.SetProjectId(kvbench::kProjectId);
    return import;
}

// Times the four import steps and the commit, with a fresh host made off the clock for each
// iteration. The peak heap is measured over the same stretch.
void ImportBench(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    double heapPerElement = 0.0;
    std::size_t made = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        vorn::IDocument* document = FreshHost(state, elements);
        if (!document)
            break;
        kv::KvCollabrationImport import = ImportInto(document);
        // The host, the loaded store and the import object are already on the heap here, so their
        // bytes are taken off the peak later. The peak is restarted because making them may have
        // pushed it higher than the import does.
        const long long before = kvbench::HeapInUse();
        kvbench::ResetHeapPeak();
        state.ResumeTiming();

        // ImportAndClear repeats these steps in this order inside an open transaction; the two
        // have to stay alike for the benchmarks to describe the same import.
        auto transaction = vorn::IUserTransaction::Create(document, L"协同转换", true);
        import.ConvertLevels();
        import.ConverGrid();
        import.LoadDataSet();
        import.ConvertDataSet();
        transaction->Commit();

        state.PauseTiming();
        // With 10 MB held before and a peak of 50 MB, 4000 elements give 40,000,000 / 4000 = 10000
        // bytes each. The sum over the iterations is averaged after the loop.
        heapPerElement += static_cast<double>(kvbench::HeapPeak() - before) / static_cast<double>(elements);
        made = kv::sim::Structures::Created(document).size();
        state.ResumeTiming();
    }
    // `made` holds the count of the last iteration, and stays 0 if none finished.
    if (made != elements)
        state.SkipWithError("the import made another number of structures than the project holds");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peak_heap_bytes_per_element"] = heapPerElement / static_cast<double>(state.iterations());
}
BENCHMARK(ImportBench)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Arg(256000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The heap is not counted while it lives: the timings compared below are
// the program's own, not the counter's.
struct NoHeapCount
{
    // Counting is switched back on however the scope is left. The destructor does not restore an
    // earlier state, so an object nested in another would end the uncounted stretch early.
    NoHeapCount() { kvbench::CountHeap(false); }
    ~NoHeapCount() { kvbench::CountHeap(true); }
    // A copy's destructor would turn the counting on while the first object still lives.
    NoHeapCount(const NoHeapCount&) = delete;
    NoHeapCount& operator=(const NoHeapCount&) = delete;
};

// The records the import gave the services, to give again, in order; the
// openings' hosts are the elements the records name.
struct Remade
{
    // Kind selects the service in CreateDirectly and with it the type that Record is cast to.
    // Record covers beams, columns, walls and floors; an opening uses one of the two pointers
    // below instead.
    std::string Kind;
    vorn::ElementId Element;
    std::shared_ptr<const kv::StructureInstanceInput> Record;
    std::shared_ptr<kv::StructurePlateHoleGeometryInput> PlateHole;
    std::shared_ptr<kv::StructureWallHoleInput> WallHole;
};

// Collects the inputs in the order the structures were made, which CreateDirectly relies on.
// Beams, columns, walls and floors share the recorded input, since it is only read again; openings
// get a copy, because their host id is rewritten.
std::vector<Remade> RecordsOf(vorn::IDocument* document)
{
    std::vector<Remade> records;
    for (const kv::sim::CreatedStructure& created : kv::sim::Structures::Created(document))
    {
        Remade r{created.Kind, created.Element, nullptr, nullptr, nullptr};
        if (created.Beam)
            r.Record = created.Beam;
        else if (created.Column)
            r.Record = created.Column;
        else if (created.Wall)
            r.Record = created.Wall;
        else if (created.Floor)
            r.Record = created.Floor;
        else if (created.WallHole)
            r.WallHole = std::make_shared<kv::StructureWallHoleInput>(*created.WallHole);
        else if (created.PlateHole)
        {
            // The copy is put together in parts: the common base by assignment, the outline as a
            // clone so that this record owns its own polygon, and the host id. A field added to
            // the plate hole's own part would have to be copied here as well.
            r.PlateHole = std::make_shared<kv::StructurePlateHoleGeometryInput>();
            static_cast<kv::StructureInstanceInput&>(*r.PlateHole) = *created.PlateHole;
            r.PlateHole->Outline = vorn::TransferOwnershipCast<vorn::IPolygon>(created.PlateHole->Outline->Clone());
            r.PlateHole->HostElementId = created.PlateHole->HostElementId;
        }
        records.push_back(std::move(r));
    }
    return records;
}

// A service that made nothing returns null; that becomes the invalid id, which CreateDirectly
// leaves out of its count.
template <typename Made>
vorn::ElementId IdOf(Made* made)
{
    return made ? made->GetElementId() : vorn::ElementId::InvalidID;
}

// Makes every structure again, each opening in the new element of its host.
std::size_t CreateDirectly(std::vector<Remade>& records)
{
    // Maps the element of the import to the one made in its place. If wall 40 is made again as 90,
    // an opening whose record names 40 is given host 90. This needs the host earlier in the list
    // than its opening.
    std::map<vorn::ElementId, vorn::ElementId> remade;
    std::size_t count = 0;
    for (Remade& r : records)
    {
        vorn::ElementId id = vorn::ElementId::InvalidID;
        // The casts are unchecked, so they hold only while Kind and the stored record agree. Both
        // column kinds share one input type and differ in the service alone.
        if (r.Kind == "beam")
            id = IdOf(kv::IStructureBasicBeam::Create(static_cast<const kv::StructureBeamInput*>(r.Record.get())));
        else if (r.Kind == "vertical-column")
            id = IdOf(kv::IStructureVerticalColumn::Create(static_cast<const kv::StructureColumnInput*>(r.Record.get())));
        else if (r.Kind == "slanted-column")
            id = IdOf(kv::IStructureSlantedColumn::Create(static_cast<const kv::StructureColumnInput*>(r.Record.get())));
        else if (r.Kind == "wall")
            id = IdOf(kv::IStructureBasicWall::Create(static_cast<const kv::StructureWallInput*>(r.Record.get())));
        else if (r.Kind == "floor")
            id = IdOf(kv::IStructureFloor::Create(
                static_cast<const kv::StructureProfileInstanceGeometryInput*>(r.Record.get())));
        else if (r.WallHole)
        {
            // The record itself is changed, so a list can be used once: on a second pass the new
            // id would be looked up as if it were an old one.
            r.WallHole->HostWallId = remade[r.WallHole->HostWallId];
            id = IdOf(kv::IStructureWallHole::Create(r.WallHole.get()));
        }
        else if (r.PlateHole)
        {
            r.PlateHole->HostElementId = remade[r.PlateHole->HostElementId];
            id = IdOf(kv::IStructurePlateHole::Create(r.PlateHole.get()));
        }
        // Entered even when creation failed, so an opening in that host is then given the invalid
        // id.
        remade[r.Element] = id;
        count += id.IsValid() ? 1 : 0;
    }
    return count;
}

// Imports up to the conversion (`convert` times it), then leaves the
// document with its levels, families and types but without the structures,
// and gives the records to make them again.
std::vector<Remade> ImportAndClear(benchmark::State& state, std::size_t elements, vorn::IDocument*& document,
                                   double* convertSeconds)
{
    // Everything is reset on each call, so the import starts from the same state however often it
    // is repeated. On failure the caller sees a null document and an empty list.
    document = FreshHost(state, elements);
    if (!document)
        return {};
    kv::KvCollabrationImport import = ImportInto(document);
    auto transaction = vorn::IUserTransaction::Create(document, L"协同转换", true);
    import.ConvertLevels();
    import.ConverGrid();
    import.LoadDataSet();
    // The clock starts after loading and stops before the commit, so the figure covers the
    // conversion alone. Passing null for `convertSeconds` discards it.
    const Clock::time_point start = Clock::now();
    import.ConvertDataSet();
    if (convertSeconds)
        *convertSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    transaction->Commit();

    // Gathered before the elements are deleted and the structure services are reset; the shared
    // pointers keep the inputs alive beyond that.
    std::vector<Remade> records = RecordsOf(document);
    auto clear = vorn::IUserTransaction::Create(document, L"清除", true);
    // Newest first: each is then the document's last element.
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        vorn::sim::Model::DeleteElement(document, r->Element);
    clear->Commit();
    vorn::sim::Model::ClearRecords();
    kv::sim::Structures::Reset();
    return records;
}

// Times the service calls alone. The import that supplies the records, the clearing and the commit
// are all off the clock, whereas ImportBench includes its commit.
void DirectCreation(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    // Placed outside the loop, so the import that prepares each iteration runs uncounted too.
    const NoHeapCount uncounted;
    std::size_t made = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        vorn::IDocument* document = nullptr;
        std::vector<Remade> records = ImportAndClear(state, elements, document, nullptr);
        if (!document)
            break;
        auto transaction = vorn::IUserTransaction::Create(document, L"直接创建", true);
        state.ResumeTiming();

        made = CreateDirectly(records);

        state.PauseTiming();
        transaction->Commit();
        state.ResumeTiming();
    }
    if (made != elements)
        state.SkipWithError("not every structure was made again");
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DirectCreation)->Arg(4000)->Arg(16000)->Arg(64000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The add-in's conversion of the loaded datasets against making the same
// structures directly: the iteration time is the conversion's.
void ConversionToDirect(benchmark::State& state)
{
    const auto elements = static_cast<std::size_t>(state.range(0));
    const NoHeapCount uncounted;
    double conversion = 0.0;
    double direct = 0.0;
    // The timer is not paused here: with manual time, the iteration counts for the seconds handed
    // to SetIterationTime.
    for (auto _ : state)
    {
        vorn::IDocument* document = nullptr;
        double seconds = 0.0;
        std::vector<Remade> records = ImportAndClear(state, elements, document, &seconds);
        if (!document)
            break;
        auto transaction = vorn::IUserTransaction::Create(document, L"直接创建", true);
        // Stops before the commit, as the conversion's clock does, so the two figures cover
        // comparable work.
        const Clock::time_point start = Clock::now();
        CreateDirectly(records);
        const double directSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        transaction->Commit();
        conversion += seconds;
        direct += directSeconds;
        state.SetIterationTime(seconds);
    }
    // This is a ratio of sums, not a mean of ratios: conversions of 2 s and 4 s against direct
    // runs of 1 s and 2 s give 6 / 3 = 2. The test avoids dividing by zero when no iteration
    // finished.
    state.counters["conversion_to_direct"] = direct > 0.0 ? conversion / direct : 0.0;
}
BENCHMARK(ConversionToDirect)->Arg(64000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
