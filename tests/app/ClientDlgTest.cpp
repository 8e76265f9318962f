// The dialog's state, reporting and window handlers, through the recording
// view, against the gateway simulator on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "gateway/GatewaySimulator.h"
#include "app/DialogFixture.h"
#include "log/Timestamp.h"
#include "support/RecordingView.h"

namespace {


class ClientDlgTest : public DialogFixture {
protected:
    void SetUp() override { clock.tick = 1000; }

    void TypeConnection(const std::string& address, const std::string& port)
    {
        view.text[IDC_IP_ADDRESS] = address;
        view.text[IDC_PORT] = port;
    }

    std::filesystem::path TempFile(const std::string& name)
    {
        auto path = TempPath(name);
        std::filesystem::remove(path);
        return path;
    }

    static std::string ReadFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

};

TEST_F(ClientDlgTest, AddMessageStampsAndKeepsEachMessageInItsOwnParagraph)
{
    auto dlg = MakeDialog();
    dlg->AddMessage("Sleep: 5 ms.", true);
    dlg->AddMessage("", false);
    dlg->AddMessage("plain", false);
    EXPECT_EQ(dlg->m_strMessages, kStamp + "Sleep: 5 ms.\r\n\r\n\r\n\r\nplain\r\n\r\n");
}

TEST_F(ClientDlgTest, ConsoleModeNeverWritesThePaneText)
{
    auto dlg = MakeDialog(true);
    EXPECT_TRUE(dlg->IsLogActive());
    dlg->AddMessage("text", true);
    EXPECT_TRUE(dlg->m_strMessages.empty());
}

TEST_F(ClientDlgTest, ConnectGatewayWithBlankAddressAddsOnlyTheClientError)
{
    auto dlg = MakeDialog();
    EXPECT_FALSE(dlg->ConnectGateway("   ", 20004, 600000));
    EXPECT_EQ(dlg->m_strMessages, kStamp + "Invalid argument in CVelnClient.Connect.\r\n\r\n");
}

TEST_F(ClientDlgTest, ConnectGatewayRefusedSessionPassesOnBothRenderingsOnly)
{
    GatewaySimConfig config;
    config.faults.push_back({SimFault::RefuseSession, std::nullopt, std::nullopt, 0x08, 0});
    StartSimulator(config);
    auto dlg = MakeDialog();
    EXPECT_FALSE(dlg->ConnectGateway("127.0.0.1", sim->Port(), 600000));
    const std::string& pane = dlg->m_strMessages;
    EXPECT_NE(pane.find("Request:  HartMessage Header: Ver: 1, MsgType: 0, MsgId: 0"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: 0, Header Status (hex): 08"),
              std::string::npos)
        << pane;
    EXPECT_EQ(pane.find("InitSession returned"), std::string::npos);
    EXPECT_FALSE(dlg->IsSessionOpen());
}

TEST_F(ClientDlgTest, ARefusedConnectIsSaidInWordsInThePaneAndTheLog)
{
    GatewaySimConfig config;
    config.faults.push_back({SimFault::RefuseSession, std::nullopt, std::nullopt, 0x08, 0});
    StartSimulator(config);
    auto dlg = MakeDialog();
    auto path = TempFile("log.txt");
    view.logToFile = true;
    view.text[IDC_LOG_FILE_NAME] = path.string();
    dlg->OnApply();
    ASSERT_TRUE(dlg->IsLogActive());
    TypeConnection(" 127.0.0.1 ", std::to_string(sim->Port()));
    dlg->OnConnect();
    EXPECT_FALSE(dlg->IsConnectedFlag());
    const std::string line =
        kStamp + "Failed connecting the Gateway, IpAddr: 127.0.0.1, Port: " + std::to_string(sim->Port()) + ".\r\n\r\n";
    const std::string& pane = dlg->m_strMessages;
    ASSERT_GE(pane.size(), line.size());
    EXPECT_EQ(pane.substr(pane.size() - line.size()), line) << pane;
    const std::string logged = ReadFile(path);
    ASSERT_GE(logged.size(), line.size());
    EXPECT_EQ(logged.substr(logged.size() - line.size()), line) << logged;
    EXPECT_TRUE(view.IsControlEnabled(IDC_CONNECT));
}

TEST_F(ClientDlgTest, ConnectGatewayWhileConnectedReportsTheOpenSocketAndFails)
{
    StartSimulator();
    auto dlg = MakeDialog();
    ASSERT_TRUE(dlg->ConnectGateway("127.0.0.1", sim->Port(), 600000));
    dlg->m_strMessages.clear();
    EXPECT_FALSE(dlg->ConnectGateway("127.0.0.1", sim->Port(), 600000));
    EXPECT_EQ(dlg->m_strMessages, kStamp + "A Veln socket is opened..\r\n\r\n" + kStamp +
                                      "InitSession returned an Error Response Status code.\r\n\r\n");
}

TEST_F(ClientDlgTest, InitialControlsAreThoseOfTheTemplate)
{
    auto dlg = MakeDialog();
    for (int id : {IDC_SEND, IDC_DISCONNECT, IDC_GET_DEVICE_LIST, IDC_LOG_FILE_NAME, IDC_BROWSE_LOG_FILE, IDC_APPLY,
                   IDC_STOP, IDC_CMD77_WRAP})
        EXPECT_FALSE(view.IsControlEnabled(id)) << id;
    for (int id : {IDC_CONNECT, IDC_RUN, IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_LOG_TO_FILE})
        EXPECT_TRUE(view.IsControlEnabled(id)) << id;
    EXPECT_EQ(view.text[IDC_PORT], "20004");
    EXPECT_EQ(view.text[IDC_CMD], "0");
}

TEST_F(ClientDlgTest, ConnectRefusesEmptyAddressAndBadPortWithFocus)
{
    struct Case {
        std::string address, port, warning;
        int focus;
    };
    const Case cases[] = {
        {"", "20004", "Ip Address is empty.", IDC_IP_ADDRESS},
        {"  \t ", "20004", "Ip Address is empty.", IDC_IP_ADDRESS},
        {"127.0.0.1", "0", "Invalid Port number.", IDC_PORT},
        {"127.0.0.1", "-1", "Invalid Port number.", IDC_PORT},
    };
    for (const Case& c : cases) {
        RecordingView fresh;
        view = fresh;
        auto dlg = MakeDialog();
        TypeConnection(c.address, c.port);
        int writesBefore = view.writes;
        dlg->OnConnect();
        ASSERT_EQ(view.warnings.size(), 1u) << c.address << "/" << c.port;
        EXPECT_EQ(view.warnings[0], c.warning);
        EXPECT_EQ(view.focus.back(), c.focus);
        EXPECT_EQ(view.writes, writesBefore) << "no refresh after a refused Connect";
        EXPECT_FALSE(dlg->IsConnectedFlag());
    }
}

TEST_F(ClientDlgTest, ConnectThatFailsItsFieldCheckStops)
{
    StartSimulator();
    auto dlg = MakeDialog();
    TypeConnection("127.0.0.1", "20004x");
    dlg->OnConnect();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0], "Please enter an integer.");
    EXPECT_EQ(sim->ReceivedDatagrams().size(), 0u);
}

TEST_F(ClientDlgTest, ConnectAndDisconnectSwitchTheControlsAndTheTimer)
{
    StartSimulator();
    auto dlg = MakeDialog();
    TypeConnection("  127.0.0.1  ", std::to_string(sim->Port()));
    dlg->OnConnect();
    ASSERT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
    EXPECT_EQ(view.text[IDC_IP_ADDRESS], "127.0.0.1") << "shown trimmed after the refresh";
    EXPECT_FALSE(view.IsControlEnabled(IDC_CONNECT));
    for (int id : {IDC_DISCONNECT, IDC_SEND, IDC_GET_DEVICE_LIST}) EXPECT_TRUE(view.IsControlEnabled(id));
    ASSERT_TRUE(view.HasTimer(IDT_INACTIVITY_CLOSE));
    EXPECT_EQ(view.timers[IDT_INACTIVITY_CLOSE], 600000u);
    EXPECT_FALSE(view.waitCursor);
    EXPECT_GE(view.scrolls, 1);

    dlg->OnGetDeviceList();
    ASSERT_FALSE(dlg->DeviceList().empty());
    ASSERT_FALSE(view.tags.empty());
    dlg->OnDisconnect();
    EXPECT_FALSE(dlg->IsConnectedFlag());
    EXPECT_TRUE(dlg->DeviceList().empty());
    EXPECT_TRUE(view.tags.empty());
    EXPECT_FALSE(view.HasTimer(IDT_INACTIVITY_CLOSE));
    EXPECT_TRUE(view.IsControlEnabled(IDC_CONNECT));
    for (int id : {IDC_DISCONNECT, IDC_SEND, IDC_GET_DEVICE_LIST}) EXPECT_FALSE(view.IsControlEnabled(id));
    EXPECT_NE(dlg->m_strMessages.find(kStamp + "Disconnected the Gateway socket connection.\r\n\r\n"),
              std::string::npos);
}

TEST_F(ClientDlgTest, InactivityClosesAtTheSecondTickAfterTheLastReply)
{
    StartSimulator();
    auto dlg = MakeDialog();
    TypeConnection("127.0.0.1", std::to_string(sim->Port()));
    clock.tick = 60000; // the gateway last replied one minute in
    dlg->OnConnect();
    ASSERT_TRUE(dlg->IsConnectedFlag());
    const std::string closing = "Pass elapsed the Inactivity Close Time. Closing the sockect connection.";

    clock.tick = 600000; // first tick of the timer, ten minutes after connecting
    dlg->OnTimer(IDT_INACTIVITY_CLOSE);
    EXPECT_TRUE(dlg->IsConnectedFlag());
    EXPECT_EQ(dlg->m_strMessages.find(closing), std::string::npos);

    clock.tick = 1200000; // second tick
    dlg->OnTimer(IDT_INACTIVITY_CLOSE);
    EXPECT_FALSE(dlg->IsConnectedFlag());
    auto at = dlg->m_strMessages.find(kStamp + closing + "\r\n\r\n" + kStamp +
                                      "Disconnected the Gateway socket connection.");
    EXPECT_NE(at, std::string::npos) << dlg->m_strMessages;
    EXPECT_FALSE(view.HasTimer(IDT_INACTIVITY_CLOSE));
}

TEST_F(ClientDlgTest, InactivityCheckSurvivesTheTickWrapping)
{
    StartSimulator();
    auto dlg = MakeDialog();
    TypeConnection("127.0.0.1", std::to_string(sim->Port()));
    clock.tick = 0xFFFFFF00u;
    dlg->OnConnect();
    ASSERT_TRUE(dlg->IsConnectedFlag());
    clock.tick = 0x00000100u; // 512 ms later, past the wrap
    dlg->OnTimer(IDT_INACTIVITY_CLOSE);
    EXPECT_TRUE(dlg->IsConnectedFlag());
}

TEST_F(ClientDlgTest, TimerFindingNoConnectionStopsItself)
{
    auto dlg = MakeDialog();
    view.SetTimer(IDT_INACTIVITY_CLOSE, 600000);
    dlg->OnTimer(IDT_INACTIVITY_CLOSE);
    EXPECT_FALSE(view.HasTimer(IDT_INACTIVITY_CLOSE));
    EXPECT_TRUE(dlg->m_strMessages.empty());
}

TEST_F(ClientDlgTest, LoggingControlsFollowTheCheckBoxAndApply)
{
    auto dlg = MakeDialog();
    view.onLogFileNameChanged = [&] { dlg->OnChangeLogFileName(); };

    view.logToFile = true;
    dlg->OnLogToFile();
    EXPECT_TRUE(view.IsControlEnabled(IDC_LOG_FILE_NAME));
    EXPECT_TRUE(view.IsControlEnabled(IDC_BROWSE_LOG_FILE));
    EXPECT_TRUE(view.IsControlEnabled(IDC_APPLY));

    // Apply with no name: warning, focus, the log stays closed and inactive.
    view.text[IDC_LOG_FILE_NAME] = "   ";
    dlg->OnApply();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0], "Log file name is empty.");
    EXPECT_EQ(view.focus.back(), IDC_LOG_FILE_NAME);
    EXPECT_TRUE(view.IsControlEnabled(IDC_APPLY));
    EXPECT_FALSE(dlg->IsLogActive());

    // Apply with a name: the log is open and every message reaches it.
    auto path = TempFile("log.txt");
    view.text[IDC_LOG_FILE_NAME] = " " + path.string() + " ";
    dlg->OnApply();
    EXPECT_EQ(view.warnings.size(), 1u);
    EXPECT_TRUE(dlg->IsLogActive());
    EXPECT_TRUE(dlg->IsLogging());
    EXPECT_FALSE(view.IsControlEnabled(IDC_APPLY));
    // A note in the pane names the file (the file itself gets no such line).
    EXPECT_NE(dlg->m_strMessages.find(kStamp + "Logging messages to the file '" + path.string() + "'.\r\n\r\n"),
              std::string::npos)
        << dlg->m_strMessages;
    dlg->AddMessage("to the file", true);

    // Unticked: the field and Browse go off, Apply on; Apply closes the log.
    view.logToFile = false;
    dlg->OnLogToFile();
    EXPECT_FALSE(view.IsControlEnabled(IDC_LOG_FILE_NAME));
    EXPECT_FALSE(view.IsControlEnabled(IDC_BROWSE_LOG_FILE));
    EXPECT_TRUE(view.IsControlEnabled(IDC_APPLY));
    dlg->OnApply();
    EXPECT_FALSE(dlg->IsLogging());
    EXPECT_FALSE(dlg->IsLogActive());
    EXPECT_FALSE(view.IsControlEnabled(IDC_APPLY));
    EXPECT_EQ(ReadFile(path), kStamp + "to the file\r\n\r\n");
}

TEST_F(ClientDlgTest, ApplyShowsTheLogsOpenFailure)
{
    auto dlg = MakeDialog();
    view.logToFile = true;
    auto path = TempFile("x") / "missing" / "log.txt";
    view.text[IDC_LOG_FILE_NAME] = path.string();
    dlg->OnApply();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0], "Failed creating or opening the " + path.string() + ", Exception: 3\r\n");
    EXPECT_FALSE(dlg->IsLogActive());
}

TEST_F(ClientDlgTest, BrowseFillsTheFieldAndEnablesApplyWithoutLogging)
{
    auto dlg = MakeDialog();
    view.onLogFileNameChanged = [&] { dlg->OnChangeLogFileName(); };
    view.logFileAnswer = "/tmp/HartMsgLogs.txt";
    dlg->OnBrowseLogFile();
    EXPECT_EQ(view.text[IDC_LOG_FILE_NAME], "/tmp/HartMsgLogs.txt");
    EXPECT_TRUE(view.IsControlEnabled(IDC_APPLY));
    EXPECT_FALSE(dlg->IsLogging());

    view.requestFileAnswer = std::nullopt; // cancelled
    dlg->OnBrowseRequestFile();
    EXPECT_EQ(view.text[IDC_REQUEST_FILE_NAME], "");
}

TEST_F(ClientDlgTest, ClearMessagesEmptiesThePane)
{
    auto dlg = MakeDialog();
    dlg->AddMessage("old", false);
    dlg->RefreshPane();
    dlg->OnClearMessages();
    EXPECT_EQ(view.text[IDC_MESSAGES], "");
    dlg->AddMessage("new", false);
    dlg->RefreshPane();
    EXPECT_EQ(view.text[IDC_MESSAGES], "new\r\n\r\n");
}

TEST_F(ClientDlgTest, CloseAndTheCloseBoxShutDownAndEndTheDialog)
{
    StartSimulator();
    const struct {
        const char* name;
        void (CClientDlg::*close)();
        int result;
    } cases[] = {{"Close", &CClientDlg::OnOK, kDialogResultOk}, {"close box", &CClientDlg::OnClose, kDialogResultCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view = RecordingView();
        auto dlg = MakeDialog();
        TypeConnection("127.0.0.1", std::to_string(sim->Port()));
        dlg->OnConnect();
        ASSERT_TRUE(dlg->IsSessionOpen());
        ((*dlg).*c.close)();
        EXPECT_EQ(view.endResult, c.result);
        EXPECT_FALSE(dlg->IsSessionOpen()) << "shut down";
        EXPECT_FALSE(view.HasTimer(IDT_INACTIVITY_CLOSE));
    }
}

TEST_F(ClientDlgTest, AboutOnlyForTheAboutCommand)
{
    auto dlg = MakeDialog();
    dlg->OnSysCommand(IDM_ABOUT | 0x3);
    dlg->OnSysCommand(0xF060);
    EXPECT_EQ(view.aboutShown, 1);
}

} // namespace

// With keep-alive on, the window's inactivity close is not armed: its own
// timer sends a keep-alive once the session has been idle for half the
// inactivity close time, and the session stays. Turned off while connected,
// the inactivity close is armed again.
TEST_F(ClientDlgTest, AKeptAliveSessionGetsKeepAlivesInPlaceOfTheInactivityClose)
{
    StartSimulator();
    auto dlg = MakeDialog();
    dlg->m_dwInactivityCloseTime = 200;
    {
        SessionBehaviour behaviour = dlg->Behaviour();
        behaviour.keepAlive = true;
        dlg->SetBehaviour(behaviour);
    }
    TypeConnection("127.0.0.1", std::to_string(sim->Port()));
    dlg->OnConnect();
    ASSERT_TRUE(dlg->IsConnectedFlag());
    EXPECT_TRUE(view.HasTimer(IDT_KEEP_ALIVE));
    EXPECT_FALSE(view.HasTimer(IDT_INACTIVITY_CLOSE));
    const auto keepAlives = [this] {
        std::size_t count = 0;
        for (const std::vector<uint8_t>& datagram : sim->ReceivedDatagrams())
            if (datagram.size() >= 3 && datagram[1] == 0 && datagram[2] == 2) ++count;
        return count;
    };
    // Five ticks over twice the inactivity close time (real time: the
    // session's clock is the system's).
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        dlg->OnTimer(IDT_KEEP_ALIVE);
    }
    EXPECT_GE(keepAlives(), 2u);
    EXPECT_TRUE(dlg->IsConnectedFlag());
    EXPECT_EQ(sim->SessionCount(), 1u);
    EXPECT_EQ(dlg->m_strMessages.find("MsgId: 2"), std::string::npos) << dlg->m_strMessages;

    {
        SessionBehaviour behaviour = dlg->Behaviour();
        behaviour.keepAlive = false;
        dlg->SetBehaviour(behaviour);
    }
    EXPECT_FALSE(view.HasTimer(IDT_KEEP_ALIVE));
    EXPECT_TRUE(view.HasTimer(IDT_INACTIVITY_CLOSE));
    dlg->OnDisconnect();
    EXPECT_FALSE(view.HasTimer(IDT_INACTIVITY_CLOSE));
}
