// A pass of Cmd 3 to each of 64 devices on 4 loops that run side by side
// (the simulator's loop timing with 4 channels), through the session with 1
// request under way at a time (as before) and with 4 (--parallel 4). The
// one-loop bound is the sum of the loop times the simulator modelled for the
// pass (LoopBusyMs): what the pass needs when one loop carries it all, and
// what asking one device at a time takes at the least. Reported: each
// pass's time against that bound; the goal for 4 under way is at most 0.3.
//
// Pinned to one CPU, as the other benches. The simulator's clock runs
// --loop_scale=N times faster than real time (default 10), so a pass of the
// 64 devices one at a time takes about 3 s instead of 33; the times shown
// are of the simulator's clock (real time times the scale). Every pass is
// run once; a pass that fails ends the bench with an error.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "support/CounterReporter.h"
#include "support/LoopScaleFlag.h"
#include "support/PinToOneCpu.h"
#include "support/RecordingHost.h"

namespace {

double g_scale = 10.0;
constexpr int kDevices = 64;
constexpr int kLoops = 4;

int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GatewaySimConfig TimedGateway()
{
    GatewaySimConfig config;
    config.port = 0;
    config.recordLimit = 0;
    config.loopTiming = true;
    config.channels = kLoops;
    for (int i = 0; i < kDevices; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "PT-%03d", i);
        config.devices.push_back(SimDevice{0x260A, static_cast<uint32_t>(0x000100 + i), 7, tag});
    }
    const int64_t startUs = SteadyMicroseconds();
    const double scale = g_scale;
    config.clockMs = [startUs, scale] {
        return static_cast<int64_t>(static_cast<double>(SteadyMicroseconds() - startUs) * scale / 1000.0);
    };
    config.clockRate = scale;
    return config;
}

// A host whose texts go nowhere: the pass's cost is the session's and the loops'.
class QuietHost : public RecordingHost {
public:
    void AddMessage(std::string, bool) override {}
};

void BM_Cmd3PassOnFourLoops(benchmark::State& state)
{
    const unsigned parallel = static_cast<unsigned>(state.range(0));
    GatewaySimulator sim(TimedGateway());
    sim.Start();
    QuietHost host;
    if (!host.session.Connect("127.0.0.1", sim.Port(), 600000)) {
        state.SkipWithError("no session");
        return;
    }
    std::vector<std::vector<uint8_t>> frames;
    std::vector<SessionRequest> requests;
    for (int i = 0; i < kDevices; ++i)
        frames.push_back(BuildRequestFrame(0x260A, static_cast<uint32_t>(0x000100 + i), 3, nullptr, 0));
    for (const std::vector<uint8_t>& frame : frames) requests.push_back({frame.data(), frame.size()});

    int64_t boundMs = 0;
    double simulatedMs = 0;
    for (auto _ : state) {
        const int64_t busyBefore = sim.LoopBusyMs();
        std::size_t answered = 0;
        const auto start = std::chrono::steady_clock::now();
        host.session.ExchangeAndShowMany(requests, parallel, [&answered](std::size_t, const ExchangeOutcome& outcome) {
            if (outcome && outcome.failures.empty()) ++answered;
            return true;
        });
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (answered != requests.size()) {
            state.SkipWithError("a Cmd 3 was not answered");
            break;
        }
        boundMs = sim.LoopBusyMs() - busyBefore;
        simulatedMs = elapsed.count() * 1000.0 * g_scale;
    }
    sim.Stop();
    state.counters["simulated_ms"] = simulatedMs;
    state.counters["bound_ms"] = static_cast<double>(boundMs);
    state.counters["of_bound"] = boundMs > 0 ? simulatedMs / static_cast<double>(boundMs) : 0.0;
}

BENCHMARK(BM_Cmd3PassOnFourLoops)
    ->Arg(1)
    ->Arg(4)
    ->ArgName("parallel")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!TakeLoopScale(argc, argv, g_scale)) {
        std::fprintf(stderr, "bench_parallel_loops: --loop_scale needs a positive number\n");
        return 1;
    }
    if (!PinToOneCpu()) std::fprintf(stderr, "bench_parallel_loops: could not pin to one CPU\n");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("loop clock scale: %g (simulated ms = real ms x %g)\n", g_scale, g_scale);
    for (int parallel : {1, 4}) {
        const std::string name = "BM_Cmd3PassOnFourLoops/parallel:" + std::to_string(parallel);
        const double bound = reporter.Value(name, "bound_ms");
        const double simulated = reporter.Value(name, "simulated_ms");
        if (bound <= 0.0) continue;
        std::printf("%d devices on %d loops, %d under way: %8.0f ms, one-loop bound %8.0f ms, ratio %.3f%s\n",
                    kDevices, kLoops, parallel, simulated, bound, simulated / bound,
                    parallel > 1 ? (simulated / bound <= 0.3 ? " (goal 0.3: met)" : " (goal 0.3: NOT met)") : "");
    }
    benchmark::Shutdown();
    return 0;
}
