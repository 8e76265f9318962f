#include "app/window/ClientWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <exception>
#include <initializer_list>

#include "app/FieldChecks.h"
#include "app/window/AboutDialog.h"
#include "app/window/AppIcon.h"
#include "app/window/ConnectionSettingsDialog.h"
#include "app/window/DevicesTrendsWindow.h"
#include "app/window/DialogUnits.h"
#include "app/window/SaveFilePicker.h"
#include "app/window/StatusStrip.h"
#include "app/window/WindowText.h"
#include "transcript/DroppedReplyText.h"
#include "client/DroppedReply.h"
#include "session/FailureExplanation.h"
#include "text/TextError.h"

namespace {

// The dialog's handlers of button clicks, by control id.
struct ClickHandler {
    int id;
    void (CClientDlg::*handler)();
};
constexpr ClickHandler kClickHandlers[] = {
    {IDC_CONNECT, &CClientDlg::OnConnect},
    {IDC_DISCONNECT, &CClientDlg::OnDisconnect},
    {IDC_SEND, &CClientDlg::OnSend},
    {IDC_GET_DEVICE_LIST, &CClientDlg::OnGetDeviceList},
    {IDC_CLEAR_MESSAGES, &CClientDlg::OnClearMessages},
    {IDC_LOG_TO_FILE, &CClientDlg::OnLogToFile},
    {IDC_BROWSE_LOG_FILE, &CClientDlg::OnBrowseLogFile},
    {IDC_APPLY, &CClientDlg::OnApply},
    {IDC_BROWSE_REQUEST_FILE, &CClientDlg::OnBrowseRequestFile},
    {IDC_RUN, &CClientDlg::OnRun},
    {IDC_STOP, &CClientDlg::OnStop},
    {IDOK_CLOSE, &CClientDlg::OnOK},
};

void SetTextIfDifferent(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text) edit->setText(text);
}

}  // namespace

CClientWindow::CClientWindow(ClientDlgOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("IDD_CLIENT"));
    setWindowTitle(QStringLiteral("Udp Talvane Client"));
    setWindowIcon(AppIcon());
    setFont(DialogFont());
    m_controls = BuildClientDialogControls(*this);
    m_pane = std::make_unique<CMessagesPane>(*m_controls.pane);
    m_wait = std::make_unique<CWindowWait>(options.clock ? *options.clock : SystemClock(), *this,
                                           *m_controls.byId.at(IDOK_CLOSE), *m_controls.byId.at(IDC_STOP),
                                           *m_controls.status, [this] { FollowMessages(); });
    options.client.waitHook = [this](const ClientWait& wait) { return m_wait->OnClientWait(wait); };
    options.client.replyDropped = [this, told = std::move(options.client.replyDropped)](const DroppedReply& dropped) {
        if (told) told(dropped);
        OnReplyDropped(dropped);
    };
    options.requestFile.waitHook = [this](const RequestFileWait& wait) { return m_wait->OnRequestFileWait(wait); };
    if (!options.sleep) options.sleep = [this](uint32_t milliseconds) { m_wait->Sleep(milliseconds); };
    options.endRunAsked = [this, asked = std::move(options.endRunAsked)] {
        return (asked && asked()) || CloseAskedDuringRun();
    };
    m_pDlg = std::make_unique<CClientDlg>(this, false, std::move(options));
    m_trends = std::make_unique<CDevicesTrendsWindow>(
        m_pDlg->Facts(), m_pDlg->Clock(), [this](QDialog& dialog) { return RunModal(dialog); }, this);
    m_wait->SetIdleText([this] { return IdleStatusText(); });
    ConnectHandlers();
    Forward([this] {
        if (m_pDlg->OnInitDialog()) m_controls.byId[IDC_IP_ADDRESS]->setFocus();
    });
}

CClientWindow::~CClientWindow()
{
    // No timer may fire into a dialog object being destroyed.
    for (auto& [id, timer] : m_timers) timer->stop();
    m_pendingTimers.clear();
    m_settings.reset();
    m_trends.reset();
    m_pDlg.reset();
    while (m_waitCursors > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitCursors;
    }
}

void CClientWindow::ConnectHandlers()
{
    for (const ClickHandler& click : kClickHandlers) {
        auto* button = static_cast<QAbstractButton*>(m_controls.byId.at(click.id));
        auto handler = click.handler;
        const bool connecting = click.id == IDC_CONNECT;
        const bool closing = click.id == IDOK_CLOSE;
        // A click is the user's next action: the last error's words go.
        connect(button, &QAbstractButton::clicked, this, [this, handler, connecting, closing] {
            Forward([this, handler, connecting, closing] {
                m_pDlg->ClearLastExplanation();
                {
                    std::lock_guard<std::mutex> lock(m_droppedMutex);
                    if (m_droppedSaid) m_firstDropped.reset();
                }
                if (connecting && !ApplyConnectionSettings()) return;
                if (closing && !ConfirmClose()) return;
                (*m_pDlg.*handler)();
            });
        });
    }
    auto* tags = static_cast<QComboBox*>(m_controls.byId.at(IDC_DEVICE_TAG));
    connect(tags, &QComboBox::currentIndexChanged, this, [this] {
        if (m_pDlg) m_pDlg->OnSelchangeDeviceTag();
    });
    auto* logFile = static_cast<QLineEdit*>(m_controls.byId.at(IDC_LOG_FILE_NAME));
    connect(logFile, &QLineEdit::textChanged, this, [this] { Forward([this] { m_pDlg->OnChangeLogFileName(); }); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { Forward([this] { m_pDlg->OnSysCommand(IDM_ABOUT); }); });
    auto* trends = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(trends, &QShortcut::activated, this, [this] { ShowDevicesAndTrends(); });
    QWidget* tools = m_controls.byId.at(IDC_TOOLS);
    connect(static_cast<QAbstractButton*>(tools), &QAbstractButton::clicked, this,
            [this, tools] { RunMenu(tools->mapToGlobal(QPoint(0, tools->height()))); });
    // Between a run's exchanges the views and the settings open as ever.
    m_wait->LetThroughWhileSleeping(*trends);
    m_wait->LetThroughWhileSleeping(*tools);
}

bool CClientWindow::ConfirmClose(bool runUnderWay)
{
    const bool running = runUnderWay || m_pDlg->IsRunning();
    if (!running && !m_pDlg->IsSessionOpen()) return true;
    const QString text = running ? QStringLiteral("A request file is running. Stop it, close the session with the "
                                                  "gateway and close the window?")
                                 : QStringLiteral("The session with the gateway is open. Close it and close the "
                                                  "window?");
    QMessageBox box(QMessageBox::Question, QStringLiteral("UdpTalvane"), text, QMessageBox::Yes | QMessageBox::No,
                    this);
    // Closing by accident takes more than Enter.
    box.setDefaultButton(QMessageBox::No);
    m_askingClose = true;
    const bool yes = RunModal(box) == QMessageBox::Yes;
    m_askingClose = false;
    return yes;
}

bool CClientWindow::CloseAskedDuringRun()
{
    if (!m_wait || !m_wait->IsClosePending()) return false;
    if (m_wait->IsCloseConfirmed()) return true;
    if (ConfirmClose(true)) {
        m_wait->ConfirmClose();
        return true;
    }
    m_wait->DropClose();
    return false;
}

void CClientWindow::ShowDevicesAndTrends()
{
    m_trends->show();
    m_trends->raise();
    m_trends->activateWindow();
}

void CClientWindow::ShowConnectionSettings()
{
    if (!m_settings) {
        ConnectionSettingsHooks hooks;
        // Each box sets its part of the session's behaviour.
        const auto setter = [this](bool SessionBehaviour::*part) {
            return [this, part](bool on) {
                if (!m_pDlg) return;
                SessionBehaviour behaviour = m_pDlg->Behaviour();
                behaviour.*part = on;
                m_pDlg->SetBehaviour(behaviour);
            };
        };
        hooks.anyTransactionId = setter(&SessionBehaviour::anyTransactionId);
        hooks.retryBusy = setter(&SessionBehaviour::retryBusy);
        hooks.reconnect = setter(&SessionBehaviour::reconnect);
        hooks.keepAlive = setter(&SessionBehaviour::keepAlive);
        hooks.discoveryWay = [this](DiscoveryWay way) {
            if (!m_pDlg) return;
            SessionBehaviour behaviour = m_pDlg->Behaviour();
            behaviour.discoveryWay = way;
            m_pDlg->SetBehaviour(behaviour);
        };
        hooks.runModal = [this](QDialog& dialog) { return RunModal(dialog); };
        hooks.timeoutSeconds = [this](uint32_t seconds) {
            if (!m_pDlg) return;
            SessionBehaviour behaviour = m_pDlg->Behaviour();
            behaviour.timeoutMs = seconds * 1000;
            m_pDlg->SetBehaviour(behaviour);
        };
        m_settings = std::make_unique<CConnectionSettingsDlg>(std::move(hooks), this);
        m_settings->setModal(false);
    }
    m_settings->show();
    m_settings->raise();
    m_settings->activateWindow();
}

bool CClientWindow::ApplyConnectionSettings()
{
    if (!m_settings) return true;
    ChannelSettings channel = m_pDlg->Channel();
    std::string reason;
    if (!m_settings->MakeChannel(channel, reason)) {
        WarningBox(reason + ".");
        return false;
    }
    m_pDlg->SetChannel(std::move(channel));
    return true;
}

QWidget* CClientWindow::Control(int id) const
{
    auto it = m_controls.byId.find(id);
    return it == m_controls.byId.end() ? nullptr : it->second;
}

// Threading: one thread, the window's, runs everything: every handler of the
// dialog object (clicks, timers, closing), the client's exchanges and the
// runner's passes, each handler from its start to its end before the next.
// While the client waits for the gateway (or a Sleep line waits), the
// window's events run inside the handler (CWindowWait), with the input to
// the window dropped; a close or a Stop asked for meanwhile is done once the
// handler is over. Timers that fire meanwhile are kept (m_pendingTimers) and
// run after it, so no handler ever starts inside another. Nothing crosses
// threads, and no state is shared with another thread (the simulator of the
// tests aside).
void CClientWindow::Forward(const std::function<void()>& call)
{
    if (!m_pDlg) return;
    ++m_callDepth;
    if (m_callDepth == 1) m_wait->BeginHandler();
    try {
        call();
    } catch (const std::exception& error) {
        try {
            WarningBox(CutErrorText(error.what()));
        } catch (...) {
        }
    }
    if (m_callDepth == 1) m_wait->EndHandler();
    --m_callDepth;
    if (m_callDepth > 0) return;
    if (m_wait->TakeStop()) Forward([this] { m_pDlg->OnStop(); });
    if (!m_pendingTimers.empty())
        QMetaObject::invokeMethod(this, [this] { DispatchPendingTimers(); }, Qt::QueuedConnection);
    if (m_wait->IsClosePending()) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                bool confirmed = false;
                auto closing = m_wait->TakeClose(confirmed);
                if (!closing || m_ending) return;
                Forward([this, closing, confirmed] {
                    if (confirmed || ConfirmClose()) (*m_pDlg.*closing)();
                });
            },
            Qt::QueuedConnection);
    }
}

void CClientWindow::FollowMessages()
{
    m_pane->Follow(m_pDlg->m_strMessages, m_pDlg->MessagesInProgress());
}

QString CClientWindow::StatusText() const
{
    return m_wait->StatusText();
}

QString CClientWindow::IdleStatusText()
{
    if (!m_pDlg) return QString();
    StatusStripParts parts;
    parts.explanation = LastErrorExplanation();
    parts.droppedReply = DroppedReplyExplanation();
    // The box stays ticked after a log file that could not be opened: the
    // strip says it is not written, until a log file is.
    if (m_pDlg->m_bLogToFile && !m_pDlg->IsLogging()) {
        if (std::optional<FileFailure> failure = m_pDlg->LogOpenFailure())
            parts.notLogging = NotLoggingStatusText(FromProgramText(ExplainLogOpenFailure(*failure)));
    }
    if (m_pDlg->IsOutputOpen(OutputKind::Csv)) parts.recording = RecordingStatusText(FromFileName(m_csvPath));
    if (m_pDlg->IsRunning()) {
        parts.run = RunStatusText(FromFileName(m_pDlg->RunLogFileName()), FromFileName(m_pDlg->m_strRequestFileName),
                                  m_pDlg->RunCounts());
    }
    return StatusStripText(parts);
}

void CClientWindow::OnReplyDropped(const DroppedReply& dropped)
{
    if (dropped.count != 1) return;
    std::lock_guard<std::mutex> lock(m_droppedMutex);
    m_firstDropped = dropped;
}

QString CClientWindow::DroppedReplyExplanation()
{
    std::optional<DroppedReply> dropped;
    {
        std::lock_guard<std::mutex> lock(m_droppedMutex);
        if (!m_firstDropped) return QString();
        dropped = m_firstDropped;
        m_droppedSaid = true;
    }
    return FromProgramText(DroppedReplyText(*dropped, "tick \"Take any transaction id\" in Connection settings"));
}

QString CClientWindow::LastErrorExplanation() const
{
    return FromProgramText(m_pDlg->LastExplanation());
}


// --- data exchange

bool CClientWindow::FailField(const char* warning, int id)
{
    WarningBox(warning);
    FocusControl(id);
    if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) edit->selectAll();
    return false;
}

bool CClientWindow::ReadFields(const DialogFields& fields)
{
    auto text = [this](int id) { return static_cast<QLineEdit*>(m_controls.byId.at(id))->text(); };
    *fields.ipAddress = ToProgramText(text(IDC_IP_ADDRESS));
    if (!ParseFieldInteger(ToProgramText(text(IDC_PORT)), *fields.port)) return FailField(kIntegerWarning, IDC_PORT);
    if (!ParseFieldInteger(ToProgramText(text(IDC_CMD)), *fields.cmd)) return FailField(kIntegerWarning, IDC_CMD);
    if (*fields.cmd < kMinCmd || *fields.cmd > kMaxCmd) return FailField(kCmdRangeWarning, IDC_CMD);
    *fields.data = ToProgramText(text(IDC_DATA));
    if (fields.data->size() > kMaxDataChars) return FailField(kDataLengthWarning, IDC_DATA);
    *fields.logFileName = ToFileName(text(IDC_LOG_FILE_NAME));
    *fields.logToFile = static_cast<QCheckBox*>(m_controls.byId.at(IDC_LOG_TO_FILE))->isChecked();
    // The pane is read-only: its text is what was last written into it.
    if (*fields.messages != m_pane->Shown()) *fields.messages = m_pane->Shown();
    *fields.requestFileName = ToFileName(text(IDC_REQUEST_FILE_NAME));
    return true;
}

void CClientWindow::WriteFields(const DialogFields& fields)
{
    auto edit = [this](int id) { return static_cast<QLineEdit*>(m_controls.byId.at(id)); };
    SetTextIfDifferent(edit(IDC_IP_ADDRESS), FromProgramText(*fields.ipAddress));
    SetTextIfDifferent(edit(IDC_PORT), QString::number(*fields.port));
    SetTextIfDifferent(edit(IDC_CMD), QString::number(*fields.cmd));
    SetTextIfDifferent(edit(IDC_DATA), FromProgramText(*fields.data));
    edit(IDC_DATA)->setMaxLength(static_cast<int>(kMaxDataChars));
    SetTextIfDifferent(edit(IDC_LOG_FILE_NAME), FromFileName(*fields.logFileName));
    auto* logToFile = static_cast<QCheckBox*>(m_controls.byId.at(IDC_LOG_TO_FILE));
    if (logToFile->isChecked() != *fields.logToFile) logToFile->setChecked(*fields.logToFile);
    m_pane->Write(*fields.messages);
    SetTextIfDifferent(edit(IDC_REQUEST_FILE_NAME), FromFileName(*fields.requestFileName));
}

// --- the messages pane

void CClientWindow::ScrollMessagesToEnd()
{
    m_pane->ScrollToEnd();
}

// --- controls

void CClientWindow::EnableControl(int id, bool enable)
{
    if (QWidget* control = Control(id)) control->setEnabled(enable);
}

bool CClientWindow::IsChecked(int id) const
{
    const auto* box = qobject_cast<const QCheckBox*>(Control(id));
    return box && box->isChecked();
}

bool CClientWindow::IsControlEnabled(int id) const
{
    QWidget* control = Control(id);
    return control && control->isEnabled();
}

void CClientWindow::FocusControl(int id)
{
    if (QWidget* control = Control(id)) control->setFocus(Qt::OtherFocusReason);
}

void CClientWindow::AddTag(const std::string& tag)
{
    // Adding an entry selects nothing, as in the platform's list.
    const int selected = m_controls.deviceTag->currentIndex();
    m_controls.deviceTag->addItem(FromProgramText(tag));
    if (m_controls.deviceTag->currentIndex() != selected) m_controls.deviceTag->setCurrentIndex(selected);
}

void CClientWindow::SelectTag(int index)
{
    m_controls.deviceTag->setCurrentIndex(index >= 0 && index < m_controls.deviceTag->count() ? index : -1);
}

void CClientWindow::ClearTags()
{
    m_controls.deviceTag->clear();
}

int CClientWindow::SelectedTagIndex() const
{
    return m_controls.deviceTag->currentIndex();
}

std::string CClientWindow::TagText(int index) const
{
    if (index < 0 || index >= m_controls.deviceTag->count()) return std::string();
    return ToProgramText(m_controls.deviceTag->itemText(index));
}

// --- timers

void CClientWindow::SetTimer(int id, uint32_t periodMs)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { OnTimerFired(id); });
    }
    // The runner's step timer serves once per start; the others repeat.
    timer->setSingleShot(id == IDT_RUN_STEP);
    timer->start(static_cast<int>(std::min<uint32_t>(periodMs, static_cast<uint32_t>(INT_MAX))));
}

void CClientWindow::KillTimer(int id)
{
    m_pendingTimers.erase(id);
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second->stop();
    // The timer may be the one whose timeout is being handled: delete it later.
    it->second->deleteLater();
    m_timers.erase(it);
}

void CClientWindow::OnTimerFired(int id)
{
    if (m_callDepth > 0) {
        // The dialog is inside a handler (a wait cursor or a box lets events
        // through): the timer's turn comes when the handler is over.
        m_pendingTimers.insert(id);
        return;
    }
    Forward([this, id] { m_pDlg->OnTimer(id); });
}

void CClientWindow::DispatchPendingTimers()
{
    while (m_callDepth == 0 && !m_pendingTimers.empty()) {
        int id = *m_pendingTimers.begin();
        m_pendingTimers.erase(m_pendingTimers.begin());
        if (m_timers.count(id)) Forward([this, id] { m_pDlg->OnTimer(id); });
    }
}

// --- boxes

int CClientWindow::RunModal(QDialog& dialog)
{
    m_wait->ShowStatus();
    return m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
}

void CClientWindow::WarningBox(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("UdpTalvane"), FromMessageText(text), QMessageBox::Ok, this);
    RunModal(box);
}

void CClientWindow::WaitCursor(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_waitCursors;
        // Show the cursor before the thread blocks in an exchange.
        m_wait->ShowBeforeBlocking();
    } else if (m_waitCursors > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitCursors;
    }
}

std::optional<std::string> CClientWindow::PickLogFile()
{
    return PickSaveFile(
        this, [this](QDialog& dialog) { return RunModal(dialog); }, QStringLiteral("Save File As"),
        QStringLiteral("TXT(*.txt)"), QStringLiteral("txt"), QStringLiteral("HartMsgLogs.txt"));
}

std::optional<std::string> CClientWindow::PickRequestFile()
{
    QFileDialog picker(this, QStringLiteral("Open Requests File"));
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    picker.setFileMode(QFileDialog::ExistingFile);
    picker.setNameFilter(QStringLiteral("TXT(*.txt)"));
    picker.setDefaultSuffix(QStringLiteral("txt"));
    if (RunModal(picker) != QDialog::Accepted || picker.selectedFiles().isEmpty()) return std::nullopt;
    return ToFileName(QFileInfo(picker.selectedFiles().first()).absoluteFilePath());
}

void CClientWindow::ShowAbout()
{
    CAboutDlg about(this);
    RunModal(about);
}

// --- ending

void CClientWindow::EndDialog(int result)
{
    m_ending = true;
    QDialog::done(result == kDialogResultOk ? QDialog::Accepted : QDialog::Rejected);
}

void CClientWindow::accept()
{
    Forward([this] {
        if (ConfirmClose()) m_pDlg->OnOK();
    });
}

void CClientWindow::reject()
{
    // Nothing: Esc cancels a wait only (CWindowWait), and the ways out are
    // Close and the close box.
}

void CClientWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        // Esc would be the dialog's Cancel command.
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QDialog::keyPressEvent(event);
        return;
    }
    event->accept();
    const QWidget* focus = focusWidget();
    const auto in = [this, focus](std::initializer_list<int> ids) {
        for (int id : ids)
            if (focus && focus == Control(id)) return true;
        return false;
    };
    int button = 0;
    if (in({IDC_DATA, IDC_CMD}))
        button = IDC_SEND;
    else if (in({IDC_IP_ADDRESS, IDC_PORT}))
        button = IDC_CONNECT;
    // As a click of the button would, when the button takes one.
    if (button != 0 && IsControlEnabled(button)) static_cast<QAbstractButton*>(Control(button))->click();
}

void CClientWindow::closeEvent(QCloseEvent* event)
{
    // The close box (and the system's close keys): the dialog shuts down and
    // ends itself, after the user said yes when anything is under way; the
    // window closes only once it has. During a handler, once the handler is
    // between exchanges.
    if (m_ending || !isVisible()) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_askingClose) return;
    if (m_callDepth > 0) {
        m_wait->RequestClose(&CClientDlg::OnClose);
        return;
    }
    Forward([this] {
        if (ConfirmClose()) m_pDlg->OnClose();
    });
    if (m_ending) event->accept();
}

void CClientWindow::showEvent(QShowEvent* event)
{
    m_ending = false;
    QDialog::showEvent(event);
}

void CClientWindow::contextMenuEvent(QContextMenuEvent* event)
{
    RunMenu(event->globalPos());
    event->accept();
}

void CClientWindow::RunMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* decode = menu.addAction(QStringLiteral("Decode responses"));
    decode->setObjectName(QStringLiteral("IDM_DECODE_RESPONSES"));
    decode->setCheckable(true);
    decode->setChecked(m_pDlg->IsDecodingResponses());
    QAction* capture =
        menu.addAction(m_pDlg->IsOutputOpen(OutputKind::Capture) ? QStringLiteral("Stop Capture") : QStringLiteral("Capture to File..."));
    capture->setObjectName(QStringLiteral("IDM_CAPTURE"));
    QAction* csv =
        menu.addAction(m_pDlg->IsOutputOpen(OutputKind::Csv) ? QStringLiteral("Stop Recording") : QStringLiteral("Record to CSV..."));
    csv->setObjectName(QStringLiteral("IDM_RECORD_CSV"));
    QAction* json = menu.addAction(m_pDlg->IsOutputOpen(OutputKind::Json) ? QStringLiteral("Stop Recording JSON")
                                                                        : QStringLiteral("Record to JSON..."));
    json->setObjectName(QStringLiteral("IDM_RECORD_JSON"));
    QAction* monitor = menu.addAction(m_pDlg->IsMonitoring() ? QStringLiteral("Stop Monitoring Published Messages")
                                                             : QStringLiteral("Monitor Published Messages"));
    monitor->setObjectName(QStringLiteral("IDM_MONITOR_PUBLISHED"));
    QAction* trends = menu.addAction(QStringLiteral("Devices and Trends"));
    trends->setObjectName(QStringLiteral("IDM_DEVICES_TRENDS"));
    trends->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    trends->setShortcutVisibleInContextMenu(true);
    QAction* settings = menu.addAction(QStringLiteral("Connection settings..."));
    settings->setObjectName(QStringLiteral("IDM_CONNECTION_SETTINGS"));
    menu.addSeparator();
    QAction* about = menu.addAction(QStringLiteral("&About UdpTalvane..."));
    about->setObjectName(QStringLiteral("IDM_ABOUT"));
    QAction* chosen = m_menuRunner ? m_menuRunner(menu, globalPos) : menu.exec(globalPos);
    if (chosen == about) {
        Forward([this] { m_pDlg->OnSysCommand(IDM_ABOUT); });
    } else if (chosen == decode) {
        // Choosing the entry turns decoding over.
        const bool on = !m_pDlg->IsDecodingResponses();
        Forward([this, on] { m_pDlg->SetDecodeResponses(on); });
    } else if (chosen == capture) {
        Forward([this] { OnCaptureCommand(); });
    } else if (chosen == csv) {
        Forward([this] { OnCsvCommand(); });
    } else if (chosen == json) {
        Forward([this] { OnJsonCommand(); });
    } else if (chosen == monitor) {
        Forward([this] { m_pDlg->OnMonitorPublished(); });
    } else if (chosen == trends) {
        ShowDevicesAndTrends();
    } else if (chosen == settings) {
        ShowConnectionSettings();
    }
}

bool CClientWindow::ToggleOutput(OutputKind kind, const QString& title, const QString& filter, const QString& suffix,
                                 const QString& defaultName, std::string& path)
{
    if (m_pDlg->IsOutputOpen(kind)) {
        (void)m_pDlg->CloseOutput(kind);
        return false;
    }
    std::optional<std::string> picked = PickSaveFile(
        this, [this](QDialog& dialog) { return RunModal(dialog); }, title, filter, suffix, defaultName);
    if (!picked) return false;
    const SinkOpenResult opened = m_pDlg->OpenOutput(kind, OutputSettings{*picked, {}});
    if (!opened) {
        WarningBox(opened.errorText + ".");
        return false;
    }
    path = *picked;
    return true;
}

void CClientWindow::OnCaptureCommand()
{
    std::string path;
    (void)ToggleOutput(OutputKind::Capture, QStringLiteral("Capture to File"), QStringLiteral("PCAP(*.pcap)"),
                       QStringLiteral("pcap"), QStringLiteral("UdpTalvane.pcap"), path);
    // The pane follows its note when the command is over (Forward).
}

void CClientWindow::OnCsvCommand()
{
    std::string path;
    if (ToggleOutput(OutputKind::Csv, QStringLiteral("Record to CSV"), QStringLiteral("CSV(*.csv)"),
                     QStringLiteral("csv"), QStringLiteral("UdpTalvane.csv"), path))
        m_csvPath = path;
}

void CClientWindow::OnJsonCommand()
{
    std::string path;
    (void)ToggleOutput(OutputKind::Json, QStringLiteral("Record to JSON"), QStringLiteral("JSON(*.json)"),
                       QStringLiteral("json"), QStringLiteral("UdpTalvane.json"), path);
}
