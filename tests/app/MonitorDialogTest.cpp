// The window's monitor of published messages, through the dialog: it warns
// without a session, subscribes and reads on its timer while one is open,
// shows what is published and counts it for its device, and stops on the
// second choice or when the session ends.
#include <gtest/gtest.h>

#include "app/DialogFixture.h"
#include "gateway/SimBursts.h"
#include "platform/Clock.h"

namespace {

class MonitorDialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        GatewaySimConfig config;
        config.devices = {{0x260A, 0x000101, 7, "PT-101"}};
        config.bursts = {ParseSimBurst("000101:1:5")};
        StartSimulator(config);
    }
};

TEST_F(MonitorDialogTest, StartsOnTheOpenSessionShowsWhatIsPublishedAndStops)
{
    auto dialog = MakeDialog();
    dialog->OnMonitorPublished();
    EXPECT_EQ(view.warnings, (std::vector<std::string>{"Connect to a gateway first."}));
    EXPECT_FALSE(dialog->IsMonitoring());

    ASSERT_TRUE(dialog->ConnectGateway("127.0.0.1", sim->Port(), 600000));
    dialog->OnMonitorPublished();
    ASSERT_TRUE(dialog->IsMonitoring());
    ASSERT_TRUE(view.HasTimer(IDT_MONITOR));
    // Published messages are no replies: keep-alives hold the session.
    EXPECT_TRUE(dialog->Behaviour().keepAlive);
    EXPECT_NE(dialog->m_strMessages.find("Subscribed to the published messages of every device of the gateway."),
              std::string::npos)
        << dialog->m_strMessages;
    // The timer's turns, bounded in count.
    for (int turn = 0; turn < 100 && dialog->PublishedCount() < 5; ++turn) {
        SystemClock().Sleep(20);
        dialog->OnTimer(IDT_MONITOR);
    }
    EXPECT_GE(dialog->PublishedCount(), 5u);
    EXPECT_NE(dialog->m_strMessages.find("Published: HartMessage Header: Ver: 1, MsgType: 2, MsgId: 3"),
              std::string::npos);
    bool counted = false;
    for (const DeviceRecord& device : dialog->Facts().Devices()) counted = counted || device.published > 0;
    EXPECT_TRUE(counted);

    dialog->OnMonitorPublished();
    EXPECT_FALSE(dialog->IsMonitoring());
    EXPECT_FALSE(view.HasTimer(IDT_MONITOR));
    EXPECT_NE(dialog->m_strMessages.find("Stopped monitoring published messages ("), std::string::npos);
    EXPECT_FALSE(dialog->Behaviour().keepAlive);

    // Started again, it stops by itself once the session is gone.
    dialog->OnMonitorPublished();
    ASSERT_TRUE(dialog->IsMonitoring());
    dialog->OnDisconnect();
    dialog->OnTimer(IDT_MONITOR);
    EXPECT_FALSE(dialog->IsMonitoring());
    EXPECT_FALSE(view.HasTimer(IDT_MONITOR));
}

} // namespace
