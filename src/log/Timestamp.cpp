#include "log/Timestamp.h"

#include "bytes/DecimalText.h"

namespace {

// "%02d" of a number that mostly has two digits.
void AppendTwoDigits(std::string& text, int value)
{
    if (value >= 0 && value <= 99) {
        text += static_cast<char>('0' + value / 10);
        text += static_cast<char>('0' + value % 10);
    } else {
        AppendDecimal(text, value, 2, true);
    }
}

} // namespace

std::string FormatTimestamp(const LocalTime& time, const std::string& text)
{
    // "%02d/%02d/%2d %02d:%02d:%02d:%02d %s": the text is appended as it stands
    // (same bytes as %s, and a text holding a zero byte is kept whole).
    std::string stamp;
    stamp.reserve(24 + text.size());
    AppendTwoDigits(stamp, time.month);
    stamp += '/';
    AppendTwoDigits(stamp, time.day);
    stamp += '/';
    AppendDecimal(stamp, time.year, 2, false);
    stamp += ' ';
    AppendTwoDigits(stamp, time.hour);
    stamp += ':';
    AppendTwoDigits(stamp, time.minute);
    stamp += ':';
    AppendTwoDigits(stamp, time.second);
    stamp += ':';
    AppendTwoDigits(stamp, time.millisecond);
    stamp += ' ';
    stamp += text;
    return stamp;
}

std::string FormatIsoTimestamp(const LocalTime& time)
{
    std::string stamp;
    stamp.reserve(29);
    AppendDecimal(stamp, time.year, 4, true);
    stamp += '-';
    AppendDecimal(stamp, time.month, 2, true);
    stamp += '-';
    AppendDecimal(stamp, time.day, 2, true);
    stamp += 'T';
    AppendDecimal(stamp, time.hour, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.minute, 2, true);
    stamp += ':';
    AppendDecimal(stamp, time.second, 2, true);
    stamp += '.';
    AppendDecimal(stamp, time.millisecond, 3, true);
    const int offset = time.utcOffsetMinutes < 0 ? -time.utcOffsetMinutes : time.utcOffsetMinutes;
    stamp += time.utcOffsetMinutes < 0 ? '-' : '+';
    AppendDecimal(stamp, offset / 60, 2, true);
    stamp += ':';
    AppendDecimal(stamp, offset % 60, 2, true);
    return stamp;
}

std::string StampText(const IClock& clock, const std::string& text)
{
    return FormatTimestamp(clock.LocalNow(), text);
}
