#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "batch/RequestFileLine.h"

// Cuts a request file's text, fed in pieces as it is read, into trimmed
// lines, keeping at most kMaxCommandLineBytes of any line. Every LF ends a
// line (a CR before it is white space and goes with the trimming); a lone CR
// stays part of its line; the text after the last LF is the last line.
// The caller ends the text at its first NUL. A UTF-8 byte-order mark
// (EF BB BF) at the very start of the text is not part of its first line
// (an editor's mark, not the file's text).
//
// Each line goes to the sink as (trimmed, length): the trimmed line and its
// length when length <= kMaxCommandLineBytes, else its first
// kMaxCommandLineBytes bytes and its whole trimmed length.
class CRequestFileLineSplitter {
public:
    template <typename Sink>
    void Feed(std::string_view text, Sink&& sink)
    {
        if (m_nMarkBytes < kMarkDone) text = SkipMark(text);
        while (!text.empty()) {
            const void* found = std::memchr(text.data(), '\n', text.size());
            const std::size_t end =
                found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
            if (found && m_nLength == 0) {
                // A line that begins and ends in this piece (nothing kept of
                // it before) goes to the sink as a view of the piece itself.
                EndWholeLine(text.substr(0, end), sink);
            } else {
                Add(text.substr(0, end));
                if (!found) return;
                EndLine(sink);
            }
            text.remove_prefix(end + 1);
        }
    }

    // The end of the text: the bytes after the last LF make the last line
    // (none when the text is empty).
    template <typename Sink>
    void Finish(Sink&& sink)
    {
        if (m_nMarkBytes < kMarkDone) EndMark();
        if (m_bAnyByte) EndLine(sink);
    }

private:
    // The bytes of the mark matched so far at the text's start; kMarkDone
    // once the start is past (a whole mark skipped, or the text has none).
    static constexpr std::size_t kMarkDone = 4;
    std::size_t m_nMarkBytes = 0;
    // Takes the mark's bytes from the text's start, however the text is cut
    // into pieces; gives the rest of the piece.
    std::string_view SkipMark(std::string_view text);
    // The text's start is past: a partly matched mark is text after all.
    void EndMark();

    // Adds bytes of the line under way (no LF among them).
    void Add(std::string_view bytes);

    template <typename Sink>
    void EndLine(Sink&& sink)
    {
        const std::size_t kept = m_nTrimmedLength < m_line.size() ? m_nTrimmedLength : m_line.size();
        sink(std::string_view(m_line.data(), kept), m_nTrimmedLength);
        m_line.clear();
        m_nLength = 0;
        m_nTrimmedLength = 0;
        m_bAnyByte = true;
    }

    // Ends a line whose bytes (no LF among them) are all in hand, when no
    // byte of it is kept yet: as Add then EndLine, without the copy.
    template <typename Sink>
    void EndWholeLine(std::string_view bytes, Sink&& sink)
    {
        const std::string_view trimmed = TrimBlanks(bytes);
        sink(trimmed.substr(0, kMaxCommandLineBytes), trimmed.size());
        m_nTrimmedLength = 0;
        m_bAnyByte = true;
    }
    static std::string_view TrimBlanks(std::string_view bytes)
    {
        std::size_t first = 0;
        while (first < bytes.size() && IsBlank(bytes[first])) ++first;
        std::size_t last = bytes.size();
        while (last > first && IsBlank(bytes[last - 1])) --last;
        return bytes.substr(first, last - first);
    }
    // The white space that trimming takes from both ends of a line.
    static bool IsBlank(char character) { return character == ' ' || (character >= '\t' && character <= '\r'); }

    // The line under way from its first byte that is not white space, its
    // first kMaxCommandLineBytes bytes.
    std::string m_line;
    // Its length from that byte on, and up to its last byte that is not
    // white space.
    std::size_t m_nLength = 0;
    std::size_t m_nTrimmedLength = 0;
    // The text has begun (an empty text has no line).
    bool m_bAnyByte = false;
};
