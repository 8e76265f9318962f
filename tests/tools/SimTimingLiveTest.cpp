// The simulator's time over loopback: replies held for their loop time,
// loops in parallel, delayed responses, the keep-alive and the bounded
// records. The simulator's clock is the test's, so a half-second exchange
// takes a few milliseconds: the test moves the clock and the serving loop
// sees it within its slice.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "bytes/ByteOrder.h"
#include "gateway/GatewaySimulator.h"
#include "gateway/SimDelayedResponses.h"
#include "tools/SimTestPeer.h"
#include "tools/SimTestRequests.h"

using namespace sim_test;

namespace {

// Long enough for the serving loop to have looked at the clock again.
constexpr int kQuietMs = 80;
constexpr int kReplyMs = 1000;
constexpr int64_t kCmd3LoopMs = 515; // SimLoopTimingTest

// A long-frame reply's fields: transaction id, response code, payload
// length; no reply, or one too short, gives a transaction id and a code that
// none of the tests expects.
struct ReplyFields {
    uint16_t tranId = 0xFFFF;
    uint8_t responseCode = 0xFF;
    std::size_t payload = 0;
};

ReplyFields FieldsOf(const std::optional<TestPeer::Datagram>& reply)
{
    if (!reply || reply->bytes.size() < 8 + 10) return {};
    const Bytes& bytes = reply->bytes;
    return ReplyFields{GetBigEndian16(bytes.data() + 4), bytes[8 + 8], static_cast<std::size_t>(bytes[8 + 7]) - 2};
}

class SimTimingLive : public testing::Test {
protected:
    void TearDown() override
    {
        if (sim) sim->Stop();
    }

    void Start(GatewaySimConfig config)
    {
        config.port = 0;
        config.clockMs = [this] { return nowMs.load(); };
        sim = std::make_unique<GatewaySimulator>(std::move(config));
        sim->Start();
    }

    void Send(const Bytes& datagram) { ASSERT_TRUE(peer.SendTo(datagram, sim->Port())); }
    void SendCmd3(uint16_t tranId, const SimDevice& device) { Send(PduRequest(tranId, Frame(device, 3))); }
    // Waits (a bounded while) until the simulator holds that many replies
    // for later, so the clock moves only once the requests are in.
    void AwaitScheduled(std::size_t count)
    {
        for (int i = 0; i < 200 && sim->ScheduledReplies() < count; ++i) peer.Receive(5);
        ASSERT_EQ(sim->ScheduledReplies(), count);
    }
    std::optional<TestPeer::Datagram> Reply(int timeoutMs = kReplyMs) { return peer.Receive(timeoutMs); }
    // The reply to a request that is answered at once.
    ReplyFields Exchange(uint16_t tranId, const SimDevice& device)
    {
        SendCmd3(tranId, device);
        return FieldsOf(Reply());
    }

    std::atomic<int64_t> nowMs{100000};
    std::unique_ptr<GatewaySimulator> sim;
    TestPeer peer;
    const GatewaySimConfig devices = ThreeDevices();
};

} // namespace

TEST_F(SimTimingLive, AReplyWaitsForItsFramesOnTheLoop)
{
    GatewaySimConfig config = ThreeDevices();
    config.loopTiming = true;
    Start(config);
    SendCmd3(1, devices.devices[0]);
    // The gateway's own command is answered at once, while the loop is busy.
    Send(PduRequest(2, ShortCmd0()));
    const auto gatewayReply = Reply();
    ASSERT_TRUE(gatewayReply);
    EXPECT_EQ(GetBigEndian16(gatewayReply->bytes.data() + 4), 2);

    nowMs += kCmd3LoopMs - 1;
    EXPECT_FALSE(Reply(kQuietMs));
    EXPECT_EQ(sim->ScheduledReplies(), 1u);
    nowMs += 1;
    const ReplyFields reply = FieldsOf(Reply());
    EXPECT_EQ(reply.tranId, 1);
    EXPECT_EQ(reply.responseCode, 0);
    EXPECT_EQ(reply.payload, 24u);
    EXPECT_EQ(sim->LoopBusyMs(), kCmd3LoopMs);
}

// Two requests to two devices: on one loop the second waits for the first;
// on two loops they run side by side.
TEST_F(SimTimingLive, ALoopCarriesOneTransactionAtATimeAndLoopsRunInParallel)
{
    for (unsigned channels : {1u, 2u}) {
        SCOPED_TRACE(channels);
        GatewaySimConfig config = ThreeDevices();
        config.loopTiming = true;
        config.channels = channels;
        Start(config);
        SendCmd3(1, devices.devices[0]);
        SendCmd3(2, devices.devices[1]);
        AwaitScheduled(2);
        nowMs += kCmd3LoopMs;
        EXPECT_EQ(FieldsOf(Reply()).tranId, 1);
        if (channels == 1) {
            EXPECT_FALSE(Reply(kQuietMs));
            nowMs += kCmd3LoopMs;
        }
        EXPECT_EQ(FieldsOf(Reply()).tranId, 2);
        EXPECT_EQ(sim->LoopBusyMs(), 2 * kCmd3LoopMs);
        sim->Stop();
    }
}

// A reply held back for a minute holds no other: the serving loop schedules
// it and goes on.
TEST_F(SimTimingLive, ASlowReplyNeverHoldsAnother)
{
    GatewaySimConfig config = ThreeDevices();
    config.faults = {SimFaultRule{SimFault::Delay, 0x000101, {}, 0, 60000}};
    Start(config);
    SendCmd3(1, devices.devices[0]);
    EXPECT_EQ(Exchange(2, devices.devices[1]).tranId, 2);
    EXPECT_EQ(sim->ScheduledReplies(), 1u);
    nowMs += 60000;
    EXPECT_EQ(FieldsOf(Reply()).tranId, 1);
}

// 33 at once, 34 while the loop runs, then the reply with the repeat's
// transaction id; a repeat after that is a new request.
TEST_F(SimTimingLive, ADelayedResponseIsInitiatedRunsAndIsCollected)
{
    GatewaySimConfig config = ThreeDevices();
    config.loopTiming = true;
    config.delayedResponses = true;
    Start(config);
    const SimDevice& pt101 = devices.devices[0];
    EXPECT_EQ(Exchange(1, pt101).responseCode, kSimDelayedResponseInitiated);
    EXPECT_EQ(Exchange(1, pt101).payload, 0u);
    nowMs += kCmd3LoopMs - 1;
    EXPECT_EQ(Exchange(2, pt101).responseCode, kSimDelayedResponseRunning);
    nowMs += 1;
    const ReplyFields collected = Exchange(3, pt101);
    EXPECT_EQ(collected.tranId, 3);
    EXPECT_EQ(collected.responseCode, 0);
    EXPECT_EQ(collected.payload, 24u);
    EXPECT_EQ(Exchange(4, pt101).responseCode, kSimDelayedResponseInitiated);
    // The loop was booked once for each request, not for the repeats.
    EXPECT_EQ(sim->LoopBusyMs(), 2 * kCmd3LoopMs);
}

TEST_F(SimTimingLive, ADelayedResponseDiesUncollectedAndFullBuffersAreBusy)
{
    GatewaySimConfig config = ThreeDevices();
    config.loopTiming = true;
    config.delayedResponses = true;
    config.delayedBuffers = 1;
    config.delayedTimeoutMs = 1000;
    Start(config);
    const SimDevice& pt101 = devices.devices[0];
    EXPECT_EQ(Exchange(1, pt101).responseCode, kSimDelayedResponseInitiated);
    EXPECT_EQ(Exchange(2, devices.devices[1]).responseCode, kSimBusy);
    // The gateway's own quick reply needs no buffer.
    Send(PduRequest(3, Frame(devices.gateway, 20)));
    EXPECT_EQ(FieldsOf(Reply()).responseCode, 0);

    nowMs += kCmd3LoopMs + 1000;
    EXPECT_EQ(Exchange(4, pt101).responseCode, kSimDelayedResponseDead);
    EXPECT_EQ(Exchange(5, pt101).responseCode, kSimDelayedResponseInitiated);
}

// Without loop timing only a delay past the threshold makes a reply a delayed one.
TEST_F(SimTimingLive, OnlyAReplyLaterThanTheThresholdIsDelayed)
{
    GatewaySimConfig config = ThreeDevices();
    config.delayedResponses = true;
    config.faults = {SimFaultRule{SimFault::Delay, 0x000101, {}, 0, 100},
                     SimFaultRule{SimFault::Delay, 0x000102, {}, 0, 101}};
    Start(config);
    EXPECT_EQ(Exchange(1, devices.devices[2]).responseCode, 0);
    EXPECT_EQ(Exchange(2, devices.devices[1]).responseCode, kSimDelayedResponseInitiated);
    SendCmd3(3, devices.devices[0]);
    AwaitScheduled(1);
    EXPECT_FALSE(Reply(kQuietMs));
    nowMs += 100;
    const ReplyFields reply = FieldsOf(Reply());
    EXPECT_EQ(reply.tranId, 3);
    EXPECT_EQ(reply.responseCode, 0);
}

// A keep-alive gets an empty response and keeps its session: with one slot,
// another client is refused until the session has been silent too long.
TEST_F(SimTimingLive, AKeepAliveIsAnsweredAndKeepsTheSession)
{
    GatewaySimConfig config = ThreeDevices();
    config.maxSessions = 1;
    Start(config);
    Send(Encode(*CreateInitSessionRequest(1, 5000, 1)));
    ASSERT_TRUE(Reply());
    nowMs += 4000;
    Send(Bytes{0x01, 0x00, 0x02, 0x00, 0x00, 0x09, 0x00, 0x08});
    const auto kept = Reply();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bytes, (Bytes{0x01, 0x01, 0x02, 0x00, 0x00, 0x09, 0x00, 0x08}));

    TestPeer other;
    auto initiate = [&] {
        EXPECT_TRUE(other.SendTo(SessionRequest(2), sim->Port()));
        const auto reply = other.Receive(kReplyMs);
        return reply ? static_cast<int>(reply->bytes.at(3)) : -1;
    };
    nowMs += 4000; // 8 s since the session started, 4 s since the keep-alive
    EXPECT_EQ(initiate(), kSimAllSessionsInUse);
    nowMs += 5001;
    EXPECT_EQ(initiate(), 0);
}

// The records keep the latest datagrams and frames up to their limit; with
// none asked for, nothing.
TEST_F(SimTimingLive, RecordsAreBounded)
{
    for (std::size_t limit : {std::size_t{2}, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        GatewaySimConfig config = ThreeDevices();
        config.recordLimit = limit;
        Start(config);
        for (uint16_t tranId = 1; tranId <= 3; ++tranId) ASSERT_EQ(Exchange(tranId, devices.devices[0]).tranId, tranId);
        const std::vector<Bytes> datagrams = sim->ReceivedDatagrams();
        ASSERT_EQ(datagrams.size(), limit);
        ASSERT_EQ(sim->ReceivedFrames().size(), limit);
        if (limit == 2) {
            EXPECT_EQ(GetBigEndian16(datagrams[0].data() + 4), 2);
            EXPECT_EQ(GetBigEndian16(datagrams[1].data() + 4), 3);
            EXPECT_EQ(sim->ReceivedFrames().back(), Frame(devices.devices[0], 3));
        }
        sim->Stop();
    }
}
