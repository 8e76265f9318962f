#include "bytes/DecimalText.h"
#include "bytes/HexText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

TEST(HexTextTest, EachSpacingAsTheDumpsHaveIt)
{
    const std::vector<uint8_t> bytes = {0x00, 0x0A, 0xBC, 0xFF};
    EXPECT_EQ(HexBytes(bytes.data(), bytes.size(), HexSpacing::After), "00 0A BC FF ");
    EXPECT_EQ(HexBytes(bytes.data(), bytes.size(), HexSpacing::Before), " 00 0A BC FF");
    EXPECT_EQ(HexBytes(bytes.data(), bytes.size(), HexSpacing::Between), "00 0A BC FF");
    for (HexSpacing spacing : {HexSpacing::After, HexSpacing::Before, HexSpacing::Between}) {
        EXPECT_EQ(HexBytes(bytes.data(), 0, spacing), "");
    }
    std::string text = "x";
    AppendHexByte(text, 0x7E);
    EXPECT_EQ(text, "x7E");
}

TEST(HexTextTest, EveryByteReadsAsPrintfWritesIt)
{
    for (unsigned value = 0; value < 256; ++value) {
        char expected[4];
        std::snprintf(expected, sizeof expected, "%02X", value);
        std::string text;
        AppendHexByte(text, static_cast<uint8_t>(value));
        EXPECT_EQ(text, expected);
    }
}

// Dumps of every length up to a few turns of four bytes, each byte as "%02X "
// writes it, with nothing written past the dump's own length.
TEST(HexTextTest, ADumpOfAnyLengthIsEachByteAsPrintfWritesIt)
{
    for (std::size_t count = 1; count <= 13; ++count) {
        std::vector<uint8_t> bytes;
        std::string expected;
        for (std::size_t i = 0; i < count; ++i) {
            bytes.push_back(static_cast<uint8_t>(0xF3 - 37 * i));
            char one[4];
            std::snprintf(one, sizeof one, "%02X ", bytes.back());
            expected += one;
        }
        EXPECT_EQ(HexBytes(bytes.data(), count, HexSpacing::After), expected) << count << " bytes";
        std::string room(HexBytesLength(count, HexSpacing::After) + 1, '#');
        WriteHexBytes(room.data(), bytes.data(), count, HexSpacing::After);
        EXPECT_EQ(room.back(), '#') << count << " bytes";
    }
}

TEST(DecimalTextTest, SameCharactersAsPrintf)
{
    struct Case {
        long long value;
        std::size_t width; // 0: "%d"
        bool zeroPad;
        const char* format;
    };
    const Case cases[] = {
        {0, 0, false, "%lld"},     {-7, 0, false, "%lld"},    {65535, 0, false, "%lld"},
        {5, 2, true, "%02lld"},    {12, 2, true, "%02lld"},   {123, 2, true, "%02lld"},
        {-5, 3, true, "%03lld"},   {7, 2, false, "%2lld"},    {2024, 2, false, "%2lld"},
        {999, 3, true, "%03lld"},  {-1, 2, false, "%2lld"},   {0, 2, true, "%02lld"},
    };
    for (const Case& c : cases) {
        char expected[32];
        std::snprintf(expected, sizeof expected, c.format, c.value);
        std::string text = ">";
        if (c.width == 0) {
            AppendDecimal(text, c.value);
        } else {
            AppendDecimal(text, c.value, c.width, c.zeroPad);
        }
        EXPECT_EQ(text, std::string(">") + expected) << c.format << " " << c.value;
    }
}

} // namespace
