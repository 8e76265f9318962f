#include "batch/RequestFileLines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The most bytes a part's length takes (7 bits of a 64-bit size a byte).
constexpr std::size_t kMostLengthBytes = 10;

// Copies count bytes to out. Most parts are short (a request line and its
// frame): up to 16 bytes go as two fixed copies that may overlap, without a
// call.
inline void CopyBytes(char* out, const char* from, std::size_t count)
{
    if (count >= 8 && count <= 16) {
        std::memcpy(out, from, 8);
        std::memcpy(out + count - 8, from + count - 8, 8);
    } else if (count >= 4 && count < 8) {
        std::memcpy(out, from, 4);
        std::memcpy(out + count - 4, from + count - 4, 4);
    } else if (count > 16) {
        std::memcpy(out, from, count);
    } else {
        for (std::size_t i = 0; i < count; ++i) out[i] = from[i];
    }
}

// Writes a part at out; gives the end of what it wrote.
[[gnu::always_inline]] inline char* PutPart(char* out, std::string_view part)
{
    std::size_t length = part.size();
    while (length >= 0x80) {
        *out++ = static_cast<char>(0x80 | (length & 0x7F));
        length >>= 7;
    }
    *out++ = static_cast<char>(length);
    CopyBytes(out, part.data(), part.size());
    return out + part.size();
}

}  // namespace

void CRequestFileLines::Append(const RequestFileLineView& line)
{
    unsigned head = static_cast<unsigned>(line.kind) & kKindMask;
    if (line.hasValue) head |= kHasValueBit;
    if (line.failed) head |= kFailedBit;
    // Room for the line at its most; the bytes double when they lack it.
    const std::size_t most = 1 + 2 * kMostLengthBytes + line.text.size() + line.data.size();
    if (m_bytes.size() - m_nUsed < most) m_bytes.resize(std::max(2 * m_bytes.size(), m_nUsed + most));
    char* out = m_bytes.data() + m_nUsed;
    *out++ = static_cast<char>(head);
    out = PutPart(out, line.text);
    out = PutPart(out, line.data);
    m_nUsed = static_cast<std::size_t>(out - m_bytes.data());
    ++m_nCount;
}
