// The transports side by side, in one run, against the in-process simulator
// on loopback: exchanges per second over UDP, TCP, TLS and DTLS on an open
// session (SendHartRequest of the gateway's Cmd 0), and what opening a
// session costs on each (Connect: the connection and the secured session's
// handshake where there is one, then the session initiate; then the close).
// The summary gives the four rates, their ratios to UDP, the time to open a
// session and the cipher suite each secured transport agreed on.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "transcript/ExchangeReport.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "support/CounterReporter.h"

namespace {

struct Transport {
    const char* name;
    GatewayTransport transport;
};
constexpr Transport kTransports[] = {
    {"udp", GatewayTransport::Udp},
    {"tcp", GatewayTransport::Tcp},
    {"tls", GatewayTransport::Tls},
    {"dtls", GatewayTransport::Dtls},
};

const std::vector<uint8_t> kFrame(kShortCmd0Frame.begin(), kShortCmd0Frame.end());
// One simulator per transport (TCP and TLS on their own, DTLS on its own).
std::vector<std::unique_ptr<GatewaySimulator>> g_sims;
std::shared_ptr<const SecureCredentials> g_credentials;
std::string g_ciphers[4];

std::shared_ptr<const SecureCredentials> BenchCredentials()
{
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = "bench";
    for (uint8_t i = 0; i < 16; ++i) credentials->pskKey.push_back(static_cast<uint8_t>(0x31 * i + 7));
    return credentials;
}

uint16_t PortOf(std::size_t index)
{
    const GatewaySimulator& sim = *g_sims[index];
    const GatewayTransport transport = kTransports[index].transport;
    return transport == GatewayTransport::Tcp || transport == GatewayTransport::Tls ? sim.StreamPort() : sim.Port();
}

VelnClientOptions Options(std::size_t index)
{
    VelnClientOptions options;
    options.sendTimeoutMs = 1000;
    options.receiveTimeoutMs = 1000;
    options.sessionCloseWaitMs = 0;
    options.channel.transport = kTransports[index].transport;
    options.channel.connectTimeoutMs = 2000;
    if (IsSecured(options.channel.transport)) options.channel.credentials = g_credentials;
    return options;
}

void BM_Exchange(benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    state.SetLabel(kTransports[index].name);
    CVelnClient client(Options(index));
    CExchangeReport session;
    if (!client.Connect("127.0.0.1", PortOf(index), 600000, &session)) {
        state.SkipWithError("no session");
        return;
    }
    g_ciphers[index] = client.GetSecurityText();
    for (auto _ : state) {
        CExchangeReport report;
        const CHartResponse* response = client.Exchange(kFrame.data(), static_cast<int>(kFrame.size()), &report);
        if (!response) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(response->GetDataLength());
    }
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    client.CloseSession();
}

void BM_OpenSession(benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    state.SetLabel(kTransports[index].name);
    CVelnClient client(Options(index));
    double totalMs = 0.0;
    for (auto _ : state) {
        CExchangeReport session;
        const auto started = std::chrono::steady_clock::now();
        if (!client.Connect("127.0.0.1", PortOf(index), 600000, &session)) {
            state.SkipWithError("no session");
            break;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        state.PauseTiming();
        client.CloseSession();
        state.ResumeTiming();
    }
    state.counters["ms_per_session"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Exchange)->DenseRange(0, 3)->UseRealTime();
BENCHMARK(BM_OpenSession)->DenseRange(0, 3)->UseRealTime()->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    g_credentials = BenchCredentials();
    for (const Transport& transport : kTransports) {
        GatewaySimConfig config;
        config.port = 0;
        config.tcp = transport.transport == GatewayTransport::Tcp;
        config.tls = transport.transport == GatewayTransport::Tls;
        config.dtls = transport.transport == GatewayTransport::Dtls;
        if (config.tls || config.dtls) config.credentials = g_credentials;
        g_sims.push_back(std::make_unique<GatewaySimulator>(config));
        g_sims.back()->Start();
    }

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (auto& sim : g_sims) sim->Stop();

    const double udp = reporter.Value("BM_Exchange/0", "exchanges_per_s");
    std::printf("%-5s %14s %10s %16s  %s\n", "", "exchanges/s", "to udp", "open session ms", "cipher suite");
    for (std::size_t i = 0; i < std::size(kTransports); ++i) {
        const std::string arg = "/" + std::to_string(i);
        const double rate = reporter.Value("BM_Exchange" + arg, "exchanges_per_s");
        const double open = reporter.Value("BM_OpenSession" + arg, "ms_per_session");
        std::printf("%-5s %14.0f %10.3f %16.3f  %s\n", kTransports[i].name, rate, udp > 0.0 ? rate / udp : 0.0, open,
                    g_ciphers[i].empty() ? "-" : g_ciphers[i].c_str());
    }
    benchmark::Shutdown();
    return 0;
}
