#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ClientView.h"
#include "client/CaptureFile.h"
#include "client/VelnClient.h"
#include "log/MessageLog.h"
#include "messages/HartDevice.h"
#include "messages/HartExchangeContext.h"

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
};

// The main dialog and holder of all working state, in both modes. It is no
// widget: the window reaches it through its handlers, and it reaches the
// window only through IClientView. In console mode it has no view, and no
// operation that touches a control is reached.
class CClientDlg {
public:
    CClientDlg(IClientView* view, bool consoleMode, ClientDlgOptions options = {});
    virtual ~CClientDlg();
    CClientDlg(const CClientDlg&) = delete;
    CClientDlg& operator=(const CClientDlg&) = delete;

    // The window to talk to (the window sets itself after it is built).
    void SetView(IClientView* view) { m_pView = view; }

    // --- state and reporting
    // Stamps the text when asked, hands it to the log while m_bLogActive, and
    // adds it and "\r\n\r\n" to m_strMessages unless in console mode or while
    // the request file's own log is open.
    void AddMessage(std::string text, bool timestamp);
    // Opens a gateway session and shows what the client reported; never throws.
    bool ConnectGateway(const std::string& address, int port, int inactivityCloseTime);
    // Whether each HART response shown (by Send, discovery and request lines)
    // is followed by its one-line explanation "Decoded: ..." (off at start).
    void SetDecodeResponses(bool decode) { m_bDecodeResponses = decode; }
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
    bool RunRequestFile();
    void RunLoopPass();
    void StopRunner();
    bool IsRunning() const { return m_bRunning.load(); }
    // A file error ended the last first pass early (reported, not raised).
    bool RunEndedByFileError() const { return m_bRunFileError; }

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

    // --- read access for the window, the console and tests
    CVelnClient& Client() { return *m_pClient; }
    CMessageLog& Log() { return *m_pLog; }
    const std::vector<std::unique_ptr<CHartDevice>>& DeviceList() const { return m_deviceList; }
    bool IsConsoleMode() const { return m_bConsoleMode; }
    bool IsConnectedFlag() const { return m_bConnected; }
    bool IsLogActive() const { return m_bLogActive; }
    std::string LoopCommands() const;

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
    std::vector<std::unique_ptr<CHartDevice>> m_deviceList;
    uint16_t m_deviceIndex = 0;

private:
    DialogFields Fields();
    // The one road of every HART request (Send, discovery, request lines):
    // sends the frame through the client, passes on the report's request and
    // response texts (each when not empty), and gives the response, or none.
    std::unique_ptr<CHartResponse> ExchangeFrame(const uint8_t* frame, std::size_t frameLength);
    // Shows a HART response's rendering and, while responses are decoded,
    // the explanation of the frame it carries (unstamped).
    void AddResponseMessage(const CHartResponse& response);
    uint32_t Tick() const;
    // Discovery: sends a frame, shows the report, and checks the response;
    // gives the response when every check passed.
    std::unique_ptr<CHartResponse> ExchangeChecked(const std::vector<uint8_t>& frame, bool checkDataLength,
                                                   const std::string& noResponseText,
                                                   const std::string& wrongTypeText,
                                                   const std::string& shortDataText,
                                                   const std::string& errorStatusText);
    // Discovery: the checks of a response in their order (one came back, a
    // response type, at least 10 data bytes when checkDataLength, header
    // status and response code 0). Gives the response and shows its rendering
    // when all pass; otherwise shows the failure's text and the rendering (if
    // any) and gives none.
    std::unique_ptr<CHartResponse> CheckDiscoveryResponse(std::unique_ptr<CHartResponse> response,
                                                          bool checkDataLength, const std::string& noResponseText,
                                                          const std::string& wrongTypeText,
                                                          const std::string& shortDataText,
                                                          const std::string& errorStatusText);
    // Discovery: one entry of a device list reply: its Cmd 0, its record and
    // its tag. False when a step failed, which ends the batch.
    bool AddConnectedDevice(CHartDevice* pGateway, uint16_t expandedDeviceType, uint32_t deviceId);
    // Runner: dispatches one trimmed command line by its keyword and gives its
    // result. A Loop line sets isLoopMark (and, in the first pass, the running
    // flag); in a loop pass a failed request line counts as done.
    bool RunCommandLine(const std::string& line, bool firstPass, bool& isLoopMark);
    // Runner: the end of the first pass. Arms the step timer and gives true
    // when the run goes on looping; otherwise closes what the file opened,
    // clears the loop state and gives the result.
    bool CloseRunAfterFirstPass(bool result);
    // Runner: the end of a run at a loop pass that finds nothing to run.
    void EndRun();
    // Runner: the controls as after a run, and the pane refreshed.
    void RestoreRunControls();
    // Runner: clears the running flag and the recorded lines.
    void ClearLoopState();
    // Runner: a window to drive (window mode with a view).
    bool HasRunnerWindow() const { return m_pView && !m_bConsoleMode; }

    IClientView* m_pView;
    ClientDlgOptions m_options;
    std::unique_ptr<CMessageLog> m_pLog;
    std::unique_ptr<CVelnClient> m_pClient;
    bool m_bConsoleMode;
    bool m_bLogActive;
    bool m_bDecodeResponses = false;
    // The request and sender of each reply, for the decoded rendering.
    CHartExchangeContext m_exchangeContext;

    // Runner state; m_bRunning and m_strLoopCommands are written under m_csRunner.
    std::atomic<bool> m_bRunning{false};
    bool m_bRunnerConnected = false;
    bool m_bRunnerLogging = false;
    bool m_bReenableApply = false;
    bool m_bRunFileError = false;
    std::string m_strLoopCommands;
    mutable std::mutex m_csRunner;

    // Capture: the file the client's tap writes into (none when no capture
    // was started); kept after a failed write, closed, until the next
    // StartCapture or StopCapture.
    std::unique_ptr<CCaptureFile> m_pCapture;
};
