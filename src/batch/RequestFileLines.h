#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "batch/RequestFileLine.h"

// The parsed lines of a request file, in file order, packed into one buffer
// (a few bytes of framing per line besides its text and data), so a file's
// lines take about as much memory as the file. Lines are added at the end
// and read front to back as views into the buffer, which stay valid until
// the next Append.
class CRequestFileLines {
public:
    class Cursor {
    public:
        // Gives the next line, or false after the last. Inline: the runner
        // takes every line it plays through it.
        bool Next(RequestFileLineView& line)
        {
            if (m_at >= m_lines.m_nUsed) return false;
            const char* const bytes = m_lines.m_bytes.data();
            const auto head = static_cast<uint8_t>(bytes[m_at++]);
            line.kind = static_cast<LineKind>(head & kKindMask);
            line.hasValue = (head & kHasValueBit) != 0;
            line.failed = (head & kFailedBit) != 0;
            line.text = TakePart(bytes, m_at);
            line.data = TakePart(bytes, m_at);
            return true;
        }

    private:
        friend class CRequestFileLines;
        Cursor(const CRequestFileLines& lines) : m_lines(lines) {}
        const CRequestFileLines& m_lines;
        std::size_t m_at = 0;
    };

    void Append(const RequestFileLineView& line);
    bool Empty() const { return m_nCount == 0; }
    std::size_t Count() const { return m_nCount; }
    Cursor Lines() const { return Cursor(*this); }

private:
    // A line is packed as one byte of kind and flags, then its text and its
    // data, each as a length (7 bits a byte, low bits first, the high bit set
    // on every byte but the last) followed by that many bytes.
    static constexpr unsigned kHasValueBit = 0x10;
    static constexpr unsigned kFailedBit = 0x20;
    static constexpr unsigned kKindMask = 0x0F;

    static std::string_view TakePart(const char* bytes, std::size_t& at)
    {
        std::size_t length = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<uint8_t>(bytes[at++]);
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        std::string_view part(bytes + at, length);
        at += length;
        return part;
    }

    // The packed lines are the first m_nUsed bytes; the rest is room for
    // lines to come, grown as the bytes double, not line by line.
    std::string m_bytes;
    std::size_t m_nUsed = 0;
    std::size_t m_nCount = 0;
};
