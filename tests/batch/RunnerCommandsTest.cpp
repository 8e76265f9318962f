// The steps for each kind of request-file line, called on a window-mode
// dialog (so every text lands in the pane text) against the gateway simulator.
#include "batch/RunnerFixture.h"

#include "batch/StringTokenizer.h"

namespace {

using Step = bool (CClientDlg::*)(CStringTokenizer&, const std::string&);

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
    static bool Run(CClientDlg& dlg, Step step, const std::string& line)
    {
        if (step == &CClientDlg::RunRequestLine) {
            CStringTokenizer fields(line, ",");
            return (dlg.*step)(fields, line);
        }
        CStringTokenizer keyword(line, "=");
        std::string ignored;
        keyword.NextToken(ignored);
        return (dlg.*step)(keyword, line);
    }

    static std::string Line(const std::string& text) { return text + "\r\n\r\n"; }
    static std::string ClientLine(const std::string& text) { return Line(FormatTimestamp(kNow, text) + "."); }

    std::unique_ptr<CClientDlg> Connected()
    {
        auto dlg = MakeDialog(&view);
        EXPECT_TRUE(Run(*dlg, &CClientDlg::RunGatewayCommand, GatewayLine()));
        EXPECT_TRUE(dlg->Client().IsConnected());
        dlg->m_strMessages.clear();
        return dlg;
    }

    RecordingView view;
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
        {&CClientDlg::RunSleepCommand, "Sleep=0", true, Stamped("Sleep: 0 ms."), {0}},
        {&CClientDlg::RunSleepCommand, "Sleep= 250 ", true, Stamped("Sleep: 250 ms."), {250}},
        {&CClientDlg::RunSleepCommand, "Sleep=-25", true, Stamped("Sleep: -25 ms."), {0}},
        {&CClientDlg::RunSleepCommand, "Sleep=abc=7", true, Stamped("Sleep: abc ms."), {0}},
        {&CClientDlg::RunSleepCommand, "Sleep", false, Stamped("Error: Invalid Sleep Cmd: 'Sleep'."), {}},
        {&CClientDlg::RunGatewayCommand, "GWIPADDR", false,
         Stamped("Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR'."), {}},
        {&CClientDlg::RunGatewayCommand, "GWIPADDR=", false,
         Stamped("Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR='."), {}},
        {&CClientDlg::RunGatewayCommand, "GWIPADDR=10.0.0.1", false,
         Stamped("Error: Invalid Gateway IPAddress Cmd: 'GWIPADDR=10.0.0.1'."), {}},
        {&CClientDlg::RunGatewayCommand, "GWIPADDR=127.0.0.1, 0x", false,
         Stamped(connecting + "127.0.0.1, Port: 0x.") + Stamped("Invalid argument in CVelnClient.Connect.") +
             Stamped(failed + "127.0.0.1, Port: 0x."),
         {}},
        {&CClientDlg::RunGatewayCommand, "GWIPADDR=no-such-host.invalid,20004", false,
         Stamped(connecting + "no-such-host.invalid, Port: 20004.") + ClientLine("Invalid Ip Address.") +
             Stamped(failed + "no-such-host.invalid, Port: 20004."),
         {}},
        {&CClientDlg::RunLogFileCommand, "LogFileName", false,
         Stamped("Error: Invalid Log Message to File Cmd: 'LogFileName'."), {}},
        {&CClientDlg::RunRequestLine, ",,,", true, "", {}},
        {&CClientDlg::RunRequestLine, "02 80,0 0,028,000", false, Stamped("Invalid request field: 028."), {}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.line);
        sleeps.clear();
        auto dlg = MakeDialog(&view);
        EXPECT_EQ(Run(*dlg, c.step, c.line), c.ok);
        EXPECT_EQ(dlg->m_strMessages, c.pane);
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_FALSE(dlg->Client().IsConnected());
    }
    EXPECT_TRUE(m_sim->ReceivedFrames().empty());
}

TEST_F(RunnerCommandsTest, GatewayLineWhileConnectedDisconnectsFirst)
{
    auto dlg = Connected();
    std::string line = GatewayLine() + ",ignored";
    EXPECT_TRUE(Run(*dlg, &CClientDlg::RunGatewayCommand, line));
    std::string expected =
        Stamped("Already connected to a Gateway. Disconnecting connection before running cmd: '" + line + "'.") +
        Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                std::to_string(m_sim->Port()) + ".");
    EXPECT_EQ(dlg->m_strMessages.substr(0, expected.size()), expected);
    EXPECT_TRUE(dlg->Client().IsConnected());
}

TEST_F(RunnerCommandsTest, RequestLinesSendTheirFrameWithItsCheckByte)
{
    auto dlg = Connected();
    EXPECT_TRUE(Run(*dlg, &CClientDlg::RunRequestLine, "02 80 00 00"));
    // Any reply counts, an error response code too.
    EXPECT_TRUE(Run(*dlg, &CClientDlg::RunRequestLine, "0 2,8 0,0100"));
    EXPECT_EQ(m_sim->ReceivedFrames(),
              (std::vector<std::vector<uint8_t>>{{0x02, 0x80, 0x00, 0x00, 0x82}, {0x02, 0x80, 0x01, 0x00, 0x83}}));
    EXPECT_EQ(dlg->m_strMessages.find("Failed"), std::string::npos) << dlg->m_strMessages;
    EXPECT_EQ(CountOf(dlg->m_strMessages, "Response:"), 2u) << dlg->m_strMessages;
}

TEST_F(RunnerCommandsTest, UnansweredRequestFails)
{
    auto dlg = Connected();
    // No device has this address: the simulator stays silent.
    EXPECT_FALSE(Run(*dlg, &CClientDlg::RunRequestLine, "82,A6,4E,0B,12,34,03,00"));
    std::string ending = Stamped("Failed sending Request.");
    ASSERT_GE(dlg->m_strMessages.size(), ending.size());
    EXPECT_EQ(dlg->m_strMessages.substr(dlg->m_strMessages.size() - ending.size()), ending);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), 1u);
}

TEST_F(RunnerCommandsTest, LogFileLineThatCannotStartClosesTheOpenLog)
{
    auto dlg = MakeDialog(&view);
    ASSERT_TRUE(dlg->Log().StartLogging(PathOf("before.txt")));
    EXPECT_FALSE(Run(*dlg, &CClientDlg::RunLogFileCommand, "LogFileName="));
    EXPECT_EQ(dlg->m_strMessages, Stamped("StartLogging Error: FileName is an empty string."));
    EXPECT_FALSE(dlg->Log().IsLogging());
    EXPECT_FALSE(dlg->IsLogActive());

    dlg->m_strMessages.clear();
    EXPECT_FALSE(Run(*dlg, &CClientDlg::RunLogFileCommand, "LogFileName=" + PathOf("no/such/dir/log.txt")));
    std::string error = dlg->Log().GetErrorText();
    ASSERT_GE(error.size(), 2u);
    EXPECT_EQ(error.substr(error.size() - 2), "\r\n");
    EXPECT_EQ(dlg->m_strMessages, Stamped(error));
    EXPECT_FALSE(dlg->Log().IsLogging());
}

TEST_F(RunnerCommandsTest, LogFileLineSendsLaterTextsToItsFileOnly)
{
    std::string logPath = PathOf("run.txt");
    auto dlg = MakeDialog(&view);
    EXPECT_TRUE(Run(*dlg, &CClientDlg::RunLogFileCommand, "LogFileName=" + logPath + "=ignored"));
    std::string opened = Stamped("Requests and Responses will be in '" + logPath + "' file.");
    EXPECT_EQ(dlg->m_strMessages, opened);
    EXPECT_TRUE(dlg->IsLogActive());

    // Again, as a loop pass does: the file is reopened, nothing is said.
    EXPECT_TRUE(Run(*dlg, &CClientDlg::RunSleepCommand, "Sleep=1"));
    EXPECT_TRUE(Run(*dlg, &CClientDlg::RunLogFileCommand, "LogFileName=" + logPath));
    EXPECT_EQ(dlg->m_strMessages, opened);
    EXPECT_EQ(ReadBytes(logPath), Stamped("Sleep: 1 ms."));
}

}  // namespace
