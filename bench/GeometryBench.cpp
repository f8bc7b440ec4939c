// Parsing and checking outlines as they arrive from collaboration data.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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

// The loops of an outline, as the polygon takes them.
std::vector<std::vector<vorn::Vector2d>> LoopsOf(const std::wstring& text)
{
    auto polygon = vorn::TransferOwnershipCast<vorn::IPolygon>(vorn::IGeometry::CreateFromString(text));
    std::vector<std::vector<vorn::Vector2d>> loops;
    for (int i = 0; i < polygon->GetLoopCount(); ++i)
        loops.push_back(polygon->GetLoop(i));
    return loops;
}

// A polygon checks its loops when it is made and keeps the answer, so each
// iteration makes one (the copy of the points it takes is part of the time).
void CheckLoops(benchmark::State& state, const std::vector<std::vector<vorn::Vector2d>>& loops)
{
    for (auto _ : state)
    {
        auto polygon = vorn::IPolygon::Create(loops);
        benchmark::DoNotOptimize(polygon->IsValid());
    }
    state.SetComplexityN(state.range(0));
}

void CheckOutline(benchmark::State& state)
{
    CheckLoops(state, LoopsOf(StarOutline(static_cast<int>(state.range(0)))));
}
BENCHMARK(CheckOutline)->RangeMultiplier(4)->Range(4, 4096)->Complexity();

// A comb of `points` corners: every tooth spans the outline's whole width, so
// the edges' x ranges all overlap.
std::vector<std::vector<vorn::Vector2d>> Comb(int points)
{
    const int teeth = std::max(1, (points - 2) / 4);
    std::vector<vorn::Vector2d> loop{{0.0, 0.0}, {10000.0, 0.0}};
    for (int t = 0; t < teeth; ++t)
    {
        const double y = 100.0 + 200.0 * t;
        loop.emplace_back(10000.0, y);
        loop.emplace_back(100.0, y);
        loop.emplace_back(100.0, y + 100.0);
        loop.emplace_back(10000.0, y + 100.0);
    }
    loop.emplace_back(10000.0, 200.0 * teeth + 100.0);
    loop.emplace_back(0.0, 200.0 * teeth + 100.0);
    return {loop};
}

void CheckCombOutline(benchmark::State& state) { CheckLoops(state, Comb(static_cast<int>(state.range(0)))); }
BENCHMARK(CheckCombOutline)->RangeMultiplier(4)->Range(16, 4096)->Complexity();

} // namespace

BENCHMARK_MAIN();
