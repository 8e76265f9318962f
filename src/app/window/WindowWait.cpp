#include "app/window/WindowWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>

#include "app/window/WindowText.h"
#include "messages/HartCodeTable.h"
#include "text/Format.h"

namespace {

// How often a wait runs the events that came in, and refreshes the pane.
constexpr std::int64_t kPumpIntervalMs = 15;
constexpr std::int64_t kPaneIntervalMs = 33;

// "30 s", "0.3 s".
std::string SecondsText(uint32_t milliseconds)
{
    if (milliseconds % 1000 == 0) return FormatText("%u s", milliseconds / 1000);
    return FormatText("%.1f s", milliseconds / 1000.0);
}

// A wait shorter than this is told without its time: most replies come in
// a few ms, and a count that flashes by says nothing.
constexpr std::int64_t kShowWaitedFromMs = 1000;

// "Waiting for 127.0.0.1:20004 to reply (up to 30 s). Esc cancels.", and once
// the wait has lasted a second, how long so far, cut to tenths:
// "... (up to 30 s), 1.4 s. Esc cancels." A repeated request names the
// device, the code that caused the repeat and its number, and the time since
// the first send: "Waiting for PT-101: delayed response running (34),
// repeat 3, 1.4 s. Esc cancels."
std::string WaitText(const ClientWait& wait, std::int64_t waitedMs)
{
    const std::string endpoint = FormatText("%s:%d", wait.address.c_str(), wait.port);
    const std::string tenths = FormatText("%lld.%lld s", static_cast<long long>(waitedMs / 1000),
                                          static_cast<long long>(waitedMs % 1000 / 100));
    if (wait.repeat.number > 0) {
        // A request sent again: what it waits for, why, and how long since its first send.
        const char* code = FindHartCodeName(kHartResponseCodes, wait.repeat.responseCode);
        return FormatText("Waiting for %s: %s (%u), repeat %u, %s. Esc cancels.",
                          wait.repeat.device.empty() ? endpoint.c_str() : wait.repeat.device.c_str(),
                          code ? code : "response code", static_cast<unsigned>(wait.repeat.responseCode),
                          wait.repeat.number, tenths.c_str());
    }
    const std::string limit = SecondsText(wait.timeoutMs);
    const std::string waited = waitedMs < kShowWaitedFromMs ? std::string() : ", " + tenths;
    return wait.kind == ClientWait::Kind::Reply
               ? FormatText("Waiting for %s to reply (up to %s)%s. Esc cancels.", endpoint.c_str(), limit.c_str(),
                            waited.c_str())
               : FormatText("Waiting to send to %s (up to %s)%s. Esc cancels.", endpoint.c_str(), limit.c_str(),
                            waited.c_str());
}

bool SameWait(const ClientWait& a, const ClientWait& b)
{
    return a.kind == b.kind && a.port == b.port && a.timeoutMs == b.timeoutMs && a.address == b.address &&
           a.repeat.number == b.repeat.number;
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

CWindowWait::CWindowWait(const IClock& clock, QWidget& window, QWidget& closeButton, QWidget& stopButton,
                         QLabel& status, std::function<void()> followPane)
    : m_clock(clock),
      m_window(window),
      m_closeButton(closeButton),
      m_stopButton(stopButton),
      m_status(status),
      m_followPane(std::move(followPane))
{
}

void CWindowWait::EndHandler()
{
    // The wait is over: its last run of events shows the idle text, not the
    // wait's words for a moment.
    SetStatus(IdleText());
    if (m_handlerWaited) PumpEvents(true);
    SetStatus(IdleText());
    FollowPane();
}

bool CWindowWait::OnClientWait(const ClientWait& wait)
{
    if (wait.kind == ClientWait::Kind::Ended) {
        m_waiting = false;
        m_cancelRequested = false;
        return false;
    }
    const std::int64_t now = m_clock.MonotonicMilliseconds();
    const bool fresh = !m_waiting || !SameWait(wait, m_wait);
    // A repeat's wait counts from the request's first send.
    if (fresh) m_waitStartMs = wait.repeat.number > 0 ? wait.repeat.firstSentMs : now;
    m_waitedMs = now - m_waitStartMs;
    m_waiting = true;
    m_handlerWaited = true;
    if (fresh || !m_statusShowsWait) {
        m_wait = wait;
        m_statusShowsWait = false;
        m_statusDue = true;
    }
    PumpEvents(false);
    return m_cancelRequested;
}

bool CWindowWait::OnRequestFileWait(const RequestFileWait& wait)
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
    // No exchange is under way: a close ends this wait, to be asked about.
    return m_cancelRequested || m_pendingClose != nullptr;
}

void CWindowWait::Sleep(uint32_t milliseconds)
{
    m_handlerWaited = true;
    SetStatus(FromProgramText(FormatText("Sleeping for %u ms, as the request file says.", milliseconds)));
    const std::int64_t end = m_clock.MonotonicMilliseconds() + milliseconds;
    m_sleeping = true;
    for (std::int64_t left = milliseconds; left > 0 && !m_pendingClose; left = end - m_clock.MonotonicMilliseconds()) {
        QEventLoop slice;
        QTimer::singleShot(static_cast<int>(std::min<std::int64_t>(left, kClientWaitSliceMs)), &slice,
                           &QEventLoop::quit);
        qApp->installEventFilter(this);
        slice.exec();
        qApp->removeEventFilter(this);
        FollowPane();
    }
    m_sleeping = false;
    SetStatus(IdleText());
}

void CWindowWait::PumpEvents(bool forced)
{
    const std::int64_t now = m_clock.MonotonicMilliseconds();
    if (!forced && now - m_lastPumpMs < kPumpIntervalMs) return;
    m_lastPumpMs = now;
    m_pumped = true;
    if (now - m_lastPaneMs >= kPaneIntervalMs) FollowPane();
    ShowStatus();
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
}

void CWindowWait::FollowPane()
{
    m_lastPaneMs = m_clock.MonotonicMilliseconds();
    m_followPane();
}

void CWindowWait::ShowStatus()
{
    // Shown already: made again for the time waited (set only when it reads otherwise).
    if (!m_statusDue && !m_statusShowsWait) return;
    SetStatus(FromProgramText(WaitText(m_wait, m_waitedMs)));
    m_statusShowsWait = true;
}

void CWindowWait::ShowBeforeBlocking()
{
    ShowStatus();
    const std::int64_t now = m_clock.MonotonicMilliseconds();
    if (m_pumped && now - m_lastPumpMs < kPumpIntervalMs) return;
    m_lastPumpMs = now;
    m_pumped = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CWindowWait::SetStatus(const QString& text)
{
    m_statusDue = false;
    m_statusShowsWait = false;
    if (m_status.text() != text) m_status.setText(text);
}

QString CWindowWait::StatusText() const
{
    return m_status.text();
}

void CWindowWait::RequestClose(Closing closing)
{
    if (!m_pendingClose) m_pendingClose = closing;
}

void CWindowWait::DropClose()
{
    m_pendingClose = nullptr;
    m_closeConfirmed = false;
}

CWindowWait::Closing CWindowWait::TakeClose(bool& confirmed)
{
    Closing closing = m_pendingClose;
    confirmed = m_closeConfirmed;
    DropClose();
    return closing;
}

bool CWindowWait::TakeStop()
{
    const bool stop = m_pendingStop;
    m_pendingStop = false;
    return stop;
}

bool CWindowWait::InWindow(QObject* object) const
{
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == &m_window;
    for (QObject* parent = object; parent; parent = parent->parent())
        if (parent == &m_window) return true;
    return false;
}

bool CWindowWait::IsSleepTarget(QObject* object) const
{
    for (QObject* target : m_sleepTargets)
        if (object == target) return true;
    return false;
}

bool CWindowWait::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsUserInput(event->type()) || !InWindow(watched)) return false;
    // Between exchanges: the menu and the views' keys.
    if (m_sleeping && ((event->type() == QEvent::ContextMenu && watched == &m_window) || IsSleepTarget(watched)))
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Esc cancels the wait; Enter means nothing here.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape && m_waiting) m_cancelRequested = true;
    } else if (event->type() == QEvent::MouseButtonPress && watched == &m_closeButton) {
        RequestClose(&CClientDlg::OnOK);
    } else if (event->type() == QEvent::MouseButtonPress && watched == &m_stopButton && m_stopButton.isEnabled()) {
        // Stop keeps its meaning: the pass under way completes.
        m_pendingStop = true;
    }
    return true;
}
