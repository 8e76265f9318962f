#include "messages/PackedAscii.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

} // namespace

TEST(UnpackAscii, FourCharactersPerThreeBytes)
{
    struct Case {
        Bytes bytes;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{0x50, 0x90}, ""},
        {{0x00, 0x00, 0x00}, "@@@@"},
        {{0x82, 0x08, 0x20}, "    "},
        {{0xFF, 0xFF, 0xFF}, "????"},
        {{0x50, 0x90, 0xED, 0xC6, 0x08}, "TIC-"},
        {{0x50, 0x90, 0xED, 0xC6, 0x08, 0x20}, "TIC-1   "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UnpackAscii(c.bytes.data(), static_cast<uint8_t>(c.bytes.size())), c.text) << c.bytes.size();
    }
}

TEST(UnpackAscii, EverySixBitValue)
{
    // 64 values packed in order: 0..63 give 0x40..0x5F, then 0x20..0x3F.
    Bytes packed;
    for (int v = 0; v < 64; v += 4) {
        packed.push_back(static_cast<uint8_t>((v << 2) | ((v + 1) >> 4)));
        packed.push_back(static_cast<uint8_t>((((v + 1) & 15) << 4) | ((v + 2) >> 2)));
        packed.push_back(static_cast<uint8_t>((((v + 2) & 3) << 6) | (v + 3)));
    }
    std::string expected;
    for (int c = 0x40; c < 0x60; ++c) expected += static_cast<char>(c);
    for (int c = 0x20; c < 0x40; ++c) expected += static_cast<char>(c);
    EXPECT_EQ(UnpackAscii(packed.data(), static_cast<uint8_t>(packed.size())), expected);
}
