// The dialog's side of the request-file runner: Run and Stop, and what the
// runner asks of its host.
#include "app/ClientDlg.h"

#include "app/BusyScope.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

void CClientDlg::OnRun()
{
    if (!UpdateData(true)) return;
    m_strRequestFileName = TrimWhiteSpace(m_strRequestFileName);
    if (m_strRequestFileName.empty()) {
        m_pView->WarningBox("Request Commands File Name is empty.");
        m_pView->FocusControl(IDC_REQUEST_FILE_NAME);
        return;
    }
    if (m_pSession->IsConnected()) OnDisconnect();

    for (int id : {IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_LOG_TO_FILE})
        m_pView->EnableControl(id, false);
    UpdateData(false);
    // On every way out: the cursor off, then the controls of a looping run,
    // or those after a run.
    CBusyScope busy(*m_pView, [this] {
        if (m_runner.IsRunning()) {
            m_pView->EnableControl(IDC_STOP, true);
            UpdateData(false);
        } else {
            RestoreRunControls(m_runner.TakeReenableApply());
        }
    });
    try {
        RunRequestFile();
    } catch (const std::exception& error) {
        m_pView->WarningBox(CutErrorText(error.what()));
        m_pView->FocusControl(IDC_REQUEST_FILE_NAME);
    }
}

void CClientDlg::OnStop()
{
    StopRunner();
}

bool CClientDlg::RunRequestFile()
{
    m_strRequestFileName = TrimWhiteSpace(m_strRequestFileName);
    return m_runner.RunRequestFile(m_strRequestFileName);
}

void CClientDlg::ScheduleLoopPass(uint32_t pauseMs)
{
    if (!m_bConsoleMode) m_pView->SetTimer(IDT_RUN_STEP, pauseMs);
}

void CClientDlg::RestoreRunControls(bool reenableApply)
{
    if (m_bConsoleMode) return;
    m_pView->EnableControl(IDC_STOP, false);
    for (int id : {IDC_CONNECT, IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_LOG_TO_FILE})
        m_pView->EnableControl(id, true);
    if (reenableApply) m_pView->EnableControl(IDC_APPLY, true);
    RefreshPane();
}

void CClientDlg::RunnerSessionOpened()
{
    // The run's session is the client's one session: until the run ends, the
    // dialog neither opens another on it nor uses or closes this one.
    if (m_bConsoleMode) return;
    for (int id : {IDC_CONNECT, IDC_DISCONNECT, IDC_GET_DEVICE_LIST, IDC_SEND}) m_pView->EnableControl(id, false);
}
