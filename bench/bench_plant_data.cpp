// Facts per second through the plant data sinks, beside the exchange rate
// without them, in one run: a Cmd 3 line (five process values a reply)
// played through the console-mode dialog's session against the in-process
// simulator, with no sink, with the JSON-lines recording into a file, and
// with the MQTT publisher to a local broker (the system's mosquitto, started
// here on a free port; that run is skipped without it). The cost per
// exchange of each sink is the difference of the times per exchange.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "outputs/MqttPublisher.h"
#include "support/CounterReporter.h"
#include "support/DrainedStdout.h"
#include "support/MqttBroker.h"

namespace {

GatewaySimulator* g_sim = nullptr;
MqttBroker* g_broker = nullptr;
std::filesystem::path g_folder;

enum Sink { kNone = 0, kJson = 1, kMqtt = 2 };

// Cmd 3 to the simulator's first device, with its check byte.
std::vector<uint8_t> Cmd3Frame()
{
    std::vector<uint8_t> frame = {0x82, 0xA6, 0x0A, 0x00, 0x01, 0x01, 0x03, 0x00};
    frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
    return frame;
}

void BM_PlantDataExchange(benchmark::State& state)
{
    const Sink sink = static_cast<Sink>(state.range(0));
    if (sink == kMqtt && !g_broker) {
        state.SkipWithError("mosquitto is not installed");
        return;
    }
    ClientDlgOptions options;
    options.client.sendTimeoutMs = 1000;
    options.client.receiveTimeoutMs = 1000;
    DrainedStdout drained;
    CClientDlg dialog(nullptr, true, options);
    if (!dialog.ConnectGateway("127.0.0.1", g_sim->Port(), 600000)) {
        state.SkipWithError("no session");
        return;
    }
    std::unique_ptr<CMqttPublisher> publisher;
    if (sink == kJson && !dialog.OpenOutput(OutputKind::Json, {(g_folder / "bench.jsonl").string(), {}})) {
        state.SkipWithError("no JSON file");
        return;
    }
    if (sink == kMqtt) {
        MqttPublisherSettings settings;
        settings.connection.host = "127.0.0.1";
        settings.connection.port = g_broker->Port();
        settings.connection.clientId = "bench";
        settings.queueLimit = 100000;
        settings.flushMs = 5000;
        publisher = std::make_unique<CMqttPublisher>(settings, [] { return std::string("bench_gateway"); },
                                                     [](const std::string&) {});
        dialog.Facts().Subscribe(publisher.get());
    }
    struct Counter : IFactObserver {
        std::size_t values = 0;
        void OnProcessValue(const ProcessValue&, const DeviceRecord&) override { ++values; }
    } counted;
    dialog.Facts().Subscribe(&counted);

    const std::vector<uint8_t> frame = Cmd3Frame();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!dialog.ExchangeAndShow(frame.data(), frame.size())) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    dialog.Facts().Unsubscribe(&counted);
    double published = static_cast<double>(counted.values);
    if (publisher) {
        // The broker's facts are those it took, flush included.
        dialog.Facts().Unsubscribe(publisher.get());
        publisher->Finish();
        published = static_cast<double>(publisher->Published());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    dialog.CloseOutput(OutputKind::Json);
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["facts_per_s"] = benchmark::Counter(seconds > 0 ? published / seconds : 0.0);
}

BENCHMARK(BM_PlantDataExchange)->Arg(kNone)->Arg(kJson)->Arg(kMqtt)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    g_folder = std::filesystem::temp_directory_path() / ("bench-plant-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_folder);
    GatewaySimConfig config;
    config.port = 0;
    config.devices = {{0x260A, 0x000101, 7, "PT-101"}};
    auto sim = std::make_unique<GatewaySimulator>(config);
    sim->Start();
    g_sim = sim.get();
    std::unique_ptr<MqttBroker> broker;
    if (MqttBroker::Installed()) {
        broker = std::make_unique<MqttBroker>(g_folder);
        if (broker->Start()) g_broker = broker.get();
    }

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_sim = nullptr;
    g_broker = nullptr;
    sim->Stop();
    broker.reset();

    const double none = reporter.Value("BM_PlantDataExchange/0", "exchanges_per_s");
    std::printf("no sink: %.0f exchanges/s, %.0f facts/s\n", none,
                reporter.Value("BM_PlantDataExchange/0", "facts_per_s"));
    const std::pair<const char*, const char*> sinks[] = {{"BM_PlantDataExchange/1", "JSON lines"},
                                                         {"BM_PlantDataExchange/2", "MQTT"}};
    for (const auto& [name, label] : sinks) {
        const double rate = reporter.Value(name, "exchanges_per_s");
        if (rate <= 0.0 || none <= 0.0) continue;
        std::printf("%s: %.0f exchanges/s, %.0f facts/s; cost per exchange %.1f us\n", label, rate,
                    reporter.Value(name, "facts_per_s"), (1.0 / rate - 1.0 / none) * 1e6);
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    benchmark::Shutdown();
    return 0;
}
