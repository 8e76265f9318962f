// The simulator as a HART 7 I/O system and a wireless gateway: its devices'
// cards and channels, Cmd 74, 84, 77 (and its cut reply), and the commands
// it refuses or adds by kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "gateway/SimIoSystem.h"
#include "gateway/SimReplies.h"
#include "messages/HartFrame.h"
#include "messages/HartSubDeviceCommand.h"
#include "tools/SimTestRequests.h"

using namespace sim_test;

namespace {

GatewaySimConfig IoSystem(SimGatewayKind kind = SimGatewayKind::IoSystem, unsigned channels = 6)
{
    GatewaySimConfig config = ThreeDevices();
    config.kind = kind;
    config.channels = channels;
    for (uint32_t id = 0x104; id <= 0x109; ++id) config.devices.push_back(SimDevice{0x260A, id, 7, "D"});
    return config;
}

// The reply frame to a request frame (empty when there is no reply).
Bytes Reply(const GatewaySimConfig& config, const Bytes& frame)
{
    const SimHandling handling = HandleSimRequest(config, PduRequest(9, frame).data(), PduRequest(9, frame).size());
    if (handling.replies.size() != 1) return {};
    return Bytes(handling.replies[0].begin() + kMessageHeaderSize, handling.replies[0].end());
}

// Response code and payload of a long reply frame.
uint8_t CodeOf(const Bytes& reply) { return reply.size() > 8 ? reply[8] : 0xFF; }
Bytes PayloadOf(const Bytes& reply)
{
    return reply.size() > 11 ? Bytes(reply.begin() + 10, reply.end() - 1) : Bytes{};
}

} // namespace

TEST(SimIoSystem, DevicesSitOnCardsOfFourChannels)
{
    const GatewaySimConfig config = IoSystem();
    struct Case {
        std::size_t device;
        uint8_t card;
        uint8_t channel;
    };
    // Six loops: device 6 is on loop 0 again.
    for (const Case& c : {Case{0, 0, 0}, Case{3, 0, 3}, Case{4, 1, 0}, Case{5, 1, 1}, Case{6, 0, 0}}) {
        const SimIoChannel at = SimIoChannelOf(config, c.device);
        EXPECT_EQ(at.card, c.card) << c.device;
        EXPECT_EQ(at.channel, c.channel) << c.device;
    }
    EXPECT_EQ(SimIoCards(config), 2u);
    EXPECT_EQ(SimIoChannelsPerCard(config), 4u);
}

TEST(SimIoSystem, CapabilitiesAndSubDeviceIdentity)
{
    const GatewaySimConfig config = IoSystem();
    // 2 cards, 4 channels each, 2 sub-devices per loop, 10 devices with itself.
    EXPECT_EQ(PayloadOf(Reply(config, Frame(kGateway, 74))), (Bytes{2, 4, 2, 0, 10, 8, 1, 3}));
    const Bytes identity = PayloadOf(Reply(config, Frame(kGateway, 84, {0, 2})));
    ASSERT_EQ(identity.size(), 48u);
    EXPECT_EQ(Bytes(identity.begin(), identity.begin() + 13),
              (Bytes{0, 2, 0, 1, 0, 0x26, 0x26, 0x0B, 0x00, 0x01, 0x02, 5, 'T'}));
    struct Case {
        Bytes data;
        uint8_t code;
    };
    for (const Case& c : {Case{{0, 10}, 2}, Case{{0xFF, 0xFF}, 2}, Case{{0}, 5}, Case{{}, 5}, Case{{0, 9}, 0}}) {
        EXPECT_EQ(CodeOf(Reply(config, Frame(kGateway, 84, c.data))), c.code) << c.data.size();
    }
}

TEST(SimIoSystem, OwnWayCommandsByKind)
{
    struct Case {
        SimGatewayKind kind;
        uint8_t code128;
        bool answers74;
        bool answers832;
    };
    for (const Case& c : {Case{SimGatewayKind::Parts, 0, false, false}, Case{SimGatewayKind::IoSystem, 64, true, false},
                          Case{SimGatewayKind::Wireless, 64, true, true}}) {
        const GatewaySimConfig config = IoSystem(c.kind);
        EXPECT_EQ(CodeOf(Reply(config, Frame(kGateway, 128))), c.code128);
        EXPECT_EQ(CodeOf(Reply(config, Frame(kGateway, 170, {0, 0, 0}))), c.code128);
        // The parts gateway echoes 74's data (none): no capabilities.
        EXPECT_EQ(PayloadOf(Reply(config, Frame(kGateway, 74))).size(), c.answers74 ? 8u : 0u);
        const Bytes identity = PayloadOf(Reply(config, Frame(kGateway, 31, {0x03, 0x40, 0xA6, 0x0A, 0, 1, 1})));
        EXPECT_EQ(identity.size(), c.answers832 ? 2u + 5 + 2 + 32 : 7u);
    }
}

TEST(SimIoSystem, Cmd77CarriesTheRequestToItsSubDeviceAndBack)
{
    GatewaySimConfig config = IoSystem();
    const Bytes inner = Frame(config.devices[5], 13);
    // Device 5 sits on card 1, channel 1.
    const Bytes wrapped = WrapInSubDeviceCommand(kGateway.expandedDeviceType, kGateway.deviceId, {1, 1}, inner);
    const Bytes reply = Reply(config, wrapped);
    ASSERT_EQ(CodeOf(reply), 0);
    const Bytes payload = PayloadOf(reply);
    const Bytes direct = Reply(config, inner);
    // Card, channel, then the sub-device's own reply without its check byte.
    Bytes expected{1, 1};
    expected.insert(expected.end(), direct.begin(), direct.end() - 1);
    EXPECT_EQ(payload, expected);
    const SimHandling handling =
        HandleSimRequest(config, PduRequest(9, wrapped).data(), PduRequest(9, wrapped).size());
    ASSERT_TRUE(handling.loop);
    EXPECT_EQ(handling.loop->channel, 5u);

    // The wrong channel, or a request cut short, gets no sub-device.
    EXPECT_EQ(CodeOf(Reply(config, WrapInSubDeviceCommand(kGateway.expandedDeviceType, kGateway.deviceId, {1, 2},
                                                          inner))),
              2);
    EXPECT_EQ(CodeOf(Reply(config, Frame(kGateway, 77, {1, 1, 5, 0x82, 0xA6}))), 5);

    // The fault cuts the embedded reply by its value.
    config.faults.push_back(SimFaultRule{SimFault::CutSubDeviceReply, std::nullopt, 13, 4});
    EXPECT_EQ(PayloadOf(Reply(config, wrapped)).size(), expected.size() - 4);
}
