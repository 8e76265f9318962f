#include "app/ConsoleRun.h"

#include <exception>
#include <thread>

#include "app/ClientApp.h"
#include "app/ConsoleKeyboard.h"
#include "messages/TextError.h"
#include "platform/ConsoleOutput.h"

void RunConsole(CClientApp& app, const std::string& fileName)
{
    app.m_pDialog->m_strRequestFileName = fileName;
    app.m_workerDone = false;
    std::thread worker(ConsoleWorker, &app);

    // However the watch ends, the worker is stopped and joined before the
    // dialog can go.
    struct JoinWorker {
        CClientApp& app;
        std::thread& worker;
        ~JoinWorker()
        {
            if (!app.m_workerDone) {
                try {
                    app.m_pDialog->StopRunner();
                } catch (...) {
                }
            }
            worker.join();
        }
    } joinWorker{app, worker};

    app.m_pKeyboard->WatchForStopKey([&app] { return app.m_workerDone.load(); },
                                     [&app] { app.m_pDialog->StopRunner(); });
}

int ConsoleWorker(CClientApp* app)
{
    // Every way out ends with the done flag, so the main thread never waits
    // for a worker that is gone.
    struct MarkDone {
        CClientApp* app;
        ~MarkDone() { app->m_workerDone = true; }
    } markDone{app};

    CClientDlg& dialog = *app->m_pDialog;
    CConsoleKeyboard& keyboard = *app->m_pKeyboard;
    // Until the run proves otherwise, it failed.
    app->m_runExitCode = kExitRunFailed;
    try {
        if (!dialog.RunRequestFile()) {
            keyboard.PromptForKey(kExitPrompt);
            return 0;
        }
        // Loop passes back to back until the runner stops (at its end, by Q,
        // or once the pass limit is reached, which stops it as Q does).
        int passes = 0;
        auto stopAtPassLimit = [&] {
            if (app->m_nPassLimit && passes >= *app->m_nPassLimit && dialog.IsRunning()) dialog.StopRunner();
        };
        stopAtPassLimit();
        while (dialog.IsRunning()) {
            dialog.RunLoopPass();
            ++passes;
            stopAtPassLimit();
        }
        app->m_runExitCode = dialog.RunEndedByFileError() ? kExitRunFailed : kExitRunOk;
        keyboard.PromptForKey(kExitPrompt);
    } catch (const std::exception& error) {
        app->m_runExitCode = kExitRunFailed;
        try {
            WriteConsoleText(CutErrorText(error.what()));
            keyboard.PromptForKey(kExitPrompt);
        } catch (...) {
        }
    } catch (...) {
        app->m_runExitCode = kExitRunFailed;
        try {
            keyboard.PromptForKey(kExitPrompt);
        } catch (...) {
        }
    }
    return 0;
}
