#include "bytes/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

const std::array<uint8_t, 4> kBytes = {0x12, 0x34, 0x56, 0x78};

TEST(ByteOrderTest, ReadsMostSignificantByteFirst)
{
    EXPECT_EQ(GetBigEndian16(kBytes.data()), 0x1234u);
    EXPECT_EQ(GetBigEndian24(kBytes.data()), 0x123456u);
    EXPECT_EQ(GetBigEndian32(kBytes.data()), 0x12345678u);
    const std::array<uint8_t, 4> high = {0xFF, 0xFE, 0xFD, 0xFC};
    EXPECT_EQ(GetBigEndian16(high.data()), 0xFFFEu);
    EXPECT_EQ(GetBigEndian24(high.data()), 0xFFFEFDu);
    EXPECT_EQ(GetBigEndian32(high.data()), 0xFFFEFDFCu);
}

TEST(ByteOrderTest, PutAndAppendWriteWhatGetReads)
{
    struct Case {
        std::size_t size;
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {2, 0xABCD, {0xAB, 0xCD}},
        {3, 0xFF123456, {0x12, 0x34, 0x56}}, // only the low 24 bits
        {4, 0x80000001, {0x80, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 4> put{};
        std::vector<uint8_t> appended = {0x99};
        if (c.size == 2) {
            PutBigEndian16(put.data(), static_cast<uint16_t>(c.value));
            AppendBigEndian16(appended, static_cast<uint16_t>(c.value));
        } else if (c.size == 3) {
            PutBigEndian24(put.data(), c.value);
            AppendBigEndian24(appended, c.value);
        } else {
            PutBigEndian32(put.data(), c.value);
            AppendBigEndian32(appended, c.value);
        }
        EXPECT_EQ(std::vector<uint8_t>(put.begin(), put.begin() + static_cast<std::ptrdiff_t>(c.size)), c.bytes)
            << c.size;
        EXPECT_EQ(appended.front(), 0x99);
        EXPECT_EQ(std::vector<uint8_t>(appended.begin() + 1, appended.end()), c.bytes) << c.size;
    }
}

TEST(ByteOrderTest, FloatsAreIeeeSinglesMostSignificantByteFirst)
{
    struct Case {
        float value;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {1.0f, {0x3F, 0x80, 0x00, 0x00}},
        {-2.5f, {0xC0, 0x20, 0x00, 0x00}},
        {50.25f, {0x42, 0x49, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        AppendBigEndianFloat(bytes, c.value);
        EXPECT_EQ(bytes, c.bytes) << c.value;
        EXPECT_EQ(GetBigEndianFloat(c.bytes.data()), c.value);
    }
}

} // namespace
