// The dialog ends the gateway sessions it opens: Disconnect, the inactivity
// check, closing the window and the dialog's end each tell the gateway, so
// its session slots come free; the pane shows nothing of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/ClientDlg.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartMessage.h"
#include "support/RecordingView.h"

namespace {

const LocalTime kFixedTime{2026, 3, 5, 7, 4, 9, 8};

class SessionCloseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLocalTimeSource([] { return kFixedTime; });
        GatewaySimConfig config;
        config.port = 0;
        config.maxSessions = 2;
        sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
    }
    void TearDown() override { SetLocalTimeSource(nullptr); }

    std::unique_ptr<CClientDlg> MakeDialog()
    {
        ClientDlgOptions options;
        options.client.sendTimeoutMs = 300;
        options.client.receiveTimeoutMs = 300;
        options.tick = [this] { return tick; };
        auto dlg = std::make_unique<CClientDlg>(&view, false, options);
        dlg->OnInitDialog();
        view.text[IDC_IP_ADDRESS] = "127.0.0.1";
        view.text[IDC_PORT] = std::to_string(sim->Port());
        return dlg;
    }

    // The session closes the simulator was sent (message id 1).
    std::size_t SessionClosesSent() const
    {
        std::size_t count = 0;
        for (const std::vector<uint8_t>& datagram : sim->ReceivedDatagrams())
            if (datagram.size() >= 3 && datagram[2] == kMsgIdSessionClose) ++count;
        return count;
    }

    RecordingView view;
    uint32_t tick = 1000;
    std::unique_ptr<GatewaySimulator> sim;
};

// Five Connect/Disconnect cycles against a gateway of two session slots all
// connect; the pane of each cycle is what it was before the close was sent.
TEST_F(SessionCloseTest, FiveConnectAndDisconnectCyclesAllConnectToATwoSessionGateway)
{
    auto dlg = MakeDialog();
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        dlg->m_strMessages.clear();
        dlg->OnConnect();
        ASSERT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
        EXPECT_EQ(sim->SessionCount(), 1u);
        const std::string connected = dlg->m_strMessages;
        dlg->OnDisconnect();
        EXPECT_FALSE(dlg->IsConnectedFlag());
        EXPECT_EQ(dlg->m_strMessages, connected + StampText("Disconnected the Gateway socket connection.") + "\r\n\r\n");
        EXPECT_EQ(sim->SessionCount(), 0u);
    }
    EXPECT_EQ(SessionClosesSent(), 5u);
}

struct SessionEnd {
    const char* name;
    std::function<void(CClientDlg&, uint32_t& tick)> end;
};

// Every way the window's session ends tells the gateway, and adds nothing
// about it to the pane.
TEST_F(SessionCloseTest, EveryWayAWindowsSessionEndsTellsTheGateway)
{
    const SessionEnd ends[] = {
        {"Disconnect", [](CClientDlg& dlg, uint32_t&) { dlg.OnDisconnect(); }},
        {"inactivity check",
         [](CClientDlg& dlg, uint32_t& tick) {
             tick += dlg.m_dwInactivityCloseTime;
             dlg.OnTimer(IDT_INACTIVITY_CLOSE);
         }},
        {"close box", [](CClientDlg& dlg, uint32_t&) { dlg.OnClose(); }},
        {"Close button", [](CClientDlg& dlg, uint32_t&) { dlg.OnOK(); }},
        {"Esc, then the dialog's end", [](CClientDlg& dlg, uint32_t&) { dlg.OnCancel(); }},
        {"the dialog's end", [](CClientDlg&, uint32_t&) {}},
    };
    std::size_t closes = 0;
    for (const SessionEnd& way : ends) {
        SCOPED_TRACE(way.name);
        view = RecordingView();
        auto dlg = MakeDialog();
        dlg->OnConnect();
        ASSERT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
        way.end(*dlg, tick);
        dlg.reset();
        EXPECT_EQ(sim->SessionCount(), 0u);
        EXPECT_EQ(SessionClosesSent(), ++closes);
    }
}

} // namespace
