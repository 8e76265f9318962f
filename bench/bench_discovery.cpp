// Device discovery (the program's Get Device List, CDeviceDiscovery on the
// tests' recording host) against the simulator with its loop timing, for 1,
// 16 and 64 devices on 1 and 4 loops, each case run once. Reported, not
// asserted: the discovery's time against the loop's lower bound, the sum of
// the frame times, turnarounds and time-outs the simulator modelled for it
// (LoopBusyMs). Discovery asks one device at a time, so more loops cannot
// make it faster; the bound is the same sum for every loop count.
//
// The simulator's clock runs --loop_scale=N times faster than real time
// (default 10), so the 64-device cases take seconds instead of a minute;
// the times shown are of the simulator's clock (real time times the scale).
// --loop_scale=1 runs at real loop timing.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "support/CounterReporter.h"
#include "support/LoopScaleFlag.h"
#include "support/RecordingHost.h"

namespace {

double g_scale = 10.0;

int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GatewaySimConfig TimedGateway(int devices, int channels)
{
    GatewaySimConfig config;
    config.port = 0;
    config.recordLimit = 0;
    config.loopTiming = true;
    config.channels = static_cast<unsigned>(channels);
    for (int i = 0; i < devices; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "PT-%03d", i);
        config.devices.push_back(SimDevice{0x260A, static_cast<uint32_t>(0x000100 + i), 7, tag});
    }
    // The simulator's clock: milliseconds since the start, g_scale of them a real one.
    const int64_t startUs = SteadyMicroseconds();
    const double scale = g_scale;
    config.clockMs = [startUs, scale] {
        return static_cast<int64_t>(static_cast<double>(SteadyMicroseconds() - startUs) * scale / 1000.0);
    };
    config.clockRate = scale;
    return config;
}

void BM_DiscoveryOnTimedLoops(benchmark::State& state)
{
    const int devices = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    GatewaySimulator sim(TimedGateway(devices, channels));
    sim.Start();
    RecordingHost host;
    if (!host.session.Connect("127.0.0.1", sim.Port(), 600000)) {
        state.SkipWithError("no session");
        return;
    }
    int64_t boundMs = 0;
    double simulatedMs = 0;
    for (auto _ : state) {
        host.discovery.Clear();
        host.discovery.ResetDeviceIndex();
        const int64_t busyBefore = sim.LoopBusyMs();
        const auto start = std::chrono::steady_clock::now();
        const int found = host.discovery.GetDeviceList();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        if (found != 1 || host.discovery.Devices().size() != static_cast<std::size_t>(devices) + 1) {
            state.SkipWithError("discovery failed");
            break;
        }
        boundMs = sim.LoopBusyMs() - busyBefore;
        simulatedMs = elapsed.count() * 1000.0 * g_scale;
    }
    sim.Stop();
    state.counters["simulated_ms"] = simulatedMs;
    state.counters["bound_ms"] = static_cast<double>(boundMs);
    state.counters["over_bound"] = boundMs > 0 ? simulatedMs / static_cast<double>(boundMs) : 0.0;
}

BENCHMARK(BM_DiscoveryOnTimedLoops)
    ->ArgsProduct({{1, 16, 64}, {1, 4}})
    ->ArgNames({"devices", "loops"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!TakeLoopScale(argc, argv, g_scale)) {
        std::fprintf(stderr, "bench_discovery: --loop_scale needs a positive number\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("loop clock scale: %g (simulated ms = real ms x %g)\n", g_scale, g_scale);
    for (int devices : {1, 16, 64}) {
        for (int loops : {1, 4}) {
            const std::string name =
                "BM_DiscoveryOnTimedLoops/devices:" + std::to_string(devices) + "/loops:" + std::to_string(loops);
            const double bound = reporter.Value(name, "bound_ms");
            const double simulated = reporter.Value(name, "simulated_ms");
            if (bound <= 0.0) continue;
            std::printf("%2d devices on %d loop%s: %8.0f ms, lower bound %8.0f ms, ratio %.3f\n", devices, loops,
                        loops == 1 ? " " : "s", simulated, bound, simulated / bound);
        }
    }
    benchmark::Shutdown();
    return 0;
}
