// Exchanges per second of CVelnClient::SendHartRequest against the in-process
// gateway simulator on loopback, next to a plain sendto/recvfrom ping-pong of
// the same datagram against the same simulator. The ratio shows what the
// client adds per exchange: encoding, decoding, report lines, renderings and
// the deadline wait.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"

namespace {

GatewaySimulator* g_sim = nullptr;
const std::vector<uint8_t> kFrame(kShortCmd0Frame.begin(), kShortCmd0Frame.end());

void BM_SendHartRequest(benchmark::State& state)
{
    VelnClientOptions options;
    options.sendTimeoutMs = 1000;
    options.receiveTimeoutMs = 1000;
    CVelnClient client(options);
    CExchangeReport session;
    if (!client.Connect("127.0.0.1", g_sim->Port(), 600000, &session)) {
        state.SkipWithError("no session");
        return;
    }
    for (auto _ : state) {
        CExchangeReport report;
        std::unique_ptr<CHartResponse> response =
            client.SendHartRequest(kFrame.data(), static_cast<int>(kFrame.size()), &report);
        if (!response) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(response->GetDataLength());
    }
    state.counters["exchanges_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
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
    state.counters["exchanges_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SendHartRequest)->UseRealTime();
BENCHMARK(BM_PlainPingPong)->UseRealTime();

// Shows the runs as usual and keeps each one's rate for the ratio.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            auto found = run.counters.find("exchanges_per_s");
            if (found != run.counters.end() && !run.error_occurred) {
                m_rates[run.run_name.function_name] = found->second.value;
            }
        }
    }
    double Rate(const std::string& name) const
    {
        auto found = m_rates.find(name);
        return found == m_rates.end() ? 0.0 : found->second;
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    GatewaySimConfig config;
    config.port = 0;
    GatewaySimulator sim(config);
    sim.Start();
    g_sim = &sim;

    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_sim = nullptr;
    sim.Stop();

    double client = reporter.Rate("BM_SendHartRequest");
    double plain = reporter.Rate("BM_PlainPingPong");
    if (client > 0.0 && plain > 0.0) {
        std::printf("SendHartRequest: %.0f exchanges/s; plain ping-pong: %.0f exchanges/s; "
                    "client/plain = %.3f\n",
                    client, plain, client / plain);
    }
    benchmark::Shutdown();
    return 0;
}
