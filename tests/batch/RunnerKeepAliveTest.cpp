// A long Sleep line keeps its idle session with keep-alives when the session
// is told to: one each half of the inactivity close time, none shown or
// logged, every one in the capture.
#include "RunnerFixture.h"
#include "outputs/SessionOutputs.h"
#include "support/SteppingClock.h"

namespace {

class RunnerKeepAliveTest : public RunnerFixture {
protected:
    // The datagrams of that message id the gateway received.
    static std::size_t DatagramsOf(const GatewaySimulator& sim, uint8_t msgId)
    {
        std::size_t count = 0;
        for (const std::vector<uint8_t>& datagram : sim.ReceivedDatagrams())
            if (datagram.size() >= 3 && datagram[1] == 0 && datagram[2] == msgId) ++count;
        return count;
    }
};

} // namespace

TEST_F(RunnerKeepAliveTest, ALongSleepSendsAKeepAliveEachHalfOfTheInactivityTime)
{
    for (bool keepAlive : {false, true}) {
        SCOPED_TRACE(keepAlive);
        SteppingClock stepping;
        GatewaySimConfig config;
        config.port = 0;
        config.clockMs = [&stepping] { return stepping.MonotonicMilliseconds(); };
        GatewaySimulator sim(config);
        sim.Start();

        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.clock = &stepping;
        RecordingHost host(options, [&stepping](uint32_t milliseconds) { stepping.Sleep(milliseconds); });
        host.session.SetKeepAlive(keepAlive);
        const std::string capture = PathOf("keep.pcap");
        CSessionOutputs outputs(host.session, host);
        ASSERT_TRUE(outputs.Open(OutputKind::Capture, {capture, {}}));
        // The run's session asks for 600 s: keep-alives after 300 and 600 s.
        ASSERT_TRUE(host.runner.RunRequestFile(WriteRequestFile(
            "sleep.txt", {"GWIPADDR=127.0.0.1," + std::to_string(sim.Port()), "Sleep=700000", "02 80 00 00"})))
            << host.messages;
        EXPECT_EQ(DatagramsOf(sim, 2), keepAlive ? 2u : 0u);
        EXPECT_EQ(host.messages.find("MsgId: 2"), std::string::npos) << host.messages;
        // Only the session's request and the line's are shown.
        EXPECT_EQ(CountOf(host.messages, "Request:"), 2u) << host.messages;
        outputs.Close(OutputKind::Capture);
        const std::string bytes = ReadBytes(capture);
        const std::string keepAliveHeader("\x01\x00\x02\x00", 4);
        EXPECT_EQ(CountOf(bytes, keepAliveHeader), keepAlive ? 2u : 0u);
        sim.Stop();
    }
}
