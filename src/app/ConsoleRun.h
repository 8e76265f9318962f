#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

class CClientDlg;
class CConsoleKeyboard;

// The prompt before the last key of console mode.
inline constexpr const char* kExitPrompt = "Enter any key to exit...";
// Said on standard error when a loop begins and the keys come from a
// terminal (which is then in key-at-a-time mode: the line ends in CR LF).
inline constexpr const char* kStopKeyHint = "Press Q to stop the loop after its current pass.\r\n";

// The console run: plays a request file on the dialog from a worker thread of
// its own while the calling thread watches the keyboard, where Q or q stops a
// looping run (also when pressed before the loop began: the run then ends
// after its first pass). The worker plays the file once, then its loop until
// the runner stops (or until passLimit loop passes have run, which stops it as
// Q does), and ends with the prompt and one key; when the loop begins and the
// keys come from a terminal, a line on standard error tells how to stop it.
// Errors are printed with their text, then the prompt and one key. When no
// key can ever come (the input is the null device or not open) there is no
// watch and no worker: the calling thread plays the file.
//
// Once endAsked gives true (a signal that ends the program; the dialog's
// runner asks the same and its waits are cut short), the run ends at once
// with the runner's closing steps, and no key is awaited: the watch stops,
// the worker prompts for none.
//
// The run's last steps (runEnd: outputs finished, an inventory written),
// when given, are taken once by the worker after the file's run and before
// the prompt, however the run ended, so nothing of the run is printed after
// the prompt; they are given the run's exit status and give it back, raised
// for what failed in them.
class CConsoleRun {
public:
    using RunEnd = std::function<int(int exitStatus)>;
    CConsoleRun(CClientDlg& dialog, CConsoleKeyboard& keyboard, std::optional<int> passLimit,
                std::function<bool()> endAsked = {}, RunEnd runEnd = {});
    // Stops and joins a worker still running.
    ~CConsoleRun();
    CConsoleRun(const CConsoleRun&) = delete;
    CConsoleRun& operator=(const CConsoleRun&) = delete;

    // Runs the file and gives how the run ended (kExitRunOk, kExitRunFailed,
    // or kExitExchangesFailed for a run that went on to its end or its stop
    // while exchanges of its request lines failed). Returns once the worker has finished and has been
    // joined, so the dialog can then be deleted; the watch learns of the
    // worker's end at once. Throws std::system_error when the worker thread
    // cannot be started.
    int Run(const std::string& fileName);

private:
    // The worker's whole life; never throws. Leaves the status in
    // m_runExitCode, then sets m_workerDone and wakes the watch.
    void Work();
    // Stops the runner and joins the worker, if one runs.
    void JoinWorker();
    bool EndAsked() const { return m_endAsked && m_endAsked(); }
    // The run's last steps, the statistics of the run (--stats), then the
    // worker's final key, unless the run is asked to end.
    void PromptForFinalKey();

    CClientDlg& m_dialog;
    CConsoleKeyboard& m_keyboard;
    std::optional<int> m_nPassLimit;
    std::function<bool()> m_endAsked;
    RunEnd m_runEnd;
    std::thread m_worker;
    // The run has no worker thread: the caller plays the file (no key can
    // come to watch for).
    bool m_bWorkerIsCaller = false;
    // Set by the worker when it has finished.
    std::atomic<bool> m_workerDone{false};
    // Q or q was pressed: set by the watch, read by the worker, so a stop
    // that came before the loop began still ends it.
    std::atomic<bool> m_stopAsked{false};
    // How the run ended; written by the worker before m_workerDone.
    std::atomic<int> m_runExitCode{0};
};
