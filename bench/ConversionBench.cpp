// Converting a collaboration document of columns into a host document.

#include <benchmark/benchmark.h>

#include "Convertor/KvCollabrationDocConvertor.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "vorn/Transaction.h"
#include "kv/sim/Structures.h"
#include "vorn/sim/Host.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Progress.h"

namespace {

using vorn::sim::ParameterSpec;

const wchar_t* const Placement = L"Origin{X=0 Y=0 Z=0},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}";

// Fills a new document with `count` columns that carry the same sixteen parameters and the same
// placement, so the documents of two runs differ in length alone.
vorn::IDocument* Columns(int count)
{
    vorn::IDocument* document = vorn::sim::Model::CreateDocument(L"协同数据集");
    for (int i = 0; i < count; ++i)
    {
        vorn::sim::ElementSpec column;
        column.Parameters = {ParameterSpec::ByCode(L"43111117", L"31211000"),
                             ParameterSpec::ByCode(L"43111131", L"矩形柱"),
                             ParameterSpec::ByCode(L"43111133", L"500x500"),
                             ParameterSpec::ByCode(L"43311511", L"F1"),
                             ParameterSpec::ByCode(L"43511311", L"4351131101"),
                             ParameterSpec::ByCode(L"4323192102", 500.0),
                             ParameterSpec::ByCode(L"4323192101", 500.0),
                             ParameterSpec::ByCode(L"43231311", Placement),
                             ParameterSpec::ByCode(L"4323231501", L"F1"),
                             ParameterSpec::ByCode(L"4323231502", 0.0),
                             ParameterSpec::ByCode(L"4323231901", L"F1"),
                             ParameterSpec::ByCode(L"4323231902", 0.0),
                             ParameterSpec::ByCode(L"43231715", 3600.0),
                             ParameterSpec::ByCode(L"43231357", 0.0),
                             ParameterSpec::ByCode(L"43511310", L"4351131011"),
                             ParameterSpec::ByCode(L"18500000", L"18503000")};
        vorn::sim::Model::AddElement(document, column);
    }
    return document;
}

void ConvertColumns(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        // Building the source and target documents is kept off the clock; what is measured runs
        // from the convertor's construction to the commit.
        state.PauseTiming();
        // Nothing of an earlier iteration is left to look through.
        vorn::sim::Model::Reset();
        vorn::sim::Progress::Reset();
        vorn::sim::Host::Reset();
        kv::sim::Structures::Reset();
        // The tables are one instance for the whole process and outlive the documents, so ids
        // gathered for the last target have to be dropped by hand.
        kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().clear();
        vorn::IDocument* collab = Columns(count);
        vorn::IDocument* target = vorn::sim::Model::CreateDocument(L"目标文档");
        vorn::sim::ElementSpec level;
        level.Kind = vorn::sim::ElementKind::Generic;
        // F1 is the one level name in the columns' parameters, so a single mark ties them to the
        // element added to the target. It has to be set before the conversion starts.
        kv::KvCollabrationDocConvertorMapDatas::GetInstance().MarkCollabrationLevelToCurLevel(
            L"F1", vorn::sim::Model::AddElement(target, level)->GetElementId());
        // The transaction is opened before the clock runs, while its commit is timed.
        auto transaction = vorn::IUserTransaction::Create(target, L"协同转换", true);
        state.ResumeTiming();

        kv::KvCollabrationDocConvertor convertor(collab, target);
        convertor.ConvertFromCollabration();
        transaction->Commit();

        state.PauseTiming();
        // A conversion that dropped columns or warned about them could look fast, so the result is
        // checked off the clock and a mismatch is reported as an error instead of a time.
        if (kv::sim::Structures::Created(target).size() != static_cast<std::size_t>(count) ||
            !vorn::sim::Host::DebugWarnings().empty())
            state.SkipWithError("a column was not made, or made with a warning");
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
    state.SetItemsProcessed(state.iterations() * count);
}
// Sizes ten times apart are fitted to linear growth; a cost per column that rises with the count
// shows as a larger deviation from the fit.
BENCHMARK(ConvertColumns)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
