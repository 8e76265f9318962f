#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// How much a message of the collector matters, as syslog and journald count
// it.
enum class LogPriority : uint8_t { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// One message as journald reads it from a service's standard error: its
// priority as "<N>" before the text, one line (a line break inside the text
// becomes a blank), a line end after.
std::string JournalLine(LogPriority priority, std::string_view text);

// The collector's messages, to standard error, whole lines from any thread.
class CCollectorLog {
public:
    virtual ~CCollectorLog() = default;
    virtual void Say(LogPriority priority, const std::string& text);
};
