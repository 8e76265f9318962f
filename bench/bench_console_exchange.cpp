// The console exchange rate of the real program beside its floor, with every
// process (this one with the in-process gateway simulator and the reader of
// the output, the program, the floor) pinned to one CPU, so waking another
// CPU does not hide what an exchange itself costs.
//
// The program: `udptalvane -f FILE` with FILE a session line and N request
// lines `02, 80, 00, 00`, or a session line, `Loop` and that request line
// played with `--passes` (N exchanges: the first pass's and N - 1 loop
// passes'). The floor: bench_bare_exchange, a bare sendto/recvfrom loop
// against the same simulator that writes, per exchange, one entry of the
// size the program writes for one exchange (measured here from the
// program's own output) in one write. Each is run to /dev/null, into a pipe
// that a thread of this process drains, and with a log file (the request
// file's own LogFileName line; the floor then writes the entry to a file as
// well, in one write). A run's time is taken from its spawn to its end (and
// the end of its output in the pipe); the time of an exchange is the
// difference between a run of kManyExchanges and one of kFewExchanges, over
// their difference in exchanges, so the start and the session do not count.
// The ratio program/floor of the exchange rates is printed per case at the
// end; the goals (not checked) are at least 0.95 to /dev/null and 0.9 into a
// drained pipe and with a log file.
//
// With valgrind on PATH, the user-space instructions (callgrind's
// "Collected") and heap allocations (memcheck's "total heap usage") per
// exchange of the program (spawned under valgrind, the simulator staying in
// this process) and of the floor are measured the same way, from runs of
// kValgrindFewExchanges and kValgrindManyExchanges; the goals are at most
// 5,000 instructions and 5 allocations per exchange.
//
// --program=PATH measures another build of the program (an earlier one, to
// give a "before") against the same floor and simulator.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "support/CounterReporter.h"
#include "support/DrainedPipe.h"
#include "support/Median.h"
#include "support/PinToOneCpu.h"
#include "support/RunFolder.h"
#include "support/RunToItsEnd.h"
#include "support/StartedSimulator.h"

namespace {

constexpr int kFewExchanges = 50;
constexpr int kManyExchanges = 2050;
constexpr int kRounds = 60;
constexpr int kValgrindFewExchanges = 20;
constexpr int kValgrindManyExchanges = 520;
// A run's end is awaited at most this long (valgrind's runs included).
constexpr std::chrono::seconds kRunTimeLimit{60};
// The text of valgrind's report kept from its standard error.
constexpr std::size_t kReportKeepLimit = 1 << 20;
const char* const kRequestLine = "02, 80, 00, 00";

enum class FileKind { kLines, kLoop };
enum class Output { kDevNull, kDrainedPipe, kLogFile };

// One kind of request file with one output: the program's runs and the
// floor's, of few and of many exchanges.
struct Case {
    FileKind kind = FileKind::kLines;
    Output output = Output::kDevNull;
    std::string name;    // the benchmark's
    std::string label;   // the summary's
    double goal = 0.0;   // of the ratio program/floor
    std::vector<std::string> program[2]; // few, many
    std::vector<std::string> floor[2];
    std::filesystem::path programLog; // empty without a log file
    std::filesystem::path floorLog;
    long consoleEntry = 0; // bytes the program writes per exchange
    long logEntry = 0;
};

std::string g_program = UDPT_BINARY;
std::vector<Case> g_cases;
GatewaySimulator* g_sim = nullptr;
std::filesystem::path g_folder;
std::optional<std::string> g_valgrind;

const char* KindName(FileKind kind) { return kind == FileKind::kLines ? "lines" : "loop"; }

// The request file of that kind for that many exchanges (for a loop, the
// count goes in the program's --passes); the log line names logFile.
std::vector<std::string> ProgramRun(FileKind kind, int exchanges, const std::filesystem::path& logFile)
{
    const std::string fileName = std::string(KindName(kind)) + (logFile.empty() ? "" : "-log") +
                                 (kind == FileKind::kLines ? "-" + std::to_string(exchanges) : "") + ".txt";
    const std::filesystem::path path = g_folder / fileName;
    std::ofstream file(path, std::ios::binary);
    file << "GWIPADDR=127.0.0.1," << g_sim->Port() << "\r\n";
    if (!logFile.empty()) file << "LogFileName=" << logFile.string() << "\r\n";
    if (kind == FileKind::kLines) {
        for (int index = 0; index < exchanges; ++index) file << kRequestLine << "\r\n";
        return {g_program, "-f", path.string()};
    }
    file << "Loop\r\n" << kRequestLine << "\r\n";
    return {g_program, "-f", path.string(), "--passes", std::to_string(exchanges - 1)};
}

// A run as the case makes it: its time from the spawn to the end of its
// output, in microseconds, or none when it failed. Its log file is removed
// before it starts. When bytes is given, the console output's size is put
// there (it then goes through the pipe whatever the case's output).
std::optional<double> TimedRun(const std::vector<std::string>& arguments, const Case& which,
                               const std::filesystem::path& logFile, std::size_t* bytes = nullptr)
{
    std::error_code ignored;
    if (!logFile.empty()) std::filesystem::remove(logFile, ignored);
    std::optional<DrainedPipe> pipe;
    if (which.output == Output::kDrainedPipe || bytes != nullptr) {
        pipe.emplace();
        if (!pipe->IsOpen()) return std::nullopt;
    }
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RunToItsEnd(arguments, {pipe ? pipe->WriteEnd() : -1, -1}, kRunTimeLimit);
    if (pipe) {
        pipe->CloseWriteEnd();
        pipe->Join();
    }
    const auto end = std::chrono::steady_clock::now();
    if (!ran) return std::nullopt;
    if (bytes != nullptr) *bytes = pipe->ByteCount();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// The size of a file, 0 when it is not there.
std::size_t FileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// Makes the case's runs: the program's request files, then the sizes of the
// entries the program writes per exchange (console and log), measured from
// one run of each count, for the floor's arguments. False when a run failed.
bool MakeCase(Case& which)
{
    if (which.output == Output::kLogFile) {
        which.programLog = g_folder / (std::string(KindName(which.kind)) + "-program.log");
        which.floorLog = g_folder / (std::string(KindName(which.kind)) + "-floor.log");
    }
    const int counts[2] = {kFewExchanges, kManyExchanges};
    std::size_t console[2] = {0, 0};
    std::size_t log[2] = {0, 0};
    for (int index = 0; index < 2; ++index) {
        which.program[index] = ProgramRun(which.kind, counts[index], which.programLog);
        if (!TimedRun(which.program[index], which, which.programLog, &console[index])) return false;
        log[index] = FileSize(which.programLog);
    }
    const auto perExchange = [](const std::size_t sizes[2]) {
        const double span = static_cast<double>(kManyExchanges - kFewExchanges);
        return sizes[1] > sizes[0] ? std::lround(static_cast<double>(sizes[1] - sizes[0]) / span) : 0L;
    };
    which.consoleEntry = perExchange(console);
    which.logEntry = perExchange(log);
    if (which.consoleEntry <= 0 || (!which.programLog.empty() && which.logEntry <= 0)) return false;
    for (int index = 0; index < 2; ++index) {
        which.floor[index] = {UDPT_FLOOR_BINARY, std::to_string(g_sim->Port()), std::to_string(counts[index]),
                              std::to_string(which.consoleEntry)};
        if (!which.floorLog.empty()) {
            which.floor[index].push_back(which.floorLog.string());
            which.floor[index].push_back(std::to_string(which.logEntry));
        }
    }
    return true;
}

// Each iteration runs the program and the floor, each with few and with many
// exchanges, in turn, so a change in the machine's load falls on them alike.
// Counters: the microseconds of one exchange of each (from the medians), and
// the ratio of their rates, program/floor.
void BM_ConsoleExchange(benchmark::State& state, const Case* which)
{
    std::vector<double> samples[4];
    const std::vector<std::string>* runs[4] = {&which->program[0], &which->program[1], &which->floor[0],
                                               &which->floor[1]};
    const std::filesystem::path* logs[4] = {&which->programLog, &which->programLog, &which->floorLog,
                                            &which->floorLog};
    for (auto _ : state) {
        for (int index = 0; index < 4; ++index) {
            std::optional<double> time = TimedRun(*runs[index], *which, *logs[index]);
            if (!time) {
                state.SkipWithError(((*runs[index])[0] + " did not exit with status 0").c_str());
                return;
            }
            samples[index].push_back(*time);
        }
    }
    const double span = static_cast<double>(kManyExchanges - kFewExchanges);
    const double program = (Median(samples[1]) - Median(samples[0])) / span;
    const double floor = (Median(samples[3]) - Median(samples[2])) / span;
    state.counters["program_us"] = program;
    state.counters["floor_us"] = floor;
    if (program > 0.0) state.counters["ratio"] = floor / program;
}

// The first path of PATH where an executable of that name is.
std::optional<std::string> FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string folders = path;
    std::size_t begin = 0;
    while (begin <= folders.size()) {
        std::size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(begin, end - begin) + "/" + name;
        if (end > begin && access(candidate.c_str(), X_OK) == 0) return candidate;
        begin = end + 1;
    }
    return std::nullopt;
}

// The number that follows the marker in valgrind's report, its thousands'
// commas skipped; none when the marker is not there.
std::optional<double> ReportNumber(const std::string& report, const std::string& marker)
{
    std::size_t at = report.find(marker);
    if (at == std::string::npos) return std::nullopt;
    at += marker.size();
    while (at < report.size() && report[at] == ' ') ++at;
    std::string digits;
    for (; at < report.size() && (std::isdigit(static_cast<unsigned char>(report[at])) || report[at] == ','); ++at) {
        if (report[at] != ',') digits += report[at];
    }
    if (digits.empty()) return std::nullopt;
    return std::strtod(digits.c_str(), nullptr);
}

// The count that valgrind's tool reports for the run (its output to
// /dev/null), or none when the run or the report failed.
std::optional<double> ValgrindCount(const std::vector<std::string>& run, bool instructions)
{
    std::vector<std::string> arguments = {*g_valgrind};
    if (instructions) {
        arguments.insert(arguments.end(), {"--tool=callgrind", "--callgrind-out-file=" + (g_folder / "callgrind.out").string()});
    } else {
        arguments.insert(arguments.end(), {"--tool=memcheck", "--leak-check=no"});
    }
    arguments.insert(arguments.end(), run.begin(), run.end());
    DrainedPipe report(kReportKeepLimit);
    if (!report.IsOpen()) return std::nullopt;
    const bool ran = RunToItsEnd(arguments, {-1, report.WriteEnd()}, kRunTimeLimit);
    report.CloseWriteEnd();
    report.Join();
    if (!ran) return std::nullopt;
    return ReportNumber(report.Text(), instructions ? "Collected :" : "total heap usage:");
}

// User-space instructions and heap allocations per exchange of the subject,
// one run of each count under each tool; skipped without valgrind.
void BM_PerExchangeCounts(benchmark::State& state, std::vector<std::string> few, std::vector<std::string> many)
{
    if (!g_valgrind) {
        state.SkipWithError("valgrind is not on PATH");
        return;
    }
    for (auto _ : state) {
        const double span = static_cast<double>(kValgrindManyExchanges - kValgrindFewExchanges);
        const char* names[2] = {"instructions", "allocations"};
        for (int tool = 0; tool < 2; ++tool) {
            const std::optional<double> low = ValgrindCount(few, tool == 0);
            const std::optional<double> high = ValgrindCount(many, tool == 0);
            if (!low || !high) {
                state.SkipWithError("a run under valgrind failed or left no count");
                return;
            }
            state.counters[names[tool]] = (*high - *low) / span;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // --program=PATH, taken out before the rest is checked.
    const std::string programOption = "--program=";
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind(programOption, 0) == 0) {
            g_program = argument.substr(programOption.size());
        } else {
            argv[kept++] = argv[index];
        }
    }
    argc = kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!PinToOneCpu()) {
        std::fputs("bench_console_exchange: cannot pin the processes to one CPU\n", stderr);
        return 1;
    }
    RunFolder folder("udpt-bench-console-exchange");
    if (folder.Path().empty()) {
        std::fputs("bench_console_exchange: cannot make a folder for the request files\n", stderr);
        return 1;
    }
    g_folder = folder.Path();
    std::unique_ptr<GatewaySimulator> sim = StartedSimulator();
    g_sim = sim.get();
    g_valgrind = FindOnPath("valgrind");

    const struct {
        Output output;
        const char* name;
        const char* label;
        double goal;
    } outputs[] = {{Output::kDevNull, "dev-null", "to /dev/null", 0.95},
                   {Output::kDrainedPipe, "pipe", "to a drained pipe", 0.9},
                   {Output::kLogFile, "log", "with a log file", 0.9}};
    for (FileKind kind : {FileKind::kLines, FileKind::kLoop}) {
        for (const auto& output : outputs) {
            Case which;
            which.kind = kind;
            which.output = output.output;
            which.name = std::string("BM_ConsoleExchange/") + KindName(kind) + "/" + output.name;
            which.label = std::string(kind == FileKind::kLines ? "request lines " : "loop passes ") + output.label;
            which.goal = output.goal;
            if (!MakeCase(which)) {
                std::fprintf(stderr, "bench_console_exchange: %s: the program did not run or wrote nothing\n",
                             which.name.c_str());
                return 1;
            }
            g_cases.push_back(std::move(which));
        }
    }
    for (const Case& which : g_cases) {
        benchmark::RegisterBenchmark(which.name.c_str(), BM_ConsoleExchange, &which)
            ->Iterations(kRounds)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    // Instructions and allocations per exchange, to /dev/null: the program
    // on each kind of file, and the floor (with the entry of request lines).
    const std::string entry = g_cases.front().floor[0][3];
    const auto floorRun = [&](int exchanges) {
        return std::vector<std::string>{UDPT_FLOOR_BINARY, std::to_string(g_sim->Port()), std::to_string(exchanges),
                                        entry};
    };
    const struct {
        std::string name;
        std::vector<std::string> few;
        std::vector<std::string> many;
    } counted[] = {
        {"BM_PerExchangeCounts/lines", ProgramRun(FileKind::kLines, kValgrindFewExchanges, {}),
         ProgramRun(FileKind::kLines, kValgrindManyExchanges, {})},
        {"BM_PerExchangeCounts/loop", ProgramRun(FileKind::kLoop, kValgrindFewExchanges, {}),
         ProgramRun(FileKind::kLoop, kValgrindManyExchanges, {})},
        {"BM_PerExchangeCounts/floor", floorRun(kValgrindFewExchanges), floorRun(kValgrindManyExchanges)},
    };
    for (const auto& subject : counted) {
        benchmark::RegisterBenchmark(subject.name.c_str(), BM_PerExchangeCounts, subject.few, subject.many)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }

    CounterReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_sim = nullptr;
    sim->Stop();

    std::printf("\nProgram: %s\n", g_program.c_str());
    std::printf("Console exchanges on one CPU, us per exchange (ratio = program rate / floor rate):\n");
    std::printf("  %-34s %10s %10s %7s  %-16s %s\n", "case", "program", "floor", "ratio", "goal",
                "entry bytes (log)");
    for (const Case& which : g_cases) {
        const double ratio = reporter.Value(which.name, "ratio");
        if (ratio <= 0.0) {
            std::printf("  %-34s not measured\n", which.label.c_str());
            continue;
        }
        const std::string entry = std::to_string(which.consoleEntry) +
                                  (which.programLog.empty() ? "" : " (" + std::to_string(which.logEntry) + ")");
        std::printf("  %-34s %10.2f %10.2f %7.3f  at least %.2f    %s\n", which.label.c_str(),
                    reporter.Value(which.name, "program_us"), reporter.Value(which.name, "floor_us"), ratio,
                    which.goal, entry.c_str());
    }
    if (!g_valgrind) {
        std::printf("Instructions and allocations per exchange: not measured (valgrind is not on PATH).\n");
    } else {
        std::printf("\nPer exchange, to /dev/null (valgrind; goals: at most 5000 instructions, 5 allocations):\n");
        std::printf("  %-34s %12s %12s\n", "subject", "instructions", "allocations");
        const std::pair<const char*, const char*> subjects[] = {{"BM_PerExchangeCounts/lines", "program, request lines"},
                                                                {"BM_PerExchangeCounts/loop", "program, loop passes"},
                                                                {"BM_PerExchangeCounts/floor", "floor"}};
        for (const auto& [name, label] : subjects) {
            const double instructions = reporter.Value(name, "instructions");
            if (instructions <= 0.0) {
                std::printf("  %-34s not measured\n", label);
                continue;
            }
            std::printf("  %-34s %12.0f %12.2f\n", label, instructions, reporter.Value(name, "allocations"));
        }
    }
    benchmark::Shutdown();
    return 0;
}
