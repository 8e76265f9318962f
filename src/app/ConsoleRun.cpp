#include "app/ConsoleRun.h"

#include <cstdio>
#include <exception>
#include <utility>

#include "app/ClientDlg.h"
#include "app/ConsoleKeyboard.h"
#include "app/ExitStatus.h"
#include "platform/ConsoleOutput.h"
#include "text/TextError.h"

CConsoleRun::CConsoleRun(CClientDlg& dialog, CConsoleKeyboard& keyboard, std::optional<int> passLimit,
                         std::function<bool()> endAsked, RunEnd runEnd)
    : m_dialog(dialog),
      m_keyboard(keyboard),
      m_nPassLimit(passLimit),
      m_endAsked(std::move(endAsked)),
      m_runEnd(std::move(runEnd))
{
}

CConsoleRun::~CConsoleRun()
{
    JoinWorker();
}

int CConsoleRun::Run(const std::string& fileName)
{
    m_dialog.m_strRequestFileName = fileName;
    m_workerDone = false;
    m_stopAsked = false;
    m_runExitCode = kExitRunFailed;
    // With no key ever to come there is nothing to watch: the calling thread
    // plays the file itself. The process then has one thread, so its system
    // calls need no locking of the descriptor table, nor the C library's
    // cancellation bookkeeping.
    if (m_keyboard.NeverGivesAKey()) {
        m_bWorkerIsCaller = true;
        Work();
        return m_runExitCode;
    }
    m_bWorkerIsCaller = false;
    m_worker = std::thread(&CConsoleRun::Work, this);

    // However the watch ends, the worker is stopped and joined before the
    // dialog can go.
    struct Join {
        CConsoleRun& run;
        ~Join() { run.JoinWorker(); }
    } join{*this};
    // Asked to end, the watch reads no more keys and lets a worker that
    // waits for its final key go.
    m_keyboard.WatchForStopKey([this] { return m_workerDone.load() || EndAsked(); },
                               [this] {
                                   // Held for a loop that has not begun yet.
                                   m_stopAsked = true;
                                   m_dialog.StopRunner();
                               });
    return m_runExitCode;
}

void CConsoleRun::JoinWorker()
{
    if (!m_worker.joinable()) return;
    if (!m_workerDone) {
        try {
            m_dialog.StopRunner();
        } catch (...) {
        }
    }
    m_worker.join();
}

void CConsoleRun::Work()
{
    // Every way out ends with the done flag, and the watch hears of it at
    // once, so the main thread never waits for a worker that is gone.
    struct MarkDone {
        CConsoleRun& run;
        ~MarkDone()
        {
            run.m_workerDone = true;
            run.m_keyboard.WakeWatcher();
        }
    } markDone{*this};

    // Until the run proves otherwise, it failed.
    m_runExitCode = kExitRunFailed;
    try {
        if (!m_dialog.RunRequestFile()) {
            // A file the run could not take whole: why, in words.
            const std::string& problem = m_dialog.RunProblemText();
            if (!problem.empty()) {
                std::fputs(problem.c_str(), stderr);
                std::fflush(stderr);
            }
            PromptForFinalKey();
            return;
        }
        // Loop passes back to back until the runner stops (at its end, by Q,
        // or once the pass limit is reached, which stops it as Q does). A Q
        // that came before the loop began (the first pass had not reached
        // its Loop line, so there was nothing to stop) stops it here.
        int passes = 0;
        auto stopWhenAsked = [&] {
            bool limitReached = m_nPassLimit && passes >= *m_nPassLimit;
            if ((m_stopAsked || limitReached) && m_dialog.IsRunning()) m_dialog.StopRunner();
        };
        stopWhenAsked();
        if (m_dialog.IsRunning() && m_keyboard.IsTerminal()) {
            std::fputs(kStopKeyHint, stderr);
            std::fflush(stderr);
        }
        while (m_dialog.IsRunning()) {
            m_dialog.RunLoopPass();
            ++passes;
            stopWhenAsked();
        }
        // Asked to end between two passes (the watch stopped the runner):
        // the closing steps a loop pass runs once the run has stopped, which
        // after Q are left to the dialog's end.
        if (EndAsked()) m_dialog.RunLoopPass();
        if (m_dialog.RunEndedByFileError()) {
            m_runExitCode = kExitRunFailed;
        } else {
            // Exchanges that failed, or a capture or recording whose data is
            // not all there.
            const bool failed = m_dialog.RunCounts().failed > 0 || m_dialog.AnyOutputStopped();
            m_runExitCode = failed ? kExitExchangesFailed : kExitRunOk;
        }
        PromptForFinalKey();
    } catch (const std::exception& error) {
        m_runExitCode = kExitRunFailed;
        try {
            WriteConsoleText(CutErrorText(error.what()));
            PromptForFinalKey();
        } catch (...) {
        }
    } catch (...) {
        m_runExitCode = kExitRunFailed;
        try {
            PromptForFinalKey();
        } catch (...) {
        }
    }
}

void CConsoleRun::PromptForFinalKey()
{
    // Taken once, whatever they throw.
    if (RunEnd runEnd = std::exchange(m_runEnd, RunEnd())) m_runExitCode = runEnd(m_runExitCode);
    // What the run's outputs say at its end (--stats), before its last key.
    const std::string summary = m_dialog.OutputSummary(OutputKind::Stats);
    if (!summary.empty()) WriteConsoleText(summary + "\r\n\r\n");
    if (EndAsked()) return;
    if (m_bWorkerIsCaller) {
        m_keyboard.PromptAndReadKey(kExitPrompt);
    } else {
        m_keyboard.PromptForKey(kExitPrompt);
    }
}
