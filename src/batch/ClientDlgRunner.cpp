// The request-file runner of the dialog: the first pass over the file, the
// loop passes over the recorded lines, Run and Stop.
#include "app/ClientDlg.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "batch/RequestFileGrammar.h"
#include "batch/StringTokenizer.h"
#include "messages/Format.h"
#include "messages/TextError.h"
#include "messages/TextTrim.h"
#include "platform/FileError.h"

namespace {

// The pause between two loop passes in window mode.
constexpr uint32_t kRunStepPauseMs = 500;

constexpr const char* kDisconnectedText = "Disconnected the Gateway socket connection.";

// Reads the whole file, in binary, into bytes. Gives false when the file
// cannot be opened (a directory cannot either); throws CFileError when
// reading an opened file fails.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    // On Linux a file stream can open a directory and fail only when reading, so directories are
    // refused first. With the error code the test does not throw; a missing path just goes on to
    // the open below, which fails.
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
    // Both forms of a failed read leave here as one CFileError, which RunRequestFile tells apart
    // from a file that did not open.
    if (failed) throw CFileError(kFileCauseGeneric, 0, "Failed reading the file " + path + ".");
    return true;
}

}  // namespace

// Plays the whole first pass before it returns. When a loop follows, the controls disabled here
// stay disabled until EndRun restores them; otherwise they come back at once.
void CClientDlg::OnRun()
{
    if (!UpdateData(true)) return;
    m_strRequestFileName = TrimWhiteSpace(m_strRequestFileName);
    if (m_strRequestFileName.empty()) {
        m_pView->WarningBox("Request Commands File Name is empty.");
        m_pView->FocusControl(IDC_REQUEST_FILE_NAME);
        return;
    }
    if (m_pClient->IsConnected()) OnDisconnect();

    for (int id : {IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_LOG_TO_FILE})
        m_pView->EnableControl(id, false);
    UpdateData(false);
    m_pView->WaitCursor(true);
    try {
        // The result is not needed here: the steps have already reported their failures with
        // AddMessage, and m_bRunning tells whether loop passes follow.
        RunRequestFile();
    } catch (const std::exception& error) {
        m_pView->WarningBox(CutErrorText(error.what()));
        m_pView->FocusControl(IDC_REQUEST_FILE_NAME);
    }
    m_pView->WaitCursor(false);

    if (m_bRunning) {
        m_pView->EnableControl(IDC_STOP, true);
        UpdateData(false);
    } else {
        RestoreRunControls();
    }
}

// Only clears the loop state. The connection, the log and the controls are dealt with by EndRun,
// when the next RunLoopPass finds the run stopped.
void CClientDlg::OnStop()
{
    StopRunner();
}

// Gives false when the file does not open or a line fails. A CFileError is told through
// m_bRunFileError instead, and the result so far is returned, so a caller needs both to know how
// the run went. An empty name throws CTextError.
bool CClientDlg::RunRequestFile()
{
    m_strRequestFileName = TrimWhiteSpace(m_strRequestFileName);
    if (m_strRequestFileName.empty()) throw CTextError("Invalid argument. Request Commands File Name is empty.");

    // What an earlier run recorded or flagged must not reach this one, or its lines would be
    // looped and its connection closed again.
    ClearLoopState();
    m_bRunnerConnected = false;
    m_bRunnerLogging = false;
    m_bReenableApply = false;
    m_bRunFileError = false;
    bool result = true;

    std::string bytes;
    bool opened = false;
    try {
        opened = ReadWholeFile(m_strRequestFileName, bytes);
    } catch (const CFileError& error) {
        m_bRunFileError = true;
        AddMessage(CutErrorText(error.what()), true);
        return result;
    }
    if (!opened) {
        AddMessage(FormatText("Cannot open the Request Commands File:%s.", m_strRequestFileName.c_str()), true);
        return false;
    }

    try {
        for (const std::string& fileLine : SplitRequestFileLines(TextUpToNul(bytes))) {
            if (!result) break;
            std::string line = TrimWhiteSpace(fileLine);
            if (line.empty() || line[0] == '#') continue;
            bool isLoopMark = false;
            result = RunCommandLine(line, true, isLoopMark);
            // Recording begins after the Loop line, since that line sets m_bRunning. With the
            // lines A, Loop, B, C, line A runs once and "B\r\nC\r\n" is recorded. A failed line is
            // not recorded, nor is a Loop line.
            if (!isLoopMark && result && m_bRunning) {
                std::lock_guard<std::mutex> lock(m_csRunner);
                m_strLoopCommands += line;
                m_strLoopCommands += kLineSeparator;
            }
        }
    } catch (const CFileError& error) {
        // The run stops where it stands; what it opened stays open.
        m_bRunFileError = true;
        AddMessage(CutErrorText(error.what()), true);
        return result;
    }
    return CloseRunAfterFirstPass(result);
}

// Plays the recorded lines once and, in window mode, sets the timer for the next pass. A stop
// during the pass is noticed only at the start of the next one, as m_bRunning is not read between
// lines.
void CClientDlg::RunLoopPass()
{
    bool running = false;
    std::string commands;
    {
        // The lines are copied under the lock and played without it, so StopRunner need not wait
        // for a pass and can clear the original meanwhile.
        std::lock_guard<std::mutex> lock(m_csRunner);
        running = m_bRunning;
        commands = m_strLoopCommands;
    }
    if (!running || commands.empty()) {
        EndRun();
        return;
    }

    AddMessage("Looping Request commands....", true);
    // The recorded text ends with a separator, so the split gives an empty last line: "B\r\nC\r\n"
    // gives B, C and "". The empty one is played as a request line without bytes, which does
    // nothing.
    for (const std::string& commandLine : SplitRequestFileLines(commands)) {
        bool isLoopMark = false;
        // A failed keyword line cuts only this pass short; the next one starts again from the
        // first recorded line.
        if (!RunCommandLine(TrimWhiteSpace(commandLine), false, isLoopMark)) break;
    }
    if (HasRunnerWindow()) m_pView->SetTimer(IDT_RUN_STEP, kRunStepPauseMs);
}

void CClientDlg::StopRunner()
{
    ClearLoopState();
}

// Plays one trimmed line in either kind of pass. The "=" tokenizer is handed on just past the
// keyword, so each keyword step takes the value from it; a request line is read from its start by
// a "," tokenizer of its own.
bool CClientDlg::RunCommandLine(const std::string& line, bool firstPass, bool& isLoopMark)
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
        // Only the first pass starts the loop. Setting the flag in a later pass could undo a stop
        // made meanwhile.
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

bool CClientDlg::CloseRunAfterFirstPass(bool result)
{
    bool running = false;
    bool recorded = false;
    {
        std::lock_guard<std::mutex> lock(m_csRunner);
        running = m_bRunning;
        recorded = !m_strLoopCommands.empty();
    }
    // The connection and the log stay open here, because the loop passes go on using them.
    if (result && running && recorded) {
        if (HasRunnerWindow()) m_pView->SetTimer(IDT_RUN_STEP, kRunStepPauseMs);
        return true;
    }

    // No loop, a failed line, or a Loop line with nothing after it.
    if (m_bRunnerConnected) {
        // Cleared before the close, so the flag does not stay set if CloseSocket throws.
        m_bRunnerConnected = false;
        m_pClient->CloseSocket();
        AddMessage(kDisconnectedText, true);
    }
    if (m_bRunnerLogging) {
        // Still flagged, so in window mode this goes to the file, not the pane.
        AddMessage("Stop logging and closing the Log File.", true);
        // The log has to stay active until the message above is added, and is stopped last.
        m_bLogActive = false;
        m_bRunnerLogging = false;
        m_pLog->StopLogging();
    }
    // After a failed line m_bRunning may still be set; clearing it lets OnRun see that no loop
    // follows.
    ClearLoopState();
    return result;
}

// Closes what the run opened, once RunLoopPass finds it stopped or without lines. Without a window
// there are no controls to restore.
void CClientDlg::EndRun()
{
    if (m_bRunnerConnected) {
        m_bRunnerConnected = false;
        m_pClient->CloseSocket();
        AddMessage(kDisconnectedText, true);
    }
    if (m_bRunnerLogging) {
        // Cleared first, so the pane gets this line as well as the file.
        m_bRunnerLogging = false;
        AddMessage("Stop logging messages and closing the Log File.", true);
        m_bLogActive = false;
        m_pLog->StopLogging();
    }
    if (!HasRunnerWindow()) return;
    RestoreRunControls();
}

void CClientDlg::RestoreRunControls()
{
    m_pView->EnableControl(IDC_STOP, false);
    for (int id : {IDC_CONNECT, IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_LOG_TO_FILE})
        m_pView->EnableControl(id, true);
    // IDC_APPLY is enabled only when a LogFileName line stopped a running log. The flag is then
    // used up, so a later run starts without it.
    if (m_bReenableApply) {
        m_pView->EnableControl(IDC_APPLY, true);
        m_bReenableApply = false;
    }
    RefreshPane();
}

// Flag and lines change under one lock, so a reader never sees one without the other. Callers must
// not hold m_csRunner, as std::mutex cannot be locked twice by one thread.
void CClientDlg::ClearLoopState()
{
    std::lock_guard<std::mutex> lock(m_csRunner);
    m_bRunning = false;
    m_strLoopCommands.clear();
}
