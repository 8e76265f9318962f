// What each plant data output adds to an exchange, in one run on one CPU: a
// Cmd 3 line (five process values a reply) played through the console-mode
// dialog's session against the in-process simulator, with no output, with
// the CSV recording, with the JSON-lines recording (both into files), and
// with the MQTT publisher to a local broker (the system's mosquitto, started
// here on a free loopback port; those rows are skipped without it). Each
// output's row is the time it adds per exchange (the difference of the
// times per exchange). The program runs on one CPU (the first it may use,
// `taskset -c N`), its responder beside it; the broker is another program,
// so it runs on a CPU of its own (--broker_cpu, by default the one below the
// bench's; -1: the bench's own), and what the MQTT row adds is the
// program's own work. The MQTT row also gives the publisher's message rate
// as a share of the broker's own client, mosquitto_pub -l, publishing the
// same messages (the same topics and payloads, QoS 1, retained) to the same
// broker, one process per topic, one after the other. The JSON row is split
// in two beside it: the making of one exchange's lines alone (the facts of
// the last exchange of that row, made as the recording makes them), and a
// bare write(2) loop of as many bytes into a file of the same folder (its
// file system named), one write a turn.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartFrame.h"
#include "outputs/JsonFormat.h"
#include "outputs/MqttTopics.h"
#include "support/CounterReporter.h"
#include "support/DrainedStdout.h"
#include "support/MqttBroker.h"
#include "support/PinToOneCpu.h"
#include "support/RunFolder.h"

extern char** environ;

namespace {

GatewaySimulator* g_sim = nullptr;
MqttBroker* g_broker = nullptr;
std::filesystem::path g_folder;

enum Output { kNone = 0, kCsv = 1, kJson = 2, kMqtt = 3 };

// The CPU time of every thread of this process so far, in seconds.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The messages of one Cmd 3 reply as the publisher makes them, kept by the
// MQTT run for the broker's own client to publish again.
std::vector<std::pair<std::string, std::string>> g_replyMessages;

// The facts of the last exchange of the JSON run, for the making of its
// lines alone.
struct ExchangeFacts {
    ExchangeFact exchange;
    DeviceRecord device;
    std::vector<ProcessValue> values;
};
ExchangeFacts g_lastExchange;

// Cmd 3 to the simulator's first device, with its check byte.
std::vector<uint8_t> Cmd3Frame()
{
    std::vector<uint8_t> frame = {0x82, 0xA6, 0x0A, 0x00, 0x01, 0x01, 0x03, 0x00};
    frame.push_back(CalcCheckByte(frame.data(), static_cast<uint8_t>(frame.size())));
    return frame;
}

// Counts the values told, and keeps the value messages of the first reply
// (topic and payload, as the publisher makes them) when asked.
struct ValueCounter : IFactObserver {
    std::size_t values = 0;
    std::string gateway;
    bool keep = false;
    bool keepFacts = false;
    void OnExchange(const ExchangeFact& exchange) override
    {
        if (!keepFacts) return;
        g_lastExchange.exchange = exchange;
        g_lastExchange.values.clear();
    }
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override
    {
        if (keepFacts) {
            g_lastExchange.device = device;
            g_lastExchange.values.push_back(value);
        }
        ++values;
        if (!keep || g_replyMessages.size() >= 5) return;
        g_replyMessages.emplace_back(
            MqttValueTopic(kMqttDefaultTopicPrefix, gateway, device, value),
            JsonValueObject(FormatIsoTimestamp(SystemClock().LocalAt(value.time)), value, device, values));
    }
};

OutputSettings SettingsFor(Output output)
{
    OutputSettings settings;
    if (output == kCsv) settings.path = (g_folder / "bench.csv").string();
    if (output == kJson) settings.path = (g_folder / "bench.jsonl").string();
    if (output == kMqtt) {
        settings.mqtt.connection.host = "127.0.0.1";
        settings.mqtt.connection.port = g_broker->Port();
        settings.mqtt.connection.clientId = "bench";
        settings.mqtt.queueLimit = 100000;
        settings.mqtt.flushMs = 10000;
    }
    return settings;
}

void BM_PlantDataExchange(benchmark::State& state)
{
    const Output output = static_cast<Output>(state.range(0));
    if (output == kMqtt && !g_broker) {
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
    const OutputKind kinds[] = {OutputKind::Stats, OutputKind::Csv, OutputKind::Json, OutputKind::Mqtt};
    const OutputKind kind = kinds[output];
    if (output != kNone && !dialog.OpenOutput(kind, SettingsFor(output))) {
        state.SkipWithError("the output cannot be opened");
        return;
    }
    ValueCounter counted;
    counted.gateway = MqttGatewayLevel("127.0.0.1", g_sim->Port());
    counted.keep = output == kMqtt && g_replyMessages.empty();
    counted.keepFacts = output == kJson;
    dialog.Facts().Subscribe(&counted);

    const std::vector<uint8_t> frame = Cmd3Frame();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        if (!dialog.ExchangeAndShow(frame.data(), frame.size())) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    dialog.Facts().Unsubscribe(&counted);
    // The broker's messages are those it took, the flush at the end included.
    const std::size_t undelivered = output == kNone ? 0 : dialog.FinishOutput(kind);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = ProcessCpuSeconds() - cpuStart;
    const double delivered = static_cast<double>(counted.values - std::min(undelivered, counted.values));
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / seconds);
    state.counters["values_per_s"] = benchmark::Counter(seconds > 0 ? delivered / seconds : 0.0);
    state.counters["undelivered"] = benchmark::Counter(static_cast<double>(undelivered));
    // Every thread's time (the publisher's too, the responder's and the
    // console reader's as in every row).
    state.counters["cpu_us"] = benchmark::Counter(cpu * 1e6 / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_PlantDataExchange)->Arg(kNone)->Arg(kCsv)->Arg(kJson)->Arg(kMqtt)->UseRealTime();

// The time of each turn since start, in microseconds.
double MicrosecondsEach(std::chrono::steady_clock::time_point start, const benchmark::State& state)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return state.iterations() > 0 ? seconds * 1e6 / static_cast<double>(state.iterations()) : 0.0;
}

// The lines of the JSON run's last exchange as the recording makes them:
// the exchange's object, then its values' (their head made once).
void MakeJsonLines(const ExchangeFacts& facts, const std::string& time, std::string& lines, std::string& head)
{
    lines.clear();
    AppendJsonExchangeObject(lines, time, facts.exchange);
    lines += '\n';
    head.clear();
    AppendJsonValueHead(head, time, facts.device, facts.exchange.number);
    for (const ProcessValue& value : facts.values) {
        lines += head;
        AppendJsonValueRest(lines, value);
        lines += '\n';
    }
}

// The same lines, stamped with the exchange's own time; gives that time.
std::string JsonLinesOf(const ExchangeFacts& facts, std::string& lines, std::string& head)
{
    const std::string time = FormatIsoTimestamp(SystemClock().LocalAt(facts.exchange.time));
    MakeJsonLines(facts, time, lines, head);
    return time;
}

void BM_JsonLinesMade(benchmark::State& state)
{
    if (g_lastExchange.values.empty()) {
        state.SkipWithError("no JSON run before");
        return;
    }
    std::string lines;
    std::string head;
    const std::string time = JsonLinesOf(g_lastExchange, lines, head);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        MakeJsonLines(g_lastExchange, time, lines, head);
        benchmark::DoNotOptimize(lines.data());
    }
    state.counters["us"] = benchmark::Counter(MicrosecondsEach(start, state));
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(lines.size()));
}

BENCHMARK(BM_JsonLinesMade)->UseRealTime();

void BM_BareWriteOfTheLines(benchmark::State& state)
{
    std::string lines;
    std::string head;
    if (!g_lastExchange.values.empty()) JsonLinesOf(g_lastExchange, lines, head);
    const std::filesystem::path path = g_folder / "bare.jsonl";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (lines.empty() || fd < 0) {
        state.SkipWithError(lines.empty() ? "no JSON run before" : "the file cannot be made");
        if (fd >= 0) ::close(fd);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (::write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    state.counters["us"] = benchmark::Counter(MicrosecondsEach(start, state));
    ::close(fd);
    std::filesystem::remove(path);
}

BENCHMARK(BM_BareWriteOfTheLines)->Iterations(200000)->UseRealTime();

// The name of the file system the folder is on, as far as it is one of the
// common ones.
std::string FileSystemName(const std::filesystem::path& folder)
{
    struct statfs about {};
    if (::statfs(folder.c_str(), &about) != 0) return "unknown";
    switch (static_cast<unsigned long>(about.f_type)) {
    case 0xEF53: return "ext4";
    case 0x01021994: return "tmpfs";
    case 0x794C7630: return "overlay";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(about.f_type));
    return text;
}

// The broker's own client publishing the value messages of a reply as the
// publisher made them, `exchanges` times over, to the same broker: one
// mosquitto_pub -l per topic, one after the other, each timed from its start
// to its end. Gives the messages per second, 0 when it could not run.
double MosquittoPubRate(std::size_t exchanges)
{
    if (!g_broker || g_replyMessages.empty()) return 0.0;
    std::map<std::string, std::vector<std::string>> byTopic;
    for (std::size_t i = 0; i < exchanges; ++i) {
        for (const auto& [topic, payload] : g_replyMessages) byTopic[topic].push_back(payload);
    }
    std::size_t messages = 0;
    double seconds = 0.0;
    int index = 0;
    for (const auto& [topic, payloads] : byTopic) {
        const std::filesystem::path lines = g_folder / ("pub-" + std::to_string(index++) + ".txt");
        {
            std::ofstream out(lines);
            for (const std::string& payload : payloads) out << payload << '\n';
        }
        const std::string port = std::to_string(g_broker->Port());
        std::vector<std::string> arguments = {MqttBroker::kPublisher, "-h", "127.0.0.1", "-p", port, "-i",
                                              "bench-floor", "-q", "1", "-r", "-t", topic, "-l"};
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, lines.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (!spawned || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 0.0;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        messages += payloads.size();
    }
    return seconds > 0 ? static_cast<double>(messages) / seconds : 0.0;
}

// The CPU the broker runs on: --broker_cpu=N (taken out of the arguments),
// by default the one below the bench's (above it for CPU 0); -1 for the
// bench's own.
int BrokerCpu(int& argc, char** argv)
{
    const int bench = sched_getcpu();
    int cpu = bench > 0 ? bench - 1 : bench + 1;
    constexpr const char kFlag[] = "--broker_cpu=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
        cpu = std::atoi(argv[i] + sizeof kFlag - 1);
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    return cpu < 0 ? bench : cpu;
}

// Moves the broker's process (one thread) to the CPU; false when it cannot.
bool MoveToCpu(pid_t pid, int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return sched_setaffinity(pid, sizeof one, &one) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!PinToOneCpu()) std::fprintf(stderr, "cannot pin to one CPU: the figures spread\n");
    const int brokerCpu = BrokerCpu(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    RunFolder folder("bench-plant");
    g_folder = folder.Path();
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
        if (g_broker && !MoveToCpu(g_broker->Pid(), brokerCpu))
            std::fprintf(stderr, "cannot move the broker to CPU %d\n", brokerCpu);
    }
    std::printf("the bench on CPU %d, the broker on CPU %d\n", sched_getcpu(), brokerCpu);

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_sim = nullptr;
    sim->Stop();

    const double none = reporter.Value("BM_PlantDataExchange/0", "exchanges_per_s");
    const double noneCpu = reporter.Value("BM_PlantDataExchange/0", "cpu_us");
    std::printf("no output: %.0f exchanges/s (%.2f us each, %.2f us of CPU)\n", none, none > 0 ? 1e6 / none : 0.0,
                noneCpu);
    const std::pair<const char*, const char*> outputs[] = {{"BM_PlantDataExchange/1", "--csv"},
                                                           {"BM_PlantDataExchange/2", "--json"},
                                                           {"BM_PlantDataExchange/3", "--mqtt"}};
    for (const auto& [name, label] : outputs) {
        const double rate = reporter.Value(name, "exchanges_per_s");
        if (rate <= 0.0 || none <= 0.0) continue;
        std::printf("%s: %.0f exchanges/s; adds %.2f us per exchange (%.2f us of CPU)\n", label, rate,
                    (1.0 / rate - 1.0 / none) * 1e6, reporter.Value(name, "cpu_us") - noneCpu);
    }
    const double made = reporter.Value("BM_JsonLinesMade", "us");
    const double written = reporter.Value("BM_BareWriteOfTheLines", "us");
    if (made > 0 && written > 0)
        std::printf("--json lines of one exchange (%.0f bytes): made in %.2f us; a bare write of them to %s: %.2f us\n",
                    reporter.Value("BM_JsonLinesMade", "bytes"), made, FileSystemName(g_folder).c_str(), written);
    const double mqttValues = reporter.Value("BM_PlantDataExchange/3", "values_per_s");
    const double floor = mqttValues > 0 ? MosquittoPubRate(20000) : 0.0;
    if (floor > 0)
        std::printf("--mqtt: %.0f messages/s, mosquitto_pub -l %.0f messages/s: ratio %.3f\n", mqttValues, floor,
                    mqttValues / floor);
    g_broker = nullptr;
    broker.reset();
    benchmark::Shutdown();
    return 0;
}
