// How long a start of the program takes beside a bare C++ program's start,
// each one spawned, run to its end and waited for, with every process (this
// one, the children and the in-process gateway simulator) pinned to one CPU,
// so waking another CPU does not hide what the start itself costs:
// `udptalvane --version`, and a console run of a request file of one
// exchange (session, one request line, session close, end of input at the
// prompt) against the simulator. The ratios to the bare start are printed
// at the end; the goals are at most 1.3 for --version and 1.5 for the run.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "support/CounterReporter.h"
#include "support/StartedSimulator.h"

extern char** environ;

namespace {

std::string g_requestFile;

// Pins this process, and so every thread and child it makes later, to the
// first CPU it may run on; false when it cannot.
bool PinToOneCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
}

// Runs the program with its input and output on /dev/null and waits for
// it; true when it exited with status 0.
bool RunToItsEnd(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MeasureStarts(benchmark::State& state, const std::vector<std::string>& arguments)
{
    for (auto _ : state) {
        if (!RunToItsEnd(arguments)) {
            state.SkipWithError((arguments[0] + " did not exit with status 0").c_str());
            break;
        }
    }
    state.counters["starts_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StartBare(benchmark::State& state)
{
    MeasureStarts(state, {UDPT_BARE_BINARY});
}

void BM_StartVersion(benchmark::State& state)
{
    MeasureStarts(state, {UDPT_BINARY, "--version"});
}

void BM_StartOneExchange(benchmark::State& state)
{
    MeasureStarts(state, {UDPT_BINARY, "-f", g_requestFile});
}

BENCHMARK(BM_StartBare)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartVersion)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartOneExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A folder of its own for the request file, removed with the object.
class RunFolder {
public:
    RunFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "udpt-bench-startup-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~RunFolder()
    {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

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
    RunFolder folder;
    if (folder.Path().empty()) {
        std::fputs("bench_startup: cannot make a folder for the request file\n", stderr);
        return 1;
    }
    g_requestFile = (folder.Path() / "one-exchange.txt").string();
    std::ofstream(g_requestFile, std::ios::binary)
        << "GWIPADDR=127.0.0.1," << sim->Port() << "\r\n02 80 00 00\r\n";

    CounterReporter reporter("starts_per_s");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    sim->Stop();

    const double bare = reporter.Value("BM_StartBare");
    const std::pair<const char*, const char*> measured[] = {
        {"BM_StartVersion", "udptalvane --version"},
        {"BM_StartOneExchange", "one-exchange console run"},
    };
    if (bare > 0.0) std::printf("bare C++ program: %.1f us a start\n", 1e6 / bare);
    for (const auto& [name, label] : measured) {
        const double rate = reporter.Value(name);
        if (rate > 0.0 && bare > 0.0) {
            std::printf("%s: %.1f us a start; ratio to the bare start = %.2f\n", label, 1e6 / rate, bare / rate);
        }
    }
    benchmark::Shutdown();
    return 0;
}
