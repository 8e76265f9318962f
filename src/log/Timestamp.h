#pragma once

#include <functional>
#include <string>

#include "platform/Clock.h"

// The one timestamp rule of the program:
// "%02d/%02d/%2d %02d:%02d:%02d:%02d %s" from month, day, year, hour, minute,
// second, millisecond and the text.
std::string FormatTimestamp(const LocalTime& time, const std::string& text);

// ISO 8601 local time with milliseconds and the offset from UTC, as the CSV
// recording writes it: "2026-05-04T14:03:27.045+02:00" ("+00:00" for UTC).
std::string FormatIsoTimestamp(const LocalTime& time);

// The timestamp rule applied to the local time read now (from the current
// time source).
std::string StampText(const std::string& text);

// The local time from the current time source.
LocalTime NowLocalTime();

// Replaces the time source (tests fix the clock with it); an empty function
// restores the real clock. Set it before any thread stamps texts.
using LocalTimeSource = std::function<LocalTime()>;
void SetLocalTimeSource(LocalTimeSource source);
