#include "platform/TerminalText.h"

#include <cstdint>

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
    for (std::size_t i = 0; i < text.size(); ++i)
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
