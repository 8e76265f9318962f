// The dialog ends the gateway sessions it opens: Disconnect, the inactivity
// check, closing the window and the dialog's end each tell the gateway, so
// its session slots come free; the pane shows nothing of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/DialogFixture.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartMessage.h"
#include "support/RecordingView.h"

namespace {


class SessionCloseTest : public DialogFixture {
protected:
    void SetUp() override
    {
        clock.tick = 1000;
        GatewaySimConfig config;
        config.maxSessions = 2;
        StartSimulator(config);
    }

    std::unique_ptr<CClientDlg> MakeConnectableDialog()
    {
        auto dlg = MakeDialog();
        TypeSimulatorAddress();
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

};

// Five Connect/Disconnect cycles against a gateway of two session slots all
// connect; the pane of each cycle is what it was before the close was sent.
TEST_F(SessionCloseTest, FiveConnectAndDisconnectCyclesAllConnectToATwoSessionGateway)
{
    auto dlg = MakeConnectableDialog();
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE(cycle);
        dlg->m_strMessages.clear();
        dlg->OnConnect();
        ASSERT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
        EXPECT_EQ(sim->SessionCount(), 1u);
        const std::string connected = dlg->m_strMessages;
        dlg->OnDisconnect();
        EXPECT_FALSE(dlg->IsConnectedFlag());
        EXPECT_EQ(dlg->m_strMessages, connected + StampText(clock, "Disconnected the Gateway socket connection.") + "\r\n\r\n");
        EXPECT_EQ(sim->SessionCount(), 0u);
    }
    EXPECT_EQ(SessionClosesSent(), 5u);
}

struct SessionEnd {
    const char* name;
    std::function<void(CClientDlg&, FixedClock& clock)> end;
};

// Every way the window's session ends tells the gateway, and adds nothing
// about it to the pane.
TEST_F(SessionCloseTest, EveryWayAWindowsSessionEndsTellsTheGateway)
{
    const SessionEnd ends[] = {
        {"Disconnect", [](CClientDlg& dlg, FixedClock&) { dlg.OnDisconnect(); }},
        {"inactivity check",
         [](CClientDlg& dlg, FixedClock& clock) {
             clock.tick += dlg.m_dwInactivityCloseTime;
             dlg.OnTimer(IDT_INACTIVITY_CLOSE);
         }},
        {"close box", [](CClientDlg& dlg, FixedClock&) { dlg.OnClose(); }},
        {"Close button", [](CClientDlg& dlg, FixedClock&) { dlg.OnOK(); }},
        {"the dialog's end", [](CClientDlg&, FixedClock&) {}},
    };
    std::size_t closes = 0;
    for (const SessionEnd& way : ends) {
        SCOPED_TRACE(way.name);
        view = RecordingView();
        auto dlg = MakeConnectableDialog();
        dlg->OnConnect();
        ASSERT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
        way.end(*dlg, clock);
        dlg.reset();
        EXPECT_EQ(sim->SessionCount(), 0u);
        EXPECT_EQ(SessionClosesSent(), ++closes);
    }
}

} // namespace
