// Exchanges per second of a request file of fast request lines, played in
// window mode (the Run button of the window on the offscreen platform, each
// wait of the client running the window's events and the pane following)
// beside the same file in console mode (the runner on a console dialog, its
// echo into a pipe that a thread drains), against the in-process simulator.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/window/ClientWindow.h"
#include "gateway/GatewaySimulator.h"
#include "messages/Format.h"
#include "support/DrainedStdout.h"
#include "support/RunWindowBenchmarks.h"
#include "support/StartedSimulator.h"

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

void BM_WindowRequestFile(benchmark::State& state)
{
    CClientWindow window;
    window.show();
    QApplication::processEvents();
    static_cast<QLineEdit*>(window.Control(IDC_REQUEST_FILE_NAME))->setText(QString::fromStdString(g_file));
    auto* run = static_cast<QAbstractButton*>(window.Control(IDC_RUN));
    for (auto _ : state) {
        run->click();
        if (!window.Dlg().m_strMessages.empty() &&
            window.Dlg().m_strMessages.find("failed") != std::string::npos) {
            state.SkipWithError("exchange failed");
            break;
        }
        state.PauseTiming();
        window.Dlg().OnClearMessages();
        QApplication::processEvents();
        state.ResumeTiming();
    }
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

BENCHMARK(BM_WindowRequestFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsoleRequestFile)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    std::unique_ptr<GatewaySimulator> sim = StartedSimulator();
    g_sim = sim.get();
    g_file = WriteRequestFile();
    const int status = RunWindowBenchmarks(argc, argv);
    g_sim = nullptr;
    sim->Stop();
    std::filesystem::remove(g_file);
    return status;
}
