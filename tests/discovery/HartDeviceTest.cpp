#include "discovery/HartDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "messages/FrameBuffer.h"
#include "support/ErrorTextOf.h"

namespace {

using Bytes = std::vector<uint8_t>;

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
        EXPECT_EQ(ErrorTextOf([&] { CreateHartDevice(frame.data(), nullptr); }), c.text)
            << "command " << int(c.command) << ", byte count " << int(c.byteCount);
    }
    EXPECT_EQ(ErrorTextOf([] { CreateHartDevice(nullptr, nullptr); }), "CreateHartDevice Error: Invalid arguments.");
}

TEST(CreateHartDevice, DeviceIdMayLieBeyondTheFrameData)
{
    // Byte count 12: the data ends with payload byte 9; bytes 10 and 11 are
    // read from what the buffer holds there.
    const Bytes frame = LongReply(0, 12, kIdentityPayload);
    EXPECT_EQ(CreateHartDevice(frame.data(), nullptr)->GetDeviceId(), 0x0A0B0Cu);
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
