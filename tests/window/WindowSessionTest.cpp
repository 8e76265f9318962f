// Connecting, discovering, sending and disconnecting through the window's
// controls, against the gateway simulator.
#include "WindowFixture.h"

namespace {

// Controls whose state no step of a session changes.
const WindowFixture::States kAlwaysOn = {
    {"IDC_IP_ADDRESS", true}, {"IDC_PORT", true},       {"IDC_CMD", true},      {"IDC_DATA", true},
    {"IDC_CLEAR_MESSAGES", true}, {"IDOK_CLOSE", true}, {"IDC_MESSAGES", true}, {"IDC_CMD77_WRAP", false},
    {"IDC_DEVICE_TAG", true}, {"IDC_REQUEST_FILE_NAME", true}, {"IDC_BROWSE_REQUEST_FILE", true},
    {"IDC_RUN", true}, {"IDC_LOG_TO_FILE", true}, {"IDC_STOP", false}, {"IDC_LOG_FILE_NAME", false},
    {"IDC_BROWSE_LOG_FILE", false}, {"IDC_APPLY", false},
};

WindowFixture::States Connection(bool connect, bool disconnect, bool getDeviceList, bool send)
{
    return {{"IDC_CONNECT", connect}, {"IDC_DISCONNECT", disconnect}, {"IDC_GET_DEVICE_LIST", getDeviceList},
            {"IDC_SEND", send}};
}

}  // namespace

TEST_F(WindowFixture, EnabledStatesFollowTheSessionColumnByColumn)
{
    ExpectStates(kAlwaysOn, "at start");
    ExpectStates(Connection(true, false, false, false), "at start");

    ConnectToSimulator();
    ExpectStates(kAlwaysOn, "connect succeeds");
    ExpectStates(Connection(false, true, true, true), "connect succeeds");

    Click("IDC_GET_DEVICE_LIST");
    ExpectStates(kAlwaysOn, "get device list succeeds");
    ExpectStates(Connection(false, true, false, true), "get device list succeeds");

    Click("IDC_DISCONNECT");
    ExpectStates(kAlwaysOn, "disconnect");
    ExpectStates(Connection(true, false, false, false), "disconnect");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFixture, ConnectShowsTheSessionStartInThePane)
{
    Type("IDC_IP_ADDRESS", QStringLiteral("  127.0.0.1 "));
    Type("IDC_PORT", QString::number(m_sim->Port()));
    Click("IDC_CONNECT");
    ASSERT_TRUE(Dlg().IsConnectedFlag());
    EXPECT_EQ(Edit("IDC_IP_ADDRESS")->text(), QStringLiteral("127.0.0.1"));  // shown trimmed
    QString pane = PaneText();
    int request = static_cast<int>(pane.indexOf(QStringLiteral(" Request: ")));
    int response = static_cast<int>(pane.indexOf(QStringLiteral(" Response:")));
    EXPECT_GE(request, 0) << pane.toStdString();
    EXPECT_GT(response, request) << pane.toStdString();
    EXPECT_TRUE(pane.endsWith(QStringLiteral("\n\n"))) << "each message is followed by an empty line";
    EXPECT_TRUE(Warnings().empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFixture, ConnectRefusesBadFieldsWithAWarningAndTheFocus)
{
    struct Case {
        const char* address;
        const char* port;
        const char* cmd;
        const char* warning;
        const char* focus;
    };
    const Case cases[] = {
        {"", "20004", "0", "Ip Address is empty.", "IDC_IP_ADDRESS"},
        {"   ", "20004", "0", "Ip Address is empty.", "IDC_IP_ADDRESS"},
        {"127.0.0.1", "0", "0", "Invalid Port number.", "IDC_PORT"},
        {"127.0.0.1", "-1", "0", "Invalid Port number.", "IDC_PORT"},
        // Above 65535 a port would wrap onto another.
        {"127.0.0.1", "65536", "0", "Invalid Port number.", "IDC_PORT"},
        {"127.0.0.1", "99999", "0", "Invalid Port number.", "IDC_PORT"},
        {"127.0.0.1", "20x", "0", "Please enter an integer.", "IDC_PORT"},
        {"127.0.0.1", "20004", "65536", "Please enter an integer between 0 and 65535.", "IDC_CMD"},
        {"127.0.0.1", "20004", "", "Please enter an integer.", "IDC_CMD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + "|" + c.port + "|" + c.cmd);
        boxes.clear();
        Type("IDC_IP_ADDRESS", QString::fromLatin1(c.address));
        Type("IDC_PORT", QString::fromLatin1(c.port));
        Type("IDC_CMD", QString::fromLatin1(c.cmd));
        Click("IDC_CONNECT");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QString::fromLatin1(c.warning));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
        EXPECT_FALSE(Dlg().IsConnectedFlag());
        EXPECT_TRUE(PaneText().isEmpty());  // no refresh
        EXPECT_TRUE(Button("IDC_CONNECT")->isEnabled());
    }
}

TEST_F(WindowFixture, GetDeviceListFillsTheTagsSendReachesADeviceDisconnectEmptiesThem)
{
    ConnectAndDiscover();
    ASSERT_EQ(Tags()->count(), 3);
    EXPECT_EQ(Tags()->itemText(0), QStringLiteral("VELNGW01"));
    EXPECT_EQ(Tags()->itemText(1), QStringLiteral("PT-101"));
    EXPECT_EQ(Tags()->itemText(2), QStringLiteral("TT-202"));
    EXPECT_EQ(Tags()->currentIndex(), 0);
    EXPECT_FALSE(Button("IDC_GET_DEVICE_LIST")->isEnabled());

    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("3"));
    Type("IDC_DATA", QStringLiteral("01 02"));
    const QString before = PaneText();
    const std::size_t framesBefore = m_sim->ReceivedFrames().size();
    Click("IDC_SEND");
    EXPECT_TRUE(Warnings().empty());
    ASSERT_EQ(m_sim->ReceivedFrames().size(), framesBefore + 1);
    const std::vector<uint8_t> frame = m_sim->ReceivedFrames().back();
    ASSERT_GE(frame.size(), 10u);
    EXPECT_EQ(frame[6], 3);  // command
    EXPECT_EQ(frame[7], 2);  // byte count
    QString added = PaneText().mid(before.size());
    EXPECT_EQ(Count(added, QStringLiteral(" Request: ")), 1) << added.toStdString();
    EXPECT_GT(added.indexOf(QStringLiteral(" Response:")), added.indexOf(QStringLiteral(" Request: ")));
    EXPECT_TRUE(Button("IDC_SEND")->isEnabled());

    Click("IDC_DISCONNECT");
    EXPECT_EQ(Tags()->count(), 0);
    EXPECT_TRUE(Dlg().DeviceList().empty());
    EXPECT_TRUE(PaneText().endsWith(QStringLiteral("Disconnected the Gateway socket connection.\n\n")));
}

TEST_F(WindowFixture, SendWarnsAboutBadDataWithoutSending)
{
    ConnectAndDiscover();
    const std::size_t frames = m_sim->ReceivedFrames().size();
    Type("IDC_DATA", QStringLiteral("0G"));
    Click("IDC_SEND");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], QStringLiteral("The character: 'G' is not allowed in the request data byte value."));
    EXPECT_EQ(m_sim->ReceivedFrames().size(), frames);
    EXPECT_TRUE(Button("IDC_SEND")->isEnabled());
}

TEST_F(WindowFixture, InactivityTimerClosesASilentConnection)
{
    Dlg().m_dwInactivityCloseTime = 30;
    ConnectToSimulator();
    ASSERT_TRUE(Dlg().IsConnectedFlag());
    // The clock stands still: the timer ticks, but nothing has elapsed.
    QTest::qWait(120);
    EXPECT_TRUE(Dlg().IsConnectedFlag());
    m_clock.tick += 30;
    ASSERT_TRUE(WaitFor([this] { return !Dlg().IsConnectedFlag(); }));
    QString pane = PaneText();
    int elapsed = static_cast<int>(
        pane.indexOf(QStringLiteral("Pass elapsed the Inactivity Close Time. Closing the sockect connection.")));
    EXPECT_GE(elapsed, 0);
    EXPECT_GT(pane.indexOf(QStringLiteral("Disconnected the Gateway socket connection.")), elapsed);
    ExpectStates(Connection(true, false, false, false), "inactivity close");
    // The timer is gone: no second close.
    m_clock.tick += 1000;
    QTest::qWait(120);
    EXPECT_EQ(Count(PaneText(), QStringLiteral("Disconnected the Gateway socket connection.")), 1);
}

TEST_F(WindowFixture, ClearMessagesEmptiesThePaneAndTheNextMessageStartsAtTheTop)
{
    ConnectToSimulator();
    ASSERT_FALSE(PaneText().isEmpty());
    Click("IDC_CLEAR_MESSAGES");
    EXPECT_TRUE(PaneText().isEmpty());
    EXPECT_TRUE(Dlg().m_strMessages.empty());
    Click("IDC_DISCONNECT");
    QStringList lines = PaneText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);  // the message, its empty line, the empty end
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" Disconnected the Gateway socket connection.")));
}
