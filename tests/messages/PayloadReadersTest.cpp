#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameBuffer.h"
#include "messages/HartPayloadReaders.h"
#include "text/TextError.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename Read>
std::string ErrorText(Read read)
{
    try {
        read();
    } catch (const CTextError& error) {
        return error.GetText();
    }
    return "(accepted)";
}

// The payload of a Cmd 0 reply: 254, type 12 34, -, revision 7, -, -, -, -,
// id 0A 0B 0C.
const std::initializer_list<uint8_t> kIdentityPayload = {0xFE, 0x12, 0x34, 0x05, 0x07, 0x00,
                                                         0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C};

} // namespace

TEST(CreateHartDevice, ReadsTheIdentityReply)
{
    const Bytes frame = LongReply(0, 24, kIdentityPayload);
    CHartDevice gateway(1, 2, 7, nullptr);
    auto device = CreateHartDevice(frame.data(), &gateway);
    EXPECT_EQ(device->GetExpandedDeviceType(), 0x1234);
    EXPECT_EQ(device->GetDeviceId(), 0x0A0B0Cu);
    EXPECT_EQ(device->GetHartRevision(), 7);
    EXPECT_EQ(device->GetParent(), &gateway);
    EXPECT_EQ(device->GetTag(), "");
    EXPECT_EQ(device->GetNumOfDevices(), 0);
}

TEST(CreateHartDevice, FollowsTheFrameReadingRule)
{
    // One expansion byte: everything one position later.
    const Bytes expanded = FrameBuffer({0xA6, 0x11, 0x22, 0x33, 0x44, 0x55, 0x99, 0x00, 24, 0x00, 0x00, 0xFE, 0x12,
                                        0x34, 0x05, 0x07, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C});
    EXPECT_EQ(CreateHartDevice(expanded.data(), nullptr)->GetDeviceId(), 0x0A0B0Cu);
    // Short address: command at 2, payload at 6.
    const Bytes shortFrame = FrameBuffer({0x06, 0x80, 0x00, 24, 0x00, 0x00, 0xFE, 0x12, 0x34, 0x05, 0x07, 0x00, 0x00,
                                          0x00, 0x00, 0x0A, 0x0B, 0x0C});
    auto device = CreateHartDevice(shortFrame.data(), nullptr);
    EXPECT_EQ(device->GetExpandedDeviceType(), 0x1234);
    EXPECT_EQ(device->GetDeviceId(), 0x0A0B0Cu);
}

TEST(CreateHartDevice, ByteCountThresholdAndCommand)
{
    struct Case {
        uint8_t command;
        uint8_t byteCount;
        uint8_t target;
        const char* text;
    } cases[] = {
        {0, 11, 0xFE, "CreateHartDevice Error: Invalid Command Response."},
        {0, 0, 0xFE, "CreateHartDevice Error: Invalid Command Response."},
        {1, 24, 0xFE, "CreateHartDevice Error: Invalid Command Response."},
        {0, 24, 0xFD, "CreateHartDevice Error: Invalid Target Hart Device."},
        {0, 24, 0xFF, "CreateHartDevice Error: Invalid Target Hart Device."},
        {0, 12, 0xFE, "(accepted)"},
        {0, 200, 0xFE, "(accepted)"}, // compared unsigned
        {0, 255, 0xFE, "(accepted)"},
    };
    for (const Case& c : cases) {
        Bytes frame = LongReply(c.command, c.byteCount, kIdentityPayload);
        frame[10] = c.target;
        EXPECT_EQ(ErrorText([&] { CreateHartDevice(frame.data(), nullptr); }), c.text)
            << "command " << int(c.command) << ", byte count " << int(c.byteCount);
    }
    EXPECT_EQ(ErrorText([] { CreateHartDevice(nullptr, nullptr); }), "CreateHartDevice Error: Invalid arguments.");
}

TEST(CreateHartDevice, DeviceIdMayLieBeyondTheFrameData)
{
    // Byte count 12: the data ends with payload byte 9; bytes 10 and 11 are
    // read from what the buffer holds there.
    const Bytes frame = LongReply(0, 12, kIdentityPayload);
    EXPECT_EQ(CreateHartDevice(frame.data(), nullptr)->GetDeviceId(), 0x0A0B0Cu);
}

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
        EXPECT_EQ(ErrorText([&] { GetHARTDeviceTag(frame.data()); }),
                  c.accepted ? "(accepted)" : "GetHARTDeviceTag Error: Invalid Command Response.")
            << "command " << int(c.command) << ", byte count " << int(c.byteCount);
    }
    EXPECT_EQ(ErrorText([] { GetHARTDeviceTag(nullptr); }), "GetHARTDeviceTag Error: Invalid arguments.");
}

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
        EXPECT_EQ(ErrorText([&] { GetGatewayNumOfDevices(frame.data()); }),
                  c.accepted ? "(accepted)" : "GetGatewayNumOfDevices Error: Invalid Command Response.")
            << "command " << int(c.command) << ", byte count " << int(c.byteCount);
    }
    EXPECT_EQ(ErrorText([] { GetGatewayNumOfDevices(nullptr); }), "GetGatewayNumOfDevices Error: Invalid arguments.");
}

TEST(CHartDevice, StartsWithoutTagAndDeviceCount)
{
    CHartDevice gateway(0x1234, 0x0A0B0C, 7, nullptr);
    EXPECT_EQ(gateway.GetTag(), "");
    EXPECT_EQ(gateway.GetNumOfDevices(), 0);
    EXPECT_EQ(gateway.GetParent(), nullptr);
    gateway.SetTag("GW-1 ");
    gateway.SetNumOfDevices(65535);
    EXPECT_EQ(gateway.GetTag(), "GW-1 ");
    EXPECT_EQ(gateway.GetNumOfDevices(), 65535);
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
    EXPECT_EQ(ErrorText([] { ReadConnectedDeviceList(LongReply(128, 20).data()); }),
              "GetConnectedDevices received invalid response.");
    EXPECT_EQ(ErrorText([] { ReadConnectedDeviceList(nullptr); }), "GetConnectedDevices Error: Invalid arguments.");
}
