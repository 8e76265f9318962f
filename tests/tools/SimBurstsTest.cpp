// Devices in burst mode: the --burst option, the schedule of bursts, and the
// published messages the simulator sends to the sessions that subscribed.
#include <gtest/gtest.h>

#include <chrono>

#include "bytes/ByteOrder.h"
#include "gateway/GatewaySimulator.h"
#include "gateway/SimBursts.h"
#include "gateway/SimReplies.h"
#include "messages/HartCommands.h"
#include "messages/HartSubscription.h"
#include "text/TextError.h"
#include "SimTestPeer.h"
#include "SimTestRequests.h"

using namespace sim_test;

namespace {

constexpr uint8_t kPublishType = 2;

TEST(SimBurstOption, ReadsDeviceCommandPeriodAndFlaw)
{
    struct Case {
        const char* text;
        uint32_t deviceId;
        uint8_t command;
        int64_t periodUs;
        SimBurstDefect defect;
    };
    const Case cases[] = {
        {"000101:1:500", 0x000101, 1, 500000, SimBurstDefect::None},
        {"0x102:3:0.1", 0x000102, 3, 100, SimBurstDefect::None},
        {"103:9:2.25:bad-check", 0x000103, 9, 2250, SimBurstDefect::BadCheck},
        {"101:48:3600000:truncated", 0x000101, 48, 3600000000, SimBurstDefect::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SimBurst burst = ParseSimBurst(c.text);
        EXPECT_EQ(burst.deviceId, c.deviceId);
        EXPECT_EQ(burst.command, c.command);
        EXPECT_EQ(burst.periodUs, c.periodUs);
        EXPECT_EQ(burst.defect, c.defect);
    }
}

TEST(SimBurstOption, RefusesWhatIsNotOne)
{
    for (const char* text : {"", "101", "101:1", "xyz:1:5", "101:254:5", "101:1:0.05", "101:1:3600001",
                             "101:1:1.2345", "101:1:5:loud", "101:1:5:bad-check:x", "1234567:1:5", "101:a:5"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseSimBurst(text), CTextError);
    }
}

TEST(SimBurstSchedule, GivesEachBurstAsOftenAsItIsDueAndSkipsWhatFellFarBehind)
{
    SimBurstSchedule schedule;
    EXPECT_EQ(schedule.NextDueUs(), -1);
    SimBurst slow;
    slow.periodUs = 1000;
    SimBurst fast;
    fast.periodUs = 100;
    schedule.Start({slow, fast}, 0);
    EXPECT_EQ(schedule.NextDueUs(), 100);
    EXPECT_TRUE(schedule.TakeDue(99).empty());
    std::vector<std::size_t> due = schedule.TakeDue(1000);
    EXPECT_EQ(std::count(due.begin(), due.end(), 0u), 1);
    EXPECT_EQ(std::count(due.begin(), due.end(), 1u), 10);
    // A second late by far: at most the catch-up bound each, the rest skipped.
    due = schedule.TakeDue(1000 + 1000000);
    EXPECT_EQ(std::count(due.begin(), due.end(), 1u), SimBurstSchedule::kMaxBurstCatchUp);
    EXPECT_EQ(std::count(due.begin(), due.end(), 0u), SimBurstSchedule::kMaxBurstCatchUp);
    EXPECT_EQ(schedule.Skipped(), (10000u - SimBurstSchedule::kMaxBurstCatchUp) + (1000u - SimBurstSchedule::kMaxBurstCatchUp));
    EXPECT_GT(schedule.NextDueUs(), 1000 + 1000000);
    schedule.Postpone(0, 5000000);
    due = schedule.TakeDue(4999999);
    EXPECT_EQ(std::count(due.begin(), due.end(), 0u), 0);
    due = schedule.TakeDue(5000000);
    EXPECT_EQ(std::count(due.begin(), due.end(), 0u), 1);
}

TEST(SimPublishedMessage, IsABurstFrameOfTheDeviceInAMessageOfType2)
{
    GatewaySimConfig config = ThreeDevices();
    SimBurst burst;
    burst.deviceId = 0x000102;
    burst.command = 1;
    const SimDevice& device = config.devices[1];
    const Bytes message = SimPublishedMessage(config, device, burst, 0, 77);
    ASSERT_GE(message.size(), 8u + 9u);
    EXPECT_EQ(message[0], 1);
    EXPECT_EQ(message[1], kPublishType);
    EXPECT_EQ(message[2], kMsgIdHartPdu);
    EXPECT_EQ(GetBigEndian16(message.data() + 4), 77);
    EXPECT_EQ(GetBigEndian16(message.data() + 6), message.size());
    const uint8_t* frame = message.data() + 8;
    const std::size_t frameLength = message.size() - 8;
    EXPECT_EQ(frame[0], 0x81);
    const HartLongAddress address = LongAddress(device.expandedDeviceType, device.deviceId);
    EXPECT_EQ(frame[1], address[0] | 0x40); // the burst-mode bit
    EXPECT_TRUE(std::equal(address.begin() + 1, address.end(), frame + 2));
    EXPECT_EQ(frame[6], 1);
    EXPECT_EQ(frame[7], frameLength - 9);
    EXPECT_EQ(XorCheckByte(frame, frameLength), 0); // a good check byte

    burst.defect = SimBurstDefect::BadCheck;
    const Bytes bad = SimPublishedMessage(config, device, burst, 0, 78);
    EXPECT_NE(XorCheckByte(bad.data() + 8, bad.size() - 8), 0);
    burst.defect = SimBurstDefect::Truncated;
    const Bytes cut = SimPublishedMessage(config, device, burst, 0, 79);
    EXPECT_LT(cut.size(), message.size());
    EXPECT_EQ(GetBigEndian16(cut.data() + 6), cut.size());
}

// A session of a test peer with a simulator.
struct Session {
    TestPeer peer;
    uint16_t port;
    uint16_t tranId = 1;

    explicit Session(uint16_t simulatorPort) : port(simulatorPort)
    {
        peer.SendTo(SessionRequest(++tranId), port);
        const auto reply = peer.Receive(2000);
        if (!reply) throw std::runtime_error("no session reply");
    }
    // Sends a request and gives its reply, skipping published messages (counted).
    std::optional<TestPeer::Datagram> Ask(const Bytes& frame, int& published)
    {
        const uint16_t id = ++tranId;
        peer.SendTo(PduRequest(id, frame), port);
        for (int i = 0; i < 10000; ++i) {
            auto datagram = peer.Receive(2000);
            if (!datagram) return std::nullopt;
            if (datagram->bytes.size() >= 8 && datagram->bytes[1] == kPublishType) {
                ++published;
                continue;
            }
            return datagram;
        }
        return std::nullopt;
    }
    // Published messages within the time (bounded in count).
    int CountPublished(int withinMs)
    {
        int count = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
        while (count < 100000 && std::chrono::steady_clock::now() < end) {
            auto datagram = peer.Receive(20);
            if (datagram && datagram->bytes.size() >= 8 && datagram->bytes[1] == kPublishType) ++count;
        }
        return count;
    }
};

Bytes SubscribeFrame(uint16_t flags)
{
    return Frame(kGateway, HartCmd::kWriteClientSubscriptionFlags, SubscribeAllDevicesData(flags));
}

TEST(SimBursts, GoOnlyToTheSessionsThatSubscribed)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    config.bursts = {ParseSimBurst("000101:1:5")};
    GatewaySimulator simulator(config);
    simulator.Start();
    Session subscribed(simulator.Port());
    Session other(simulator.Port());
    int published = 0;
    const auto reply = subscribed.Ask(SubscribeFrame(kSubscribeProcessData), published);
    ASSERT_TRUE(reply);
    // Cmd 31 carrying 533: the number, the unique ID and the flags echoed.
    const uint8_t* frame = reply->bytes.data() + 8;
    EXPECT_EQ(frame[6], HartCmd::kExtendedCommand);
    EXPECT_EQ(frame[8], 0); // response code
    EXPECT_EQ(GetBigEndian16(frame + 10), HartCmd::kWriteClientSubscriptionFlags);
    EXPECT_EQ(GetBigEndian16(frame + 17), kSubscribeProcessData);

    EXPECT_GT(subscribed.CountPublished(200), 0);
    EXPECT_EQ(other.CountPublished(100), 0);
    EXPECT_GT(simulator.PublishedCount(), 0u);

    // Cmd 532 tells the session's flags.
    const auto summary = subscribed.Ask(Frame(kGateway, HartCmd::kReadClientSubscriptionSummary, Bytes(5, 0)), published);
    ASSERT_TRUE(summary);
    EXPECT_EQ(GetBigEndian16(summary->bytes.data() + 8 + 17), kSubscribeProcessData);
    // Too few data bytes: response code 5, and no subscription.
    const auto refused = other.Ask(Frame(kGateway, HartCmd::kWriteClientSubscriptionFlags, Bytes(3, 0)), published);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->bytes[8 + 8], 5);
    EXPECT_EQ(other.CountPublished(100), 0);
}

TEST(SimBursts, GoToEverySessionWithPublishToAll)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    config.publishToAll = true;
    config.bursts = {ParseSimBurst("000102:3:5")};
    GatewaySimulator simulator(config);
    simulator.Start();
    Session session(simulator.Port());
    EXPECT_GT(session.CountPublished(200), 0);
}

TEST(SimBursts, TakeTheirShareOfTheLoop)
{
    GatewaySimConfig config = ThreeDevices();
    config.port = 0;
    config.publishToAll = true;
    config.loopTiming = true;
    // Device 0 on a loop of its own bursts as fast as its loop lets it.
    config.bursts = {ParseSimBurst("000101:1:1")};
    GatewaySimulator simulator(config);
    simulator.Start();
    Session session(simulator.Port());
    int published = 0;
    // Its requests still get their turn on the loop, between the bursts.
    for (int i = 0; i < 2; ++i) {
        const auto reply = session.Ask(Frame(config.devices[0], 1), published);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->bytes[1], 1);
    }
    EXPECT_GT(published, 0);
    // Each burst frame (about 19 characters with its preambles) holds the
    // loop about 175 ms: a few a second, not a thousand.
    EXPECT_GT(simulator.LoopBusyMs(), 0);
    EXPECT_LT(simulator.PublishedCount(), 100u);
}

} // namespace
