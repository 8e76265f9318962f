// The messages pane of the window: what adding a message and refreshing the
// pane costs, from an empty pane and with the pane already holding many
// messages. Each refresh appends only what was added, so the cost per
// message stays flat as the pane grows.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "app/window/ClientWindow.h"
#include "support/RunWindowBenchmarks.h"

namespace {

const std::string kMessage =
    "Request:  HartMessage Header: Ver: 1, MsgType: 0, MsgId: 3, Header Status (hex): 00\r\n"
    "TranId: 12, Data ByteCount: 9\r\nData: 82 A6 FF 00 00 01 00 00 DA ";

std::unique_ptr<CClientWindow> ShownWindow()
{
    auto window = std::make_unique<CClientWindow>();
    window->show();
    QApplication::processEvents();
    return window;
}

void AddAndRefresh(CClientDlg& dlg, int count)
{
    for (int i = 0; i < count; ++i) {
        dlg.AddMessage(kMessage, true);
        dlg.RefreshPane();
    }
}

// From an empty pane, n messages, each followed by a refresh.
void BM_AddAndRefreshFromEmpty(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto window = ShownWindow();
        state.ResumeTiming();
        AddAndRefresh(window->Dlg(), count);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// With the pane already holding n messages, 1,000 more, each refreshed.
void BM_AddAndRefreshOnFullPane(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    constexpr int kAdded = 1000;
    auto window = ShownWindow();
    CClientDlg& dlg = window->Dlg();
    for (auto _ : state) {
        state.PauseTiming();
        dlg.OnClearMessages();
        for (int i = 0; i < count; ++i) dlg.AddMessage(kMessage, true);
        dlg.RefreshPane();
        state.ResumeTiming();
        AddAndRefresh(dlg, kAdded);
    }
    state.SetItemsProcessed(state.iterations() * kAdded);
}

}  // namespace

BENCHMARK(BM_AddAndRefreshFromEmpty)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AddAndRefreshOnFullPane)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return RunWindowBenchmarks(argc, argv);
}
