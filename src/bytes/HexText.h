#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes as hexadecimal text: two upper-case digits per byte ("%02X"), with a
// space placed as each of the program's dumps has it.

// Where the space of each byte goes.
enum class HexSpacing {
    After,   // "0A 1B " (the messages' renderings)
    Before,  // " 0A 1B" (the simulator's trace lines)
    Between, // "0A 1B"  (an address in the simulator's notes)
};

// Appends the two digits of one byte.
inline void AppendHexByte(std::string& text, uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
}

// Appends count bytes with their spaces; nothing for a count of 0.
inline void AppendHexBytes(std::string& text, const uint8_t* bytes, std::size_t count, HexSpacing spacing)
{
    if (count == 0) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::size_t start = text.size();
    text.resize(start + (spacing == HexSpacing::Between ? 3 * count - 1 : 3 * count));
    char* out = text.data() + start;
    switch (spacing) {
    case HexSpacing::After:
        for (std::size_t i = 0; i < count; ++i, out += 3) {
            out[0] = kDigits[bytes[i] >> 4];
            out[1] = kDigits[bytes[i] & 0x0F];
            out[2] = ' ';
        }
        break;
    case HexSpacing::Before:
        for (std::size_t i = 0; i < count; ++i, out += 3) {
            out[0] = ' ';
            out[1] = kDigits[bytes[i] >> 4];
            out[2] = kDigits[bytes[i] & 0x0F];
        }
        break;
    case HexSpacing::Between:
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) *out++ = ' ';
            *out++ = kDigits[bytes[i] >> 4];
            *out++ = kDigits[bytes[i] & 0x0F];
        }
        break;
    }
}

// The count bytes as text.
inline std::string HexBytes(const uint8_t* bytes, std::size_t count, HexSpacing spacing)
{
    std::string text;
    AppendHexBytes(text, bytes, count, spacing);
    return text;
}
