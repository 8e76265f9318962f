#include "batch/RequestFileLines.h"

#include <cstdint>

namespace {

// A line is packed as one byte of kind and flags, then its text and its
// data, each as a length (7 bits a byte, low bits first, the high bit set
// on every byte but the last) followed by that many bytes.
constexpr unsigned kHasValueBit = 0x10;
constexpr unsigned kFailedBit = 0x20;
constexpr unsigned kKindMask = 0x0F;

void AppendPart(std::string& bytes, std::string_view part)
{
    std::size_t length = part.size();
    while (length >= 0x80) {
        bytes.push_back(static_cast<char>(0x80 | (length & 0x7F)));
        length >>= 7;
    }
    bytes.push_back(static_cast<char>(length));
    bytes.append(part);
}

std::string_view TakePart(const std::string& bytes, std::size_t& at)
{
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<uint8_t>(bytes[at++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) break;
    }
    std::string_view part(bytes.data() + at, length);
    at += length;
    return part;
}

}  // namespace

void CRequestFileLines::Append(const RequestFileLineView& line)
{
    unsigned head = static_cast<unsigned>(line.kind) & kKindMask;
    if (line.hasValue) head |= kHasValueBit;
    if (line.failed) head |= kFailedBit;
    m_bytes.push_back(static_cast<char>(head));
    AppendPart(m_bytes, line.text);
    AppendPart(m_bytes, line.data);
    ++m_nCount;
}

bool CRequestFileLines::Cursor::Next(RequestFileLineView& line)
{
    if (m_at >= m_bytes.size()) return false;
    const auto head = static_cast<uint8_t>(m_bytes[m_at++]);
    line.kind = static_cast<LineKind>(head & kKindMask);
    line.hasValue = (head & kHasValueBit) != 0;
    line.failed = (head & kFailedBit) != 0;
    line.text = TakePart(m_bytes, m_at);
    line.data = TakePart(m_bytes, m_at);
    return true;
}
