// The request-file runner: the first pass over the file, the loop passes over
// the recorded lines, and the end of a run.
#include "batch/RequestRunner.h"

#include <algorithm>
#include <vector>

#include "batch/RequestFileGrammar.h"
#include "batch/RequestFileLines.h"
#include "batch/RunnerHost.h"
#include "log/MessageLog.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "session/FailureExplanation.h"
#include "session/GatewaySession.h"
#include "text/Format.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

namespace {

// The pause between two loop passes in window mode.
constexpr uint32_t kRunStepPauseMs = 500;
// The longest slice of a wait that a stop may cut short.
constexpr uint32_t kStoppableSliceMs = 20;

}  // namespace

CRequestRunner::CRequestRunner(CGatewaySession& session, IRunnerHost& host, std::function<void(uint32_t)> sleep,
                               RequestFileReadOptions readOptions, std::function<bool()> endAsked)
    : m_session(session), m_host(host), m_sleep(std::move(sleep)), m_readOptions(std::move(readOptions)),
      m_endAsked(std::move(endAsked))
{
    if (!m_sleep) m_sleep = [](uint32_t milliseconds) { SystemClock().Sleep(milliseconds); };
}

bool CRequestRunner::ReadFileLines(const std::string& name, CRequestFileLines& lines, bool& result)
{
    RequestFileRead read =
        ReadRequestFile(name, m_readOptions, [this] { return m_bStopAsked.load() || EndAsked(); });
    switch (read.status) {
    case RequestFileRead::Status::Read:
        // It runs as it is; what may be wrong with it is said besides.
        for (const std::string& warning : RequestFileReadWarnings(read, name)) m_host.WarnAboutRequestFile(warning);
        lines = std::move(read.lines);
        return true;
    case RequestFileRead::Status::ReadFailed:
        // As a file error: reported, and the pass ends with its result.
        m_bRunFileError = true;
        m_host.AddMessage(CutErrorText("Failed reading the file " + name + "."), true);
        result = true;
        return false;
    case RequestFileRead::Status::TooLarge:
    case RequestFileRead::Status::Stopped:
        m_strReadProblem = RequestFileReadProblemText(read, name, m_readOptions.maxFileSize);
        break;
    case RequestFileRead::Status::CannotOpen:
        break;
    }
    m_host.AddMessage(FormatText("Cannot open the Request Commands File:%s.", name.c_str()), true);
    if (read.status == RequestFileRead::Status::CannotOpen) m_host.Explain(ExplainRequestFileOpenFailure(read.osError));
    result = false;
    return false;
}

bool CRequestRunner::RunRequestFile(const std::string& fileName)
{
    const std::string name = TrimWhiteSpace(fileName);
    if (name.empty()) throw CTextError("Invalid argument. Request Commands File Name is empty.");

    ClearLoopState();
    // A stop asked before the first run began is this run's; any other was
    // for a run before.
    if (m_bRunBegun) m_bStopAsked = false;
    m_bRunBegun = true;
    m_bRunnerConnected = false;
    m_bRunnerLogging = false;
    m_bReenableApply = false;
    m_bRunFileError = false;
    m_bLogFailed = false;
    m_strReadProblem.clear();
    m_strRunnerLogName.clear();
    m_counts = RunCounts{};
    m_lastGatewayValue.reset();
    m_strLastGatewayLine.clear();
    m_bSessionLost = false;
    m_bWrap77 = false;
    if (m_bWrap77AtStart) StartWrapping77();
    m_reconnectPauseMs = 0;
    bool result = true;

    CRequestFileLines lines;
    if (!ReadFileLines(name, lines, result)) return result;
    m_counts.passes = 1;

    CRequestFileLines::Cursor cursor = lines.Lines();
    RequestFileLineView line;
    // With lines under way together: the line after a batch, read already.
    bool haveNext = false;
    std::vector<RequestFileLineView> batch;
    while (result && !EndAsked() && (haveNext || cursor.Next(line))) {
        if (IsBatched(line)) {
            RequestFileLineView next;
            haveNext = TakeBatch(cursor, line, batch, next);
            const std::size_t played = PlayRequestBatch(batch, true, false);
            result = played == batch.size();
            if (m_bLogFailed) {
                ClearLoopState();
                return result;
            }
            if (m_bRunning) {
                std::lock_guard<std::mutex> lock(m_csRunner);
                if (!m_loopLines) m_loopLines = std::make_shared<CRequestFileLines>();
                for (std::size_t i = 0; i < played; ++i) m_loopLines->Append(batch[i]);
            }
            if (haveNext) line = next;
            continue;
        }
        haveNext = false;
        bool isLoopMark = false;
        result = PlayLine(line, true, isLoopMark);
        if (m_bLogFailed) {
            // As after a file error: the run stops where it stands (the
            // host has said why); what it opened stays open.
            ClearLoopState();
            return result;
        }
        if (!isLoopMark && result && m_bRunning) {
            std::lock_guard<std::mutex> lock(m_csRunner);
            if (!m_loopLines) m_loopLines = std::make_shared<CRequestFileLines>();
            m_loopLines->Append(line);
        }
    }
    // Asked to end: nothing loops, and what the file opened is closed.
    if (EndAsked()) ClearLoopState();
    return CloseRunAfterFirstPass(result);
}

void CRequestRunner::RunLoopPass()
{
    if (EndAsked()) ClearLoopState();
    bool running = false;
    std::shared_ptr<const CRequestFileLines> lines;
    {
        std::lock_guard<std::mutex> lock(m_csRunner);
        running = m_bRunning;
        lines = m_loopLines;
    }
    if (!running || !lines || lines->Empty()) {
        EndRun();
        return;
    }
    ++m_counts.passes;
    if (m_bSessionLost && !ReconnectBeforePass()) {
        if (EndAsked()) {
            ClearLoopState();
            EndRun();
            return;
        }
        m_host.ScheduleLoopPass(kRunStepPauseMs);
        return;
    }

    CRequestFileLines::Cursor cursor = lines->Lines();
    RequestFileLineView line;
    bool first = cursor.Next(line);
    // The pass's first line is a request: its line and the exchange's texts
    // go out together (the exchange writes them early should it wait).
    const bool together = first && line.kind == LineKind::Request && !line.failed;
    if (together) m_host.BeginExchangeTexts();
    m_host.AddStampedText("Looping Request commands....");
    // With lines under way together: the line after a batch, read already.
    bool haveNext = false;
    std::vector<RequestFileLineView> batch;
    for (; first || haveNext || cursor.Next(line); first = false) {
        if (IsBatched(line)) {
            RequestFileLineView next;
            haveNext = TakeBatch(cursor, line, batch, next);
            const std::size_t played = PlayRequestBatch(batch, false, together && first);
            if (m_bLogFailed) {
                ClearLoopState();
                break;
            }
            if (played < batch.size() || EndAsked()) break;
            if (haveNext) line = next;
            continue;
        }
        haveNext = false;
        bool isLoopMark = false;
        bool done = false;
        try {
            done = PlayLine(line, false, isLoopMark);
        } catch (...) {
            if (together && first) m_host.EndExchangeTexts();
            throw;
        }
        if (together && first) m_host.EndExchangeTexts();
        if (m_bLogFailed) {
            // As after a file error: no further pass; the next RunLoopPass
            // ends the run.
            ClearLoopState();
            break;
        }
        if (!done || EndAsked()) break;
    }
    if (EndAsked()) {
        // The run ends here, not at a next pass.
        ClearLoopState();
        EndRun();
        return;
    }
    m_host.ScheduleLoopPass(kRunStepPauseMs);
}

bool CRequestRunner::ReconnectBeforePass()
{
    if (!m_bReconnect || !m_lastGatewayValue || m_session.IsConnected()) return true;
    if (m_reconnectPauseMs > 0 && !SleepKeepingAlive(m_reconnectPauseMs, true)) return false;
    if (RunGatewayStep(m_lastGatewayValue, m_strLastGatewayLine)) {
        m_bSessionLost = false;
        m_reconnectPauseMs = 0;
        return true;
    }
    m_reconnectPauseMs = m_reconnectPauseMs == 0
                             ? m_reconnectTiming.firstPauseMs
                             : std::min(m_reconnectPauseMs * 2, m_reconnectTiming.longestPauseMs);
    return false;
}

bool CRequestRunner::SleepKeepingAlive(uint32_t milliseconds, bool stoppable)
{
    // Over when the clock says so, or when the sleeps have taken it all.
    const IClock& clock = m_session.Clock();
    const int64_t deadline = clock.MonotonicMilliseconds() + milliseconds;
    uint32_t slept = 0;
    for (;;) {
        if (stoppable && (!m_bRunning || EndAsked())) return false;
        m_session.KeepAliveIfDue();
        const int64_t left = std::min<int64_t>(deadline - clock.MonotonicMilliseconds(), milliseconds - slept);
        if (left <= 0) return true;
        uint32_t slice = static_cast<uint32_t>(std::min<int64_t>(left, m_session.MsUntilKeepAlive()));
        if (stoppable) slice = std::min(slice, kStoppableSliceMs);
        // A keep-alive due now was just sent; a slice is never empty.
        slice = std::max<uint32_t>(slice, 1);
        m_sleep(slice);
        slept += slice;
        // The sleep ends early only for a signal that ends the run.
        if (EndAsked()) return !stoppable;
    }
}

void CRequestRunner::StopRunner()
{
    m_bStopAsked = true;
    ClearLoopState();
}

bool CRequestRunner::PlayLine(const RequestFileLineView& line, bool firstPass, bool& isLoopMark)
{
    isLoopMark = false;
    auto value = [&line]() -> std::optional<std::string> {
        if (!line.hasValue) return std::nullopt;
        return std::string(line.data);
    };
    switch (line.kind) {
    case LineKind::Gateway:
        return RunGatewayStep(value(), std::string(line.text));
    case LineKind::LogFile:
        return RunLogFileStep(value(), std::string(line.text));
    case LineKind::Sleep:
        return RunSleepStep(value(), std::string(line.text));
    case LineKind::Wrap77:
        return RunWrap77Step(value(), std::string(line.text));
    case LineKind::Loop:
        isLoopMark = true;
        if (firstPass) {
            std::lock_guard<std::mutex> lock(m_csRunner);
            m_bRunning = true;
        }
        return true;
    case LineKind::Request: {
        if (line.failed) {
            m_host.AddMessage(std::string(line.data), true);
            return !firstPass;
        }
        const ExchangeEnd end =
            PlayRequestFrame(reinterpret_cast<const uint8_t*>(line.data.data()), line.data.size());
        // A loop pass goes on after a failed request line, not after a cancelled one.
        return end == ExchangeEnd::Answered || (end == ExchangeEnd::Failed && !firstPass);
    }
    case LineKind::Skip:
        break;
    }
    return true;
}

bool CRequestRunner::CloseRunAfterFirstPass(bool result)
{
    bool running = false;
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(m_csRunner);
        running = m_bRunning;
        recorded = m_loopLines && !m_loopLines->Empty();
    }
    if (result && running && recorded) {
        m_host.ScheduleLoopPass(kRunStepPauseMs);
        return true;
    }

    // No loop, a failed line, or a Loop line with nothing after it.
    if (m_bRunnerConnected) {
        m_bRunnerConnected = false;
        m_session.CloseSession();
        m_host.AddMessage(kDisconnectedText, true);
    }
    if (m_bRunnerLogging) {
        // Said while the run's log is still open, so the file gets it too.
        m_host.AddMessage("Stop logging and closing the Log File.", true);
        m_host.SetLogActive(false);
        m_bRunnerLogging = false;
        m_host.Log().StopLogging();
    }
    ClearLoopState();
    return result;
}

void CRequestRunner::EndRun()
{
    if (m_bRunnerConnected) {
        m_bRunnerConnected = false;
        m_session.CloseSession();
        m_host.AddMessage(kDisconnectedText, true);
    }
    if (m_bRunnerLogging) {
        // Said while the run's log is still open, so the file gets it too.
        m_bRunnerLogging = false;
        m_host.AddMessage("Stop logging messages and closing the Log File.", true);
        m_host.SetLogActive(false);
        m_host.Log().StopLogging();
    }
    m_host.RestoreRunControls(m_bReenableApply);
    m_bReenableApply = false;
}

std::string CRequestRunner::LoopCommands() const
{
    std::lock_guard<std::mutex> lock(m_csRunner);
    std::string commands;
    if (!m_loopLines) return commands;
    CRequestFileLines::Cursor cursor = m_loopLines->Lines();
    RequestFileLineView line;
    while (cursor.Next(line)) {
        commands += line.text;
        commands += kLineSeparator;
    }
    return commands;
}

void CRequestRunner::OnLogStopped()
{
    m_bRunnerLogging = false;
    m_bLogFailed = true;
}

void CRequestRunner::ClearLoopState()
{
    std::lock_guard<std::mutex> lock(m_csRunner);
    m_bRunning = false;
    m_loopLines.reset();
}
