#pragma once

#include <functional>

class CClientDlg;
class CConsoleKeyboard;

// --monitor's recording, on a session the dialog has open: subscribes to
// the gateway's published messages, then shows and records what comes
// (each read waits at most kMonitorReadMs; a keep-alive goes out when one is
// due) until Q or q, a signal that ends the program (endAsked) or the
// session's end; then reads what is left, ends the session (its line said)
// and says how many published messages it recorded. The reads run on a
// worker thread while this one watches the keyboard; when no key can ever
// come, on this thread. Gives kExitRunOk, or kExitRunFailed when the session
// was lost on the way.
int RunConsoleMonitor(CClientDlg& dialog, CConsoleKeyboard& keyboard, const std::function<bool()>& endAsked);

// The longest wait of one read for what is published.
inline constexpr unsigned kMonitorReadMs = 100;
