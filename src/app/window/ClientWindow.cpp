#include "app/window/ClientWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>

#include "app/FieldChecks.h"
#include "app/window/AboutDialog.h"
#include "app/window/AppIcon.h"
#include "app/window/DevicesTrendsWindow.h"
#include "app/window/DialogUnits.h"
#include "app/window/SaveFilePicker.h"
#include "messages/Format.h"
#include "messages/TextError.h"

namespace {

enum class Kind { Edit, Button, DefaultButton, DropList, CheckBox, Pane, Label, GroupBox };

// One item of the dialog template; x, y, width and height in dialog units.
struct TemplateItem {
    int id;  // 0 for labels and group boxes
    const char* name;
    Kind kind;
    const char* caption;
    int x, y, width, height;
};

// The dialog template, in its order (the tab order of the controls).
constexpr TemplateItem kTemplate[] = {
    {IDC_IP_ADDRESS, "IDC_IP_ADDRESS", Kind::Edit, "", 61, 19, 166, 14},
    {IDC_PORT, "IDC_PORT", Kind::Edit, "", 268, 19, 56, 14},
    {IDC_CONNECT, "IDC_CONNECT", Kind::Button, "Connect", 33, 38, 50, 14},
    {IDC_DISCONNECT, "IDC_DISCONNECT", Kind::Button, "Disconnect", 105, 38, 50, 14},
    {IDC_GET_DEVICE_LIST, "IDC_GET_DEVICE_LIST", Kind::Button, "Get Device List", 214, 38, 64, 14},
    {IDC_DEVICE_TAG, "IDC_DEVICE_TAG", Kind::DropList, "", 63, 78, 158, 65},
    {IDC_CMD, "IDC_CMD", Kind::Edit, "", 285, 77, 42, 14},
    {IDC_DATA, "IDC_DATA", Kind::Edit, "", 63, 97, 264, 14},
    {IDC_CMD77_WRAP, "IDC_CMD77_WRAP", Kind::CheckBox, "Use Command 77 wrap Request Command", 23, 118, 151, 10},
    {IDC_SEND, "IDC_SEND", Kind::Button, "Send", 276, 116, 50, 14},
    {IDC_REQUEST_FILE_NAME, "IDC_REQUEST_FILE_NAME", Kind::Edit, "", 58, 154, 198, 14},
    {IDC_BROWSE_REQUEST_FILE, "IDC_BROWSE_REQUEST_FILE", Kind::Button, "Browse", 264, 154, 50, 14},
    {IDC_RUN, "IDC_RUN", Kind::Button, "Run", 107, 173, 50, 14},
    {IDC_STOP, "IDC_STOP", Kind::Button, "Stop", 184, 173, 50, 14},
    {IDC_LOG_FILE_NAME, "IDC_LOG_FILE_NAME", Kind::Edit, "", 56, 213, 203, 14},
    {IDC_BROWSE_LOG_FILE, "IDC_BROWSE_LOG_FILE", Kind::Button, "Browse", 269, 212, 50, 14},
    {IDC_LOG_TO_FILE, "IDC_LOG_TO_FILE", Kind::CheckBox, "Log Messages to File", 19, 235, 83, 10},
    {IDC_APPLY, "IDC_APPLY", Kind::Button, "Apply", 269, 234, 50, 14},
    {IDC_CLEAR_MESSAGES, "IDC_CLEAR_MESSAGES", Kind::Button, "Clear Messages", 343, 409, 96, 14},
    {IDOK_CLOSE, "IDOK_CLOSE", Kind::DefaultButton, "Close", 662, 409, 50, 14},
    {0, "", Kind::Label, "IP Address:", 21, 21, 37, 8},
    {0, "", Kind::Label, "Port:", 247, 21, 16, 8},
    {0, "", Kind::Label, "Messages:", 342, 3, 35, 8},
    {0, "", Kind::Label, "Cmd # (Decimal) :", 227, 79, 57, 8},
    {0, "", Kind::GroupBox, "Request", 13, 64, 322, 72},
    {0, "", Kind::Label, "Data (Hex):", 22, 100, 37, 8},
    {0, "", Kind::GroupBox, "Gateway:", 13, 6, 322, 52},
    {0, "", Kind::Label, "Device Tag:", 22, 79, 40, 8},
    {IDC_MESSAGES, "IDC_MESSAGES", Kind::Pane, "", 341, 16, 377, 388},
    {0, "", Kind::GroupBox, "Log Messages:", 13, 200, 323, 55},
    {0, "", Kind::Label, "File Name:", 20, 215, 34, 8},
    {0, "", Kind::Label, "File Name:", 19, 157, 34, 8},
    {0, "", Kind::GroupBox, "Requests From File:", 13, 142, 322, 52},
};

constexpr int kDialogWidth = 726;
// The template's 434 and the status strip under its controls.
constexpr int kDialogHeight = 446;
constexpr TemplateItem kStatusStrip = {0, "IDC_STATUS_STRIP", Kind::Label, "", 13, 431, 700, 10};
// How often a wait runs the events that came in, and refreshes the pane.
constexpr std::int64_t kPumpIntervalMs = 15;
constexpr std::int64_t kPaneIntervalMs = 33;
// The height of the drop-down list's closed box; the template's height
// counts the open list.
constexpr int kDropListBoxHeight = 14;
// How much of the shown text's start and end is compared to tell that the
// dialog's text still begins with it.
constexpr std::size_t kMessagesProbe = 64;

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

// Texts that are bytes on the dialog's side and characters on the widgets'.
QString FromLatin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToLatin1(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FromFileName(const std::string& text)
{
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

std::string ToFileName(const QString& text)
{
    QByteArray bytes = QFile::encodeName(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void SetTextIfDifferent(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text) edit->setText(text);
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// "30 s", "0.3 s".
std::string SecondsText(uint32_t milliseconds)
{
    if (milliseconds % 1000 == 0) return FormatText("%u s", milliseconds / 1000);
    return FormatText("%.1f s", milliseconds / 1000.0);
}

// The input a running handler does not take.
bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

}  // namespace

CClientWindow::CClientWindow(ClientDlgOptions options, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("IDD_CLIENT"));
    setWindowTitle(QStringLiteral("Udp Talvane Client"));
    setWindowIcon(AppIcon());
    setFont(DialogFont());
    BuildControls();
    options.client.waitHook = [this](const ClientWait& wait) { return OnClientWait(wait); };
    options.requestFile.waitHook = [this](const RequestFileWait& wait) { return OnRequestFileWait(wait); };
    if (!options.sleep) options.sleep = [this](uint32_t milliseconds) { SleepAlive(milliseconds); };
    m_pDlg = std::make_unique<CClientDlg>(this, false, std::move(options));
    m_trends = std::make_unique<CDevicesTrendsWindow>(
        m_pDlg->Facts(), [this](QDialog& dialog) { return RunModal(dialog); }, this);
    ConnectHandlers();
    Forward([this] {
        if (m_pDlg->OnInitDialog()) m_controls[IDC_IP_ADDRESS]->setFocus();
    });
}

CClientWindow::~CClientWindow()
{
    // No timer may fire into a dialog object being destroyed.
    for (auto& [id, timer] : m_timers) timer->stop();
    m_pendingTimers.clear();
    m_trends.reset();
    m_pDlg.reset();
    while (m_waitCursors > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitCursors;
    }
}

void CClientWindow::BuildControls()
{
    CDialogUnits units(font());
    setFixedSize(units.X(kDialogWidth), units.Y(kDialogHeight));

    QWidget* previous = nullptr;
    std::vector<QWidget*> groupBoxes;
    for (const TemplateItem& item : kTemplate) {
        QRect place = units.Rect(item.x, item.y, item.width, item.height);
        QString caption = QString::fromLatin1(item.caption);
        QWidget* widget = nullptr;
        switch (item.kind) {
        case Kind::Edit:
            widget = new QLineEdit(this);
            break;
        case Kind::Button:
        case Kind::DefaultButton: {
            auto* button = new QPushButton(caption, this);
            if (item.kind == Kind::DefaultButton) button->setDefault(true);
            widget = button;
            break;
        }
        case Kind::DropList: {
            auto* list = new QComboBox(this);
            list->setEditable(false);
            list->setInsertPolicy(QComboBox::NoInsert);
            place.setHeight(units.Y(kDropListBoxHeight));
            m_deviceTag = list;
            widget = list;
            break;
        }
        case Kind::CheckBox:
            widget = new QCheckBox(caption, this);
            break;
        case Kind::Pane: {
            auto* pane = new QPlainTextEdit(this);
            pane->setReadOnly(true);
            pane->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            pane->setUndoRedoEnabled(false);
            m_pane = pane;
            widget = pane;
            break;
        }
        case Kind::Label: {
            auto* label = new QLabel(caption, this);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // A face wider than the template's own must not cut a caption.
            place.setWidth(std::max(place.width(), label->sizeHint().width()));
            place.setHeight(std::max(place.height(), label->sizeHint().height()));
            widget = label;
            break;
        }
        case Kind::GroupBox:
            widget = new QGroupBox(caption, this);
            widget->setFocusPolicy(Qt::NoFocus);
            groupBoxes.push_back(widget);
            break;
        }
        widget->setGeometry(place);
        if (item.id != 0) {
            widget->setObjectName(QString::fromLatin1(item.name));
            m_controls[item.id] = widget;
            if (previous) setTabOrder(previous, widget);
            previous = widget;
        }
    }
    // Frames stay behind the controls they surround.
    for (QWidget* box : groupBoxes) box->lower();
    // The status strip is none of the template's controls.
    m_status = new QLabel(this);
    m_status->setObjectName(QString::fromLatin1(kStatusStrip.name));
    m_status->setGeometry(units.Rect(kStatusStrip.x, kStatusStrip.y, kStatusStrip.width, kStatusStrip.height));
}

void CClientWindow::ConnectHandlers()
{
    for (const ClickHandler& click : kClickHandlers) {
        auto* button = static_cast<QAbstractButton*>(m_controls.at(click.id));
        auto handler = click.handler;
        connect(button, &QAbstractButton::clicked, this, [this, handler] { Forward([this, handler] { (*m_pDlg.*handler)(); }); });
    }
    auto* logFile = static_cast<QLineEdit*>(m_controls.at(IDC_LOG_FILE_NAME));
    connect(logFile, &QLineEdit::textChanged, this, [this] { Forward([this] { m_pDlg->OnChangeLogFileName(); }); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] { Forward([this] { m_pDlg->OnSysCommand(IDM_ABOUT); }); });
    auto* trends = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
    connect(trends, &QShortcut::activated, this, [this] { ShowDevicesAndTrends(); });
}

void CClientWindow::ShowDevicesAndTrends()
{
    m_trends->show();
    m_trends->raise();
    m_trends->activateWindow();
}

QWidget* CClientWindow::Control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// Threading: one thread, the window's, runs everything: every handler of the
// dialog object (clicks, timers, closing), the client's exchanges and the
// runner's passes, each handler from its start to its end before the next.
// While the client waits for the gateway (or a Sleep line waits), its wait
// hook (OnClientWait) runs the window's events every few ms, with input to
// the window dropped by eventFilter: paint events, the pane's and status
// strip's updates and the Esc key (which cancels the wait) run; clicks,
// typing and the wheel are thrown away; a close (close box, Close, Enter)
// cancels the wait and is done by RequestClose once the handler is over, and
// a click on an enabled Stop is done then too.
// Timers that fire meanwhile are kept (m_pendingTimers) and run after it,
// so no handler ever starts inside another. Nothing crosses threads, and no
// state is shared with another thread (the simulator of the tests aside).
void CClientWindow::Forward(const std::function<void()>& call)
{
    if (!m_pDlg) return;
    ++m_callDepth;
    if (m_callDepth == 1) m_handlerWaited = false;
    try {
        call();
    } catch (const std::exception& error) {
        try {
            WarningBox(CutErrorText(error.what()));
        } catch (...) {
        }
    }
    if (m_callDepth == 1) {
        // Input that came in while the handler worked is dropped too.
        if (m_handlerWaited) PumpEvents(true);
        SetStatus(QString());
        UpdatePaneLive();
    }
    --m_callDepth;
    if (m_callDepth > 0) return;
    if (m_pendingStop) {
        m_pendingStop = false;
        Forward([this] { m_pDlg->OnStop(); });
    }
    if (!m_pendingTimers.empty())
        QMetaObject::invokeMethod(this, [this] { DispatchPendingTimers(); }, Qt::QueuedConnection);
    if (m_pendingClose) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                auto closing = m_pendingClose;
                m_pendingClose = nullptr;
                if (closing && !m_ending) Forward([this, closing] { (*m_pDlg.*closing)(); });
            },
            Qt::QueuedConnection);
    }
}

// --- waits

bool CClientWindow::OnClientWait(const ClientWait& wait)
{
    if (wait.kind == ClientWait::Kind::Ended) {
        m_waiting = false;
        m_cancelRequested = false;
        return false;
    }
    m_waiting = true;
    m_handlerWaited = true;
    const std::string endpoint = FormatText("%s:%d", wait.address.c_str(), wait.port);
    const std::string limit = SecondsText(wait.timeoutMs);
    SetStatus(FromLatin1(wait.kind == ClientWait::Kind::Reply
                             ? FormatText("Waiting for %s to reply (up to %s). Esc cancels.", endpoint.c_str(),
                                          limit.c_str())
                             : FormatText("Waiting to send to %s (up to %s). Esc cancels.", endpoint.c_str(),
                                          limit.c_str())));
    PumpEvents(false);
    return m_cancelRequested || m_pendingClose != nullptr;
}

bool CClientWindow::OnRequestFileWait(const RequestFileWait& wait)
{
    if (wait.ended) {
        m_waiting = false;
        m_cancelRequested = false;
        return false;
    }
    m_waiting = true;
    m_handlerWaited = true;
    SetStatus(FromFileName(FormatText("Waiting for the request file %s to be written. Esc cancels.",
                                      wait.path.c_str())));
    PumpEvents(false);
    return m_cancelRequested || m_pendingClose != nullptr;
}

void CClientWindow::SleepAlive(uint32_t milliseconds)
{
    m_handlerWaited = true;
    SetStatus(FromLatin1(FormatText("Sleeping for %u ms, as the request file says.", milliseconds)));
    const std::int64_t end = NowMs() + milliseconds;
    for (std::int64_t left = milliseconds; left > 0 && !m_pendingClose; left = end - NowMs()) {
        QEventLoop slice;
        QTimer::singleShot(static_cast<int>(std::min<std::int64_t>(left, kClientWaitSliceMs)), &slice,
                           &QEventLoop::quit);
        qApp->installEventFilter(this);
        slice.exec();
        qApp->removeEventFilter(this);
        UpdatePaneLive();
    }
    SetStatus(QString());
}

void CClientWindow::PumpEvents(bool forced)
{
    const std::int64_t now = NowMs();
    if (!forced && now - m_lastPumpMs < kPumpIntervalMs) return;
    m_lastPumpMs = now;
    if (now - m_lastPaneMs >= kPaneIntervalMs) UpdatePaneLive();
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
}

void CClientWindow::UpdatePaneLive()
{
    m_lastPaneMs = NowMs();
    const std::string provisional = m_pDlg->MessagesInProgress();
    const std::string& messages = m_pDlg->m_strMessages;
    if (provisional == m_shownProvisional && messages.size() == m_shownMessages.size() &&
        ExtendsShownMessages(messages))
        return;
    WriteMessages(messages);
    ShowProvisional(provisional);
    ScrollMessagesToEnd();
}

void CClientWindow::ShowProvisional(const std::string& text)
{
    if (text == m_shownProvisional) return;
    QTextCursor cursor(m_pane->document());
    if (m_provisionalStart >= 0) {
        cursor.setPosition(m_provisionalStart);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    m_provisionalStart = text.empty() ? -1 : cursor.position();
    if (!text.empty()) cursor.insertText(FromFileName(text));
    m_shownProvisional = text;
}

bool CClientWindow::InThisWindow(QObject* object) const
{
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == this;
    for (QObject* parent = object; parent; parent = parent->parent())
        if (parent == this) return true;
    return false;
}

bool CClientWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()) || !InThisWindow(watched)) return false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape && m_waiting) m_cancelRequested = true;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) RequestClose(&CClientDlg::OnOK);
    } else if (event->type() == QEvent::MouseButtonPress && watched == Control(IDOK_CLOSE)) {
        RequestClose(&CClientDlg::OnOK);
    } else if (event->type() == QEvent::MouseButtonPress && watched == Control(IDC_STOP) &&
               Control(IDC_STOP)->isEnabled()) {
        // Stop keeps its meaning: the pass under way completes.
        m_pendingStop = true;
    }
    return true;
}

void CClientWindow::RequestClose(void (CClientDlg::*closing)())
{
    if (!m_pendingClose) m_pendingClose = closing;
}

void CClientWindow::SetStatus(const QString& text)
{
    if (m_status->text() != text) m_status->setText(text);
}

QString CClientWindow::StatusText() const
{
    return m_status->text();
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
    auto text = [this](int id) { return static_cast<QLineEdit*>(m_controls.at(id))->text(); };
    *fields.ipAddress = ToLatin1(text(IDC_IP_ADDRESS));
    if (!ParseFieldInteger(ToLatin1(text(IDC_PORT)), *fields.port)) return FailField(kIntegerWarning, IDC_PORT);
    if (!ParseFieldInteger(ToLatin1(text(IDC_CMD)), *fields.cmd)) return FailField(kIntegerWarning, IDC_CMD);
    if (*fields.cmd < kMinCmd || *fields.cmd > kMaxCmd) return FailField(kCmdRangeWarning, IDC_CMD);
    *fields.data = ToLatin1(text(IDC_DATA));
    if (fields.data->size() > kMaxDataChars) return FailField(kDataLengthWarning, IDC_DATA);
    *fields.logFileName = ToFileName(text(IDC_LOG_FILE_NAME));
    *fields.logToFile = static_cast<QCheckBox*>(m_controls.at(IDC_LOG_TO_FILE))->isChecked();
    // The pane is read-only: its text is what was last written into it.
    if (*fields.messages != m_shownMessages) *fields.messages = m_shownMessages;
    *fields.requestFileName = ToFileName(text(IDC_REQUEST_FILE_NAME));
    return true;
}

void CClientWindow::WriteFields(const DialogFields& fields)
{
    auto edit = [this](int id) { return static_cast<QLineEdit*>(m_controls.at(id)); };
    SetTextIfDifferent(edit(IDC_IP_ADDRESS), FromLatin1(*fields.ipAddress));
    SetTextIfDifferent(edit(IDC_PORT), QString::number(*fields.port));
    SetTextIfDifferent(edit(IDC_CMD), QString::number(*fields.cmd));
    SetTextIfDifferent(edit(IDC_DATA), FromLatin1(*fields.data));
    edit(IDC_DATA)->setMaxLength(static_cast<int>(kMaxDataChars));
    SetTextIfDifferent(edit(IDC_LOG_FILE_NAME), FromFileName(*fields.logFileName));
    auto* logToFile = static_cast<QCheckBox*>(m_controls.at(IDC_LOG_TO_FILE));
    if (logToFile->isChecked() != *fields.logToFile) logToFile->setChecked(*fields.logToFile);
    WriteMessages(*fields.messages);
    SetTextIfDifferent(edit(IDC_REQUEST_FILE_NAME), FromFileName(*fields.requestFileName));
}

// --- the messages pane

bool CClientWindow::ExtendsShownMessages(const std::string& text) const
{
    // The dialog's text only grows between two writes, or starts again from
    // empty (Clear Messages writes at once); the shown text's first and last
    // bytes tell the two apart without comparing it whole.
    const std::size_t shown = m_shownMessages.size();
    if (text.size() < shown) return false;
    const std::size_t probe = std::min(shown, kMessagesProbe);
    return std::memcmp(text.data(), m_shownMessages.data(), probe) == 0 &&
           std::memcmp(text.data() + shown - probe, m_shownMessages.data() + shown - probe, probe) == 0;
}

void CClientWindow::WriteMessages(const std::string& text)
{
    ShowProvisional(std::string());
    if (ExtendsShownMessages(text)) {
        if (text.size() == m_shownMessages.size()) return;
        const std::size_t shown = m_shownMessages.size();
        QTextCursor cursor(m_pane->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(FromFileName(text.substr(shown)));
        m_shownMessages.append(text, shown, std::string::npos);
        return;
    }
    m_pane->setPlainText(FromFileName(text));
    m_shownMessages = text;
}

void CClientWindow::ScrollMessagesToEnd()
{
    QScrollBar* bar = m_pane->verticalScrollBar();
    bar->setValue(bar->maximum());
}

// --- controls

void CClientWindow::EnableControl(int id, bool enable)
{
    if (QWidget* control = Control(id)) control->setEnabled(enable);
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
    const int selected = m_deviceTag->currentIndex();
    m_deviceTag->addItem(FromLatin1(tag));
    if (m_deviceTag->currentIndex() != selected) m_deviceTag->setCurrentIndex(selected);
}

void CClientWindow::SelectTag(int index)
{
    m_deviceTag->setCurrentIndex(index >= 0 && index < m_deviceTag->count() ? index : -1);
}

void CClientWindow::ClearTags()
{
    m_deviceTag->clear();
}

int CClientWindow::SelectedTagIndex() const
{
    return m_deviceTag->currentIndex();
}

std::string CClientWindow::TagText(int index) const
{
    if (index < 0 || index >= m_deviceTag->count()) return std::string();
    return ToLatin1(m_deviceTag->itemText(index));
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
    return m_modalRunner ? m_modalRunner(dialog) : dialog.exec();
}

void CClientWindow::WarningBox(const std::string& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("UdpTalvane"), FromFileName(text), QMessageBox::Ok, this);
    RunModal(box);
}

void CClientWindow::WaitCursor(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_waitCursors;
        // Show the cursor before the thread blocks in an exchange.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
    Forward([this] { m_pDlg->OnOK(); });
}

void CClientWindow::reject()
{
    Forward([this] { m_pDlg->OnCancel(); });
}

void CClientWindow::closeEvent(QCloseEvent* event)
{
    // The close box: the dialog shuts down and ends itself; the window closes
    // only once it has. During a handler, once the handler is over.
    if (m_callDepth > 0 && !m_ending && isVisible()) {
        RequestClose(&CClientDlg::OnClose);
        event->ignore();
        return;
    }
    if (!m_ending && isVisible()) Forward([this] { m_pDlg->OnClose(); });
    if (m_ending || !isVisible())
        event->accept();
    else
        event->ignore();
}

void CClientWindow::showEvent(QShowEvent* event)
{
    m_ending = false;
    QDialog::showEvent(event);
}

void CClientWindow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* decode = menu.addAction(QStringLiteral("Decode responses"));
    decode->setObjectName(QStringLiteral("IDM_DECODE_RESPONSES"));
    decode->setCheckable(true);
    decode->setChecked(m_pDlg->IsDecodingResponses());
    QAction* capture =
        menu.addAction(m_pDlg->IsCapturing() ? QStringLiteral("Stop Capture") : QStringLiteral("Capture to File..."));
    capture->setObjectName(QStringLiteral("IDM_CAPTURE"));
    QAction* csv =
        menu.addAction(m_pDlg->IsRecordingCsv() ? QStringLiteral("Stop Recording") : QStringLiteral("Record to CSV..."));
    csv->setObjectName(QStringLiteral("IDM_RECORD_CSV"));
    QAction* trends = menu.addAction(QStringLiteral("Devices and Trends"));
    trends->setObjectName(QStringLiteral("IDM_DEVICES_TRENDS"));
    trends->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    trends->setShortcutVisibleInContextMenu(true);
    menu.addSeparator();
    QAction* about = menu.addAction(QStringLiteral("&About UdpTalvane..."));
    about->setObjectName(QStringLiteral("IDM_ABOUT"));
    QAction* chosen = m_menuRunner ? m_menuRunner(menu, event->globalPos()) : menu.exec(event->globalPos());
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
    } else if (chosen == trends) {
        ShowDevicesAndTrends();
    }
    event->accept();
}

void CClientWindow::OnCaptureCommand()
{
    if (m_pDlg->IsCapturing()) {
        m_pDlg->StopCapture();
        return;
    }
    std::optional<std::string> path = PickSaveFile(
        this, [this](QDialog& dialog) { return RunModal(dialog); }, QStringLiteral("Capture to File"),
        QStringLiteral("PCAP(*.pcap)"), QStringLiteral("pcap"), QStringLiteral("UdpTalvane.pcap"));
    if (!path) return;
    std::string errorText;
    if (!m_pDlg->StartCapture(*path, errorText)) WarningBox(errorText + ".");
    // The pane follows its note when the command is over (Forward).
}

void CClientWindow::OnCsvCommand()
{
    if (m_pDlg->IsRecordingCsv()) {
        m_pDlg->StopCsvRecording();
        return;
    }
    std::optional<std::string> path = PickSaveFile(
        this, [this](QDialog& dialog) { return RunModal(dialog); }, QStringLiteral("Record to CSV"),
        QStringLiteral("CSV(*.csv)"), QStringLiteral("csv"), QStringLiteral("UdpTalvane.csv"));
    if (!path) return;
    std::string errorText;
    if (!m_pDlg->StartCsvRecording(*path, errorText)) WarningBox(errorText + ".");
}

