// The request-file runner: the first pass over the file, the loop passes over
// the recorded lines, and the end of a run.
#include "batch/RequestRunner.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "batch/RequestFileGrammar.h"
#include "batch/RunnerHost.h"
#include "batch/StringTokenizer.h"
#include "log/MessageLog.h"
#include "messages/Format.h"
#include "messages/TextError.h"
#include "messages/TextTrim.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "session/GatewaySession.h"

namespace {

// The pause between two loop passes in window mode.
constexpr uint32_t kRunStepPauseMs = 500;

// Reads the whole file, in binary, into bytes. Gives false when the file
// cannot be opened (a directory cannot either); throws CFileError when
// reading an opened file fails.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) return false;
    std::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file.is_open()) return false;
    // The stream library may report a failed read by throwing as well.
    bool failed = false;
    try {
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        failed = file.bad();
    } catch (const std::exception&) {
        failed = true;
    }
    if (failed) throw CFileError(kFileCauseGeneric, 0, "Failed reading the file " + path + ".");
    return true;
}

}  // namespace

CRequestRunner::CRequestRunner(CGatewaySession& session, IRunnerHost& host, std::function<void(uint32_t)> sleep)
    : m_session(session), m_host(host), m_sleep(std::move(sleep))
{
    if (!m_sleep) m_sleep = [](uint32_t milliseconds) { SystemClock().Sleep(milliseconds); };
}

bool CRequestRunner::RunRequestFile(const std::string& fileName)
{
    const std::string name = TrimWhiteSpace(fileName);
    if (name.empty()) throw CTextError("Invalid argument. Request Commands File Name is empty.");

    ClearLoopState();
    m_bRunnerConnected = false;
    m_bRunnerLogging = false;
    m_bReenableApply = false;
    m_bRunFileError = false;
    m_bLogFailed = false;
    bool result = true;

    std::string bytes;
    bool opened = false;
    try {
        opened = ReadWholeFile(name, bytes);
    } catch (const CFileError& error) {
        m_bRunFileError = true;
        m_host.AddMessage(CutErrorText(error.what()), true);
        return result;
    }
    if (!opened) {
        m_host.AddMessage(FormatText("Cannot open the Request Commands File:%s.", name.c_str()), true);
        return false;
    }

    const std::string text = TextUpToNul(bytes);
    for (const std::string& fileLine : SplitRequestFileLines(text, RequestFileLineEnd(text))) {
        if (!result) break;
        std::string line = TrimWhiteSpace(fileLine);
        if (line.empty() || line[0] == '#') continue;
        bool isLoopMark = false;
        result = RunCommandLine(line, true, isLoopMark);
        if (m_bLogFailed) {
            // As after a file error: the run stops where it stands (the
            // host has said why); what it opened stays open.
            ClearLoopState();
            return result;
        }
        if (!isLoopMark && result && m_bRunning) {
            std::lock_guard<std::mutex> lock(m_csRunner);
            m_strLoopCommands += line;
            m_strLoopCommands += kLineSeparator;
        }
    }
    return CloseRunAfterFirstPass(result);
}

void CRequestRunner::RunLoopPass()
{
    bool running = false;
    std::string commands;
    {
        std::lock_guard<std::mutex> lock(m_csRunner);
        running = m_bRunning;
        commands = m_strLoopCommands;
    }
    if (!running || commands.empty()) {
        EndRun();
        return;
    }

    m_host.AddMessage("Looping Request commands....", true);
    for (const std::string& commandLine : SplitRequestFileLines(commands)) {
        bool isLoopMark = false;
        bool done = RunCommandLine(TrimWhiteSpace(commandLine), false, isLoopMark);
        if (m_bLogFailed) {
            // As after a file error: no further pass; the next RunLoopPass
            // ends the run.
            ClearLoopState();
            break;
        }
        if (!done) break;
    }
    m_host.ScheduleLoopPass(kRunStepPauseMs);
}

void CRequestRunner::StopRunner()
{
    ClearLoopState();
}

bool CRequestRunner::RunCommandLine(const std::string& line, bool firstPass, bool& isLoopMark)
{
    isLoopMark = false;
    CStringTokenizer keywordTokenizer(line, kKeywordSeparator);
    switch (TakeKeywordKind(keywordTokenizer)) {
    case LineKind::Gateway:
        return RunGatewayCommand(keywordTokenizer, line);
    case LineKind::LogFile:
        return RunLogFileCommand(keywordTokenizer, line);
    case LineKind::Sleep:
        return RunSleepCommand(keywordTokenizer, line);
    case LineKind::Loop:
        isLoopMark = true;
        if (firstPass) {
            std::lock_guard<std::mutex> lock(m_csRunner);
            m_bRunning = true;
        }
        return true;
    default: {
        CStringTokenizer fieldTokenizer(line, kFieldSeparator);
        bool sent = RunRequestLine(fieldTokenizer, line);
        // A loop pass goes on after a failed request line.
        return sent || !firstPass;
    }
    }
}

bool CRequestRunner::CloseRunAfterFirstPass(bool result)
{
    bool running = false;
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(m_csRunner);
        running = m_bRunning;
        recorded = !m_strLoopCommands.empty();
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
        // Still flagged, so in window mode this goes to the file, not the pane.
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
        // Cleared first, so the pane gets this line as well as the file.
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
    return m_strLoopCommands;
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
    m_strLoopCommands.clear();
}
