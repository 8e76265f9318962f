#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/RequestFileGrammar.h"

// The longest trimmed line that can be a command: a longer one is never read
// as one (a request line of 254 bytes is far shorter).
constexpr std::size_t kMaxCommandLineBytes = 64 * 1024;
// How much of a longer line its error text shows.
constexpr std::size_t kShownLongLineBytes = 512;

// One line of a request file as the runner plays it, read once: its kind
// and what its step needs, so a loop pass reads nothing again.
struct RequestFileLine {
    LineKind kind = LineKind::Skip;
    // Keyword lines: the line has "=" (data holds its value).
    bool hasValue = false;
    // Request lines: the line fails when played (data holds the error text).
    bool failed = false;
    // The trimmed line, as the texts of its step quote it.
    std::string text;
    // Gateway: the value as written. Log file and sleep: the value, trimmed.
    // Request: the frame with its check byte appended (empty when the line
    // gives no byte), or the error text when failed.
    std::string data;
};

// The same, viewing the bytes of the list that holds it.
struct RequestFileLineView {
    LineKind kind = LineKind::Skip;
    bool hasValue = false;
    bool failed = false;
    std::string_view text;
    std::string_view data;
};

// Reads a trimmed line of a request file by the grammar: Skip for an empty
// or comment line, otherwise its kind and what its step needs (a request
// line's bytes or its "Invalid request: %s." / "Invalid request field: %s."
// text, a keyword line's value).
RequestFileLine ParseRequestFileLine(std::string_view trimmedLine);

// Room for what a line read in place holds beside its text: a request line's
// frame, or a keyword's value or an error text; reused from line to line.
struct RequestFileLineRoom {
    std::array<uint8_t, kRequestFrameBufferSize> frame;
    std::string text;
};

// The same in place: the view's text is trimmedLine and its data is in room,
// valid while trimmedLine is and until room is used again.
RequestFileLineView ReadRequestFileLine(std::string_view trimmedLine, RequestFileLineRoom& room);

// A line whose trimmed length is more than kMaxCommandLineBytes, from its
// first bytes (at least kShownLongLineBytes of them, or all) and that length:
// Skip for a comment; any other such line cannot be a command and is a
// request line that fails with "Invalid request: %s." showing its first
// kShownLongLineBytes bytes and "... (N bytes)".
RequestFileLine LongRequestFileLine(std::string_view head, std::size_t length);

// Whether the line fails whatever happens when it is played: a request line
// that does not read, or a keyword line whose value is missing or wrong.
// The first pass ends at such a line, so the lines after it never run.
bool FailsWhenPlayed(const RequestFileLineView& line);

inline RequestFileLineView ViewOf(const RequestFileLine& line)
{
    return {line.kind, line.hasValue, line.failed, line.text, line.data};
}
