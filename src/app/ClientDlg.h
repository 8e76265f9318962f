#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ClientView.h"
#include "app/NullView.h"
#include "app/ReplySizeTap.h"
#include "batch/RequestRunner.h"
#include "batch/RunnerHost.h"
#include "client/CaptureFile.h"
#include "client/VelnClient.h"
#include "discovery/DeviceDiscovery.h"
#include "discovery/DiscoveryHost.h"
#include "facts/FactStream.h"
#include "log/MessageLog.h"
#include "messages/HartDevice.h"
#include "messages/HartExchangeContext.h"

class CCsvRecording;
class CHartResponse;
class CStringTokenizer;

// Seams for tests: the client's time-outs and the clocks. The program always
// uses the defaults.
struct ClientDlgOptions {
    VelnClientOptions client;
    // The millisecond tick of the inactivity check (ReadTickCount when empty);
    // the client's last-reply tick uses the same one unless it has its own.
    std::function<uint32_t()> tick;
    // The wait of a Sleep line (SleepMilliseconds when empty).
    std::function<void(uint32_t)> sleep;
    // The arrival time of replies, ms since the epoch (ReadWallClockMilliseconds when empty).
    std::function<int64_t()> wallClock;
    // The request file's bound, and the window's view of the waits for it.
    RequestFileReadOptions requestFile;
};

// The main dialog, in both modes. It is no widget: the window reaches it
// through its handlers, and it reaches the window only through IClientView
// (in console mode, and until a window sets itself, a view that does
// nothing). It composes the request-file runner and device discovery, which
// reach it through their host interfaces, and keeps their operations as its
// own, forwarding.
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
    // adds it and "\r\n\r\n" to m_strMessages unless in console mode or while
    // the request file's own log is open. When a write to the log file fails,
    // the log file is closed and logging stops, once, with the stamped line
    // "Logging stopped: <reason>." (never to that file); a run under way then
    // ends as after a file error.
    void AddMessage(std::string text, bool timestamp) override;
    // Adds the stamped text to m_strMessages only (never to the log): a
    // note of the window about its own doings. Nothing in console mode or
    // while the request file's own log is open.
    void AddPaneNote(const std::string& text);
    // The report of the exchange under way as the pane will show it once it
    // is passed on (its request side, then its response side, each as one
    // message); empty when no exchange runs or its texts would not reach
    // the pane.
    std::string MessagesInProgress() const;
    // Opens a gateway session and shows what the client reported; never throws.
    bool ConnectGateway(const std::string& address, int port, int inactivityCloseTime) override;
    // Whether each HART response shown (by Send, discovery and request lines)
    // is followed by its one-line explanation "Decoded: ...", and each message
    // that gives an error as a number or an internal name by its words
    // "Explained: ..." (unstamped; a warning box gets them as its second
    // paragraph). Off at start.
    void SetDecodeResponses(bool decode);
    bool IsDecodingResponses() const { return m_bDecodeResponses; }

    // --- window handlers
    bool OnInitDialog();
    void OnConnect();
    void OnDisconnect();
    void OnTimer(int timerId);
    void Shutdown();
    void OnClose();
    void OnOK();
    void OnCancel();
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
    std::unique_ptr<CHartResponse> SendCmd0(uint16_t expandedDeviceType, uint32_t deviceId, bool longAddress);
    std::string GetDeviceTag(uint16_t expandedDeviceType, uint32_t deviceId, int command);
    int GetVELNParams(CHartDevice* pGateway);
    int GetConnectedDevices(CHartDevice* pGateway);

    // --- request-file runner
    void OnRun();
    void OnStop();
    // Plays m_strRequestFileName (trimmed) once (CRequestRunner::RunRequestFile).
    bool RunRequestFile();
    void RunLoopPass();
    void StopRunner();
    bool IsRunning() const { return m_runner.IsRunning(); }
    // A file error ended the last run early (reported, not raised).
    bool RunEndedByFileError() const { return m_runner.RunEndedByFileError(); }

    // --- runner commands
    bool RunGatewayCommand(CStringTokenizer& tokenizer, const std::string& line);
    bool RunLogFileCommand(CStringTokenizer& tokenizer, const std::string& line);
    bool RunSleepCommand(CStringTokenizer& tokenizer, const std::string& line);
    bool RunRequestLine(CStringTokenizer& tokenizer, const std::string& line);

    // --- capture
    // Writes every datagram the client sends and takes from now on into a
    // pcap capture file at path (created, or truncated), replacing any capture
    // running (which ends first). False, with the reason in errorText and no
    // capture running, when the file cannot be created. A write that fails later stops the
    // capture with the stamped message "Capture stopped: <reason>."; the
    // exchange goes on.
    bool StartCapture(const std::string& path, std::string& errorText);
    // Ends the capture, closing its file; harmless when none runs.
    void StopCapture();
    // True while a capture runs (not after StopCapture or a failed write).
    bool IsCapturing() const;

    // --- facts and the CSV recording
    // The stream every HART response shown (by Send, discovery and request
    // lines, decoded or not) goes into: the device store the views read and
    // the values they and the CSV recording subscribe to. Its observers are
    // called on the thread of the exchange (see IFactObserver).
    CFactStream& Facts() { return m_facts; }
    // Records every process value from now on into a CSV file at path
    // (created, or an existing one replaced), replacing any recording running
    // (which ends first). False, with the reason in errorText and nothing
    // recording, when the file cannot be created. A write that fails later
    // stops the recording with the stamped message "CSV recording stopped:
    // <reason>."; the exchange goes on.
    bool StartCsvRecording(const std::string& path, std::string& errorText);
    // Ends the recording, closing its file; harmless when none runs.
    void StopCsvRecording();
    // True while a recording runs (not after StopCsvRecording or a failed write).
    bool IsRecordingCsv() const;

    // --- read access for the window, the console and tests
    CVelnClient& Client() { return *m_pClient; }
    CMessageLog& Log() override { return *m_pLog; }
    // The components and the state they own (m_deviceList, m_deviceIndex;
    // the runner's flags and recorded lines).
    CDeviceDiscovery& Discovery() { return m_discovery; }
    const CRequestRunner& Runner() const { return m_runner; }
    const std::vector<std::unique_ptr<CHartDevice>>& DeviceList() const { return m_discovery.m_deviceList; }
    bool IsConsoleMode() const override { return m_bConsoleMode; }
    bool IsConnectedFlag() const { return m_bConnected; }
    bool IsLogActive() const { return m_bLogActive; }
    std::string LoopCommands() const { return m_runner.LoopCommands(); }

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
    uint32_t m_dwInactivityCloseTime = 600000;

private:
    DialogFields Fields();
    // The one road of every HART request (Send, discovery, request lines):
    // sends the frame through the client, passes on the report's request and
    // response texts (each when not empty), and gives the response, or none.
    std::unique_ptr<CHartResponse> ExchangeFrame(const uint8_t* frame, std::size_t frameLength) override;
    // Shows a HART response's rendering and, while responses are decoded,
    // the explanation of the frame it carries (unstamped).
    void AddResponseMessage(const CHartResponse& response) override;
    // ExchangeFrame and AddResponseMessage, with the console echo of all
    // their entries held to the end and written in one go (the log file gets
    // each entry at once, as always).
    std::unique_ptr<CHartResponse> ExchangeFrameAndShowResponse(const uint8_t* frame,
                                                                std::size_t frameLength) override;
    uint32_t Tick() const;
    // Lets the report show its lines as the client writes them
    // (MessagesInProgress), until EndReportInProgress.
    void WatchReport(CExchangeReport& report);
    void EndReportInProgress();
    // An exchange failed and the client closed the socket of the dialog's
    // own session: the window shows it disconnected (OnDisconnect).
    void DisconnectIfSessionLost();
    // A write to the log file failed: logging stops and says so once.
    void StopLoggingAfterFailure(const std::string& reason);
    // The words for the error numbers and internal names of a message text,
    // while responses are decoded; empty otherwise or when it holds none.
    std::string ExplainMessage(const std::string& text) const;
    // A warning box of the text, with its words as a second paragraph.
    void ExplainedWarningBox(const std::string& text);
    // The client's tap: the reply-size tap while responses are decoded (on
    // to the capture, if any), otherwise the capture itself, or none.
    void UpdateDatagramTap(IDatagramTap* capture);

    // The runner's host.
    bool IsGatewayConnected() override { return m_pClient->IsConnected(); }
    void CloseGatewaySession() override { m_pClient->CloseSession(); }
    void SetLogActive(bool active) override { m_bLogActive = active; }
    void ScheduleLoopPass(uint32_t pauseMs) override;
    void RestoreRunControls(bool reenableApply) override;
    // Discovery's host.
    void AddDeviceTag(const std::string& tag) override { m_pView->AddTag(tag); }
    void SelectDeviceTag(int index) override { m_pView->SelectTag(index); }

    CNullView m_nullView;
    IClientView* m_pView;
    ClientDlgOptions m_options;
    std::unique_ptr<CMessageLog> m_pLog;
    std::unique_ptr<CVelnClient> m_pClient;
    bool m_bConsoleMode;
    bool m_bLogActive;
    bool m_bDecodeResponses = false;
    // The request and sender of each reply, for the decoded rendering.
    CHartExchangeContext m_exchangeContext;
    // The report under way, side by side (WatchReport).
    std::string m_reportRequestLines;
    std::string m_reportResponseLines;
    // The size of the last reply, for the words on one too short.
    CReplySizeTap m_replyTap;

    CRequestRunner m_runner;
    CDeviceDiscovery m_discovery;

    // Capture: the file the client's tap writes into (none when no capture
    // was started); kept after a failed write, closed, until the next
    // StartCapture or StopCapture.
    std::unique_ptr<CCaptureFile> m_pCapture;
    std::string m_strCapturePath; // the file of the capture last started

    // The facts of every response shown, and the CSV recording subscribed to
    // them (kept after a failed write, closed, until the next start or stop).
    CFactStream m_facts;
    std::unique_ptr<CCsvRecording> m_pCsv;
};
