#pragma once

#include <string>
#include <string_view>

#include "platform/Clock.h"

// The one timestamp rule of the program:
// "%02d/%02d/%2d %02d:%02d:%02d:%02d %s" from month, day, year, hour, minute,
// second, millisecond and the text.
std::string FormatTimestamp(const LocalTime& time, const std::string& text);
// Appends the same text to out.
void AppendTimestamp(std::string& out, const LocalTime& time, std::string_view text);

// ISO 8601 local time with milliseconds and the offset from UTC, as the CSV
// recording writes it: "2026-05-04T14:03:27.045+02:00" ("+00:00" for UTC).
std::string FormatIsoTimestamp(const LocalTime& time);

// The timestamp rule applied to the clock's local time, read now.
std::string StampText(const IClock& clock, const std::string& text);
