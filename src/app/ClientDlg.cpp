#include "app/ClientDlg.h"

#include "app/CsvRecording.h"
#include "app/ErrorExplanation.h"
#include "log/Timestamp.h"
#include "messages/Format.h"
#include "messages/HartReplyDecoder.h"
#include "messages/TextError.h"
#include "platform/Clock.h"
#include "platform/FileError.h"

CClientDlg::CClientDlg(IClientView* view, bool consoleMode, ClientDlgOptions options)
    : m_pView(view ? view : &m_nullView), m_options(std::move(options)), m_bConsoleMode(consoleMode),
      m_bLogActive(consoleMode), m_runner(*this, m_options.sleep, m_options.requestFile), m_discovery(*this)
{
    if (!m_options.client.tick && m_options.tick) m_options.client.tick = m_options.tick;
    // The client first, then the log.
    m_pClient = std::make_unique<CVelnClient>(m_options.client);
    m_pLog = std::make_unique<CMessageLog>();
    if (m_bConsoleMode) m_pLog->SetConsoleEcho(true);
}

CClientDlg::~CClientDlg()
{
    StopCsvRecording();
    m_discovery.m_deviceList.clear();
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
    // that sees its datagrams is still there.
    try {
        m_pClient->CloseSession();
    } catch (...) {
    }
    m_pClient.reset();
}

void CClientDlg::AddMessage(std::string text, bool timestamp)
{
    std::string line = timestamp ? StampText(text) : std::move(text);
    std::string failure;
    if (m_bLogActive) {
        try {
            m_pLog->LogMessage(line, false);
        } catch (const CFileError& error) {
            // The log has closed its file; from here on the run owns no log.
            failure = error.what();
            m_runner.OnLogStopped();
        }
    }
    if (!m_bConsoleMode && !m_runner.IsRunnerLogging()) {
        m_strMessages += line;
        m_strMessages += "\r\n\r\n";
    }
    if (!failure.empty()) StopLoggingAfterFailure(failure);
    if (m_bDecodeResponses) {
        std::string explanation = ExplainMessage(line);
        if (!explanation.empty()) AddMessage(ExplainedText(explanation), false);
    }
}

void CClientDlg::SetDecodeResponses(bool decode)
{
    m_bDecodeResponses = decode;
    UpdateDatagramTap(IsCapturing() ? m_pCapture.get() : nullptr);
}

void CClientDlg::UpdateDatagramTap(IDatagramTap* capture)
{
    m_replyTap.SetNext(capture);
    m_pClient->SetDatagramTap(m_bDecodeResponses ? &m_replyTap : capture);
}

std::string CClientDlg::ExplainMessage(const std::string& text) const
{
    if (!m_bDecodeResponses) return std::string();
    ErrorExplanationContext context;
    if (!m_pClient->GetAddress().empty())
        context.gateway = m_pClient->GetAddress() + ":" + std::to_string(m_pClient->GetPort() & 0xFFFF);
    context.sendTimeoutMs = m_options.client.sendTimeoutMs;
    context.receiveTimeoutMs = m_options.client.receiveTimeoutMs;
    context.replyLength = m_replyTap.LastReplyLength();
    return ExplainErrorText(text, context);
}

void CClientDlg::ExplainedWarningBox(const std::string& text)
{
    std::string explanation = ExplainMessage(text);
    if (explanation.empty()) {
        m_pView->WarningBox(text);
        return;
    }
    // The text may end with its own line end already.
    const bool endsWithLine = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
    m_pView->WarningBox(text + (endsWithLine ? "\r\n" : "\r\n\r\n") + ExplainedText(explanation));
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
    AddMessage(FormatText("Logging stopped: %s.", CutErrorText(reason).c_str()), true);
}

bool CClientDlg::ConnectGateway(const std::string& address, int port, int inactivityCloseTime)
{
    CExchangeReport report;
    bool result = false;
    m_exchangeContext.Reset();
    m_replyTap.Forget();
    WatchReport(report);
    try {
        result = m_pClient->Connect(address, port, inactivityCloseTime, &report);
    } catch (const std::exception& error) {
        EndReportInProgress();
        AddMessage(CutErrorText(error.what()), true);
        return false;
    }
    EndReportInProgress();
    if (!report.GetRequestText().empty()) AddMessage(report.GetRequestText(), false);
    if (!report.GetResponseText().empty()) AddMessage(report.GetResponseText(), false);
    if (result && report.GetSessionStatus() != 0) {
        AddMessage("InitSession returned an Error Response Status code.", true);
        result = false;
    }
    return result;
}

std::unique_ptr<CHartResponse> CClientDlg::ExchangeFrame(const uint8_t* frame, std::size_t frameLength)
{
    CExchangeReport report;
    m_exchangeContext.NoteRequest(frame, frameLength);
    m_replyTap.Forget();
    WatchReport(report);
    std::unique_ptr<CHartResponse> response;
    try {
        response = m_pClient->SendHartRequest(frame, static_cast<int>(frameLength), &report);
    } catch (...) {
        EndReportInProgress();
        throw;
    }
    EndReportInProgress();
    if (response) m_exchangeContext.NoteReply(response->Data().data(), response->GetDataLength());
    if (!report.GetRequestText().empty()) AddMessage(report.GetRequestText(), false);
    if (!report.GetResponseText().empty()) AddMessage(report.GetResponseText(), false);
    return response;
}

std::unique_ptr<CHartResponse> CClientDlg::ExchangeFrameAndShowResponse(const uint8_t* frame,
                                                                         std::size_t frameLength)
{
    // On every way out the held echo goes out, so no entry waits past the
    // exchange.
    struct EchoBatch {
        CMessageLog& log;
        explicit EchoBatch(CMessageLog& held) : log(held) { log.HoldConsoleEcho(); }
        ~EchoBatch() { log.ReleaseConsoleEcho(); }
        EchoBatch(const EchoBatch&) = delete;
        EchoBatch& operator=(const EchoBatch&) = delete;
    } batch(*m_pLog);
    std::unique_ptr<CHartResponse> response = ExchangeFrame(frame, frameLength);
    if (response) AddResponseMessage(*response);
    return response;
}

void CClientDlg::AddResponseMessage(const CHartResponse& response)
{
    AddMessage(response.ToString(), false);
    const std::vector<uint8_t>& datagram = response.Datagram();
    if (m_bDecodeResponses) {
        AddMessage(DecodeHartMessage(datagram.data(), datagram.size(), m_exchangeContext.Context()), false);
    }
    const int64_t arrival = m_options.wallClock ? m_options.wallClock() : ReadWallClockMilliseconds();
    m_facts.OnReply(datagram.data(), datagram.size(), m_exchangeContext.Context(), arrival);
}

void CClientDlg::AddPaneNote(const std::string& text)
{
    if (m_bConsoleMode || m_runner.IsRunnerLogging()) return;
    m_strMessages += StampText(text);
    m_strMessages += "\r\n\r\n";
}

void CClientDlg::WatchReport(CExchangeReport& report)
{
    EndReportInProgress();
    if (m_bConsoleMode) return;
    report.SetLineObserver([this](const std::string& line, bool requestSide) {
        std::string& side = requestSide ? m_reportRequestLines : m_reportResponseLines;
        if (!side.empty()) side += "\r\n";
        side += line;
    });
}

void CClientDlg::EndReportInProgress()
{
    m_reportRequestLines.clear();
    m_reportResponseLines.clear();
}

std::string CClientDlg::MessagesInProgress() const
{
    if (m_bConsoleMode || m_runner.IsRunnerLogging()) return std::string();
    // As AddMessage will add them: each side one message, in this order.
    std::string text;
    for (const std::string* side : {&m_reportRequestLines, &m_reportResponseLines})
        if (!side->empty()) text += *side + "\r\n\r\n";
    return text;
}

void CClientDlg::DisconnectIfSessionLost()
{
    if (m_bConnected && !m_pClient->IsConnected()) OnDisconnect();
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

uint32_t CClientDlg::Tick() const
{
    return m_options.tick ? m_options.tick() : ReadTickCount();
}

