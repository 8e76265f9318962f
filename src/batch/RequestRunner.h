#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

class CGatewaySession;
class CStringTokenizer;
class IRunnerHost;

// The request-file runner: the first pass over a file, the loop passes over
// the lines recorded after its Loop line, and the steps for each kind of
// command line. It reaches the gateway through the session, and the log and
// the window only through its host. The host's thread runs the file; StopRunner and IsRunning may be
// called from any thread.
class CRequestRunner {
public:
    // sleep is the wait of a Sleep line (the system clock's Sleep when empty).
    CRequestRunner(CGatewaySession& session, IRunnerHost& host, std::function<void(uint32_t)> sleep);
    CRequestRunner(const CRequestRunner&) = delete;
    CRequestRunner& operator=(const CRequestRunner&) = delete;

    // The first pass over the file (trimmed name): every line once, the lines
    // after a Loop line recorded. Gives false when the file cannot be opened
    // or a line failed (the run then closed what it opened), true otherwise;
    // true with IsRunning set means the run goes on looping. Raises an error
    // carrying "Invalid argument. Request Commands File Name is empty." for a
    // blank name. A file error (reading the file, or a log write that failed)
    // ends the pass at once: reported, RunEndedByFileError set, what the file
    // opened left open.
    bool RunRequestFile(const std::string& fileName);
    // One loop pass over the recorded lines, or the end of the run when it
    // was stopped or has nothing to loop.
    void RunLoopPass();
    // Stops the loop: the run ends at the next RunLoopPass.
    void StopRunner();
    bool IsRunning() const { return m_bRunning.load(); }
    // A file error ended the last run early.
    bool RunEndedByFileError() const { return m_bRunFileError || m_bLogFailed; }
    // The recorded lines, each followed by CR LF.
    std::string LoopCommands() const;
    // Whether a LogFileName line of the file opened the log that is open now.
    bool IsRunnerLogging() const { return m_bRunnerLogging; }
    // Whether a LogFileName line closed a log that was open before the run
    // (so its owner may apply it again); cleared by the asking.
    bool TakeReenableApply() { return std::exchange(m_bReenableApply, false); }
    // The host's log file stopped after a failed write: the run no longer
    // owns it, and ends as after a file error.
    void OnLogStopped();

    // The steps of each kind of command line; each reports its texts and
    // gives whether it succeeded.
    bool RunGatewayCommand(CStringTokenizer& tokenizer, const std::string& line);
    bool RunLogFileCommand(CStringTokenizer& tokenizer, const std::string& line);
    bool RunSleepCommand(CStringTokenizer& tokenizer, const std::string& line);
    bool RunRequestLine(CStringTokenizer& tokenizer, const std::string& line);

private:
    // Dispatches one trimmed command line by its keyword and gives its
    // result. A Loop line sets isLoopMark (and, in the first pass, the running
    // flag); in a loop pass a failed request line counts as done.
    bool RunCommandLine(const std::string& line, bool firstPass, bool& isLoopMark);
    // The end of the first pass. Schedules the next pass and gives true when
    // the run goes on looping; otherwise closes what the file opened, clears
    // the loop state and gives the result.
    bool CloseRunAfterFirstPass(bool result);
    // The end of a run at a loop pass that finds nothing to run.
    void EndRun();
    // Clears the running flag and the recorded lines.
    void ClearLoopState();

    CGatewaySession& m_session;
    IRunnerHost& m_host;
    std::function<void(uint32_t)> m_sleep;

    // m_bRunning and m_strLoopCommands are written under m_csRunner.
    std::atomic<bool> m_bRunning{false};
    std::string m_strLoopCommands;
    mutable std::mutex m_csRunner;
    // Touched only by the thread that runs the file.
    bool m_bRunnerConnected = false;
    bool m_bRunnerLogging = false;
    bool m_bReenableApply = false;
    bool m_bRunFileError = false;
    // The log stopped after a failed write during this run.
    bool m_bLogFailed = false;
};
