#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/ClientDlg.h"
#include "app/ClientView.h"
#include "app/window/ClientDialogTemplate.h"
#include "app/window/MessagesPane.h"
#include "app/window/WindowWait.h"

class CConnectionSettingsDlg;
class CDevicesTrendsWindow;
class QAction;
class QMenu;
class QTimer;

// The dialog "Udp Talvane Client": the controls of its template
// (ClientDialogTemplate), the messages pane (CMessagesPane) and the waits of
// its handlers (CWindowWait). It holds no logic: every click, timer and
// close goes to the handler of its CClientDlg, and the dialog reaches the
// controls through IClientView.
class CClientWindow : public QDialog, public IClientView {
    Q_OBJECT
public:
    // Builds the controls, then the dialog object, then runs its
    // OnInitDialog. Throws only what building them throws (out of memory).
    explicit CClientWindow(ClientDlgOptions options = {}, QWidget* parent = nullptr);
    ~CClientWindow() override;

    // The dialog object behind the window.
    CClientDlg& Dlg() { return *m_pDlg; }

    // The window "Devices and Trends" (made with the dialog, hidden until
    // shown from the context menu or with Ctrl+T; it records from the start).
    CDevicesTrendsWindow& DevicesAndTrends() { return *m_trends; }
    void ShowDevicesAndTrends();

    // The window "Connection settings" (made when first shown from the
    // context menu, then kept; null before).
    CConnectionSettingsDlg* ConnectionSettings() { return m_settings.get(); }
    void ShowConnectionSettings();

    // The control with the id, or null for an id the template has not.
    QWidget* Control(int id) const;

    // Runs a modal box (warning box, file picker, About box) and gives its
    // result; QDialog::exec when none is set. Tests set one that answers the
    // box without a modal loop.
    using ModalRunner = std::function<int(QDialog&)>;
    void SetModalRunner(ModalRunner runner) { m_modalRunner = std::move(runner); }
    // Runs the context menu at a global position and gives the chosen action;
    // QMenu::exec when none is set.
    using MenuRunner = std::function<QAction*(QMenu&, const QPoint&)>;
    void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

    // --- IClientView
    bool ReadFields(const DialogFields& fields) override;
    void WriteFields(const DialogFields& fields) override;
    void EnableControl(int id, bool enable) override;
    bool IsControlEnabled(int id) const override;
    void WarningBox(const std::string& text) override;
    void FocusControl(int id) override;
    void WaitCursor(bool on) override;
    void SetTimer(int id, uint32_t periodMs) override;
    void KillTimer(int id) override;
    void ScrollMessagesToEnd() override;
    void AddTag(const std::string& tag) override;
    void SelectTag(int index) override;
    void ClearTags() override;
    int SelectedTagIndex() const override;
    std::string TagText(int index) const override;
    std::optional<std::string> PickLogFile() override;
    std::optional<std::string> PickRequestFile() override;
    bool IsChecked(int id) const override;
    void EndDialog(int result) override;
    void ShowAbout() override;

    // The dialog's OK and Cancel commands: the Close button is the one way
    // to the OK command, and nothing cancels the dialog (Esc cancels only a
    // wait, see CWindowWait).
    void accept() override;
    void reject() override;

    // The menu of the window's further commands, as the context menu and the
    // Tools button show it, at a global position.
    void RunMenu(const QPoint& globalPos);

    // The status strip under the controls: what the window waits for; when
    // it waits for nothing, one thing at a time: the last error's words, a
    // ticked log file that is not written ("Not logging: ..."), then the CSV
    // recording and the run under way with its counts (StatusStripText).
    QString StatusText() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Enter in the Data field or the command number sends (as Send does), in
    // the address and port fields it connects (as Connect does), each when
    // its button is enabled; elsewhere, and Esc, nothing.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ConnectHandlers();
    // Before the window closes: while a session is open or a request file
    // runs (runUnderWay: one is known to), asks the user whether to end it
    // and close; true when nothing is under way or the user said yes.
    bool ConfirmClose(bool runUnderWay = false);
    // The runner's question after each line: a close asked for meanwhile is
    // asked about here, between exchanges; true (the run ends at once, with
    // its closing steps) when the user said yes.
    bool CloseAskedDuringRun();
    // Calls into the dialog object; an error it raises is shown in a warning
    // box. Timers that fire meanwhile wait until the outermost call is over.
    void Forward(const std::function<void()>& call);
    // The pane shows m_strMessages and the report under way, scrolled to
    // its end.
    void FollowMessages();
    void OnTimerFired(int id);
    void DispatchPendingTimers();
    int RunModal(QDialog& dialog);
    // The context menu's capture entry: stops a running capture, or asks for
    // a file and starts one there (a warning box tells why it cannot).
    void OnCaptureCommand();
    // The context menu's CSV entry: the same for a CSV recording.
    void OnCsvCommand();
    // The context menu's JSON entry: the same for a JSON-lines recording.
    void OnJsonCommand();
    // Ends the output of the kind when it is open; else asks for its file
    // (title, filter, suffix, default name) and opens it, its failure in a
    // warning box. True with the file's path when it opened one.
    bool ToggleOutput(OutputKind kind, const QString& title, const QString& filter, const QString& suffix,
                      const QString& defaultName, std::string& path);
    // Before Connect: the client takes the channel of "Connection settings"
    // (when it was shown) for its next socket. False, after a warning box,
    // when the key file is refused: nothing is connected.
    bool ApplyConnectionSettings();
    // A field's check failed: the warning, then the focus on the field.
    bool FailField(const char* warning, int id);
    // What the status strip says when the window waits for nothing.
    QString IdleStatusText();
    // The words for the dialog's last error, shown until the next action;
    // empty when there are none.
    QString LastErrorExplanation() const;

    // The client's hook of dropped replies, on the exchange's thread in the
    // middle of a wait: it only keeps the first one for the strip.
    void OnReplyDropped(const DroppedReply& dropped);
    // The words for the first dropped reply, once, until the next action;
    // empty when there are none.
    QString DroppedReplyExplanation();

    ClientDialogControls m_controls;
    std::unique_ptr<CMessagesPane> m_pane;
    std::unique_ptr<CWindowWait> m_wait;
    std::map<int, QTimer*> m_timers;  // children of the window
    std::set<int> m_pendingTimers;
    int m_callDepth = 0;
    int m_waitCursors = 0;
    bool m_ending = false;
    bool m_askingClose = false; // the close question is up
    ModalRunner m_modalRunner;
    MenuRunner m_menuRunner;
    std::string m_csvPath; // of the CSV recording last started here
    std::mutex m_droppedMutex;
    std::optional<DroppedReply> m_firstDropped; // told, not yet past the user's next action
    bool m_droppedSaid = false;                  // it reached the strip
    std::unique_ptr<CClientDlg> m_pDlg;
    std::unique_ptr<CDevicesTrendsWindow> m_trends; // subscribed to m_pDlg's facts
    std::unique_ptr<CConnectionSettingsDlg> m_settings; // sets m_pDlg's client
};
