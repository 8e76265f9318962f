#include "batch/RequestFileLineSplitter.h"

namespace {

// The UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string_view CRequestFileLineSplitter::SkipMark(std::string_view text)
{
    while (!text.empty() && m_nMarkBytes < kByteOrderMark.size()) {
        if (text.front() != kByteOrderMark[m_nMarkBytes]) {
            EndMark();
            return text;
        }
        ++m_nMarkBytes;
        text.remove_prefix(1);
    }
    if (m_nMarkBytes == kByteOrderMark.size()) m_nMarkBytes = kMarkDone;
    return text;
}

void CRequestFileLineSplitter::EndMark()
{
    const std::size_t matched = m_nMarkBytes;
    m_nMarkBytes = kMarkDone;
    Add(kByteOrderMark.substr(0, matched));
}

void CRequestFileLineSplitter::Add(std::string_view bytes)
{
    if (bytes.empty()) return;
    m_bAnyByte = true;
    // White space before the line's first other byte is not kept.
    if (m_nLength == 0) {
        std::size_t first = 0;
        while (first < bytes.size() && IsBlank(bytes[first])) ++first;
        bytes.remove_prefix(first);
        if (bytes.empty()) return;
    }
    std::size_t last = bytes.size();
    while (last > 0 && IsBlank(bytes[last - 1])) --last;
    if (last > 0) m_nTrimmedLength = m_nLength + last;
    if (m_line.size() < kMaxCommandLineBytes)
        m_line.append(bytes.substr(0, kMaxCommandLineBytes - m_line.size()));
    m_nLength += bytes.size();
}
