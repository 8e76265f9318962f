#include "platform/TerminalText.h"

#include <cstdint>
#include <cstring>

#include "bytes/HexText.h"

namespace {

// The byte at index, as a terminal would take it.
bool IsTerminalControl(std::string_view text, std::size_t index)
{
    const auto byte = static_cast<unsigned char>(text[index]);
    if (byte == 0x7F) return true;
    if (byte >= 0x20 || byte == '\t' || byte == '\n') return false;
    return !(byte == '\r' && index + 1 < text.size() && text[index + 1] == '\n');
}

} // namespace

bool HoldsTerminalControls(std::string_view text)
{
    // Eight bytes at a time: a word none of whose bytes is below 0x20 or
    // 0x7F holds no control; only a word that may hold one (most hold a
    // line end) is looked at byte by byte.
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    const auto mayHold = [](uint64_t word) {
        const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighs;
        const uint64_t del = word ^ (0x7F * kOnes);
        return (below | ((del - kOnes) & ~del & kHighs)) != 0;
    };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, text.data() + i, 8);
        if (!mayHold(word)) continue;
        for (std::size_t at = i; at < i + 8; ++at)
            if (IsTerminalControl(text, at)) return true;
    }
    for (; i < text.size(); ++i)
        if (IsTerminalControl(text, i)) return true;
    return false;
}

std::string EscapeTerminalControls(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!IsTerminalControl(text, i)) {
            escaped += text[i];
            continue;
        }
        escaped += "\\x";
        AppendHexByte(escaped, static_cast<uint8_t>(text[i]));
    }
    return escaped;
}
