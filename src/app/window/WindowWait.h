#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/ClientDlg.h"

class QLabel;
class QWidget;

// A handler's wait inside the window: while the client waits for the
// gateway (or a Sleep line waits), the window's events run every few ms
// with the input to the window dropped (eventFilter): paint events, the
// pane's and the status strip's updates and the Esc key (which cancels the
// wait) run; clicks, typing and the wheel are thrown away. During a Sleep
// line (between exchanges) the context menu and the targets let through
// (LetThroughWhileSleeping) take their input too. A close (close box,
// Close) is kept for when the handler is between exchanges (it ends a Sleep
// early, never an exchange's wait), and so is a click on an enabled Stop.
// The status strip under the controls tells what is waited for and, once it
// has lasted a second, for how long.
class CWindowWait : public QObject {
public:
    // A close handler of the dialog object.
    using Closing = void (CClientDlg::*)();

    // The window and its Close and Stop buttons; the status strip; what
    // brings the pane up to date (called at most every 33 ms while waiting).
    // The waits are timed by the clock (not owned).
    CWindowWait(const IClock& clock, QWidget& window, QWidget& closeButton, QWidget& stopButton, QLabel& status,
                std::function<void()> followPane);

    // What the strip says when nothing is waited for (empty when unset),
    // asked whenever a wait or a handler ends.
    void SetIdleText(std::function<QString()> idleText) { m_idleText = std::move(idleText); }

    // The outermost handler starts.
    void BeginHandler() { m_handlerWaited = false; }
    // The outermost handler is over: input that came in while it worked is
    // dropped (when it waited), the status strip says the idle text, the pane
    // follows.
    void EndHandler();

    // The client's wait hook: true when the wait is to end as cancelled.
    bool OnClientWait(const ClientWait& wait);
    // The runner's wait for its request file (a FIFO's writer): the same.
    bool OnRequestFileWait(const RequestFileWait& wait);
    // A Sleep line of a request file: the same, for the time given.
    void Sleep(uint32_t milliseconds);
    // Before a box runs its own event loop inside a handler: the status strip
    // shows the wait last told of.
    void ShowStatus();
    // Before the handler may block where the client's hook does not run (the
    // busy cursor goes on): the status strip, and the window painted as the
    // handler left it so far, unless events ran less than a pump interval
    // ago; then the next run of events paints it (a handler over before then
    // paints once, at its end, not also its busy look).
    void ShowBeforeBlocking();
    // What the strip says: what the window waits for, else the idle text.
    QString StatusText() const;

    // A close asked for while a handler runs (the first one counts): a
    // Sleep under way ends; an exchange's wait goes on.
    void RequestClose(Closing closing);
    bool IsClosePending() const { return m_pendingClose != nullptr; }
    // The user said yes to the close pending: every Sleep from now on ends
    // at once.
    void ConfirmClose() { m_closeConfirmed = m_pendingClose != nullptr; }
    bool IsCloseConfirmed() const { return m_closeConfirmed; }
    // The user said no: the close pending is dropped.
    void DropClose();
    // The close asked for, taken (null when none), and whether it was
    // confirmed.
    Closing TakeClose(bool& confirmed);
    // The input of this object (a widget or a shortcut of the window) is
    // taken during a Sleep line, as between the handlers.
    void LetThroughWhileSleeping(QObject& target) { m_sleepTargets.push_back(&target); }
    // Whether Stop was clicked while a handler ran, taken.
    bool TakeStop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the events that came in, with the input to the window dropped;
    // every time when forced, else at most every few ms.
    void PumpEvents(bool forced);
    void FollowPane();
    void SetStatus(const QString& text);
    QString IdleText() const { return m_idleText ? m_idleText() : QString(); }
    bool InWindow(QObject* object) const;
    bool IsSleepTarget(QObject* object) const;

    const IClock& m_clock;
    QWidget& m_window;
    QWidget& m_closeButton;
    QWidget& m_stopButton;
    QLabel& m_status;
    std::function<void()> m_followPane;
    std::function<QString()> m_idleText;
    // The wait last told of; the strip's text is made of it only when events
    // run (nothing shows it before), not on every call of the hook.
    ClientWait m_wait;
    std::int64_t m_waitStartMs = 0;   // when the wait under way (or last) began
    std::int64_t m_waitedMs = 0;      // how long it had lasted at its hook's last call
    bool m_statusDue = false;         // the strip does not show m_wait yet
    bool m_statusShowsWait = false;   // the strip shows m_wait
    bool m_waiting = false;           // the client waits (between its hook's calls)
    bool m_cancelRequested = false;   // Esc during the wait under way
    bool m_handlerWaited = false;     // the running handler ran events
    Closing m_pendingClose = nullptr;
    bool m_closeConfirmed = false;    // the user said yes to m_pendingClose
    bool m_sleeping = false;          // a Sleep line waits
    std::vector<QObject*> m_sleepTargets;
    bool m_pendingStop = false;       // Stop clicked while a handler ran
    std::int64_t m_lastPumpMs = 0;
    bool m_pumped = false;            // m_lastPumpMs tells of a run of events
    std::int64_t m_lastPaneMs = 0;
};
