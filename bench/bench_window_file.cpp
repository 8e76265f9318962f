// Exchanges per second of a request file of fast request lines, played in
// window mode (the Run button of the window on the offscreen platform, each
// wait of the client running the window's events and the pane following)
// beside the same file in console mode (the runner on a console dialog, its
// echo into a pipe that a thread drains), against the in-process simulator.
// The process pins itself (and so the simulator and the drain thread it
// starts) to one CPU first: the cost of waking an idle CPU would otherwise
// hide the program's own. BM_WindowBesideConsole plays the two in turns and
// reports window_over_console, the window's rate over the console's.
//
// With --xvfb the window is shown on a real X server instead: an Xvfb the
// bench starts (after pinning itself, so on the same CPU) and stops, through
// the xcb platform. Without Xvfb installed, that run is skipped with a word.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/window/ClientWindow.h"
#include "gateway/GatewaySimulator.h"
#include "support/DrainedStdout.h"
#include "support/RunWindowBenchmarks.h"
#include "support/StartedSimulator.h"
#include "support/XvfbServer.h"
#include "text/Format.h"

namespace {

constexpr int kLines = 200;
GatewaySimulator* g_sim = nullptr;
std::string g_file;

// A session, then kLines commands 0 to the gateway (short address).
std::string WriteRequestFile()
{
    std::string text = FormatText("GWIPADDR=127.0.0.1,%d\r\n", int(g_sim->Port()));
    for (int i = 0; i < kLines; ++i) text += "02,80,00,00\r\n";
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("udpt_bench_file_" + std::to_string(::getpid()) + ".txt");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

void Rate(benchmark::State& state)
{
    state.counters["exchanges_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (kLines + 1)), benchmark::Counter::kIsRate);
}

// Pins the process to the last CPU it may run on; gives that CPU, or -1
// when it stays unpinned.
int PinToOneCpu()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0 ? cpu : -1;
    }
    return -1;
}

bool HasFailed(CClientWindow& window)
{
    return window.Dlg().m_strMessages.find("failed") != std::string::npos;
}

// A shown window with the request file in its field.
std::unique_ptr<CClientWindow> ShownWindow()
{
    auto window = std::make_unique<CClientWindow>();
    window->show();
    QApplication::processEvents();
    static_cast<QLineEdit*>(window->Control(IDC_REQUEST_FILE_NAME))->setText(QString::fromStdString(g_file));
    return window;
}

// One play of the file in the window: the Run click, which returns once the
// window has handled it all (the pane written, scrolled and painted).
void PlayInWindow(CClientWindow& window)
{
    static_cast<QAbstractButton*>(window.Control(IDC_RUN))->click();
}

// Untimed, between two plays.
void EmptyPane(CClientWindow& window)
{
    window.Dlg().OnClearMessages();
    QApplication::processEvents();
}

void BM_WindowBesideConsole(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    DrainedStdout drained;
    CClientDlg dlg(nullptr, true);
    dlg.m_strRequestFileName = g_file;
    std::unique_ptr<CClientWindow> window = ShownWindow();
    double windowSeconds = 0;
    double consoleSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        PlayInWindow(*window);
        const Clock::time_point played = Clock::now();
        const bool windowOk = !HasFailed(*window);
        EmptyPane(*window);
        const Clock::time_point console = Clock::now();
        const bool ran = dlg.RunRequestFile();
        const Clock::time_point end = Clock::now();
        if (!windowOk || !ran) {
            state.SkipWithError("exchange failed");
            break;
        }
        windowSeconds += std::chrono::duration<double>(played - start).count();
        consoleSeconds += std::chrono::duration<double>(end - console).count();
        state.SetIterationTime(std::chrono::duration<double>((played - start) + (end - console)).count());
    }
    const double exchanges = static_cast<double>(state.iterations() * (kLines + 1));
    state.SetLabel(QGuiApplication::platformName().toStdString());
    if (windowSeconds > 0 && consoleSeconds > 0) {
        state.counters["window_per_s"] = exchanges / windowSeconds;
        state.counters["console_per_s"] = exchanges / consoleSeconds;
        state.counters["window_over_console"] = consoleSeconds / windowSeconds;
    }
}

void BM_WindowRequestFile(benchmark::State& state)
{
    std::unique_ptr<CClientWindow> window = ShownWindow();
    for (auto _ : state) {
        PlayInWindow(*window);
        if (HasFailed(*window)) {
            state.SkipWithError("exchange failed");
            break;
        }
        state.PauseTiming();
        EmptyPane(*window);
        state.ResumeTiming();
    }
    state.SetLabel(QGuiApplication::platformName().toStdString());
    Rate(state);
}

void BM_ConsoleRequestFile(benchmark::State& state)
{
    DrainedStdout drained;
    CClientDlg dlg(nullptr, true);
    dlg.m_strRequestFileName = g_file;
    for (auto _ : state) {
        if (!dlg.RunRequestFile()) {
            state.SkipWithError("run failed");
            break;
        }
    }
    Rate(state);
}

}  // namespace

BENCHMARK(BM_WindowBesideConsole)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRequestFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleRequestFile)->UseRealTime()->Unit(benchmark::kMillisecond);

// Takes --xvfb out of the arguments; whether it was there.
bool TakeXvfbFlag(int& argc, char** argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--xvfb") == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

int main(int argc, char** argv)
{
    const bool underXvfb = TakeXvfbFlag(argc, argv);
    const int cpu = PinToOneCpu();
    if (cpu >= 0)
        std::fprintf(stderr, "Pinned to CPU %d, with the simulator%s.\n", cpu, underXvfb ? " and the X server" : "");
    else
        std::fprintf(stderr, "Not pinned to one CPU: the ratios hide the cost of waking another.\n");
    XvfbServer xvfb;
    if (underXvfb) {
        const std::string program = XvfbServer::Find();
        if (program.empty()) {
            std::fprintf(stderr, "Xvfb is not installed (Debian package xvfb): the window under a real X server "
                                 "is not measured.\n");
            return 0;
        }
        std::string error;
        if (!xvfb.Start(program, error)) {
            std::fprintf(stderr, "Xvfb did not start: %s. The window under a real X server is not measured.\n",
                         error.c_str());
            return 0;
        }
        ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        std::fprintf(stderr, "The window is on Xvfb's display %s (xcb).\n", xvfb.Display().c_str());
    }
    std::unique_ptr<GatewaySimulator> sim = StartedSimulator();
    g_sim = sim.get();
    g_file = WriteRequestFile();
    const int status = RunWindowBenchmarks(argc, argv);
    g_sim = nullptr;
    sim->Stop();
    std::filesystem::remove(g_file);
    return status;
}
