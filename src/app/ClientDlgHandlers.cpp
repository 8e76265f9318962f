// The dialog's handlers of its controls: initialisation, Connect and
// Disconnect, Get Device List, the timers, closing, the logging controls, the
// file pickers and Clear Messages. (Send and the runner have files of their
// own.)
#include "app/ClientDlg.h"

#include <algorithm>
#include <utility>

#include "app/BusyScope.h"
#include "app/FieldChecks.h"
#include "text/Format.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

bool CClientDlg::OnInitDialog()
{
    UpdateData(false);
    for (int id : {IDC_SEND, IDC_DISCONNECT, IDC_GET_DEVICE_LIST, IDC_LOG_FILE_NAME, IDC_BROWSE_LOG_FILE, IDC_APPLY,
                   IDC_STOP})
        m_pView->EnableControl(id, false);
    m_pView->EnableControl(IDC_CMD77_WRAP, false);
    return true;
}

void CClientDlg::OnConnect()
{
    if (!UpdateData(true)) return;
    m_strIpAddress = TrimWhiteSpace(m_strIpAddress);
    if (m_strIpAddress.empty()) {
        m_pView->WarningBox("Ip Address is empty.");
        m_pView->FocusControl(IDC_IP_ADDRESS);
        return;
    }
    if (!IsPortInRange(m_nPort)) {
        m_pView->WarningBox("Invalid Port number.");
        m_pView->FocusControl(IDC_PORT);
        return;
    }
    CBusyScope busy(*m_pView, [this] { RefreshPane(); });
    try {
        m_bConnected = ConnectGateway(m_strIpAddress, m_nPort, static_cast<int>(m_dwInactivityCloseTime));
        if (m_bConnected) {
            m_pView->EnableControl(IDC_CONNECT, false);
            m_pView->EnableControl(IDC_DISCONNECT, true);
            m_pView->EnableControl(IDC_SEND, true);
            m_pView->EnableControl(IDC_GET_DEVICE_LIST, true);
            ArmIdleTimer();
        } else {
            // Said in words, as a request file's gateway line does.
            AddMessage(FormatText("Failed connecting the Gateway, IpAddr: %s, Port: %s.", m_strIpAddress.c_str(),
                                  std::to_string(m_nPort).c_str()),
                       true);
        }
    } catch (const std::exception& error) {
        AddMessage(CutErrorText(error.what()), true);
    }
}

void CClientDlg::OnDisconnect()
{
    if (m_bConnected) KillIdleTimer();
    // The gateway is told the session ends.
    m_pSession->CloseSession();
    m_discovery.Clear();
    m_bConnected = false;
    AddMessage(kDisconnectedText, true);
    if (m_bConsoleMode) return;
    m_pView->EnableControl(IDC_CONNECT, true);
    m_pView->EnableControl(IDC_DISCONNECT, false);
    m_pView->EnableControl(IDC_SEND, false);
    m_pView->EnableControl(IDC_GET_DEVICE_LIST, false);
    m_pView->EnableControl(IDC_CMD77_WRAP, false);
    m_pView->ClearTags();
    RefreshPane();
}

void CClientDlg::OnGetDeviceList()
{
    m_discovery.ResetDeviceIndex();
    // After the last step: a session a failed exchange closed ends as a disconnect.
    CBusyScope busy(*m_pView, [this] {
        RefreshPane();
        DisconnectIfSessionLost();
    });
    if (GetDeviceList() != 0) m_pView->EnableControl(IDC_GET_DEVICE_LIST, false);
    OnSelchangeDeviceTag();
}

void CClientDlg::OnSelchangeDeviceTag()
{
    if (m_bConsoleMode) return;
    const int selected = m_pView->SelectedTagIndex();
    const CHartDevice* device = selected < 0 ? nullptr : m_discovery.FindByTag(m_pView->TagText(selected));
    // Disconnecting forgets the devices: the box goes with them.
    m_pView->EnableControl(IDC_CMD77_WRAP, device && device->GetIoChannel() && device->GetParent());
}

int CClientDlg::GetDeviceList()
{
    return m_discovery.GetDeviceList();
}

void CClientDlg::SetKeepAlive(bool keepAlive)
{
    if (keepAlive == m_pSession->IsKeepingAlive()) return;
    if (m_bConnected) KillIdleTimer();
    m_pSession->SetKeepAlive(keepAlive);
    if (m_bConnected) ArmIdleTimer();
}

SessionState CClientDlg::State() const
{
    const CVelnClient& client = m_pSession->Client();
    return SessionState{client.GetDroppedReplyCount(), client.GetSecurityText()};
}

SessionBehaviour CClientDlg::Behaviour() const
{
    SessionBehaviour behaviour;
    behaviour.retryBusy = m_pSession->IsRetryingBusy();
    behaviour.keepAlive = m_pSession->IsKeepingAlive();
    behaviour.reconnect = m_runner.IsReconnecting();
    behaviour.anyTransactionId = m_pSession->Client().IsTakingAnyTransactionId();
    behaviour.timeoutMs = m_pSession->Client().GetReceiveTimeout();
    behaviour.parallel = m_runner.Parallel();
    behaviour.discoveryWay = m_discovery.Way();
    behaviour.wrap77 = m_runner.IsWrapping77AtStart();
    return behaviour;
}

void CClientDlg::SetBehaviour(const SessionBehaviour& behaviour)
{
    m_pSession->SetRetryBusy(behaviour.retryBusy);
    SetKeepAlive(behaviour.keepAlive);
    m_runner.SetReconnect(behaviour.reconnect);
    m_pSession->Client().SetAnyTransactionId(behaviour.anyTransactionId);
    m_pSession->SetTimeouts(behaviour.timeoutMs, behaviour.timeoutMs);
    m_runner.SetParallel(behaviour.parallel);
    m_discovery.SetParallel(behaviour.parallel);
    m_discovery.SetWay(behaviour.discoveryWay);
    m_runner.SetWrap77(behaviour.wrap77);
}

void CClientDlg::ArmIdleTimer()
{
    if (!m_pSession->IsKeepingAlive()) {
        m_pView->SetTimer(IDT_INACTIVITY_CLOSE, m_dwInactivityCloseTime);
        return;
    }
    // Looked at four times per inactivity close time: a keep-alive goes
    // between a half and three quarters of it after the last activity.
    m_pView->SetTimer(IDT_KEEP_ALIVE, std::max<uint32_t>(m_dwInactivityCloseTime / 4, 50));
}

void CClientDlg::KillIdleTimer()
{
    m_pView->KillTimer(IDT_INACTIVITY_CLOSE);
    m_pView->KillTimer(IDT_KEEP_ALIVE);
}

void CClientDlg::OnTimer(int timerId)
{
    if (timerId == IDT_INACTIVITY_CLOSE) {
        if (!m_bConnected) {
            m_pView->KillTimer(IDT_INACTIVITY_CLOSE);
            return;
        }
        try {
            if (m_pSession->IsInactivityCloseDue()) {
                AddMessage("Pass elapsed the Inactivity Close Time. Closing the sockect connection.", true);
                OnDisconnect();
            }
        } catch (const std::exception& error) {
            AddMessage(CutErrorText(error.what()), true);
            m_pView->KillTimer(IDT_INACTIVITY_CLOSE);
        }
    } else if (timerId == IDT_KEEP_ALIVE) {
        if (!m_bConnected) {
            m_pView->KillTimer(IDT_KEEP_ALIVE);
            return;
        }
        m_pSession->KeepAliveIfDue();
    } else if (timerId == IDT_RUN_STEP) {
        m_pView->KillTimer(IDT_RUN_STEP);
        RunLoopPass();
    } else if (timerId == IDT_MONITOR) {
        if (!IsSessionOpen()) {
            m_pView->KillTimer(IDT_MONITOR);
            m_bMonitoring = false;
            if (std::exchange(m_bMonitorKeepsAlive, false)) SetKeepAlive(false);
            return;
        }
        if (ReadPublished(0) > 0) RefreshPane();
    }
}

void CClientDlg::Shutdown()
{
    if (m_bConnected) KillIdleTimer();
    if (m_runner.IsRunning()) {
        m_pView->KillTimer(IDT_RUN_STEP);
        m_runner.StopRunner();
    }
    // The gateway is told the session ends.
    m_pSession->CloseSession();
    m_bConnected = false;
}

void CClientDlg::OnClose()
{
    Shutdown();
    m_pView->EndDialog(kDialogResultCancel);
}

void CClientDlg::OnOK()
{
    Shutdown();
    m_pView->EndDialog(kDialogResultOk);
}

void CClientDlg::OnLogToFile()
{
    if (!UpdateData(true)) return;
    m_pView->EnableControl(IDC_LOG_FILE_NAME, m_bLogToFile);
    m_pView->EnableControl(IDC_BROWSE_LOG_FILE, m_bLogToFile);
    m_pView->EnableControl(IDC_APPLY, true);
}

void CClientDlg::OnChangeLogFileName()
{
    m_pView->EnableControl(IDC_APPLY, true);
}

void CClientDlg::OnApply()
{
    if (!UpdateData(true)) return;
    if (m_bLogToFile) {
        m_pLog->StopLogging();
        m_strLogFileName = TrimWhiteSpace(m_strLogFileName);
        if (m_strLogFileName.empty()) {
            m_pView->WarningBox("Log file name is empty.");
            m_pView->FocusControl(IDC_LOG_FILE_NAME);
            return;
        }
        if (!m_pLog->StartLogging(m_strLogFileName)) {
            LogOpenWarningBox();
            m_pView->FocusControl(IDC_LOG_FILE_NAME);
            return;
        }
    } else {
        m_pLog->StopLogging();
    }
    m_bLogActive = m_bLogToFile;
    m_pView->EnableControl(IDC_APPLY, false);
    if (m_bLogActive) AddPaneNote(FormatText("Logging messages to the file '%s'.", m_strLogFileName.c_str()));
}

void CClientDlg::OnBrowseLogFile()
{
    if (auto path = m_pView->PickLogFile()) {
        m_strLogFileName = *path;
        UpdateData(false);
    }
}

void CClientDlg::OnBrowseRequestFile()
{
    if (auto path = m_pView->PickRequestFile()) {
        m_strRequestFileName = *path;
        UpdateData(false);
    }
}

void CClientDlg::OnClearMessages()
{
    m_strMessages.clear();
    UpdateData(false);
}

void CClientDlg::OnSysCommand(unsigned commandId)
{
    if ((commandId & 0xFFF0u) == IDM_ABOUT) m_pView->ShowAbout();
}
