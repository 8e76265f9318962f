// The steps for each kind of request-file line, called on the runner of a
// recording host (every text lands in its pane text) against the gateway
// simulator.
#include "batch/RunnerFixture.h"

#include "batch/StringTokenizer.h"

namespace {

using Step = bool (CRequestRunner::*)(CStringTokenizer&, const std::string&);

// The gateway answers command 1 with response code 5.
constexpr uint8_t kErrorResponseCode = 5;

class RunnerCommandsTest : public RunnerFixture {
protected:
    std::vector<SimFaultRule> Faults() const override
    {
        return {SimFaultRule{SimFault::ResponseCode, 0x000001u, 1, kErrorResponseCode, 0}};
    }

    // Runs one trimmed line through a step, with the tokenizer the runner
    // hands it: "," over the whole line for request lines, otherwise "="
    // positioned after the keyword.
    static bool Run(RecordingHost& host, Step step, const std::string& line)
    {
        if (step == &CRequestRunner::RunRequestLine) {
            CStringTokenizer fields(line, ",");
            return (host.runner.*step)(fields, line);
        }
        CStringTokenizer keyword(line, "=");
        std::string ignored;
        keyword.NextToken(ignored);
        return (host.runner.*step)(keyword, line);
    }

    static std::string Line(const std::string& text) { return text + "\r\n\r\n"; }
    static std::string ClientLine(const std::string& text) { return Line(FormatTimestamp(kNow, text) + "."); }

    std::unique_ptr<RecordingHost> Connected()
    {
        auto host = MakeHost();
        EXPECT_TRUE(Run(*host, &CRequestRunner::RunGatewayCommand, GatewayLine()));
        EXPECT_TRUE(host->session.IsConnected());
        host->messages.clear();
        return host;
    }
};

struct StepCase {
    Step step;
    std::string line;
    bool ok;
    std::string pane;
    std::vector<uint32_t> sleeps;
};

TEST_F(RunnerCommandsTest, StepsReportTheirTexts)
{
    const std::string connecting = "Connecting and initialing Session to Gateway, IpAddr: ";
    const std::string failed = "Failed connecting the Gateway, IpAddr: ";
    const std::vector<StepCase> cases = {
        {&CRequestRunner::RunSleepCommand, "Sleep=0", true, Stamped("Sleep: 0 ms."), {0}},
        {&CRequestRunner::RunSleepCommand, "Sleep= 250 ", true, Stamped("Sleep: 250 ms."), {250}},
        {&CRequestRunner::RunSleepCommand, "Sleep=-25", true, Stamped("Sleep: -25 ms."), {0}},
        {&CRequestRunner::RunSleepCommand, "Sleep=abc=7", true, Stamped("Sleep: abc ms."), {0}},
        {&CRequestRunner::RunSleepCommand, "Sleep", false, Stamped("Error: Invalid Sleep Cmd: 'Sleep'."), {}},
        {&CRequestRunner::RunGatewayCommand, "GWIPADDR", false,
         Stamped("Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR'."), {}},
        {&CRequestRunner::RunGatewayCommand, "GWIPADDR=", false,
         Stamped("Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR='."), {}},
        {&CRequestRunner::RunGatewayCommand, "GWIPADDR=10.0.0.1", false,
         Stamped("Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR=10.0.0.1'."), {}},
        {&CRequestRunner::RunGatewayCommand, "GWIPADDR=127.0.0.1, 0x", false,
         Stamped(connecting + "127.0.0.1, Port: 0x.") + Stamped("Invalid argument in CVelnClient.Connect.") +
             Stamped(failed + "127.0.0.1, Port: 0x."),
         {}},
        {&CRequestRunner::RunGatewayCommand, "GWIPADDR=no-such-host.invalid,20004", false,
         Stamped(connecting + "no-such-host.invalid, Port: 20004.") + ClientLine("Invalid Ip Address.") +
             Stamped(failed + "no-such-host.invalid, Port: 20004."),
         {}},
        {&CRequestRunner::RunLogFileCommand, "LogFileName", false,
         Stamped("Error: Invalid Log Message to File Cmd: 'LogFileName'."), {}},
        {&CRequestRunner::RunRequestLine, ",,,", true, "", {}},
        {&CRequestRunner::RunRequestLine, "02 80,0 0,028,000", false, Stamped("Invalid request field: 028."), {}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.line);
        sleeps.clear();
        auto host = MakeHost();
        EXPECT_EQ(Run(*host, c.step, c.line), c.ok);
        EXPECT_EQ(host->messages, c.pane);
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_FALSE(host->session.IsConnected());
    }
    EXPECT_TRUE(m_sim->ReceivedFrames().empty());
}

TEST_F(RunnerCommandsTest, GatewayLineWhileConnectedDisconnectsFirst)
{
    auto host = Connected();
    std::string line = GatewayLine() + ",ignored";
    EXPECT_TRUE(Run(*host, &CRequestRunner::RunGatewayCommand, line));
    std::string expected =
        Stamped("Already connected to a Gateway. Disconnecting connection before running cmd: '" + line + "'.") +
        Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                std::to_string(m_sim->Port()) + ".");
    EXPECT_EQ(host->messages.substr(0, expected.size()), expected);
    EXPECT_TRUE(host->session.IsConnected());
}

TEST_F(RunnerCommandsTest, RequestLinesSendTheirFrameWithItsCheckByte)
{
    auto host = Connected();
    EXPECT_TRUE(Run(*host, &CRequestRunner::RunRequestLine, "02 80 00 00"));
    // Any reply counts, an error response code too.
    EXPECT_TRUE(Run(*host, &CRequestRunner::RunRequestLine, "0 2,8 0,0100"));
    EXPECT_EQ(m_sim->ReceivedFrames(),
              (std::vector<std::vector<uint8_t>>{{0x02, 0x80, 0x00, 0x00, 0x82}, {0x02, 0x80, 0x01, 0x00, 0x83}}));
    EXPECT_EQ(host->messages.find("Failed"), std::string::npos) << host->messages;
    EXPECT_EQ(CountOf(host->messages, "Response:"), 2u) << host->messages;
}

TEST_F(RunnerCommandsTest, UnansweredRequestFails)
{
    auto host = Connected();
    // No device has this address: the simulator stays silent.
    EXPECT_FALSE(Run(*host, &CRequestRunner::RunRequestLine, "82,A6,4E,0B,12,34,03,00"));
    std::string ending = Stamped("Failed sending Request.");
    ASSERT_GE(host->messages.size(), ending.size());
    EXPECT_EQ(host->messages.substr(host->messages.size() - ending.size()), ending);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), 1u);
}

TEST_F(RunnerCommandsTest, LogFileLineThatCannotStartClosesTheOpenLog)
{
    auto host = MakeHost();
    ASSERT_TRUE(host->log.StartLogging(PathOf("before.txt")));
    EXPECT_FALSE(Run(*host, &CRequestRunner::RunLogFileCommand, "LogFileName="));
    EXPECT_EQ(host->messages, Stamped("StartLogging Error: FileName is an empty string."));
    EXPECT_FALSE(host->log.IsLogging());
    EXPECT_FALSE(host->logActive);

    host->messages.clear();
    EXPECT_FALSE(Run(*host, &CRequestRunner::RunLogFileCommand, "LogFileName=" + PathOf("no/such/dir/log.txt")));
    std::string error = host->log.GetErrorText();
    ASSERT_GE(error.size(), 2u);
    EXPECT_EQ(error.substr(error.size() - 2), "\r\n");
    EXPECT_EQ(host->messages, Stamped(error));
    EXPECT_FALSE(host->log.IsLogging());
}

TEST_F(RunnerCommandsTest, LogFileLineSendsLaterTextsToItsFileOnly)
{
    std::string logPath = PathOf("run.txt");
    auto host = MakeHost();
    EXPECT_TRUE(Run(*host, &CRequestRunner::RunLogFileCommand, "LogFileName=" + logPath + "=ignored"));
    std::string opened = Stamped("Requests and Responses will be in '" + logPath + "' file.");
    EXPECT_EQ(host->messages, opened);
    EXPECT_TRUE(host->logActive);

    // Again, as a loop pass does: the file is reopened, nothing is said.
    EXPECT_TRUE(Run(*host, &CRequestRunner::RunSleepCommand, "Sleep=1"));
    EXPECT_TRUE(Run(*host, &CRequestRunner::RunLogFileCommand, "LogFileName=" + logPath));
    EXPECT_EQ(host->messages, opened);
    EXPECT_EQ(ReadBytes(logPath), Stamped("Sleep: 1 ms."));
}

}  // namespace
