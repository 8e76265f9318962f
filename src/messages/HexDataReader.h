#pragma once

#include <cstddef>
#include <cstdint>

#include "messages/HartFrame.h"

// The one reader of a request's hexadecimal data, as the Send field and the
// request-file lines write it: digit pairs, each pair one byte, spaces
// anywhere skipped (between the two digits of a pair too). Each caller keeps
// its own checks around it, in its own order, and its own texts.

// Why a reading stopped.
enum class HexDataStop {
    End,       // the text ended (or a NUL, where a NUL ends it)
    Separator, // at the separator (at points at it)
    LoneDigit, // the text or the field ended on a digit without its pair
    Full,      // a whole pair came with no room left for its byte
    BadPair,   // a pair with a character that is no hexadecimal digit (bad)
};

// Reads the pairs of [at, end) onto bytes from count on, while count is
// below capacity, until the text ends, a NUL (when kNulEnds), or kSeparator
// (when it is not '\0'). at is left where the reading stopped; for a full
// room or a bad pair, at the pair's second digit, with bad the first of its
// two characters that is no hexadecimal digit (for BadPair). Inline: every
// digit of a request line is read through it.
template <char kSeparator, bool kNulEnds>
[[gnu::always_inline]] inline HexDataStop ReadHexData(const char*& at, const char* end, uint8_t* bytes,
                                                      std::size_t& count, std::size_t capacity, const char*& bad)
{
    // A character of a pair may be a NUL (when kNulEnds), the separator or
    // a space only as the reading's end, its stop or skipped; each pair is
    // read as its first digit, the spaces after it, then its second.
    auto ends = [](char character) {
        return (kNulEnds && character == '\0') || (kSeparator != '\0' && character == kSeparator);
    };
    for (;;) {
        while (at != end && *at == ' ') ++at;
        if (at == end || (kNulEnds && *at == '\0')) return HexDataStop::End;
        if (kSeparator != '\0' && *at == kSeparator) return HexDataStop::Separator;
        const char* const first = at;
        ++at;
        // Most pairs are two digits side by side.
        if (at != end) {
            const uint8_t high = hart_frame_detail::kHexDigits.values[static_cast<unsigned char>(*first)];
            const uint8_t low = hart_frame_detail::kHexDigits.values[static_cast<unsigned char>(*at)];
            if ((high | low) < 16 && count < capacity) {
                bytes[count++] = static_cast<uint8_t>(high * 16 + low);
                ++at;
                continue;
            }
        }
        while (at != end && *at == ' ') ++at;
        if (at == end || ends(*at)) return HexDataStop::LoneDigit;
        if (count >= capacity) return HexDataStop::Full;
        uint8_t byte = 0;
        std::size_t which = 0;
        if (!ReadHexDigitPair(*first, *at, byte, which)) {
            bad = which == 0 ? first : at;
            return HexDataStop::BadPair;
        }
        bytes[count++] = byte;
        ++at;
    }
}
