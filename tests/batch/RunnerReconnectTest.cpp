// A looping file whose gateway goes away and comes back: with reconnecting
// on, the passes after the lost session try to open it again, waiting longer
// after each failed try, and the loop goes on once the gateway is back;
// without it, every later pass fails as before.
#include <numeric>

#include "RunnerFixture.h"

namespace {

class RunnerReconnectTest : public RunnerFixture {
protected:
    std::vector<std::string> Loop() const { return {GatewayLine(), "Loop", "02 80 00 00"}; }

    // The simulator ended and a new one serving on the same port.
    void RestartSimulator()
    {
        const uint16_t port = m_sim->Port();
        m_sim->Stop();
        GatewaySimConfig config;
        config.port = port;
        m_sim = std::make_unique<GatewaySimulator>(config);
        m_sim->Start();
    }

    uint32_t Slept() const { return std::accumulate(sleeps.begin(), sleeps.end(), 0u); }
};

const std::string kConnecting = "Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1";
const std::string kFailedConnecting = "Failed connecting the Gateway, IpAddr: 127.0.0.1";

} // namespace

TEST_F(RunnerReconnectTest, ALoopSurvivesAGatewayRestartOnlyWhenItReconnects)
{
    for (bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect);
        auto host = MakeHost();
        host->runner.SetReconnect(reconnect, RunnerReconnectTiming{100, 150});
        ASSERT_TRUE(host->runner.RunRequestFile(WriteRequestFile("loop.txt", Loop())));
        ASSERT_TRUE(host->runner.IsRunning());
        host->runner.RunLoopPass();
        EXPECT_EQ(host->runner.Counts().failed, 0u);

        // The gateway goes: the pass's exchange fails and the session is closed.
        m_sim->Stop();
        host->runner.RunLoopPass();
        EXPECT_EQ(host->runner.Counts().failed, 1u);
        EXPECT_FALSE(host->session.IsConnected());
        // Two passes while it is away: a try each, the first at once, the
        // second after 100 ms.
        host->messages.clear();
        sleeps.clear();
        host->runner.RunLoopPass();
        host->runner.RunLoopPass();
        if (reconnect) {
            EXPECT_EQ(CountOf(host->messages, kConnecting), 2u) << host->messages;
            EXPECT_EQ(CountOf(host->messages, kFailedConnecting), 2u);
            // The failed tries end their passes before the request line.
            EXPECT_EQ(host->runner.Counts().failed, 1u);
            EXPECT_EQ(Slept(), 100u);
        } else {
            EXPECT_EQ(CountOf(host->messages, kConnecting), 0u) << host->messages;
            EXPECT_EQ(host->runner.Counts().failed, 3u);
        }

        // Back: a pass after 150 ms (the longest pause) opens the session
        // and plays its line.
        RestartSimulator();
        host->messages.clear();
        sleeps.clear();
        const unsigned failedBefore = host->runner.Counts().failed;
        host->runner.RunLoopPass();
        if (reconnect) {
            EXPECT_EQ(Slept(), 150u);
            EXPECT_TRUE(host->session.IsConnected()) << host->messages;
            EXPECT_EQ(host->runner.Counts().failed, failedBefore);
            EXPECT_EQ(CountOf(host->messages, kConnecting), 1u);
            EXPECT_EQ(m_sim->SessionCount(), 1u);
            // The next pass needs no try.
            host->messages.clear();
            host->runner.RunLoopPass();
            EXPECT_EQ(CountOf(host->messages, kConnecting), 0u);
            EXPECT_EQ(host->runner.Counts().failed, failedBefore);
        } else {
            EXPECT_FALSE(host->session.IsConnected());
            EXPECT_EQ(host->runner.Counts().failed, failedBefore + 1);
            EXPECT_EQ(m_sim->SessionCount(), 0u);
        }
        host->runner.StopRunner();
        host->runner.RunLoopPass();
    }
}

// A stop during the pause before a try ends it at once: no try is made.
TEST_F(RunnerReconnectTest, AStopEndsThePauseBeforeATry)
{
    RecordingHost* running = nullptr;
    unsigned slices = 0;
    GatewaySessionOptions options;
    options.client.sendTimeoutMs = 300;
    options.client.receiveTimeoutMs = 300;
    options.clock = &clock;
    auto host = std::make_unique<RecordingHost>(options, [&](uint32_t) {
        if (++slices == 2) running->runner.StopRunner();
    });
    running = host.get();
    host->runner.SetReconnect(true, RunnerReconnectTiming{10000, 30000});
    ASSERT_TRUE(host->runner.RunRequestFile(WriteRequestFile("loop.txt", Loop())));
    m_sim->Stop();
    host->runner.RunLoopPass(); // lost
    host->runner.RunLoopPass(); // a try at once, failed
    host->messages.clear();
    host->runner.RunLoopPass(); // the pause, stopped in its second slice
    EXPECT_EQ(slices, 2u);
    EXPECT_EQ(CountOf(host->messages, kConnecting), 0u) << host->messages;
    EXPECT_FALSE(host->runner.IsRunning());
}
