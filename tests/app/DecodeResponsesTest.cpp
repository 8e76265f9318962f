// Decoded responses: with the switch on, every HART response the dialog shows
// (discovery, Send) is followed by its one-line explanation; the session's
// response is not; and the messages are otherwise the same as with it off.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/DialogFixture.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "support/RecordingView.h"

namespace {

const std::string kResponse = "03/05/2026 07:04:09:08 Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: ";

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

class DecodeResponsesTest : public DialogFixture {
protected:
    void SetUp() override
    {
        GatewaySimConfig config;
        config.devices = {{0x260A, 0x000101, 7, "PT-101"}, {0x260B, 0x000102, 7, "TT-102"}};
        StartSimulator(config);
    }

    // A new dialog: connect, discover, Send Cmd 1 to the first device; gives
    // the messages, entry by entry.
    std::vector<std::string> RunSession(bool decode)
    {
        view = RecordingView();
        auto dialog = MakeDialog();
        CClientDlg& dlg = *dialog;
        EXPECT_FALSE(dlg.IsDecodingResponses());
        dlg.SetDecodeResponses(decode);
        TypeSimulatorAddress();
        dlg.OnConnect();
        EXPECT_TRUE(dlg.IsConnectedFlag());
        dlg.OnGetDeviceList();
        EXPECT_EQ(view.tags.size(), 3u);  // the gateway and its two devices
        view.SelectTag(1);
        view.text[IDC_CMD] = "1";
        view.text[IDC_DATA] = "";
        dlg.OnSend();

        std::vector<std::string> entries;
        const std::string& messages = dlg.m_strMessages;
        for (std::size_t start = 0, end; (end = messages.find("\r\n\r\n", start)) != std::string::npos;
             start = end + 4)
            entries.push_back(messages.substr(start, end - start));
        return entries;
    }
};

TEST_F(DecodeResponsesTest, EachHartResponseIsFollowedByItsExplanation)
{
    const std::vector<std::string> plain = RunSession(false);
    const std::vector<std::string> decoded = RunSession(true);

    for (const std::string& entry : plain) EXPECT_FALSE(StartsWith(entry, "Decoded: ")) << entry;

    std::vector<std::string> withoutExplanations;
    std::size_t hartResponses = 0;
    std::size_t explanations = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const bool hartResponse = StartsWith(decoded[i], kResponse + "3,");
        const bool next = i + 1 < decoded.size() && StartsWith(decoded[i + 1], "Decoded: ");
        if (hartResponse) ++hartResponses;
        if (StartsWith(decoded[i], "Decoded: ")) {
            ++explanations;
            EXPECT_TRUE(i > 0 && StartsWith(decoded[i - 1], kResponse + "3,")) << decoded[i];
            EXPECT_EQ(decoded[i].find('\n'), std::string::npos);
        } else {
            withoutExplanations.push_back(decoded[i]);
        }
        if (hartResponse) {
            EXPECT_TRUE(next) << decoded[i];
        }
        if (StartsWith(decoded[i], kResponse + "0,")) {
            EXPECT_FALSE(next) << decoded[i];
        }
    }
    // Discovery: the gateway's Cmd 0, 20, 128 and 170, each device's Cmd 0
    // and 20; then Send.
    EXPECT_EQ(hartResponses, 9u);
    EXPECT_EQ(explanations, hartResponses);
    EXPECT_TRUE(StartsWith(decoded.back(), "Decoded: Cmd 1 ")) << decoded.back();
    EXPECT_EQ(withoutExplanations, plain);
}

} // namespace
