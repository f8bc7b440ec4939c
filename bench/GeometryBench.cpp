// Parsing and checking outlines as they arrive from collaboration data.

#include <cmath>
#include <string>

#include <benchmark/benchmark.h>

#include "vorn/Geometry.h"

namespace {

// A star-shaped outline of `points` corners: valid, every edge short.
std::wstring StarOutline(int points)
{
    std::wstring text = L"Polygon([";
    for (int i = 0; i < points; ++i)
    {
        const double angle = 2.0 * M_PI * i / points;
        const double radius = i % 2 ? 4000.0 : 6000.0;
        text += (i ? L",(" : L"(") + std::to_wstring(radius * std::cos(angle)) + L"," +
                std::to_wstring(radius * std::sin(angle)) + L")";
    }
    return text + L"])";
}

void ParseOutline(benchmark::State& state)
{
    const std::wstring text = StarOutline(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(vorn::IGeometry::CreateFromString(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ParseOutline)->RangeMultiplier(4)->Range(4, 4096)->Complexity();

void CheckOutline(benchmark::State& state)
{
    auto polygon = vorn::TransferOwnershipCast<vorn::IPolygon>(
        vorn::IGeometry::CreateFromString(StarOutline(static_cast<int>(state.range(0)))));
    for (auto _ : state)
        benchmark::DoNotOptimize(polygon->IsValid());
    state.SetComplexityN(state.range(0));
}
BENCHMARK(CheckOutline)->RangeMultiplier(4)->Range(4, 4096)->Complexity();

} // namespace

BENCHMARK_MAIN();
