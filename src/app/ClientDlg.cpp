#include "app/ClientDlg.h"

#include <utility>

#include "log/Timestamp.h"
#include "platform/Clock.h"
#include "platform/ConsoleOutput.h"
#include "platform/FileError.h"
#include "text/Format.h"
#include "text/TextError.h"

namespace {

GatewaySessionOptions SessionOptions(const ClientDlgOptions& options, const IClock& clock)
{
    GatewaySessionOptions session;
    session.client = options.client;
    session.clock = &clock;
    return session;
}

} // namespace

CClientDlg::CClientDlg(IClientView* view, bool consoleMode, ClientDlgOptions options)
    : m_pView(view ? view : &m_nullView), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : SystemClock()),
      // The client first, then the log.
      m_pSession(std::make_unique<CGatewaySession>(SessionOptions(m_options, m_clock))),
      // The window shows the exchange under way; the console has nobody to show it to.
      m_pTranscript(std::make_unique<CTranscript>(*m_pSession, static_cast<IMessageSink&>(*this), !consoleMode)),
      m_pOutputs(std::make_unique<CSessionOutputs>(*m_pSession, static_cast<IMessageSink&>(*this))),
      m_pLog(std::make_unique<CMessageLog>(m_clock)), m_bConsoleMode(consoleMode), m_bLogActive(consoleMode),
      m_runner(*m_pSession, *this,
               m_options.sleep ? m_options.sleep : [this](uint32_t milliseconds) { m_clock.Sleep(milliseconds); },
               m_options.requestFile, m_options.endRunAsked),
      m_discovery(*m_pSession, *this)
{
    if (m_bConsoleMode) {
        m_pLog->SetConsoleEcho(true);
        // Said once on standard error: a run that leaves answers unread.
        m_pSession->SetBusyNotRepeatedHook(
            [this](uint8_t responseCode) { WriteErrorLine(BusyNotRepeatedWords(responseCode)); });
    }
}

CClientDlg::~CClientDlg()
{
    m_pOutputs->Close(OutputKind::Csv);
    m_discovery.Clear();
    if (m_runner.IsRunnerLogging()) {
        // A failing log write must not leave the destructor.
        try {
            AddMessage("Stop logging messages and closing the Log File.", true);
        } catch (...) {
        }
    }
    m_pLog.reset();
    // A session still open (the window closed with Esc, a request file
    // stopped in its loop) ends with the gateway told, while the capture
    // still sees it.
    m_pOutputs.reset();
    m_pTranscript.reset();
    m_pSession.reset();
}

void CClientDlg::AddMessage(std::string text, bool timestamp)
{
    if (timestamp) text = StampText(m_clock, text);
    AddLine(text);
}

void CClientDlg::AddText(std::string_view text)
{
    AddLine(text);
}

void CClientDlg::AddStampedText(std::string_view text)
{
    // Kept for the next one: a line the log or the pane keeps is copied there.
    std::string line = std::move(m_stampedText);
    line.clear();
    AppendTimestamp(line, m_clock.LocalNow(), text);
    AddLine(line);
    m_stampedText = std::move(line);
}

void CClientDlg::AddLine(std::string_view line)
{
    // An exchange's lines are held for the log's one write: no failure to
    // tell here, so nothing of the other way is made.
    if (m_bLogActive && m_pLog && m_batch.IsHolding()) {
        m_batch.HoldEntry(line);
        if (!m_bConsoleMode) {
            m_strMessages += line;
            m_strMessages += "\r\n\r\n";
        }
        return;
    }
    AddUnheldLine(line);
}

void CClientDlg::AddUnheldLine(std::string_view line)
{
    std::string failure;
    // No log any more while the dialog goes (a capture may still speak).
    if (m_bLogActive && m_pLog) {
        try {
            m_pLog->LogEntry(line);
        } catch (const CFileError& error) {
            failure = error.what();
        }
    }
    if (!m_bConsoleMode) {
        m_strMessages += line;
        m_strMessages += "\r\n\r\n";
    }
    if (!failure.empty()) OnLogWriteFailed(failure);
}

void CClientDlg::EndExchangeTexts() noexcept
{
    if (m_batch.End()) WriteHeldEntries();
}

void CClientDlg::WriteHeldTexts() noexcept
{
    WriteHeldEntries();
}

void CClientDlg::WriteHeldEntries() noexcept
{
    // The lines for standard error follow the texts they explain.
    struct ErrorLinesAfter {
        CClientDlg& dialog;
        ~ErrorLinesAfter()
        {
            if (dialog.m_batch.ErrorLines().empty()) return;
            try {
                dialog.WriteErrorText(dialog.m_batch.ErrorLines());
            } catch (...) {
            }
            dialog.m_batch.ClearErrorLines();
        }
    } errorLinesAfter{*this};
    const std::string failure = m_batch.WriteEntries(m_pLog.get());
    if (failure.empty()) return;
    // Said once the held entries are out, not held itself.
    const CEntryBatch::Released released(m_batch);
    try {
        OnLogWriteFailed(failure);
    } catch (...) {
    }
}

void CClientDlg::OnLogWriteFailed(const std::string& reason)
{
    // The log has closed its file; from here on the run owns no log.
    m_runner.OnLogStopped();
    StopLoggingAfterFailure(reason);
}

void CClientDlg::StopLoggingAfterFailure(const std::string& reason)
{
    // Console mode: the log's console echo goes on without the file.
    m_bLogActive = m_bConsoleMode;
    if (!m_bConsoleMode) {
        m_bLogToFile = false;
        m_pView->EnableControl(IDC_LOG_FILE_NAME, false);
        m_pView->EnableControl(IDC_BROWSE_LOG_FILE, false);
        m_pView->EnableControl(IDC_APPLY, true);
    }
    const std::string cut = CutErrorText(reason);
    AddMessage(FormatText("Logging stopped: %s.", cut.c_str()), true);
    // Said also where a script looks for failures.
    Explain(FormatText("the log stopped: %s; what it holds is whole, nothing more goes to it", cut.c_str()));
}

void CClientDlg::Explain(std::string_view words)
{
    m_strLastExplanation = words;
    if (IsDecodingResponses()) {
        AddMessage(ExplainedText(m_strLastExplanation), false);
        return;
    }
    if (m_bConsoleMode) WriteErrorLine(words);
}

void CClientDlg::WarnAboutRequestFile(std::string_view words)
{
    if (m_bConsoleMode) WriteErrorLine(words);
}

void CClientDlg::WriteErrorLine(std::string_view words)
{
    std::string line = "udptalvane: ";
    line += words;
    line += '\n';
    if (m_batch.IsHolding()) {
        m_batch.HoldErrorLine(line);
        return;
    }
    WriteErrorText(line);
}

void CClientDlg::WriteErrorText(std::string_view text)
{
    if (m_options.errorText) {
        m_options.errorText(text);
        return;
    }
    ::WriteErrorText(text);
}

void CClientDlg::LogOpenWarningBox()
{
    const std::string text = m_pLog->GetErrorText();
    std::optional<FileFailure> failure = m_pLog->GetOpenFailure();
    // The window's strip has the words in any case; the box while decoding.
    if (failure) m_strLastExplanation = ::ExplainLogOpenFailure(*failure);
    std::string words = failure && IsDecodingResponses() ? ::ExplainLogOpenFailure(*failure) : std::string();
    if (words.empty()) {
        m_pView->WarningBox(text);
        return;
    }
    // The text may end with its own line end already.
    const bool endsWithLine = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    m_pView->WarningBox(text + (endsWithLine ? "\r\n" : "\r\n\r\n") + ExplainedText(words));
}

bool CClientDlg::ConnectGateway(const std::string& address, int port, int inactivityCloseTime)
{
    return m_pSession->Connect(address, port, inactivityCloseTime);
}

void CClientDlg::AddPaneNote(const std::string& text)
{
    if (m_bConsoleMode) return;
    m_strMessages += StampText(m_clock, text);
    m_strMessages += "\r\n\r\n";
}

std::string CClientDlg::MessagesInProgress() const
{
    if (m_bConsoleMode) return std::string();
    // As AddMessage will add them: each side one message, in this order.
    std::string text;
    for (const std::string* side :
         {&m_pTranscript->RequestLinesInProgress(), &m_pTranscript->ResponseLinesInProgress()})
        if (!side->empty()) text += *side + "\r\n\r\n";
    return text;
}

SinkOpenResult CClientDlg::OpenOutput(OutputKind kind, const OutputSettings& settings)
{
    // A capture running ends first, with its note.
    if (kind == OutputKind::Capture) CloseOutput(kind);
    SinkOpenResult result = m_pOutputs->Open(kind, settings);
    if (result && kind == OutputKind::Capture) {
        m_strCapturePath = settings.path;
        AddPaneNote(FormatText("Capturing every datagram to the file '%s'.", settings.path.c_str()));
    }
    return result;
}

bool CClientDlg::CloseOutput(OutputKind kind)
{
    if (!m_pOutputs->Close(kind)) return false;
    if (kind == OutputKind::Capture)
        AddPaneNote(FormatText("Capture stopped; the file '%s' is complete.", m_strCapturePath.c_str()));
    return true;
}

void CClientDlg::DisconnectIfSessionLost()
{
    if (m_bConnected && !m_pSession->IsConnected()) OnDisconnect();
}

DialogFields CClientDlg::Fields()
{
    return DialogFields{&m_strIpAddress, &m_nPort,       &m_nCmd,          &m_strData,
                        &m_strLogFileName, &m_bLogToFile, &m_strMessages, &m_strRequestFileName};
}

bool CClientDlg::UpdateData(bool saveAndValidate)
{
    if (saveAndValidate) return m_pView->ReadFields(Fields());
    m_pView->WriteFields(Fields());
    return true;
}

void CClientDlg::RefreshPane()
{
    UpdateData(false);
    m_pView->ScrollMessagesToEnd();
}
