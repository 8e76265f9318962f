#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ClientView.h"
#include "app/NullView.h"
#include "batch/RequestRunner.h"
#include "batch/RunnerHost.h"
#include "discovery/DeviceDiscovery.h"
#include "discovery/DiscoveryHost.h"
#include "facts/FactStream.h"
#include "log/EntryBatch.h"
#include "log/MessageLog.h"
#include "discovery/HartDevice.h"
#include "outputs/SessionOutputs.h"
#include "session/GatewaySession.h"
#include "transcript/Transcript.h"

// How the session goes about its exchanges: the command line's options and
// the check boxes and the time-out field of the window's "Connection
// settings". All off at start but the repeats of busy and delayed replies,
// which every HART master makes; the time-out 30 s.
struct SessionBehaviour {
    bool retryBusy = true;         // busy and delayed replies repeated (off: --no-retry-busy)
    bool keepAlive = false;        // an idle session kept open (--keep-alive; SetKeepAlive)
    bool reconnect = false;        // a looping file's lost session opened again (--reconnect)
    bool anyTransactionId = false; // any datagram from the gateway is the reply (--any-transaction-id)
    uint32_t timeoutMs = 30000;    // a send's and a reply's time-out, from the next Connect (--timeout)
    unsigned parallel = 1;         // requests under way at once (--parallel)
    DiscoveryWay discoveryWay = DiscoveryWay::Auto; // how Get Device List lists devices (--discovery)
    bool wrap77 = false;           // a file's requests to sub-devices inside Cmd 77 (--wrap77)
};

// What the session's client has seen.
struct SessionState {
    uint64_t droppedReplies = 0;  // replies dropped so far for another transaction id
    std::string security;         // the open channel's security ("TLS 1.3, ..."; empty: plain or none)
};

// Seams for tests: the client's time-outs and the clocks. The program always
// uses the defaults (but for the window's wait hook).
struct ClientDlgOptions {
    // The client's time-outs and its wait hook (the clock below is its clock).
    VelnClientOptions client;
    // The clock of every stamp, arrival time, the inactivity check and the
    // deadlines (SystemClock() when none); not owned.
    const IClock* clock = nullptr;
    // The wait of a Sleep line (the clock's Sleep when empty).
    std::function<void(uint32_t)> sleep;
    // The request file's bound, and the window's view of the waits for it.
    RequestFileReadOptions requestFile;
    // Where console mode's lines for standard error go, each whole with its
    // line end (the platform's standard error when empty).
    std::function<void(std::string_view)> errorText;
    // Asked by the runner after every line and while it reads the file: true
    // ends the run at once with its closing steps (console mode: a signal
    // that ends the program). None: never.
    std::function<bool()> endRunAsked;
};

// The main dialog, in both modes. It is no widget: the window reaches it
// through its handlers, and it reaches the window only through IClientView
// (in console mode, and until a window sets itself, a view that does
// nothing). It holds the fields, the log and the handlers' state, and is
// where the window and the console meet the gateway session (which owns the
// client and the road of every exchange), the request-file runner and device
// discovery; it is the sink of all their texts (AddMessage).
class CClientDlg : private IRunnerHost, private IDiscoveryHost {
public:
    CClientDlg(IClientView* view, bool consoleMode, ClientDlgOptions options = {});
    virtual ~CClientDlg();
    CClientDlg(const CClientDlg&) = delete;
    CClientDlg& operator=(const CClientDlg&) = delete;

    // The window to talk to (the window sets itself after it is built); none:
    // the view that does nothing.
    void SetView(IClientView* view) { m_pView = view ? view : &m_nullView; }

    // --- state and reporting
    // Stamps the text when asked, hands it to the log while m_bLogActive, and
    // adds it and "\r\n\r\n" to m_strMessages unless in console mode (while
    // the request file's own log is open too: the window shows its run). When a write to the log file fails,
    // the log file is closed and logging stops, once, with the stamped line
    // "Logging stopped: <reason>." (never to that file); a run under way then
    // ends as after a file error.
    void AddMessage(std::string text, bool timestamp) override;
    // AddMessage of an unstamped text, copied only where it is kept.
    void AddText(std::string_view text) override;
    // AddMessage of a text to stamp, stamped into a buffer kept for it.
    void AddStampedText(std::string_view text) override;
    // Adds the stamped text to m_strMessages only (never to the log): a
    // note of the window about its own doings. Nothing in console mode.
    void AddPaneNote(const std::string& text);
    // The report of the exchange under way as the pane will show it once it
    // is passed on (its request side, then its response side, each as one
    // message); empty when no exchange runs or in console mode.
    std::string MessagesInProgress() const;
    // Opens a gateway session and shows what the client reported; never
    // throws (CGatewaySession::Connect).
    bool ConnectGateway(const std::string& address, int port, int inactivityCloseTime);
    // Whether each HART response shown (by Send, discovery and request lines)
    // is followed by its one-line explanation "Decoded: ...", and each
    // failure given as a number or an internal name by its words
    // "Explained: ..." (unstamped; a warning box gets them as its second
    // paragraph). Off at start.
    void SetDecodeResponses(bool decode) { m_pTranscript->SetDecodeResponses(decode); }
    bool IsDecodingResponses() const { return m_pTranscript->IsDecodingResponses(); }

    // --- the words for errors, whether responses are decoded or not
    // Every failure that has words (a failed exchange, a refused session,
    // wrong connect arguments, a log or request file that cannot be opened)
    // gives them here: while responses are decoded as the "Explained: ..."
    // message; otherwise, in console mode, as the line "udptalvane: <words>"
    // on standard error (after the exchange's texts it explains); the
    // messages themselves stay as they are. In both modes the words are kept
    // as the last explanation, for the window's status strip.
    // The words of the last failure explained; empty at start and after
    // ClearLastExplanation (the window clears it at the user's next action).
    const std::string& LastExplanation() const { return m_strLastExplanation; }
    void ClearLastExplanation() { m_strLastExplanation.clear(); }

    // All of the session's behaviour at once (a keep-alive as SetKeepAlive does).
    SessionBehaviour Behaviour() const;
    void SetBehaviour(const SessionBehaviour& behaviour);
    // The channel of the client's next socket.
    const ChannelSettings& Channel() const { return m_pSession->Client().GetChannel(); }
    void SetChannel(ChannelSettings channel) { m_pSession->Client().SetChannel(std::move(channel)); }
    // Whether a session with the gateway is open (its socket's, whatever the
    // fields say), and what its client has seen.
    bool IsSessionOpen() const { return m_pSession->IsConnected(); }
    SessionState State() const;
    // One exchange of the frame on the session, shown as a request line's
    // (CGatewaySession::ExchangeAndShow).
    ExchangeOutcome ExchangeAndShow(const uint8_t* frame, std::size_t length)
    {
        return m_pSession->ExchangeAndShow(frame, length);
    }
    const IClock& Clock() const { return m_clock; }

    // --- published messages (ClientDlgMonitor.cpp)
    // Subscribes to every device's published messages on the open session
    // (CGatewaySession::SubscribeToPublished) and says how that went in one
    // stamped message; true when the gateway took it (response code 0 or 8).
    bool SubscribeToPublished();
    // Reads and shows what was published meanwhile, waiting at most waitMs
    // (CGatewaySession::ReadPublished); then sends a keep-alive when one is
    // due, so an open session stays open. Gives how many came.
    uint64_t ReadPublished(uint32_t waitMs);
    // The published messages the session has taken so far.
    uint64_t PublishedCount() const { return m_pSession->PublishedCount(); }
    // The window's monitor: starts (subscribes, then reads every
    // kMonitorPeriodMs on IDT_MONITOR) or stops it; with no session open it
    // only warns "Connect to a gateway first.". It stops by itself when the
    // session ends.
    void OnMonitorPublished();
    bool IsMonitoring() const { return m_bMonitoring; }
    static constexpr uint32_t kMonitorPeriodMs = 100;

    // --- window handlers
    bool OnInitDialog();
    void OnConnect();
    void OnDisconnect();
    void OnTimer(int timerId);
    void Shutdown();
    void OnClose();
    void OnOK();
    void OnLogToFile();
    void OnChangeLogFileName();
    void OnApply();
    void OnBrowseLogFile();
    void OnBrowseRequestFile();
    void OnClearMessages();
    void OnSysCommand(unsigned commandId);
    // Data exchange: true reads the fields into the members (false when a
    // check failed), false writes the members into the fields.
    bool UpdateData(bool saveAndValidate);
    // Values into the controls, then the pane scrolled to its last line.
    void RefreshPane();

    // --- Send
    void OnSend();

    // --- discovery
    void OnGetDeviceList();
    int GetDeviceList();
    // The Device Tag list's selection changed: the Cmd 77 box is enabled while
    // the selected device is a sub-device whose card and channel are known.
    void OnSelchangeDeviceTag();

    // --- request-file runner
    void OnRun();
    void OnStop();
    // Plays m_strRequestFileName (trimmed) once (CRequestRunner::RunRequestFile).
    bool RunRequestFile();
    void RunLoopPass() { m_runner.RunLoopPass(); }
    void StopRunner() { m_runner.StopRunner(); }
    bool IsRunning() const { return m_runner.IsRunning(); }
    // A file error ended the last run early (reported, not raised).
    bool RunEndedByFileError() const { return m_runner.RunEndedByFileError(); }
    // Why the last run's file could not be taken whole (empty: it could).
    const std::string& RunProblemText() const { return m_runner.ReadProblemText(); }
    // The request lines of the loop the last run holds, as CRequestRunner::LoopCommands.
    std::string RunLoopCommands() const { return m_runner.LoopCommands(); }
    // The run's counts, and its own log file (empty when it has none open).
    const CRequestRunner::RunCounts& RunCounts() const { return m_runner.Counts(); }
    std::string RunLogFileName() const
    {
        return m_runner.IsRunnerLogging() ? m_runner.RunnerLogFileName() : std::string();
    }

    // --- the log file
    // Starts the log in the file (CMessageLog::StartLogging).
    bool StartLogging(const std::string& fileName) { return m_pLog->StartLogging(fileName); }
    bool IsLogging() { return m_pLog->IsLogging(); }
    // Why the last log file could not be opened (none after a success).
    std::optional<FileFailure> LogOpenFailure() const { return m_pLog->GetOpenFailure(); }

    // --- outputs
    // Opens an output of the session (CSessionOutputs::Open), replacing any
    // of its kind. A capture says so in the pane, "Capturing every datagram
    // to the file '<path>'.", after the one running ended.
    SinkOpenResult OpenOutput(OutputKind kind, const OutputSettings& settings);
    // Ends it (CSessionOutputs::Close); a capture that ran until now says
    // "Capture stopped; the file '<path>' is complete." in the pane.
    bool CloseOutput(OutputKind kind);
    bool IsOutputOpen(OutputKind kind) const { return m_pOutputs->IsOpen(kind); }
    std::string OutputSummary(OutputKind kind) const { return m_pOutputs->Summary(kind); }
    // Ends it, giving what it did not deliver (CSessionOutputs::Finish).
    std::size_t FinishOutput(OutputKind kind) { return m_pOutputs->Finish(kind); }
    // Whether a capture or recording was closed by a failure (CSessionOutputs::AnyOutputStopped).
    bool AnyOutputStopped() const { return m_pOutputs->AnyOutputStopped(); }

    // --- facts
    // The stream every HART response shown (by Send, discovery and request
    // lines, decoded or not) goes into: the device store the views read and
    // the values they and the CSV recording subscribe to. Its observers are
    // called on the thread of the exchange (see IFactObserver).
    CFactStream& Facts() { return m_pSession->Facts(); }

    // --- read access for the window, the console and tests
    const std::vector<std::unique_ptr<CHartDevice>>& DeviceList() const { return m_discovery.Devices(); }
    bool IsConsoleMode() const override { return m_bConsoleMode; }
    bool IsConnectedFlag() const { return m_bConnected; }
    bool IsLogActive() const { return m_bLogActive; }

    // Field members (data exchange binds them to the controls).
    std::string m_strIpAddress;
    int m_nPort = 20004;
    int m_nCmd = 0;
    std::string m_strData;
    std::string m_strLogFileName;
    bool m_bLogToFile = false;
    std::string m_strMessages;
    std::string m_strRequestFileName;

    // Working state.
    bool m_bConnected = false;
    bool m_bMonitoring = false;
    bool m_bMonitorKeepsAlive = false; // the monitor turned the keep-alives on
    uint32_t m_dwInactivityCloseTime = 600000;

private:
    // The timer that watches the idle session once it is connected: the
    // inactivity close, or while kept alive the keep-alive's.
    void ArmIdleTimer();
    void KillIdleTimer();

    DialogFields Fields();
    // The steps of AddMessage for a line as it is shown.
    void AddLine(std::string_view line);
    // AddLine's way when the log takes the line at once (or not at all).
    void AddUnheldLine(std::string_view line);
    // An exchange failed and the client closed the socket of the dialog's
    // own session: the window shows it disconnected (OnDisconnect).
    void DisconnectIfSessionLost();
    // A write to the log file failed: logging stops and says so once.
    void StopLoggingAfterFailure(const std::string& reason);
    // A warning box of the log's error text, with the words for its failure
    // (while responses are decoded) as a second paragraph.
    void LogOpenWarningBox();

    // The session's sink: the words for a failure (see LastExplanation).
    void Explain(std::string_view words) override;
    // The runner's words about its file: standard error in console mode.
    void WarnAboutRequestFile(std::string_view words) override;
    // "udptalvane: <words>" on standard error, held with the exchange's
    // texts while they are held.
    void WriteErrorLine(std::string_view words);
    // A text for standard error, to the errorText seam if there is one.
    void WriteErrorText(std::string_view text);
    // The session's sink: the log gets an exchange's entries in one batch
    // (one write to the file, one to the console).
    void BeginExchangeTexts() override { m_batch.Begin(); }
    void EndExchangeTexts() noexcept override;
    void WriteHeldTexts() noexcept override;
    // Writes the entries held so far; false when it failed (said, once).
    void WriteHeldEntries() noexcept;
    // The log's writes failed with this reason: logging stops, once.
    void OnLogWriteFailed(const std::string& reason);
    // Keeps an idle session open (the session's SetKeepAlive): while on, the
    // window's inactivity close (IDT_INACTIVITY_CLOSE) is not armed and a
    // session left idle gets a keep-alive at half its inactivity close time
    // (IDT_KEEP_ALIVE), as the user asked the session to stay. Off at start.
    void SetKeepAlive(bool keepAlive);
    // The runner's host.
    CMessageLog& Log() override { return *m_pLog; }
    void SetLogActive(bool active) override { m_bLogActive = active; }
    void ScheduleLoopPass(uint32_t pauseMs) override;
    void RestoreRunControls(bool reenableApply) override;
    void RunnerSessionOpened() override;
    // Discovery's host.
    void AddDeviceTag(const std::string& tag) override { m_pView->AddTag(tag); }
    void SelectDeviceTag(int index) override { m_pView->SelectTag(index); }

    CNullView m_nullView;
    IClientView* m_pView;
    ClientDlgOptions m_options;
    const IClock& m_clock;
    // The session with the gateway (the client, and the road of every
    // exchange), made before the log; both live until the destructor's end.
    std::unique_ptr<CGatewaySession> m_pSession;
    // Its transcript: the texts of its events, to AddMessage (made after it,
    // ended before it).
    std::unique_ptr<CTranscript> m_pTranscript;
    // Its outputs (capture, recordings), made after it and ended before it.
    std::unique_ptr<CSessionOutputs> m_pOutputs;
    std::unique_ptr<CMessageLog> m_pLog;
    bool m_bConsoleMode;
    bool m_bLogActive;
    std::string m_strCapturePath; // the file of the capture last started
    // The log's entries of the exchange under way, and the lines for
    // standard error with them, held while its texts come.
    CEntryBatch m_batch;
    std::string m_strLastExplanation;
    std::string m_stampedText; // the buffer of AddStampedText

    CRequestRunner m_runner;
    CDeviceDiscovery m_discovery;
};
