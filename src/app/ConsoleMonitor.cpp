#include "app/ConsoleMonitor.h"

#include <atomic>
#include <thread>

#include "app/ClientDlg.h"
#include "app/ConsoleKeyboard.h"
#include "app/ExitStatus.h"
#include "text/Format.h"

int RunConsoleMonitor(CClientDlg& dialog, CConsoleKeyboard& keyboard, const std::function<bool()>& endAsked)
{
    (void)dialog.SubscribeToPublished();
    const uint64_t before = dialog.PublishedCount();
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> done{false};
    bool lost = false;
    const auto record = [&] {
        while (!stopAsked.load() && !endAsked() && dialog.IsSessionOpen()) {
            (void)dialog.ReadPublished(kMonitorReadMs);
        }
        lost = !dialog.IsSessionOpen();
        // What came last is recorded too, then the session ends.
        if (!lost) {
            (void)dialog.ReadPublished(0);
            dialog.OnDisconnect();
        }
        dialog.AddMessage(FormatText("Recorded %llu published messages.",
                                     static_cast<unsigned long long>(dialog.PublishedCount() - before)),
                          true);
        done.store(true);
        keyboard.WakeWatcher();
    };
    if (keyboard.NeverGivesAKey()) {
        record();
    } else {
        std::thread worker(record);
        try {
            keyboard.WatchForStopKey([&] { return done.load() || endAsked(); }, [&] { stopAsked.store(true); });
        } catch (...) {
            stopAsked.store(true);
            worker.join();
            throw;
        }
        stopAsked.store(true);
        worker.join();
    }
    return lost ? kExitRunFailed : kExitRunOk;
}
