#include "messages/PackedAscii.h"

std::string UnpackAscii(const uint8_t* bytes, uint8_t count)
{
    std::string text;
    if (bytes == nullptr) return text;
    const std::size_t groups = count / 3;
    text.reserve(groups * 4);
    for (std::size_t g = 0; g < groups; ++g) {
        const uint8_t b0 = bytes[3 * g];
        const uint8_t b1 = bytes[3 * g + 1];
        const uint8_t b2 = bytes[3 * g + 2];
        const uint8_t values[4] = {
            static_cast<uint8_t>(b0 >> 2),
            static_cast<uint8_t>(((b0 & 3) << 4) | (b1 >> 4)),
            static_cast<uint8_t>(((b1 & 15) << 2) | (b2 >> 6)),
            static_cast<uint8_t>(b2 & 63),
        };
        for (uint8_t v : values) {
            // 0-31 become 0x40-0x5F, 32-63 stay 0x20-0x3F.
            text += static_cast<char>(v | ((~v & 0x20) << 1));
        }
    }
    return text;
}
