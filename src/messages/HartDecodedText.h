#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bytes/HexText.h"
#include "messages/HartCodeTable.h"
#include "text/Format.h"

// The small texts the reply decoder's parts are made of, shared by the frame's
// parts (HartReplyDecoder.cpp) and the payload's fields (HartPayloadFields.cpp).

// "0A 1B": the bytes of a field or of what is left.
inline std::string HexBytes(const uint8_t* bytes, std::size_t count)
{
    return HexBytes(bytes, count, HexSpacing::Between);
}

inline std::string CountText(std::size_t count, const char* what)
{
    return FormatText("%zu %s%s", count, what, count == 1 ? "" : "s");
}

inline std::string BytesText(const char* what, const uint8_t* bytes, std::size_t count)
{
    return FormatText("%s (%s): %s", what, CountText(count, "byte").c_str(), HexBytes(bytes, count).c_str());
}

inline std::string NamedCode(const HartCodeTable& table, unsigned code)
{
    const char* name = FindHartCodeName(table, code);
    if (name == nullptr) return FormatText("%u", code);
    return FormatText("%s (%u)", name, code);
}

inline std::string BitsText(const HartCodeTable& table, unsigned bits)
{
    if (bits == 0) return "0x00";
    return FormatText("0x%02X (%s)", bits, HartBitNames(table, bits).c_str());
}
