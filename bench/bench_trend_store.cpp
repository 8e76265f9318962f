// The trend store at the scale of an hour of 10 series at one value per
// 10 ms (3.6 million points): the cost of feeding it, its memory per point,
// and the cost of the redraw data (a query of the whole history for a plot
// 1000 pixels wide) after 1,000 to 1,000,000 points per series.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "trends/TrendStore.h"

namespace {

constexpr int kSeries = 10;
constexpr int64_t kStepMs = 10;
constexpr int64_t kStart = 1'767'225'600'000; // 2026-01-01 00:00 UTC

std::string Key(int series)
{
    return "device " + std::to_string(series) + " PV";
}

float Value(int series, int64_t i)
{
    return static_cast<float>(50.0 + 10.0 * std::sin(static_cast<double>(i) / 6000.0 + series));
}

void Fill(CTrendStore& store, int64_t pointsPerSeries)
{
    for (int64_t i = 0; i < pointsPerSeries; ++i) {
        for (int s = 0; s < kSeries; ++s) store.Add(Key(s), kStart + i * kStepMs, Value(s, i));
    }
}

// An hour: 360,000 points per series, 3.6 million in all.
void BM_FeedAnHour(benchmark::State& state)
{
    constexpr int64_t kPoints = 3600 * 1000 / kStepMs;
    std::size_t bytes = 0;
    for (auto _ : state) {
        CTrendStore store;
        Fill(store, kPoints);
        bytes = store.MemoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["points"] = static_cast<double>(kPoints * kSeries);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["bytes/point"] = static_cast<double>(bytes) / static_cast<double>(kPoints * kSeries);
    state.counters["ns/point"] = benchmark::Counter(static_cast<double>(kPoints * kSeries),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_FeedAnHour)->Unit(benchmark::kMillisecond)->Iterations(1);

// The redraw data of every series over the whole history, 1000 columns wide.
void BM_RedrawAll(benchmark::State& state)
{
    const int64_t points = state.range(0);
    CTrendStore store;
    Fill(store, points);
    const int64_t to = kStart + points * kStepMs;
    std::size_t columns = 0;
    for (auto _ : state) {
        columns = 0;
        for (int s = 0; s < kSeries; ++s) columns += store.Find(Key(s))->Query(kStart, to, 1000).size();
        benchmark::DoNotOptimize(columns);
    }
    state.counters["points/series"] = static_cast<double>(points);
    state.counters["columns"] = static_cast<double>(columns);
    state.counters["bytes/point"] =
        static_cast<double>(store.MemoryBytes()) / static_cast<double>(points * kSeries);
    state.counters["MB"] = static_cast<double>(store.MemoryBytes()) / 1e6;
}
BENCHMARK(BM_RedrawAll)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// The latest minute only (a zoomed view), 1000 columns wide.
void BM_RedrawLastMinute(benchmark::State& state)
{
    const int64_t points = state.range(0);
    CTrendStore store;
    Fill(store, points);
    const int64_t to = kStart + points * kStepMs;
    for (auto _ : state) {
        std::size_t columns = 0;
        for (int s = 0; s < kSeries; ++s) columns += store.Find(Key(s))->Query(to - 60'000, to, 1000).size();
        benchmark::DoNotOptimize(columns);
    }
}
BENCHMARK(BM_RedrawLastMinute)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
