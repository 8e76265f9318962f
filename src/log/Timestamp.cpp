#include "log/Timestamp.h"

#include <mutex>
#include <utility>

#include "messages/Format.h"

namespace {

std::mutex g_sourceLock;
LocalTimeSource g_source; // empty: the real clock

} // namespace

std::string FormatTimestamp(const LocalTime& time, const std::string& text)
{
    // "%02d/%02d/%2d %02d:%02d:%02d:%02d %s": the text is appended as it stands
    // (same bytes as %s, and a text holding a zero byte is kept whole).
    std::string stamp = FormatText("%02d/%02d/%2d %02d:%02d:%02d:%02d ", time.month, time.day,
                                   time.year, time.hour, time.minute, time.second,
                                   time.millisecond);
    stamp += text;
    return stamp;
}

LocalTime NowLocalTime()
{
    LocalTimeSource source;
    {
        std::lock_guard<std::mutex> guard(g_sourceLock);
        source = g_source;
    }
    return source ? source() : ReadLocalTime();
}

std::string StampText(const std::string& text)
{
    return FormatTimestamp(NowLocalTime(), text);
}

void SetLocalTimeSource(LocalTimeSource source)
{
    std::lock_guard<std::mutex> guard(g_sourceLock);
    g_source = std::move(source);
}
