#pragma once

#include <cstddef>
#include <string>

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
        // Gives the next line, or false after the last.
        bool Next(RequestFileLineView& line);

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
    // The packed lines are the first m_nUsed bytes; the rest is room for
    // lines to come, grown as the bytes double, not line by line.
    std::string m_bytes;
    std::size_t m_nUsed = 0;
    std::size_t m_nCount = 0;
};
