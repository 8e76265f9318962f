// Send: the data grammar, the command number, the device lookup and the
// exchange, against the gateway simulator on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "gateway/GatewaySimulator.h"
#include "app/DialogFixture.h"
#include "log/Timestamp.h"
#include "messages/HartFrame.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingView.h"

namespace {


class SendTest : public DialogFixture {
protected:
    void SetUp() override
    {
        GatewaySimConfig config;
        // Two devices of one tag: Send takes the first record.
        config.devices = {{0x260A, 0x000101, 7, "PT-101"}, {0x260A, 0x000202, 7, "PT-101"}};
        StartSimulator(config);
        dlg = MakeDialog();
        TypeSimulatorAddress();
        dlg->OnConnect();
        ASSERT_TRUE(dlg->IsConnectedFlag());
        // The records and tags as discovery leaves them: the gateway, then PT-101 twice.
        dlg->OnGetDeviceList();
        ASSERT_EQ(view.tags, (std::vector<std::string>{"VELNGW01", "PT-101", "PT-101"}));
        view.SelectTag(1);
    }
    void TearDown() override
    {
        dlg.reset();
        DialogFixture::TearDown();
    }

    // Sends and gives the frame the simulator received (empty when none).
    std::vector<uint8_t> Send(int command, const std::string& data)
    {
        view.text[IDC_CMD] = std::to_string(command);
        view.text[IDC_DATA] = data;
        std::size_t before = sim->ReceivedFrames().size();
        dlg->OnSend();
        // Enabled again, unless the session ended with the exchange.
        EXPECT_EQ(view.IsControlEnabled(IDC_SEND), dlg->IsConnectedFlag());
        EXPECT_FALSE(view.waitCursor);
        auto frames = sim->ReceivedFrames();
        return frames.size() > before ? frames.back() : std::vector<uint8_t>();
    }

    static std::vector<uint8_t> Frame(uint16_t type, uint32_t id, uint16_t command, std::vector<uint8_t> data)
    {
        return BuildRequestFrame(type, id, command, data.data(), data.size());
    }

    std::unique_ptr<CClientDlg> dlg;
};

TEST_F(SendTest, DataTextBecomesTheFrameData)
{
    struct Case {
        std::string data;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"0 1 0 2", {0x01, 0x02}}, {"0102", {0x01, 0x02}}, {"ab", {0xAB}}, {"AB", {0xAB}}, {"", {}}, {"   ", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Send(1, c.data), Frame(0x260A, 0x000101, 1, c.bytes)) << c.data;
        EXPECT_TRUE(view.warnings.empty()) << c.data;
    }
}

TEST_F(SendTest, BadDataIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        std::string data, warning;
    };
    const std::string odd = "Multiple contiguous bytes must define an even number of hex digits.";
    const Case cases[] = {
        {"1", odd},
        {"01,02", odd},
        {"01,,02", "The character: ',' is not allowed in the request data byte value."},
        {"0G", "The character: 'G' is not allowed in the request data byte value."},
        {"G0", "The character: 'G' is not allowed in the request data byte value."},
        {"0\t", "The character: '\t' is not allowed in the request data byte value."},
        {"0 G12", "The character: 'G' is not allowed in the request data byte value."},
    };
    for (const Case& c : cases) {
        view.warnings.clear();
        EXPECT_TRUE(Send(1, c.data).empty()) << c.data;
        ASSERT_EQ(view.warnings.size(), 1u) << c.data;
        EXPECT_EQ(view.warnings[0], c.warning);
    }
}

TEST_F(SendTest, CommandsAbove253GoOutAsCommand31)
{
    EXPECT_EQ(Send(253, ""), Frame(0x260A, 0x000101, 253, {}));
    auto frame = Send(254, "");
    ASSERT_GE(frame.size(), 10u);
    EXPECT_EQ(frame[6], 31);
    EXPECT_EQ(frame[7], 2);
    EXPECT_EQ(frame[8], 0x00);
    EXPECT_EQ(frame[9], 0xFE);
    frame = Send(1000, "AB");
    std::vector<uint8_t> head(frame.begin(), frame.begin() + 11);
    EXPECT_EQ(head, (std::vector<uint8_t>{0x82, 0xA6, 0x0A, 0x00, 0x01, 0x01, 31, 3, 0x03, 0xE8, 0xAB}));
}

TEST_F(SendTest, LongestDataGivesA136ByteFrame)
{
    EXPECT_EQ(Send(1, std::string(254, 'F')).size(), 136u);
}

TEST_F(SendTest, SuccessShowsTheRequestAndTheResponse)
{
    dlg->m_strMessages.clear();
    Send(0, "");
    const std::string& pane = dlg->m_strMessages;
    auto request = pane.find("Request:  HartMessage Header: Ver: 1, MsgType: 0, MsgId: 3");
    auto response = pane.find("Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: 3");
    ASSERT_NE(request, std::string::npos) << pane;
    ASSERT_NE(response, std::string::npos) << pane;
    EXPECT_LT(request, response);
    EXPECT_EQ(view.text[IDC_MESSAGES], pane) << "the pane is refreshed";
}

TEST_F(SendTest, TheFirstRecordWithTheTagIsUsed)
{
    view.SelectTag(2);
    EXPECT_EQ(Send(1, ""), Frame(0x260A, 0x000101, 1, {}));
}

TEST_F(SendTest, LookupFailuresShowTheirBoxes)
{
    view.SelectTag(-1);
    Send(1, "");
    view.tags = {"NOT-THERE"};
    view.SelectTag(0);
    Send(1, "");
    // A disconnect forgets the records; a tag shown still is not found.
    dlg->OnDisconnect();
    view.tags = {"PT-101"};
    view.SelectTag(0);
    dlg->OnSend();
    EXPECT_EQ(view.warnings, (std::vector<std::string>{
                                 "Device Tag combo box GetCurSel() returns error.",
                                 "Failed finding Device Tag select item string in internal device list.",
                                 "Device Tag combo box is empty.",
                             }));
}

TEST_F(SendTest, NoAnswerShowsTheClientLinesTheCommandByteAndTheDisconnect)
{
    sim->Stop(); // nothing answers now: the receive times out or is refused
    dlg->m_strMessages.clear();
    EXPECT_FALSE(Send(1000, "").size());
    const std::string& pane = dlg->m_strMessages;
    EXPECT_NE(pane.find("Failed getting Hart Response.  Close the Veln socket.."), std::string::npos) << pane;
    EXPECT_NE(pane.find(kStamp + "Send Command failed sending Cmd: 31.\r\n\r\n"), std::string::npos) << pane;

    // The client closed the socket of the dialog's session: the handler ends
    // with a disconnect, after its own failure line.
    const std::string disconnected = kStamp + "Disconnected the Gateway socket connection.\r\n\r\n";
    ASSERT_GE(pane.size(), disconnected.size());
    EXPECT_EQ(pane.substr(pane.size() - disconnected.size()), disconnected) << pane;
    EXPECT_LT(pane.find("Send Command failed sending Cmd: 31."), pane.find("Disconnected the Gateway"));
    EXPECT_FALSE(dlg->IsConnectedFlag());
    EXPECT_TRUE(dlg->DeviceList().empty());
    EXPECT_TRUE(view.IsControlEnabled(IDC_CONNECT));
    for (int id : {IDC_DISCONNECT, IDC_SEND, IDC_GET_DEVICE_LIST}) EXPECT_FALSE(view.IsControlEnabled(id)) << id;
}

} // namespace

// A log file whose writes fail: it already holds kLogPrefill bytes and the
// cap on file sizes is that size, so every entry written to it fails (with
// room to spare for any other file of the test).
constexpr std::size_t kLogPrefill = 1 << 16;

TEST_F(SendTest, AFailingLogWriteStopsLoggingOnceAndLeavesSendUsable)
{
    // Named after the simulator's port, which no other test holds meanwhile.
    const std::filesystem::path log =
        std::filesystem::temp_directory_path() / ("udpt_send_log_" + std::to_string(sim->Port()) + ".txt");
    std::ofstream(log, std::ios::binary) << std::string(kLogPrefill, 'x');
    view.logToFile = true;
    view.text[IDC_LOG_FILE_NAME] = log.string();
    dlg->OnApply();
    ASSERT_TRUE(dlg->IsLogActive());
    const std::size_t framesBefore = sim->ReceivedFrames().size();

    {
        FileSizeLimit limit(kLogPrefill);
        ASSERT_TRUE(limit.Active());
        view.text[IDC_CMD] = "1";
        view.text[IDC_DATA] = "";
        EXPECT_NO_THROW(dlg->OnSend());
        EXPECT_NO_THROW(dlg->OnSend());
    }

    // Not stuck: Send enabled, the normal cursor.
    EXPECT_TRUE(view.IsControlEnabled(IDC_SEND));
    EXPECT_FALSE(view.waitCursor);
    // Logging is off, and the window says so; Apply can start it again.
    EXPECT_FALSE(dlg->IsLogActive());
    EXPECT_FALSE(view.logToFile);
    EXPECT_TRUE(view.IsControlEnabled(IDC_APPLY));
    // One stamped line says why, in the pane; both exchanges are there.
    const std::string pane = view.text[IDC_MESSAGES];
    const std::string stopped =
        kStamp + "Logging stopped: cannot write to " + log.string() + ": File too large.\r\n\r\n";
    EXPECT_NE(pane.find(stopped), std::string::npos) << pane;
    EXPECT_EQ(pane.find(stopped), pane.rfind(stopped));
    EXPECT_EQ(sim->ReceivedFrames().size(), framesBefore + 2);
    // Nothing reached the file.
    EXPECT_EQ(std::filesystem::file_size(log), kLogPrefill);
    std::filesystem::remove(log);
}
