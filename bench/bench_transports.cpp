// The transports side by side, in one run, on one CPU (the process and every
// thread it makes: waking an idle CPU would hide what an exchange costs):
// exchanges per second over UDP, TCP, TLS and DTLS on an open session
// (Exchange of a Cmd 3 request, polling address 0), and what opening a
// session costs on each (Connect: the connection and the secured session's
// handshake where there is one, then the session initiate; then the close).
//
// TCP, TLS 1.3 and DTLS 1.2 are measured against their own floors: a bare
// ping-pong of the same messages over the same transport, with the same
// suites and pre-shared key, made of the system's sockets and the TLS
// library alone (floor/BarePingPong). Each is run against the floor's bare
// responder, which answers every message with the simulator's own reply to
// it (learnt once over UDP), and against the in-process simulator; the
// ratios program/floor are taken against the same responder.
//
// The summary gives the four rates and their ratios to UDP, the ratios to
// the floors, the time to open a session and the cipher suite each secured
// transport agreed on.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "floor/BarePingPong.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "support/CounterReporter.h"
#include "support/PinToOneCpu.h"
#include "transcript/ExchangeReport.h"

namespace {

struct Transport {
    const char* name;
    GatewayTransport transport;
    BareKind bare; // the floor's (UDP has none here)
};
constexpr Transport kTransports[] = {
    {"udp", GatewayTransport::Udp, BareKind::Tcp},
    {"tcp", GatewayTransport::Tcp, BareKind::Tcp},
    {"tls", GatewayTransport::Tls, BareKind::Tls},
    {"dtls", GatewayTransport::Dtls, BareKind::Dtls},
};
// The gateway a run talks to.
enum Server { kSimulator = 0, kBareResponder = 1 };
constexpr uint32_t kInactivityCloseTimeMs = 600000;

// Cmd 3 to polling address 0: the reply carries the current and four values.
const std::vector<uint8_t> kFrame = [] {
    std::vector<uint8_t> frame = {0x02, 0x80, 0x03, 0x00};
    frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
    return frame;
}();
// One simulator per transport (TCP and TLS on their own, DTLS on its own),
// and one bare responder per floor.
std::vector<std::unique_ptr<GatewaySimulator>> g_sims;
std::vector<std::unique_ptr<BareResponder>> g_responders;
std::shared_ptr<const SecureCredentials> g_credentials;
BareKey g_bareKey;
std::vector<uint8_t> g_request; // the Cmd 3 request as the program sends it
std::string g_ciphers[4];

std::shared_ptr<const SecureCredentials> BenchCredentials()
{
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = "bench";
    for (uint8_t i = 0; i < 16; ++i) credentials->pskKey.push_back(static_cast<uint8_t>(0x31 * i + 7));
    return credentials;
}

std::vector<uint8_t> Encoded(const CHartRequest& request)
{
    std::vector<uint8_t> wire(kMaxEncodedMessage);
    wire.resize(request.Encode(wire.data()));
    return wire;
}

// The simulator's replies to the session initiate, the Cmd 3 request and
// the close, for the bare responders; false when one did not come.
bool LearnReplies(BareReplies& replies)
{
    const std::vector<std::vector<uint8_t>> requests = {
        Encoded(*CreateInitSessionRequest(1, kInactivityCloseTimeMs, 1)),
        g_request,
        Encoded(CHartRequest(kMsgIdSessionClose, 3)),
    };
    std::vector<std::vector<uint8_t>> answers = BareUdpExchanges(g_sims[0]->Port(), requests);
    if (answers.size() != requests.size()) return false;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // Each reply is the response to its request, not an error message.
        if (answers[i].size() < kMessageHeaderSize || answers[i][2] != requests[i][2] || answers[i][3] != 0)
            return false;
        replies.byMessageId[requests[i][2]] = std::move(answers[i]);
    }
    return true;
}

uint16_t PortOf(std::size_t index, int server)
{
    const GatewayTransport transport = kTransports[index].transport;
    if (server == kBareResponder) return g_responders[index - 1]->Port();
    const GatewaySimulator& sim = *g_sims[index];
    return transport == GatewayTransport::Tcp || transport == GatewayTransport::Tls ? sim.StreamPort() : sim.Port();
}

std::string Label(std::size_t index, int server)
{
    return std::string(kTransports[index].name) + (server == kBareResponder ? " bare responder" : " simulator");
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
    const int server = static_cast<int>(state.range(1));
    state.SetLabel(Label(index, server));
    CVelnClient client(Options(index));
    CExchangeReport session;
    if (!client.Connect("127.0.0.1", PortOf(index, server), kInactivityCloseTimeMs, &session)) {
        state.SkipWithError("no session");
        return;
    }
    if (server == kSimulator) g_ciphers[index] = client.GetSecurityText();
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

// The floor: the bare client's ping-pong of the program's Cmd 3 request.
void BM_Floor(benchmark::State& state)
{
    const auto index = static_cast<std::size_t>(state.range(0));
    const int server = static_cast<int>(state.range(1));
    state.SetLabel(Label(index, server));
    BareClient client;
    std::string reason;
    if (!client.Open(kTransports[index].bare, PortOf(index, server), g_bareKey, reason)) {
        state.SkipWithError(reason.c_str());
        return;
    }
    // The simulator answers a PDU only within a session.
    if (server == kSimulator && !client.Exchange(Encoded(*CreateInitSessionRequest(1, kInactivityCloseTimeMs, 1)))) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        if (!client.Exchange(g_request)) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (server == kSimulator) (void)client.Exchange(Encoded(CHartRequest(kMsgIdSessionClose, 3)));
    client.Close();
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
        if (!client.Connect("127.0.0.1", PortOf(index, kSimulator), kInactivityCloseTimeMs, &session)) {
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

BENCHMARK(BM_Exchange)->ArgsProduct({{0, 1, 2, 3}, {kSimulator}})->UseRealTime();
BENCHMARK(BM_Exchange)->ArgsProduct({{1, 2, 3}, {kBareResponder}})->UseRealTime();
BENCHMARK(BM_Floor)->ArgsProduct({{1, 2, 3}, {kBareResponder, kSimulator}})->UseRealTime();
BENCHMARK(BM_OpenSession)->DenseRange(0, 3)->UseRealTime()->MinTime(0.5);

double Rate(const CounterReporter& reporter, const char* name, std::size_t index, int server)
{
    return reporter.Value(std::string(name) + "/" + std::to_string(index) + "/" + std::to_string(server),
                          "exchanges_per_s");
}

double Ratio(double part, double whole)
{
    return whole > 0.0 ? part / whole : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PinToOneCpu()) std::fputs("cannot pin to one CPU: the figures flatter every transport\n", stderr);

    g_credentials = BenchCredentials();
    g_bareKey.identity = g_credentials->pskIdentity;
    g_bareKey.key.assign(g_credentials->pskKey.begin(), g_credentials->pskKey.end());
    g_request = Encoded(*CreatePduRequest(2, kFrame.data(), static_cast<int>(kFrame.size())));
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
    BareReplies replies;
    if (!LearnReplies(replies)) {
        std::fputs("the simulator did not answer over UDP\n", stderr);
        return 1;
    }
    for (std::size_t i = 1; i < std::size(kTransports); ++i)
        g_responders.push_back(std::make_unique<BareResponder>(kTransports[i].bare, g_bareKey, replies));

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_responders.clear();
    for (auto& sim : g_sims) sim->Stop();

    const double udp = Rate(reporter, "BM_Exchange", 0, kSimulator);
    std::printf("%-5s %14s %10s %16s  %s\n", "", "exchanges/s", "to udp", "open session ms", "cipher suite");
    for (std::size_t i = 0; i < std::size(kTransports); ++i) {
        const double rate = Rate(reporter, "BM_Exchange", i, kSimulator);
        const double open = reporter.Value("BM_OpenSession/" + std::to_string(i), "ms_per_session");
        std::printf("%-5s %14.0f %10.3f %16.3f  %s\n", kTransports[i].name, rate, Ratio(rate, udp), open,
                    g_ciphers[i].empty() ? "-" : g_ciphers[i].c_str());
    }
    std::printf("\nagainst the floors (exchanges/s; goal: program/floor at least 0.9 with the bare responder)\n");
    std::printf("%-5s %12s %12s %14s   %12s %12s %14s\n", "", "floor", "program", "program/floor", "floor sim",
                "program sim", "program/floor");
    for (std::size_t i = 1; i < std::size(kTransports); ++i) {
        const double floor = Rate(reporter, "BM_Floor", i, kBareResponder);
        const double program = Rate(reporter, "BM_Exchange", i, kBareResponder);
        const double floorSim = Rate(reporter, "BM_Floor", i, kSimulator);
        const double programSim = Rate(reporter, "BM_Exchange", i, kSimulator);
        std::printf("%-5s %12.0f %12.0f %14.3f   %12.0f %12.0f %14.3f\n", kTransports[i].name, floor, program,
                    Ratio(program, floor), floorSim, programSim, Ratio(programSim, floorSim));
    }
    benchmark::Shutdown();
    return 0;
}
