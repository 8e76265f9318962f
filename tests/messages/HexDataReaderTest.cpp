#include "messages/HexDataReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Read {
    HexDataStop stop;
    std::vector<uint8_t> bytes;
    std::size_t at = 0;  // where the reading stopped
    char bad = 0;        // the character named for a bad pair
};

template <char kSeparator, bool kNulEnds>
Read ReadAll(const std::string& text, std::size_t capacity)
{
    std::array<uint8_t, 8> room{};
    std::size_t count = 0;
    const char* at = text.data();
    const char* bad = nullptr;
    Read read{ReadHexData<kSeparator, kNulEnds>(at, text.data() + text.size(), room.data(), count, capacity, bad), {}};
    read.bytes.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(count));
    read.at = static_cast<std::size_t>(at - text.data());
    if (bad) read.bad = *bad;
    return read;
}

} // namespace

TEST(HexDataReaderTest, ReadsPairsSkippingSpacesAndStopsWhereItsCallerSays)
{
    struct Case {
        std::string text;
        HexDataStop stop;
        std::vector<uint8_t> bytes;
        std::size_t at;
        char bad;
    };
    using enum HexDataStop;
    const Case cases[] = {
        {"", End, {}, 0, 0},
        {"0a 1B", End, {0x0A, 0x1B}, 5, 0},
        {"0 a", End, {0x0A}, 3, 0},
        {"0a,1b", Separator, {0x0A}, 2, 0},
        {"0a1,b", LoneDigit, {0x0A}, 3, 0},
        {"0a1", LoneDigit, {0x0A}, 3, 0},
        {"0G", BadPair, {}, 1, 'G'},
        {"G0", BadPair, {}, 1, 'G'},
        {"01 02 03", Full, {0x01, 0x02}, 7, 0},
        {std::string("01\0" "02", 5), End, {0x01}, 2, 0},
    };
    for (const Case& c : cases) {
        const Read read = ReadAll<',', true>(c.text, 2);
        EXPECT_EQ(read.stop, c.stop) << c.text;
        EXPECT_EQ(read.bytes, c.bytes) << c.text;
        EXPECT_EQ(read.at, c.at) << c.text;
        EXPECT_EQ(read.bad, c.bad) << c.text;
    }
}

TEST(HexDataReaderTest, WithoutSeparatorOrNulEndTheyAreCharactersOfAPair)
{
    const Read comma = ReadAll<'\0', false>("01,,02", 8);
    EXPECT_EQ(comma.stop, HexDataStop::BadPair);
    EXPECT_EQ(comma.bad, ',');
    const Read nul = ReadAll<'\0', false>(std::string("0\0", 2), 8);
    EXPECT_EQ(nul.stop, HexDataStop::BadPair);
    EXPECT_EQ(nul.bad, '\0');
}
