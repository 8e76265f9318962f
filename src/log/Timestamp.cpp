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
    std::string stamp;
    AppendTimestamp(stamp, time, text);
    return stamp;
}

void AppendTimestamp(std::string& stamp, const LocalTime& time, std::string_view text)
{
    // "%02d/%02d/%2d %02d:%02d:%02d:%02d %s": the text is appended as it stands
    // (same bytes as %s, and a text holding a zero byte is kept whole).
    //
    // Most stamps of a run fall in a second, or even a millisecond, that was
    // stamped just before: each thread keeps the text of the last stamp of
    // the usual ranges, and writes only the part that changed.
    thread_local LocalTime cached{};
    thread_local bool anyCached = false;
    thread_local char piece[24];
    thread_local std::size_t length = 0;
    constexpr std::size_t kUpToMilliseconds = 20; // "MM/DD/YYYY hh:mm:ss:"
    const bool sameSecond = anyCached && time.second == cached.second && time.minute == cached.minute &&
                            time.hour == cached.hour && time.day == cached.day && time.month == cached.month &&
                            time.year == cached.year;
    const bool usualMillisecond = time.millisecond >= 0 && time.millisecond <= 999;
    if (!sameSecond || !usualMillisecond) {
        const bool usual = usualMillisecond && time.month >= 0 && time.month <= 99 && time.day >= 0 &&
                           time.day <= 99 && time.year >= 1000 && time.year <= 9999 && time.hour >= 0 &&
                           time.hour <= 99 && time.minute >= 0 && time.minute <= 99 && time.second >= 0 &&
                           time.second <= 99;
        if (!usual) {
            std::string slow;
            AppendTwoDigits(slow, time.month);
            slow += '/';
            AppendTwoDigits(slow, time.day);
            slow += '/';
            AppendDecimal(slow, time.year, 2, false);
            slow += ' ';
            AppendTwoDigits(slow, time.hour);
            slow += ':';
            AppendTwoDigits(slow, time.minute);
            slow += ':';
            AppendTwoDigits(slow, time.second);
            slow += ':';
            AppendTwoDigits(slow, time.millisecond);
            slow += ' ';
            stamp += slow;
            stamp += text;
            return;
        }
        char* out = piece;
        auto two = [&out](int value) {
            *out++ = static_cast<char>('0' + value / 10);
            *out++ = static_cast<char>('0' + value % 10);
        };
        two(time.month);
        *out++ = '/';
        two(time.day);
        *out++ = '/';
        two(time.year / 100);
        two(time.year % 100);
        *out++ = ' ';
        two(time.hour);
        *out++ = ':';
        two(time.minute);
        *out++ = ':';
        two(time.second);
        *out++ = ':';
        cached = time;
        cached.millisecond = -1;
        anyCached = true;
    }
    if (time.millisecond != cached.millisecond) {
        // "%02d" of the milliseconds: two digits below 100, three from 100 on.
        char* out = piece + kUpToMilliseconds;
        if (time.millisecond >= 100) *out++ = static_cast<char>('0' + time.millisecond / 100);
        *out++ = static_cast<char>('0' + time.millisecond % 100 / 10);
        *out++ = static_cast<char>('0' + time.millisecond % 10);
        *out++ = ' ';
        length = static_cast<std::size_t>(out - piece);
        cached.millisecond = time.millisecond;
    }
    stamp.reserve(stamp.size() + length + text.size());
    stamp.append(piece, length);
    stamp.append(text.data(), text.size());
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
