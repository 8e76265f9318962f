#pragma once

#include <cstdint>
#include <string_view>

#include "log/MessageSink.h"

class CMessageLog;

// What the request-file runner needs of the program around it besides the
// gateway session: the place its texts go (the session's sink), the log and
// the switch under which texts reach it, and the two things a window does
// between and after passes. The dialog implements it; tests can use a small
// recorder.
class IRunnerHost : public virtual IMessageSink {
public:
    // The message log, and the switch under which reported texts reach it.
    virtual CMessageLog& Log() = 0;
    virtual void SetLogActive(bool active) = 0;
    // Console mode: no window, and the console gets every text.
    virtual bool IsConsoleMode() const = 0;

    // Window mode: the next loop pass in pauseMs (nothing in console mode).
    virtual void ScheduleLoopPass(uint32_t pauseMs) = 0;
    // Window mode: the controls as after a run, Apply too when reenableApply,
    // and the pane refreshed (nothing in console mode).
    virtual void RestoreRunControls(bool reenableApply) = 0;

    // The request file runs, but may not be what the user meant (it holds no
    // command lines, or NUL bytes): the words for that, which are no text of
    // the run. Console mode says them on standard error; nothing by default.
    virtual void WarnAboutRequestFile(std::string_view words) { static_cast<void>(words); }
    // Window mode: a GWIPADDR line opened the run's own session, which the
    // run closes when it ends (nothing by default).
    virtual void RunnerSessionOpened() {}
};
