#include "messages/HartPayloadReaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameBuffer.h"
#include "support/ErrorTextOf.h"

namespace {

using Bytes = std::vector<uint8_t>;

} // namespace

TEST(GetHARTDeviceTag, LongTagStopsAtTheFirstZero)
{
    Bytes frame = LongReply(20, 34, {'P', 'U', 'M', 'P', '-', '7'});
    EXPECT_EQ(GetHARTDeviceTag(frame.data()), "PUMP-7");
}

TEST(GetHARTDeviceTag, LongTagWithoutZeroTakesByteCountMinusTwo)
{
    Bytes frame = LongReply(20, 34);
    for (std::size_t i = 0; i < 32; ++i) frame[10 + i] = static_cast<uint8_t>('A' + i % 26);
    frame[10 + 32] = 0x5A; // the check byte
    frame[10 + 32 + 1] = 0x5B;
    const std::string tag = GetHARTDeviceTag(frame.data());
    ASSERT_EQ(tag.size(), 32u);
    EXPECT_EQ(tag.substr(0, 4), "ABCD");
    EXPECT_EQ(tag.back(), 'A' + 31 % 26);
}

TEST(GetHARTDeviceTag, LongTagKeepsBytesAndSpacesUnchanged)
{
    Bytes frame = LongReply(20, 32, {' ', 'a', 0xE9, ' ', ' '});
    EXPECT_EQ(GetHARTDeviceTag(frame.data()), std::string(" a\xE9  "));
}

TEST(GetHARTDeviceTag, LongestTagReadsUpToPosition265)
{
    // Three expansion bytes and byte count 255: the payload starts at 13 and
    // the last of 253 characters is at 265.
    Bytes frame(kFrameBufferSize, 'x');
    frame[0] = 0xE6;
    frame[9] = 20;
    frame[10] = 255;
    frame[266] = 'y';
    const std::string tag = GetHARTDeviceTag(frame.data());
    EXPECT_EQ(tag, std::string(253, 'x'));
}

TEST(GetHARTDeviceTag, PackedTag)
{
    const Bytes frame = LongReply(13, 21, {0x50, 0x90, 0xED, 0xC6, 0x08, 0x20, 0xFF});
    EXPECT_EQ(GetHARTDeviceTag(frame.data()), "TIC-1   ");
}

TEST(GetHARTDeviceTag, AcceptedFrames)
{
    struct Case {
        uint8_t command;
        uint8_t byteCount;
        bool accepted;
    } cases[] = {
        {20, 31, false}, {20, 32, true}, {20, 255, true}, {20, 0, false}, {13, 5, false}, {13, 6, true},
        {13, 200, true}, {1, 40, false}, {0, 40, false},  {12, 40, false}, {21, 40, false},
    };
    for (const Case& c : cases) {
        const Bytes frame = LongReply(c.command, c.byteCount, {'T', 'A', 'G'});
        EXPECT_EQ(ErrorTextOf([&] { GetHARTDeviceTag(frame.data()); }),
                  c.accepted ? "(accepted)" : "GetHARTDeviceTag Error: Invalid Command Response.")
            << "command " << int(c.command) << ", byte count " << int(c.byteCount);
    }
    EXPECT_EQ(ErrorTextOf([] { GetHARTDeviceTag(nullptr); }), "GetHARTDeviceTag Error: Invalid arguments.");
}

TEST(GetGatewayNumOfDevices, ReadsPayloadBytes8And9)
{
    const Bytes frame = LongReply(128, 17, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x01, 0x2C, 0xAA});
    EXPECT_EQ(GetGatewayNumOfDevices(frame.data()), 300);
}

TEST(GetGatewayNumOfDevices, AcceptedFrames)
{
    struct Case {
        uint8_t command;
        uint8_t byteCount;
        bool accepted;
    } cases[] = {{128, 16, false}, {128, 17, true}, {128, 200, true}, {0, 17, false}, {129, 30, false}};
    for (const Case& c : cases) {
        const Bytes frame = LongReply(c.command, c.byteCount);
        EXPECT_EQ(ErrorTextOf([&] { GetGatewayNumOfDevices(frame.data()); }),
                  c.accepted ? "(accepted)" : "GetGatewayNumOfDevices Error: Invalid Command Response.")
            << "command " << int(c.command) << ", byte count " << int(c.byteCount);
    }
    EXPECT_EQ(ErrorTextOf([] { GetGatewayNumOfDevices(nullptr); }), "GetGatewayNumOfDevices Error: Invalid arguments.");
}

TEST(ReadConnectedDeviceList, WholeEntriesWithinTheByteCount)
{
    // Count, index 00 00, then entries 1234/0A0B0C and 5678/0D0E0F.
    const std::initializer_list<uint8_t> payload = {2, 0x00, 0x00, 0x12, 0x34, 0x0A, 0x0B, 0x0C,
                                                    0x56, 0x78, 0x0D, 0x0E, 0x0F};
    struct Case {
        uint8_t byteCount;
        std::size_t entries;
    } cases[] = {{0, 0}, {4, 0}, {5, 0}, {9, 0}, {10, 1}, {14, 1}, {15, 2}};
    for (const Case& c : cases) {
        const Bytes frame = LongReply(170, c.byteCount, payload);
        const std::vector<ConnectedDeviceEntry> entries = ReadConnectedDeviceList(frame.data());
        ASSERT_EQ(entries.size(), c.entries) << "byte count " << int(c.byteCount);
        if (c.entries >= 1) {
            EXPECT_EQ(entries[0].expandedDeviceType, 0x1234);
            EXPECT_EQ(entries[0].deviceId, 0x0A0B0Cu);
        }
        if (c.entries >= 2) {
            EXPECT_EQ(entries[1].expandedDeviceType, 0x5678);
            EXPECT_EQ(entries[1].deviceId, 0x0D0E0Fu);
        }
    }
}

TEST(ReadConnectedDeviceList, ReadAsALongFrameWhateverBit7Says)
{
    // Delimiter 0x26: bit 7 clear, one expansion byte; read as long, the
    // command sits at 7 and the entries start at 11 + 3.
    Bytes frame = FrameBuffer({0x26, 0x11, 0x22, 0x33, 0x44, 0x55, 0x99, 170, 10, 0x00, 0x00, 1, 0x00, 0x00,
                               0xAB, 0xCD, 0x01, 0x02, 0x03});
    const std::vector<ConnectedDeviceEntry> entries = ReadConnectedDeviceList(frame.data());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].expandedDeviceType, 0xABCD);
    EXPECT_EQ(entries[0].deviceId, 0x010203u);
}

TEST(ReadConnectedDeviceList, LongestListReadsUpToPosition265)
{
    // Three expansion bytes and byte count 255: 50 entries, the last byte at 265.
    Bytes frame(kFrameBufferSize, 0x11);
    frame[0] = 0xE6;
    frame[9] = 170;
    frame[10] = 255;
    frame[265] = 0x77;
    frame[266] = 0xEE;
    const std::vector<ConnectedDeviceEntry> entries = ReadConnectedDeviceList(frame.data());
    ASSERT_EQ(entries.size(), 50u);
    EXPECT_EQ(entries.back().deviceId, 0x111177u);
}

TEST(ReadConnectedDeviceList, RefusesOtherCommands)
{
    EXPECT_EQ(ErrorTextOf([] { ReadConnectedDeviceList(LongReply(128, 20).data()); }),
              "GetConnectedDevices received invalid response.");
    EXPECT_EQ(ErrorTextOf([] { ReadConnectedDeviceList(nullptr); }), "GetConnectedDevices Error: Invalid arguments.");
}
