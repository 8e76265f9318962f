#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "batch/RequestFileLines.h"
#include "batch/RequestFileReader.h"

class CGatewaySession;
struct ExchangeOutcome;
class CStringTokenizer;
class IRunnerHost;

// The pauses between the tries of a looping run to open its lost session
// again (CRequestRunner::SetReconnect).
struct RunnerReconnectTiming {
    uint32_t firstPauseMs = 1000;
    uint32_t longestPauseMs = 30000;
};

// The request-file runner: the first pass over a file, the loop passes over
// the lines recorded after its Loop line, and the steps for each kind of
// command line. The file is read once into parsed lines, which every pass
// plays. It reaches the gateway through the session, and the log and the
// window only through its host. The host's thread runs the file; StopRunner
// and IsRunning may be called from any thread.
class CRequestRunner {
public:
    // sleep is the wait of a Sleep line (the system clock's Sleep when empty);
    // readOptions bound the file and give the window its view of the waits.
    // endAsked (none: never) is asked after every line and while the file is
    // read: once it gives true the run ends at once, the line under way its
    // last, with its closing steps (the session closed with the gateway told,
    // the file's log closed), as for a signal that ends the program.
    CRequestRunner(CGatewaySession& session, IRunnerHost& host, std::function<void(uint32_t)> sleep,
                   RequestFileReadOptions readOptions = {}, std::function<bool()> endAsked = {});
    CRequestRunner(const CRequestRunner&) = delete;
    CRequestRunner& operator=(const CRequestRunner&) = delete;

    // The first pass over the file (trimmed name): the file read whole into
    // its lines, then every line once, the lines after a Loop line recorded.
    // Gives false when the file cannot be opened, or cannot be taken whole
    // (larger than the most bytes allowed, or stopped while it was read: both
    // reported as a file that cannot be opened, with ReadProblemText set), or
    // a line failed (the run then closed what it opened), true otherwise;
    // true with IsRunning set means the run goes on looping. Raises an error
    // carrying "Invalid argument. Request Commands File Name is empty." for a
    // blank name. A file error (reading the file, or a log write that failed)
    // ends the pass at once: reported, RunEndedByFileError set, what the file
    // opened left open.
    bool RunRequestFile(const std::string& fileName);
    // One loop pass over the recorded lines, or the end of the run when it
    // was stopped or has nothing to loop. A request line whose wait was
    // cancelled (Esc in the window) ends the pass there and stops the run.
    void RunLoopPass();
    // Stops the loop: the run ends at the next RunLoopPass. A file still
    // being read (or waited for) stops being read, and so does the next one
    // when no run has begun yet. A request line whose wait was cancelled
    // stops the run the same way.
    void StopRunner();
    bool IsRunning() const { return m_bRunning.load(); }
    // Whether a looping run opens its session again once a failed exchange
    // has closed it: the next pass first connects to the address of the
    // last GWIPADDR line that opened one (with that line's texts); a try
    // that fails ends its pass, and the next pass waits before it tries
    // again, firstPauseMs after the first failed try, doubled after each
    // up to longestPauseMs. The wait ends at once when the run is stopped
    // or asked to end. Off at start.
    void SetReconnect(bool reconnect, RunnerReconnectTiming timing = {})
    {
        m_bReconnect = reconnect;
        m_reconnectTiming = timing;
    }
    bool IsReconnecting() const { return m_bReconnect; }
    // How many request lines may be under way at once (at least 1; 1 at
    // start): with more, the request lines that follow one another (no other
    // line between them) go to the session together
    // (CGatewaySession::ExchangeAndShowMany), and each line's texts still
    // come together, in the file's order. A line that fails ends the first
    // pass as ever: nothing more is sent, and the lines already under way
    // are still shown. While requests are wrapped in Cmd 77 (Wrap77), each
    // line goes alone.
    void SetParallel(unsigned parallel) { m_parallel = parallel == 0 ? 1 : parallel; }
    unsigned Parallel() const { return m_parallel; }
    // Whether each run starts with its requests wrapped in Cmd 77 (--wrap77);
    // a "Wrap77=ON" or "Wrap77=OFF" line turns it on or off from there on.
    // While on, a request line with a long address to a sub-device whose I/O
    // card and channel the facts know (from a Cmd 84 reply) goes to the
    // gateway (its long address from its Cmd 0) inside Cmd 77 for that card
    // and channel; a request to another device goes as it is, said in one
    // stamped line; the gateway's own (short frames, its long address) go as
    // they are. While on, the facts keep every reply's device, as the
    // wrapping needs them (so the Cmd 0 and Cmd 84 it needs come after the
    // line, or the whole run with SetWrap77). Off at start.
    void SetWrap77(bool wrap) { m_bWrap77AtStart = wrap; }
    bool IsWrapping77AtStart() const { return m_bWrap77AtStart; }
    // A file error ended the last run early.
    bool RunEndedByFileError() const { return m_bRunFileError || m_bLogFailed; }
    // The exchanges of request lines in the last run that failed: no reply,
    // a reply that could not be decoded, or a request that could not be sent
    // (a reply with an error response code is an answer, not a failure).
    std::size_t FailedExchanges() const { return m_counts.failed; }
    // The recorded lines, each followed by CR LF.
    std::string LoopCommands() const;
    // Why the last run could not take its file whole, in words, one line
    // ended by "\n" (for standard error); empty when it could.
    const std::string& ReadProblemText() const { return m_strReadProblem; }
    // Whether a LogFileName line of the file opened the log that is open now.
    bool IsRunnerLogging() const { return m_bRunnerLogging; }
    // The name (trimmed) the last LogFileName line of this run opened;
    // empty when none did.
    const std::string& RunnerLogFileName() const { return m_strRunnerLogName; }
    // Whether a GWIPADDR line of this run opened the session the run uses
    // (it stays set until the run ends and closes it).
    bool IsRunnerConnected() const { return m_bRunnerConnected; }

    // What a run has done so far: the passes begun (the first pass is 1),
    // the exchanges of its request lines, and those of them that failed (no
    // response, or a failure on the way). Cleared when a run begins.
    struct RunCounts {
        unsigned passes = 0;
        unsigned exchanges = 0;
        unsigned failed = 0;
    };
    // Read on the thread that runs the file.
    const RunCounts& Counts() const { return m_counts; }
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
    // Plays one parsed line by its kind and gives its result. A Loop line
    // sets isLoopMark (and, in the first pass, the running flag); in a loop
    // pass a failed request line counts as done.
    bool PlayLine(const RequestFileLineView& line, bool firstPass, bool& isLoopMark);
    // The steps from a line's value (none: the line has no "=") and the
    // trimmed line.
    bool RunGatewayStep(const std::optional<std::string>& value, const std::string& line);
    bool RunLogFileStep(const std::optional<std::string>& value, const std::string& line);
    bool RunSleepStep(const std::optional<std::string>& value, const std::string& line);
    bool RunWrap77Step(const std::optional<std::string>& value, const std::string& line);
    // While wrapping: the Cmd 77 frame that carries the request line's frame
    // to its sub-device; empty (said why) when it goes as it is.
    std::vector<uint8_t> WrappedInCmd77(const uint8_t* frame, std::size_t length);
    // Wrapping on: the facts keep the devices it looks up.
    void StartWrapping77();
    // How a request line's exchange ended.
    enum class ExchangeEnd { Answered, Failed, Cancelled };
    // Sends a request line's frame (its check byte appended) and tells how
    // it ended: a failure is counted and reported, a cancel also stops the
    // run. An empty frame sends nothing and counts as answered.
    ExchangeEnd PlayRequestFrame(const uint8_t* frame, std::size_t length);
    bool SendRequestFrame(const uint8_t* frame, std::size_t length)
    {
        return PlayRequestFrame(frame, length) == ExchangeEnd::Answered;
    }
    // What a request line's exchange ended with, counted and reported as
    // PlayRequestFrame does once its texts are out (the session open
    // before it: wasConnected).
    ExchangeEnd EndOfExchange(const ExchangeOutcome& outcome, bool wasConnected);
    // Whether a line may go to the session with its neighbours (a request
    // line that was read and has bytes to send), with more than one line
    // allowed under way.
    bool IsBatched(const RequestFileLineView& line) const;
    // Plays request lines that follow one another, up to m_parallel under
    // way at once, and gives how many of them, from the first, played as
    // PlayLine would have them go on (the rest are not to be recorded); the
    // first of a loop pass ends the texts begun before it (endTextsAtFirst).
    std::size_t PlayRequestBatch(const std::vector<RequestFileLineView>& batch, bool firstPass,
                                 bool endTextsAtFirst);
    // Takes from the cursor the batched lines that follow first (itself
    // batched) into batch; the line after them, if any, into next.
    // Gives whether next holds such a line.
    bool TakeBatch(CRequestFileLines::Cursor& cursor, const RequestFileLineView& first,
                   std::vector<RequestFileLineView>& batch, RequestFileLineView& next) const;
    // The start of a loop pass whose session a failed exchange closed
    // (SetReconnect): the pause after a failed try, then the try; true when
    // the pass may go on.
    bool ReconnectBeforePass();
    // Waits milliseconds in slices of the sleep, the session kept alive
    // (KeepAliveIfDue) while it waits; false when the run was stopped or
    // asked to end meanwhile (only when stoppable).
    bool SleepKeepingAlive(uint32_t milliseconds, bool stoppable);
    // Whether the run is to end at once (endAsked).
    bool EndAsked() const { return m_endAsked && m_endAsked(); }
    // Reads the file into lines; false (reported) when the run cannot take it.
    bool ReadFileLines(const std::string& name, CRequestFileLines& lines, bool& result);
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
    RequestFileReadOptions m_readOptions;
    std::function<bool()> m_endAsked;

    // m_bRunning and m_loopLines are written under m_csRunner. A pass holds
    // its own reference to the recorded lines, so a stop during a pass does
    // not disturb it.
    std::atomic<bool> m_bRunning{false};
    std::shared_ptr<CRequestFileLines> m_loopLines;
    mutable std::mutex m_csRunner;
    // Set by StopRunner, asked while the file is read. A run clears it when
    // it begins after an earlier one (a stop before the first run began is
    // kept for it).
    std::atomic<bool> m_bStopAsked{false};
    // Touched only by the thread that runs the file.
    bool m_bRunnerConnected = false;
    bool m_bRunnerLogging = false;
    bool m_bReenableApply = false;
    bool m_bRunFileError = false;
    bool m_bRunBegun = false;
    std::string m_strReadProblem;
    std::string m_strRunnerLogName;
    RunCounts m_counts;
    // The log stopped after a failed write during this run.
    bool m_bLogFailed = false;
    // Reconnecting (SetReconnect): the value and line of the last GWIPADDR
    // line that opened the run's session, whether a failed exchange closed
    // it since, and the pause before the next try (0: none).
    bool m_bReconnect = false;
    // Wrapping requests in Cmd 77 (SetWrap77): at each run's start, and now.
    bool m_bWrap77AtStart = false;
    bool m_bWrap77 = false;
    RunnerReconnectTiming m_reconnectTiming;
    unsigned m_parallel = 1;
    std::optional<std::string> m_lastGatewayValue;
    std::string m_strLastGatewayLine;
    bool m_bSessionLost = false;
    uint32_t m_reconnectPauseMs = 0;
};
