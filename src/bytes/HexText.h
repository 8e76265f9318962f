#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// Bytes as hexadecimal text: two upper-case digits per byte ("%02X"), with a
// space placed as each of the program's dumps has it.

// Where the space of each byte goes.
enum class HexSpacing {
    After,   // "0A 1B " (the messages' renderings)
    Before,  // " 0A 1B" (the simulator's trace lines)
    Between, // "0A 1B"  (an address in the simulator's notes)
};

namespace hex_text {

inline constexpr char kDigits[] = "0123456789ABCDEF";

// "XY " of every byte, each in four characters (the fourth unused), so a
// dump writes a byte as one word.
struct SpacedByteTable {
    char entries[256][4];
};

constexpr SpacedByteTable MakeSpacedByteTable()
{
    SpacedByteTable table{};
    for (int byte = 0; byte < 256; ++byte) {
        table.entries[byte][0] = kDigits[byte >> 4];
        table.entries[byte][1] = kDigits[byte & 0x0F];
        table.entries[byte][2] = ' ';
        table.entries[byte][3] = ' ';
    }
    return table;
}

inline constexpr SpacedByteTable kSpacedBytes = MakeSpacedByteTable();

} // namespace hex_text

// Appends the two digits of one byte.
inline void AppendHexByte(std::string& text, uint8_t byte)
{
    text += hex_text::kDigits[byte >> 4];
    text += hex_text::kDigits[byte & 0x0F];
}

// The characters count bytes take with their spaces.
inline std::size_t HexBytesLength(std::size_t count, HexSpacing spacing)
{
    if (count == 0) return 0;
    return spacing == HexSpacing::Between ? 3 * count - 1 : 3 * count;
}

// Writes count bytes with their spaces at out (room for HexBytesLength of
// them) and gives where the text ends.
inline char* WriteHexBytes(char* out, const uint8_t* bytes, std::size_t count, HexSpacing spacing)
{
    if (count == 0) return out;
    using hex_text::kDigits;
    switch (spacing) {
    case HexSpacing::After:
    {
        // Four characters a byte, the next byte's first one overwriting the
        // fourth; the last byte's three alone. Four bytes a turn while more
        // than four are left.
        const auto& entries = hex_text::kSpacedBytes.entries;
        std::size_t i = 0;
        for (; i + 4 < count; i += 4, out += 12) {
            std::memcpy(out, entries[bytes[i]], 4);
            std::memcpy(out + 3, entries[bytes[i + 1]], 4);
            std::memcpy(out + 6, entries[bytes[i + 2]], 4);
            std::memcpy(out + 9, entries[bytes[i + 3]], 4);
        }
        for (; i + 1 < count; ++i, out += 3) std::memcpy(out, entries[bytes[i]], 4);
        std::memcpy(out, entries[bytes[count - 1]], 3);
        return out + 3;
    }
    case HexSpacing::Before:
        for (std::size_t i = 0; i < count; ++i, out += 3) {
            out[0] = ' ';
            out[1] = kDigits[bytes[i] >> 4];
            out[2] = kDigits[bytes[i] & 0x0F];
        }
        return out;
    case HexSpacing::Between:
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) *out++ = ' ';
            *out++ = kDigits[bytes[i] >> 4];
            *out++ = kDigits[bytes[i] & 0x0F];
        }
        return out;
    }
    return out;
}

// Appends count bytes with their spaces; nothing for a count of 0.
inline void AppendHexBytes(std::string& text, const uint8_t* bytes, std::size_t count, HexSpacing spacing)
{
    if (count == 0) return;
    const std::size_t start = text.size();
    text.resize(start + HexBytesLength(count, spacing));
    WriteHexBytes(text.data() + start, bytes, count, spacing);
}

// The count bytes as text.
inline std::string HexBytes(const uint8_t* bytes, std::size_t count, HexSpacing spacing)
{
    std::string text;
    AppendHexBytes(text, bytes, count, spacing);
    return text;
}
