// The collector at scale: one udptalvane-collector process against 100
// simulated gateways on loopback (in this process), 16 devices each, Cmd 3
// from every device every second, no loop timing. Over a steady window it
// measures the collector's CPU per exchange beside a console run's (the same
// Cmd 3 exchanges from a request file; goal: at most 1.5 times), its CPU per
// second in all (goal: under 5 % of one core), its resident memory per
// gateway (its memory with 100 gateways less its memory with 10, over 90;
// goal: under 256 KiB) and the polls it skipped (goal: none). Everything is
// bounded: the window is 10 s, every wait has a deadline. Every process of
// it runs on one CPU.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gateway/GatewaySimulator.h"
#include "support/CounterReporter.h"
#include "support/HttpGet.h"
#include "support/PinToOneCpu.h"
#include "support/PipedChild.h"
#include "support/RunFolder.h"

namespace {

using namespace std::chrono_literals;

constexpr int kGateways = 100;
constexpr int kDevices = 16;
constexpr auto kWindow = 10s;

std::unique_ptr<GatewaySimulator> Gateway()
{
    GatewaySimConfig config;
    config.port = 0;
    config.recordLimit = 0;
    config.entriesPerReply = 8;
    for (int i = 0; i < kDevices; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "DEV-%02d", i);
        config.devices.push_back(SimDevice{0x260A, static_cast<uint32_t>(0x100 + i), 7, tag});
    }
    auto sim = std::make_unique<GatewaySimulator>(config);
    sim->Start();
    return sim;
}

// The collector's CPU time (user and system, clock ticks) and resident
// memory (KiB), read from /proc.
struct ProcessUse {
    double cpuSeconds = 0;
    double residentKiB = 0;
};
ProcessUse Use(pid_t pid)
{
    ProcessUse use;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end != std::string::npos) {
        std::istringstream fields(text.substr(end + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        use.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) use.residentKiB = std::stod(line.substr(6));
    }
    return use;
}

// The sum of a metric's samples in a scrape.
double Sum(const std::string& body, const std::string& name)
{
    double sum = 0;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name, 0) != 0) continue;
        sum += std::stod(line.substr(line.rfind(' ') + 1));
    }
    return sum;
}

struct CollectorRun {
    std::unique_ptr<PipedChild> child;
    pid_t pid = 0;
    int metricsPort = 0;
};

CollectorRun StartCollector(const RunFolder& folder, const std::vector<std::unique_ptr<GatewaySimulator>>& gateways,
                            std::size_t count, const std::string& name)
{
    std::string config = "[collector]\nmetrics_listen = \"127.0.0.1:0\"\n";
    for (std::size_t i = 0; i < count; ++i) {
        config += "[[gateway]]\nname = \"g" + std::to_string(i) + "\"\naddress = \"127.0.0.1\"\nport = " +
                  std::to_string(gateways[i]->Port()) + "\n[[gateway.scan]]\nperiod = \"1s\"\ncommands = [3]\n";
    }
    const std::string path = (folder.Path() / name).string();
    std::ofstream(path) << config;
    CollectorRun run;
    // exec, so the child's pid is the collector's.
    run.child = std::make_unique<PipedChild>(std::vector<std::string>{UDPT_COLLECTOR_BINARY, path});
    const std::regex served(R"(metrics served on port (\d+))");
    std::smatch found;
    run.child->ReadUntil([&](const std::string& text) { return std::regex_search(text, found, served); }, 10s);
    if (!found.empty()) run.metricsPort = std::stoi(found[1]);
    run.pid = run.child->Pid();
    return run;
}

// Waits until every gateway's devices are polled (the exchanges grow by at
// least a pass of all in a second).
bool Steady(const CollectorRun& run, std::size_t gateways)
{
    const double pass = static_cast<double>(gateways * kDevices);
    for (int i = 0; i < 60; ++i) {
        const double before = Sum(HttpBody(HttpGetLoopback(run.metricsPort, "/metrics")), "udptalvane_exchanges_total{");
        std::this_thread::sleep_for(1100ms);
        const double after = Sum(HttpBody(HttpGetLoopback(run.metricsPort, "/metrics")), "udptalvane_exchanges_total{");
        if (after - before >= pass) return true;
    }
    return false;
}

// A console run of n Cmd 3 exchanges with one device: its CPU seconds.
double ConsoleCpuSeconds(const RunFolder& folder, uint16_t port, int n)
{
    const std::string file = (folder.Path() / "cmd3.txt").string();
    {
        std::ofstream out(file, std::ios::binary);
        out << "GWIPADDR=127.0.0.1," << port << "\r\n";
        // Cmd 3 to 260A000100, long frame: 82 A6 0A 00 01 00 03 00 and its check byte.
        for (int i = 0; i < n; ++i) out << "82,A6,0A,00,01,00,03,00\r\n";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(UDPT_BINARY, UDPT_BINARY, "-f", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage use{};
    ::wait4(pid, &status, 0, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

void BM_CollectorAtScale(benchmark::State& state)
{
    // Everything on one CPU (the simulators, the collector, the console run
    // it is measured beside), so waking an idle CPU hides nobody's cost.
    if (!PinToOneCpu()) {
        state.SkipWithError("cannot pin to one CPU");
        return;
    }
    RunFolder folder("udpt-bench-collector");
    std::vector<std::unique_ptr<GatewaySimulator>> gateways;
    for (int i = 0; i < kGateways; ++i) gateways.push_back(Gateway());

    for (auto _ : state) {
        // Ten gateways: the memory every process has without most gateways
        // (a baseline of ten, not one, so the serving threads' own memory is
        // in it).
        constexpr int kBaseline = 10;
        double baseKiB = 0;
        {
            CollectorRun one = StartCollector(folder, gateways, kBaseline, "few.toml");
            if (one.metricsPort == 0 || !Steady(one, kBaseline)) {
                state.SkipWithError("the collector of ten gateways did not start polling");
                return;
            }
            baseKiB = Use(one.pid).residentKiB;
            one.child->Signal(SIGTERM);
            one.child->WaitForExit(10s);
        }
        CollectorRun run = StartCollector(folder, gateways, kGateways, "all.toml");
        if (run.metricsPort == 0 || !Steady(run, kGateways)) {
            state.SkipWithError("the collector of 100 gateways did not start polling every device");
            return;
        }
        const std::string first = HttpBody(HttpGetLoopback(run.metricsPort, "/metrics"));
        const ProcessUse before = Use(run.pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(kWindow);
        const ProcessUse after = Use(run.pid);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const std::string last = HttpBody(HttpGetLoopback(run.metricsPort, "/metrics"));
        const double exchanges = Sum(last, "udptalvane_exchanges_total{") - Sum(first, "udptalvane_exchanges_total{");
        const double skipped = Sum(last, "udptalvane_polls_skipped_total{");
        run.child->Signal(SIGTERM);
        run.child->WaitForExit(20s);

        constexpr int kConsoleExchanges = 20000;
        const double consolePerExchange =
            ConsoleCpuSeconds(folder, gateways[0]->Port(), kConsoleExchanges) / kConsoleExchanges;
        const double collectorPerExchange = (after.cpuSeconds - before.cpuSeconds) / exchanges;
        state.counters["exchanges_per_s"] = exchanges / seconds;
        state.counters["cpu_us_per_exchange"] = collectorPerExchange * 1e6;
        state.counters["console_cpu_us_per_exchange"] = consolePerExchange * 1e6;
        state.counters["ratio_to_console"] = collectorPerExchange / consolePerExchange;
        state.counters["cpu_share_of_one_core"] = (after.cpuSeconds - before.cpuSeconds) / seconds;
        state.counters["rss_kib_per_gateway"] = (after.residentKiB - baseKiB) / (kGateways - kBaseline);
        state.counters["polls_skipped"] = skipped;
    }
}
BENCHMARK(BM_CollectorAtScale)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A loop-timed I/O system of 16 sub-devices on 4 channels, Cmd 3 polled as
// fast as it answers (a 100 ms scan, its overruns skipped): one request at a
// time, then four under way (one per loop). The loops' bound is four times
// the one-at-a-time rate (each loop as busy as the one loop was); the goal
// is at least 0.9 of it.
double ExchangesPerSecond(const RunFolder& folder, uint16_t port, unsigned parallel)
{
    const std::string path = (folder.Path() / ("loops-" + std::to_string(parallel) + ".toml")).string();
    std::ofstream(path) << "[collector]\nmetrics_listen = \"127.0.0.1:0\"\n[[gateway]]\nname = \"io\"\n"
                        << "address = \"127.0.0.1\"\nport = " << port << "\nparallel = " << parallel
                        << "\n[[gateway.scan]]\nperiod = \"100ms\"\ncommands = [3]\n";
    PipedChild child({UDPT_COLLECTOR_BINARY, path});
    const std::regex served(R"(metrics served on port (\d+))");
    std::smatch found;
    child.ReadUntil([&](const std::string& text) { return std::regex_search(text, found, served); }, 10s);
    if (found.empty()) return 0;
    const int metrics = std::stoi(found[1]);
    const auto answered = [metrics] {
        return Sum(HttpBody(HttpGetLoopback(metrics, "/metrics")), "udptalvane_exchanges_total{");
    };
    // Until every sub-device is found and polled.
    for (int i = 0; i < 100 && answered() < kDevices; ++i) std::this_thread::sleep_for(200ms);
    const double before = answered();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kWindow);
    const double after = answered();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.Signal(SIGTERM);
    child.WaitForExit(20s);
    return (after - before) / seconds;
}

void BM_CollectorOverLoops(benchmark::State& state)
{
    RunFolder folder("udpt-bench-loops");
    GatewaySimConfig config;
    config.port = 0;
    config.recordLimit = 0;
    config.kind = SimGatewayKind::IoSystem;
    config.loopTiming = true;
    config.channels = 4;
    for (int i = 0; i < kDevices; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "SUB-%02d", i);
        config.devices.push_back(SimDevice{0x260A, static_cast<uint32_t>(0x200 + i), 7, tag});
    }
    GatewaySimulator sim(config);
    sim.Start();
    for (auto _ : state) {
        const double one = ExchangesPerSecond(folder, sim.Port(), 1);
        const double four = ExchangesPerSecond(folder, sim.Port(), 4);
        state.counters["one_at_a_time_per_device_per_s"] = one / kDevices;
        state.counters["four_loops_per_device_per_s"] = four / kDevices;
        state.counters["ratio_to_loops_bound"] = one > 0 ? four / (4 * one) : 0;
    }
}
BENCHMARK(BM_CollectorOverLoops)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
