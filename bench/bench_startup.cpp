// How long a start of the program takes beside a bare C++ program's start,
// each one spawned, run to its end and waited for, with every process (this
// one, the children and the in-process gateway simulator) pinned to one CPU,
// so waking another CPU does not hide what the start itself costs:
// `udptalvane --version`, and a console run of a request file of one
// exchange (session, one request line, session close, end of input at the
// prompt) against the simulator, and the same run over TLS 1.3 with a
// pre-shared key (the secured module loaded, the handshake) against a TLS
// simulator. The four take turns, and the medians of their starts and the
// ratios to the bare start are printed at the end, with the TLS run's ratio
// to the UDP run; the goals are at most 1.3 for --version and 1.5 for the
// UDP run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "support/CounterReporter.h"
#include "support/Median.h"
#include "support/PinToOneCpu.h"
#include "support/RunFolder.h"
#include "support/RunToItsEnd.h"
#include "support/StartedSimulator.h"

namespace {

std::string g_requestFile;
std::string g_tlsRequestFile;
std::string g_keyFile;
constexpr const char* kIdentity = "bench";

// Each iteration starts the bare program, `udptalvane --version` and the
// one-exchange runs in turn, so a change in the machine's load falls on all
// alike; the medians of each one's start, in microseconds, and their ratios
// to the bare start are the counters.
void BM_Starts(benchmark::State& state)
{
    const std::vector<std::vector<std::string>> programs = {
        {UDPT_BARE_BINARY},
        {UDPT_BINARY, "--version"},
        {UDPT_BINARY, "-f", g_requestFile},
        {UDPT_BINARY, "--transport", "tls", "--psk-identity", kIdentity, "--psk-file", g_keyFile, "-f",
         g_tlsRequestFile}};
    std::vector<std::vector<double>> samples(programs.size());
    for (auto _ : state) {
        for (std::size_t index = 0; index < programs.size(); ++index) {
            const auto start = std::chrono::steady_clock::now();
            if (!RunToItsEnd(programs[index])) {
                state.SkipWithError((programs[index][0] + " did not exit with status 0").c_str());
                return;
            }
            samples[index].push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    const double bare = Median(samples[0]);
    const double version = Median(samples[1]);
    const double exchange = Median(samples[2]);
    const double tls = Median(samples[3]);
    state.counters["bare_us"] = bare;
    state.counters["version_us"] = version;
    state.counters["exchange_us"] = exchange;
    state.counters["tls_exchange_us"] = tls;
    if (bare > 0.0) {
        state.counters["version_ratio"] = version / bare;
        state.counters["exchange_ratio"] = exchange / bare;
    }
    if (exchange > 0.0) state.counters["tls_to_udp"] = tls / exchange;
}

BENCHMARK(BM_Starts)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PinToOneCpu()) {
        std::fputs("bench_startup: cannot pin the processes to one CPU\n", stderr);
        return 1;
    }

    std::unique_ptr<GatewaySimulator> sim = StartedSimulator();
    RunFolder folder("udpt-bench-startup");
    if (folder.Path().empty()) {
        std::fputs("bench_startup: cannot make a folder for the request file\n", stderr);
        return 1;
    }
    g_requestFile = (folder.Path() / "one-exchange.txt").string();
    std::ofstream(g_requestFile, std::ios::binary)
        << "GWIPADDR=127.0.0.1," << sim->Port() << "\r\n02 80 00 00\r\n";

    // The TLS gateway and the key file the program reads (its owner's alone).
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = kIdentity;
    std::string keyHex;
    for (int i = 0; i < 16; ++i) {
        const auto byte = static_cast<uint8_t>(0x31 * i + 7);
        credentials->pskKey.push_back(byte);
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        keyHex += pair;
    }
    g_keyFile = (folder.Path() / "gateway.key").string();
    std::ofstream(g_keyFile, std::ios::binary) << keyHex << "\n";
    std::filesystem::permissions(g_keyFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    GatewaySimConfig tlsConfig;
    tlsConfig.port = 0;
    tlsConfig.recordLimit = 0;
    tlsConfig.tls = true;
    tlsConfig.credentials = credentials;
    GatewaySimulator tlsSim(tlsConfig);
    tlsSim.Start();
    g_tlsRequestFile = (folder.Path() / "one-exchange-tls.txt").string();
    std::ofstream(g_tlsRequestFile, std::ios::binary)
        << "GWIPADDR=127.0.0.1," << tlsSim.StreamPort() << "\r\n02 80 00 00\r\n";

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    sim->Stop();
    tlsSim.Stop();

    // The medians of the starts, as BM_Starts measured them.
    const auto value = [&](const char* counter) { return reporter.Value("BM_Starts", counter); };
    if (value("bare_us") > 0.0) {
        std::printf("bare C++ program: %.1f us a start\n", value("bare_us"));
        std::printf("udptalvane --version: %.1f us a start; ratio to the bare start = %.2f (goal: at most 1.3)\n",
                    value("version_us"), value("version_ratio"));
        std::printf("one-exchange console run: %.1f us a start; ratio to the bare start = %.2f (goal: at most 1.5)\n",
                    value("exchange_us"), value("exchange_ratio"));
        std::printf("one-exchange console run over TLS 1.3 with a pre-shared key: %.1f us a start; ratio to the UDP "
                    "run = %.2f\n",
                    value("tls_exchange_us"), value("tls_to_udp"));
    }
    benchmark::Shutdown();
    return 0;
}
