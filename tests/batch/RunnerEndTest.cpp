// How a run ends besides its file's end and Stop: a cancelled wait stops it,
// a run asked to end (a signal) ends at once with its closing steps, and
// the run counts the exchanges of its request lines that failed.
#include "batch/RunnerFixture.h"

#include <atomic>

namespace {

using Frame = std::vector<uint8_t>;

constexpr uint32_t kDeviceId = 0x0B1234;
const std::string kDeviceCmd3Line = "82,A6,4E,0B,12,34,03,00";
const Frame kGatewayIdentity = {0x02, 0x80, 0x00, 0x00, 0x82};

class RunnerEndTest : public RunnerFixture {
protected:
    std::vector<SimDevice> Devices() const override { return {{0x264E, kDeviceId, 7, "DEVICE01"}}; }

    // The runner on a recording host whose waits for a reply are cancelled
    // (Esc, as the window takes it) while cancelReplies is set, and whose
    // run is asked to end once endAsked is set.
    std::unique_ptr<RecordingHost> MakeHost(uint32_t receiveTimeoutMs = 300)
    {
        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = receiveTimeoutMs;
        options.clock = &clock;
        options.client.waitHook = [this](const ClientWait& wait) {
            return wait.kind == ClientWait::Kind::Reply && cancelReplies.load();
        };
        return std::make_unique<RecordingHost>(
            std::move(options), [this](uint32_t milliseconds) { OnSleep(milliseconds); },
            [this] { return endAsked.load(); });
    }

    // A Sleep line: recorded; the endAtSleep-th one played asks the run to end.
    void OnSleep(uint32_t milliseconds)
    {
        sleeps.push_back(milliseconds);
        if (endAtSleep && sleeps.size() == *endAtSleep) endAsked = true;
    }

    std::size_t SessionClosesReceived() const
    {
        std::size_t count = 0;
        for (const Frame& datagram : m_sim->ReceivedDatagrams())
            if (datagram.size() >= 3 && datagram[2] == kMsgIdSessionClose) ++count;
        return count;
    }

    std::atomic<bool> cancelReplies{false};
    std::atomic<bool> endAsked{false};
    std::optional<std::size_t> endAtSleep;
};

// Esc during a loop pass's exchange cancels it and then acts as Stop: the
// pass ends at the cancelled line (the next line is not tried on the closed
// socket), and the next pass ends the run with its closing steps.
TEST_F(RunnerEndTest, ACancelledWaitInALoopPassEndsThePassAndStopsTheRun)
{
    auto host = MakeHost(10000); // only the cancel ends the wait
    ASSERT_TRUE(host->runner.RunRequestFile(
        WriteRequestFile("loop.txt", {GatewayLine(), "Loop", kDeviceCmd3Line, "02 80 00 00", "Sleep=7"})))
        << host->messages;
    ASSERT_TRUE(host->runner.IsRunning());
    const std::size_t framesAfterFirstPass = m_sim->ReceivedFrames().size();
    m_sim->SetFaults({SimFaultRule{SimFault::NoReply, kDeviceId, {}, 0, 0}});
    cancelReplies = true;
    host->messages.clear();

    host->runner.RunLoopPass();
    EXPECT_FALSE(host->runner.IsRunning());
    // The simulator takes the cancelled request on its own thread: wait for
    // it (bounded), then see that no other follows.
    for (int i = 0; i < 200 && m_sim->ReceivedFrames().size() <= framesAfterFirstPass; ++i)
        SystemClock().Sleep(5);
    SystemClock().Sleep(30);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), framesAfterFirstPass + 1);
    EXPECT_EQ(CountOf(host->messages, "Get HART Response cancelled by the user."), 1u) << host->messages;
    EXPECT_EQ(host->messages.find("Socket is closed"), std::string::npos) << host->messages;
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{7}));
    EXPECT_EQ(host->scheduledPasses.size(), 2u);
    EXPECT_TRUE(host->restoredRuns.empty());

    host->runner.RunLoopPass();
    EXPECT_EQ(host->restoredRuns.size(), 1u);
    const std::string end = Stamped("Failed sending Request.") + Stamped(kDisconnectedText);
    ASSERT_GE(host->messages.size(), end.size());
    EXPECT_EQ(host->messages.substr(host->messages.size() - end.size()), end) << host->messages;
    // The close after the failed exchange awaits no answer: the simulator
    // takes it on its own thread.
    for (int i = 0; i < 200 && (SessionClosesReceived() == 0 || m_sim->SessionCount() != 0); ++i)
        SystemClock().Sleep(5);
    EXPECT_EQ(SessionClosesReceived(), 1u);
    EXPECT_EQ(m_sim->SessionCount(), 0u);
}

struct EndCase {
    const char* name;
    std::vector<std::string> afterTheGateway; // the file's lines after its GWIPADDR and LogFileName lines
    std::size_t endAtSleep;                   // the Sleep line played during which the run is asked to end
    std::size_t framesSent;                   // HART frames the gateway got
    std::vector<std::string> closingTexts;    // the run's last texts, as the log gets them
};

void PrintTo(const EndCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunnerEndAskedTest : public RunnerEndTest, public ::testing::WithParamInterface<EndCase> {};

// A run asked to end (a signal in console mode) ends at once: the line under
// way is its last, the session is closed with the gateway told and the
// file's log closed, and no further pass runs.
TEST_P(RunnerEndAskedTest, EndsAtOnceWithItsClosingSteps)
{
    const EndCase& c = GetParam();
    endAtSleep = c.endAtSleep;
    auto host = MakeHost();
    const std::string log = PathOf("run.log");
    std::vector<std::string> lines = {GatewayLine(), "LogFileName=" + log};
    lines.insert(lines.end(), c.afterTheGateway.begin(), c.afterTheGateway.end());
    host->runner.RunRequestFile(WriteRequestFile("run.txt", lines));
    if (host->runner.IsRunning()) host->runner.RunLoopPass();

    EXPECT_FALSE(host->runner.IsRunning());
    EXPECT_EQ(m_sim->ReceivedFrames().size(), c.framesSent);
    EXPECT_EQ(sleeps.size(), c.endAtSleep);
    EXPECT_EQ(SessionClosesReceived(), 1u);
    EXPECT_EQ(m_sim->SessionCount(), 0u);
    EXPECT_FALSE(host->log.IsLogging());
    std::string closing;
    for (const std::string& text : c.closingTexts) closing += Stamped(text);
    const std::string logged = ReadBytes(log);
    ASSERT_GE(logged.size(), closing.size());
    EXPECT_EQ(logged.substr(logged.size() - closing.size()), closing) << logged;
    // Nothing is played after the end.
    host->runner.RunLoopPass();
    EXPECT_EQ(m_sim->ReceivedFrames().size(), c.framesSent);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, RunnerEndAskedTest,
    ::testing::Values(EndCase{"InTheFirstPass",
                              {"02 80 00 00", "Sleep=3", "02 80 00 00", "Loop", "02 80 00 00"},
                              1,
                              1,
                              {"Sleep: 3 ms.", kDisconnectedText, "Stop logging and closing the Log File."}},
                      // The first pass's two frames, then the loop pass's one before its Sleep.
                      EndCase{"InALoopPass",
                              {"Loop", "02 80 00 00", "Sleep=3", "02 80 00 00"},
                              2,
                              3,
                              {"Sleep: 3 ms.", kDisconnectedText, "Stop logging messages and closing the Log File."}}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// The run counts the exchanges of its request lines that failed: no reply,
// a reply refused as a response, a request on the closed socket; a HART
// reply with an error response code is an answer. The count starts over
// with every run.
TEST_F(RunnerEndTest, CountsTheExchangesThatFailed)
{
    struct Case {
        const char* name;
        std::vector<SimFaultRule> faults; // from the loop passes on
        std::size_t failed;               // after two passes of two request lines
    };
    const Case cases[] = {
        {"answered", {}, 0},
        {"an error response code", {SimFaultRule{SimFault::ResponseCode, kDeviceId, {}, 5, 0}}, 0},
        {"a refused reply", {SimFaultRule{SimFault::WrongVersion, kDeviceId, {}, 0, 0}}, 2},
        // The first times out and closes the socket; the three after it find it closed.
        {"no reply", {SimFaultRule{SimFault::NoReply, kDeviceId, {}, 0, 0}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim->SetFaults({});
        auto host = MakeHost();
        const std::string file =
            WriteRequestFile("loop.txt", {GatewayLine(), "Loop", kDeviceCmd3Line, "02 80 00 00"});
        ASSERT_TRUE(host->runner.RunRequestFile(file)) << host->messages;
        EXPECT_EQ(host->runner.FailedExchanges(), 0u);
        m_sim->SetFaults(c.faults);
        host->runner.RunLoopPass();
        host->runner.RunLoopPass();
        EXPECT_EQ(host->runner.FailedExchanges(), c.failed) << host->messages;

        host->runner.StopRunner();
        m_sim->SetFaults({});
        ASSERT_TRUE(host->runner.RunRequestFile(file)) << host->messages;
        EXPECT_EQ(host->runner.FailedExchanges(), 0u);
    }
}

} // namespace
