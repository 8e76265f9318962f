// The dialog's capture: started, replaced, stopped, refused, and ended by a
// failed write while the exchange goes on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/DialogFixture.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "support/FileSizeLimit.h"
#include "support/Ipv4UdpPacket.h"
#include "support/PcapReader.h"
#include "support/RecordingView.h"

namespace {

constexpr int kCloseTime = 600000;

class ClientDlgCaptureTest : public DialogFixture {
protected:
    void SetUp() override
    {
        StartSimulator();
        dlg = MakeDialog();
    }
    void TearDown() override
    {
        dlg.reset();
        DialogFixture::TearDown();
    }

    bool Connect() { return dlg->ConnectGateway("127.0.0.1", sim->Port(), kCloseTime); }

    bool SendCmd0()
    {
        return static_cast<bool>(dlg->ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    }

    static std::size_t PacketsIn(const std::filesystem::path& path) { return ReadCapturePackets(path.string()).size(); }

    std::unique_ptr<CClientDlg> dlg;
};

TEST_F(ClientDlgCaptureTest, ACaptureTakesTheTrafficUntilReplacedOrStoppedWithANoteInThePaneEach)
{
    const std::filesystem::path first = TempPath("first.pcap");
    const std::filesystem::path second = TempPath("second.pcap");
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Capture));
    const SinkOpenResult opened = dlg->OpenOutput(OutputKind::Capture, {first.string(), {}});
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened.errorText.empty());
    EXPECT_TRUE(dlg->IsOutputOpen(OutputKind::Capture));
    ASSERT_TRUE(Connect());

    ASSERT_TRUE(dlg->OpenOutput(OutputKind::Capture, {second.string(), {}}));
    ASSERT_TRUE(SendCmd0());
    dlg->CloseOutput(OutputKind::Capture);
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Capture));
    ASSERT_TRUE(SendCmd0());
    dlg->CloseOutput(OutputKind::Capture);

    EXPECT_EQ(PacketsIn(first), 2u);  // the session
    EXPECT_EQ(PacketsIn(second), 2u); // the first request only
    // One stamped note for each start and each stop that ended a capture, in order.
    const std::string& pane = dlg->m_strMessages;
    std::size_t at = 0;
    for (const std::string& note :
         {"Capturing every datagram to the file '" + first.string() + "'.",
          "Capture stopped; the file '" + first.string() + "' is complete.",
          "Capturing every datagram to the file '" + second.string() + "'.",
          "Capture stopped; the file '" + second.string() + "' is complete."}) {
        const std::string line = kStamp + note + "\r\n\r\n";
        at = pane.find(line, at);
        ASSERT_NE(at, std::string::npos) << note << "\n" << pane;
        at += line.size();
    }
    EXPECT_EQ(pane.find("Capture", at), std::string::npos);
}

TEST_F(ClientDlgCaptureTest, AFileThatCannotBeCreatedGivesTheReasonAndNoCapture)
{
    const std::string path = (TempPath("x").parent_path() / "missing" / "a.pcap").string();
    const SinkOpenResult opened = dlg->OpenOutput(OutputKind::Capture, {path, {}});
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.errorText, "Cannot create the capture file " + path + ": No such file or directory");
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Capture));
    EXPECT_TRUE(Connect());
    EXPECT_TRUE(dlg->m_strMessages.find("Capture") == std::string::npos);
}

TEST_F(ClientDlgCaptureTest, AFailedWriteStopsTheCaptureWithOneMessageAndTheExchangeGoesOn)
{
    const std::filesystem::path path = TempPath("limited.pcap");
    ASSERT_TRUE(dlg->OpenOutput(OutputKind::Capture, {path.string(), {}}));
    const std::string stopped =
        kStamp + "Capture stopped: Cannot write the capture file " + path.string() + ": File too large.\r\n\r\n";
    {
        // The file holds its 24-byte header; the first packet goes past the cap.
        FileSizeLimit limit(24);
        ASSERT_TRUE(limit.Active());
        EXPECT_TRUE(Connect());
    }
    EXPECT_FALSE(dlg->IsOutputOpen(OutputKind::Capture));
    // After the start's note, the stop's note comes first, then the session's texts as ever.
    const std::string started = kStamp + "Capturing every datagram to the file '" + path.string() + "'.\r\n\r\n";
    EXPECT_EQ(dlg->m_strMessages.rfind(started + stopped, 0), 0u) << dlg->m_strMessages;
    const std::size_t notes = started.size() + stopped.size();
    EXPECT_NE(dlg->m_strMessages.find("Request: ", notes), std::string::npos);
    EXPECT_TRUE(SendCmd0());
    EXPECT_EQ(dlg->m_strMessages.find("Capture stopped", notes), std::string::npos);
    EXPECT_EQ(PacketsIn(path), 0u);
}

} // namespace

namespace {

// Disconnect's session close and the gateway's answer are in the capture.
TEST_F(ClientDlgCaptureTest, ADisconnectLeavesTheSessionCloseAndItsAnswer)
{
    const std::filesystem::path path = TempPath("disconnect.pcap");
    ASSERT_TRUE(dlg->OpenOutput(OutputKind::Capture, {path.string(), {}}));
    view.text[IDC_IP_ADDRESS] = "127.0.0.1";
    view.text[IDC_PORT] = std::to_string(sim->Port());
    dlg->OnConnect();
    ASSERT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
    dlg->OnDisconnect();

    const std::vector<CapturedPacket> packets = ReadCapturePackets(path.string());
    ASSERT_EQ(packets.size(), 4u);
    const std::vector<uint8_t> close = ParseIpv4UdpPacket(packets[2].bytes).payload;
    EXPECT_EQ(close, sim->ReceivedDatagrams().at(1));
    const std::vector<uint8_t> answer = ParseIpv4UdpPacket(packets[3].bytes).payload;
    for (const std::vector<uint8_t>* message : {&close, &answer}) {
        ASSERT_EQ(message->size(), 8u);
        EXPECT_EQ(message->at(2), kMsgIdSessionClose);
    }
    EXPECT_EQ(answer[1], 1u); // a response
}

} // namespace
