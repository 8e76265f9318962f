// Busy and delayed replies repeated: a gateway with delayed responses on
// answers the first requests to its devices with 33, repeats with 34, and the
// program, told to, sends the same request again until the real reply
// comes; without the setting the 33 is the reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "messages/BusyReply.h"
#include "support/RecordingHost.h"
#include "support/SteppingClock.h"
#include "tools/SimTestRequests.h"

namespace {

using sim_test::Bytes;

class BusyRetryTest : public testing::Test {
protected:
    void TearDown() override
    {
        host.reset();
        if (sim) sim->Stop();
    }

    // A gateway whose devices sit on a timed loop with delayed responses,
    // on the clock of the program.
    void Start(std::vector<SimFaultRule> faults = {})
    {
        GatewaySimConfig config = sim_test::ThreeDevices();
        config.port = 0;
        config.loopTiming = true;
        config.delayedResponses = true;
        config.faults = std::move(faults);
        config.clockMs = [this] { return clock.MonotonicMilliseconds(); };
        sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
    }

    void MakeHost(bool retry, BusyRetryTiming timing = {})
    {
        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 2000;
        options.clock = &clock;
        options.busyRetry = timing;
        host = std::make_unique<RecordingHost>(options);
        host->session.SetRetryBusy(retry);
        ASSERT_TRUE(host->session.Connect("127.0.0.1", sim->Port(), 600000)) << host->messages;
    }

    // The frames the gateway received with that command.
    std::size_t FramesOf(int command) const
    {
        std::size_t count = 0;
        for (const Bytes& frame : sim->ReceivedFrames())
            if (frame.size() > 6 && (frame[0] & 0x80) != 0 && frame[6] == command) ++count;
        return count;
    }

    static std::size_t CountOf(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    SteppingClock clock;
    std::unique_ptr<GatewaySimulator> sim;
    std::unique_ptr<RecordingHost> host;
};

// A reply of response code 0..255 in a message of that header status.
std::unique_ptr<CHartResponse> ReplyWith(uint8_t headerStatus, uint8_t responseCode, int msgId = kMsgIdHartPdu)
{
    const Bytes frame = {0x86, 0xA6, 0x0A, 0x00, 0x01, 0x01, 0x03, 0x02, responseCode, 0x00, 0x00};
    Bytes datagram = {1, 1, static_cast<uint8_t>(msgId), headerStatus, 0, 7, 0, static_cast<uint8_t>(8 + frame.size())};
    datagram.insert(datagram.end(), frame.begin(), frame.end());
    return std::make_unique<CHartResponse>(datagram.data(), static_cast<int>(datagram.size()), "Response: ");
}

} // namespace

// Only the HART response code counts, and only 32, 33 and 34.
TEST(BusyReply, OnlyTheResponseCodesOfBusyAndDelayedCount)
{
    const struct {
        uint8_t headerStatus;
        uint8_t responseCode;
        int msgId;
        bool busy;
    } cases[] = {
        {0, 32, kMsgIdHartPdu, true},  {0, 33, kMsgIdHartPdu, true},   {0, 34, kMsgIdHartPdu, true},
        {0, 35, kMsgIdHartPdu, false}, {0, 0, kMsgIdHartPdu, false},   {0, 31, kMsgIdHartPdu, false},
        {33, 0, kMsgIdHartPdu, false}, {0, 0xA1, kMsgIdHartPdu, false}, {0, 33, kMsgIdSessionClose, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.headerStatus) << " " << int(c.responseCode) << " " << c.msgId);
        EXPECT_EQ(IsBusyOrDelayedReply(*ReplyWith(c.headerStatus, c.responseCode, c.msgId)), c.busy);
    }
}

// Discovery against delayed responses: without the setting the first 33
// ends it; with it every device is found, each repeat a real exchange.
TEST_F(BusyRetryTest, DiscoveryFindsEveryDeviceOnlyWhenDelayedRepliesAreRepeated)
{
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        Start();
        MakeHost(retry);
        host->messages.clear();
        EXPECT_EQ(host->discovery.GetDeviceList(), 1) << host->messages;
        const std::string& messages = host->messages;
        auto tagged = [this](const std::string& tag) {
            // A short tag comes padded with spaces.
            return std::any_of(host->tags.begin(), host->tags.end(),
                               [&tag](const std::string& known) { return known.rfind(tag, 0) == 0; });
        };
        if (!retry) {
            // The first device's Cmd 0, answered 33, ends the list: only the
            // gateway is known by its tag.
            EXPECT_FALSE(tagged("PT-101"));
            EXPECT_EQ(host->tags.size(), 1u);
        } else {
            // Each device's Cmd 0 and Cmd 20 were repeated: 33, then 34 until ready.
            EXPECT_GT(FramesOf(0), 2u * 3u);
            EXPECT_GE(FramesOf(13), 2u * 2u);
            for (const char* tag : {"PT-101", "TT-102", "LT-103"}) EXPECT_TRUE(tagged(tag)) << tag;
        }
        // Every exchange is shown, the repeats too.
        EXPECT_EQ(CountOf(messages, "Request:"), sim->ReceivedFrames().size()) << messages;
        EXPECT_EQ(CountOf(messages, "Response:"), sim->ReceivedFrames().size()) << messages;
        host.reset();
        sim->Stop();
    }
}

// A request line repeated until its reply is ready: every repeat is shown,
// the pauses grow, and the exchange that counts is answered.
TEST_F(BusyRetryTest, ARequestLineIsRepeatedUntilItsReplyIsReady)
{
    Start();
    MakeHost(true);
    const SimDevice pt101 = sim_test::ThreeDevices().devices[0];
    std::vector<uint8_t> frame = sim_test::Frame(pt101, 3);
    host->messages.clear();
    const int64_t sleptBefore = clock.slept.load();
    const ExchangeOutcome outcome = host->session.ExchangeAndShow(frame.data(), frame.size());
    ASSERT_TRUE(outcome) << host->messages;
    EXPECT_EQ(outcome.response->GetResponseCode(), 0);
    // Cmd 3 takes 515 ms on the loop: 33 at once, 34 after 50, 150 and 350
    // ms, the reply after 750 ms (less the real time the exchanges took).
    EXPECT_EQ(FramesOf(3), 5u);
    EXPECT_GT(clock.slept.load() - sleptBefore, 515);
    EXPECT_LE(clock.slept.load() - sleptBefore, 750);
    const std::string& messages = host->messages;
    EXPECT_EQ(CountOf(messages, "Request:"), 5u) << messages;
    EXPECT_EQ(CountOf(messages, "Data: 86 A6 0A 00 01 01 03 02 21 00"), 1u) << messages;
    EXPECT_EQ(CountOf(messages, "Data: 86 A6 0A 00 01 01 03 02 22 00"), 3u) << messages;
    EXPECT_EQ(CountOf(messages, "Response:"), 5u) << messages;
}

// The device's tally counts the request answered once, in the time from its
// first send to its answer, the repeats' pauses included (not the few
// milliseconds of each delayed reply).
TEST_F(BusyRetryTest, TheRoundTripOfARepeatedRequestRunsToItsAnswer)
{
    clock.stepEpoch = true;
    Start();
    MakeHost(true);
    host->session.Facts().KeepExchangeTallies(true);
    const SimDevice pt101 = sim_test::ThreeDevices().devices[0];
    std::vector<uint8_t> frame = sim_test::Frame(pt101, 3);
    ASSERT_TRUE(host->session.ExchangeAndShow(frame.data(), frame.size())) << host->messages;
    const std::vector<DeviceRecord> devices = host->session.Facts().Devices();
    ASSERT_EQ(devices.size(), 1u);
    const ExchangeTally& tally = devices[0].exchanges;
    EXPECT_EQ(tally.exchanges, 5u);
    EXPECT_EQ(tally.busyOrDelayed, 4u);
    EXPECT_EQ(tally.answered, 1u);
    // Cmd 3 takes 515 ms on the loop.
    EXPECT_GE(tally.lastRoundTripMs, 515);
    EXPECT_EQ(tally.MeanRoundTripMs(), tally.lastRoundTripMs);
}

// A device that stays busy: the repeats stop at the limit, and the last
// busy reply is the answer.
TEST_F(BusyRetryTest, ABusyDeviceIsRepeatedUpToTheLimit)
{
    Start({SimFaultRule{SimFault::ResponseCode, 0x000101, 3, 32, 0}});
    MakeHost(true, BusyRetryTiming{50, 1000, 1000});
    const SimDevice pt101 = sim_test::ThreeDevices().devices[0];
    std::vector<uint8_t> frame = sim_test::Frame(pt101, 3);
    const ExchangeOutcome outcome = host->session.ExchangeAndShow(frame.data(), frame.size());
    ASSERT_TRUE(outcome) << host->messages;
    EXPECT_TRUE(IsBusyOrDelayedReply(*outcome.response));
    // Pauses of 50, 100, 200 and 400 ms; the next, of 800, would end past 1 s.
    EXPECT_EQ(FramesOf(3), 5u);
}
