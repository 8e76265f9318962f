// Exchanges per second against the in-process gateway simulator on loopback,
// in one run: CVelnClient::SendHartRequest alone; the console path of a
// request file's line (request line -> frame with its check byte -> message
// -> UDP -> reply -> decode -> rendering -> console echo of the log, into a
// pipe that a thread drains, as a terminal or a script takes it); and a plain
// sendto/recvfrom ping-pong of the same datagram against the same simulator.
// The ratios to the plain loop show what the program adds per exchange.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "batch/RequestFileGrammar.h"
#include "client/VelnClient.h"
#include "gateway/GatewaySimulator.h"
#include "log/MessageLog.h"
#include "messages/HartExchangeContext.h"
#include "messages/HartReplyDecoder.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "support/CounterReporter.h"
#include "support/DrainedStdout.h"
#include "support/StartedSimulator.h"

namespace {

GatewaySimulator* g_sim = nullptr;
const std::vector<uint8_t> kFrame(kShortCmd0Frame.begin(), kShortCmd0Frame.end());

// A client with a session to the simulator, each wait at most 1 s; none, and
// the run skipped, when the session cannot be opened.
std::unique_ptr<CVelnClient> ConnectedClient(benchmark::State& state)
{
    VelnClientOptions options;
    options.sendTimeoutMs = 1000;
    options.receiveTimeoutMs = 1000;
    auto client = std::make_unique<CVelnClient>(options);
    CExchangeReport session;
    if (!client->Connect("127.0.0.1", g_sim->Port(), 600000, &session)) {
        state.SkipWithError("no session");
        return nullptr;
    }
    return client;
}

// One exchange per iteration: the counter the ratios are taken from.
void SetExchangeRate(benchmark::State& state)
{
    state.counters["exchanges_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}

void BM_SendHartRequest(benchmark::State& state)
{
    std::unique_ptr<CVelnClient> client = ConnectedClient(state);
    if (!client) return;
    for (auto _ : state) {
        CExchangeReport report;
        std::unique_ptr<CHartResponse> response =
            client->SendHartRequest(kFrame.data(), static_cast<int>(kFrame.size()), &report);
        if (!response) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(response->GetDataLength());
    }
    SetExchangeRate(state);
}

// One line of a request file, as the runner plays it in console mode: the
// request and the response rendering echoed by the log, with --decode's line
// when state.range(0) is 1.
void BM_ConsoleRequestLine(benchmark::State& state)
{
    const bool decode = state.range(0) != 0;
    std::unique_ptr<CVelnClient> client = ConnectedClient(state);
    if (!client) return;
    const std::string line = "02, 80, 00, 00";
    DrainedStdout drained;
    CMessageLog log;
    log.SetConsoleEcho(true);
    // The request and sender of each reply, as the program decodes with them.
    CHartExchangeContext context;
    for (auto _ : state) {
        RequestLineResult request = ParseRequestLine(line);
        std::vector<uint8_t> frame = std::move(request.bytes);
        frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
        context.NoteRequest(frame.data(), frame.size());
        CExchangeReport report;
        std::unique_ptr<CHartResponse> response =
            client->SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report);
        if (!response) {
            state.SkipWithError("exchange failed");
            break;
        }
        if (!report.GetRequestText().empty()) log.LogMessage(report.GetRequestText(), false);
        if (!report.GetResponseText().empty()) log.LogMessage(report.GetResponseText(), false);
        log.LogMessage(response->ToString(), false);
        context.NoteReply(*response);
        if (decode) {
            const std::vector<uint8_t>& datagram = response->Datagram();
            log.LogMessage(DecodeHartMessage(datagram.data(), datagram.size(), context.Context()), false);
        }
    }
    SetExchangeRate(state);
}

// The same line played through the console-mode dialog's session (the
// request line read as the runner reads it, the session's exchange,
// AddMessage and the log's console echo), as a request file's run does it;
// with --decode when state.range(0) is 1.
void BM_ConsoleDialogRequestLine(benchmark::State& state)
{
    ClientDlgOptions options;
    options.client.sendTimeoutMs = 1000;
    options.client.receiveTimeoutMs = 1000;
    DrainedStdout drained;
    CClientDlg dialog(nullptr, true, options);
    dialog.SetDecodeResponses(state.range(0) != 0);
    if (!dialog.ConnectGateway("127.0.0.1", g_sim->Port(), 600000)) {
        state.SkipWithError("no session");
        return;
    }
    const std::string line = "02, 80, 00, 00";
    for (auto _ : state) {
        RequestLineResult request = ParseRequestLine(line);
        request.bytes.push_back(CalcCheckByte(request.bytes.data(), static_cast<uint8_t>(request.bytes.size())));
        if (!dialog.ExchangeAndShow(request.bytes.data(), request.bytes.size())) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    SetExchangeRate(state);
}

void BM_PlainPingPong(benchmark::State& state)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        state.SkipWithError("socket");
        return;
    }
    timeval limit{1, 0};
    setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in gateway{};
    gateway.sin_family = AF_INET;
    gateway.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    gateway.sin_port = htons(g_sim->Port());

    std::unique_ptr<CHartRequest> request =
        CreatePduRequest(2, kFrame.data(), static_cast<int>(kFrame.size()));
    uint8_t wire[kMaxEncodedMessage];
    uint16_t length = request->Encode(wire);
    uint8_t reply[512];
    for (auto _ : state) {
        if (sendto(descriptor, wire, length, 0, reinterpret_cast<const sockaddr*>(&gateway), sizeof gateway) !=
            length) {
            state.SkipWithError("sendto");
            break;
        }
        sockaddr_in from{};
        socklen_t fromSize = sizeof from;
        ssize_t got = recvfrom(descriptor, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
        if (got <= 0) {
            state.SkipWithError("recvfrom");
            break;
        }
        benchmark::DoNotOptimize(reply[0]);
    }
    close(descriptor);
    SetExchangeRate(state);
}

BENCHMARK(BM_SendHartRequest)->UseRealTime();
BENCHMARK(BM_ConsoleRequestLine)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_ConsoleDialogRequestLine)->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_PlainPingPong)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    std::unique_ptr<GatewaySimulator> sim = StartedSimulator();
    g_sim = sim.get();

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_sim = nullptr;
    sim->Stop();

    const double plain = reporter.Value("BM_PlainPingPong", "exchanges_per_s");
    const std::pair<const char*, const char*> measured[] = {
        {"BM_SendHartRequest", "SendHartRequest"},
        {"BM_ConsoleRequestLine/0", "console request line"},
        {"BM_ConsoleRequestLine/1", "console request line with --decode"},
        {"BM_ConsoleDialogRequestLine/0", "console dialog request line"},
        {"BM_ConsoleDialogRequestLine/1", "console dialog request line with --decode"},
    };
    std::printf("plain ping-pong: %.0f exchanges/s\n", plain);
    for (const auto& [name, label] : measured) {
        const double rate = reporter.Value(name, "exchanges_per_s");
        if (rate > 0.0 && plain > 0.0) {
            std::printf("%s: %.0f exchanges/s; ratio to plain = %.3f\n", label, rate, rate / plain);
        }
    }
    benchmark::Shutdown();
    return 0;
}
