// The dialog's words for errors given as numbers or internal names: with
// responses decoded, the message that carried such a text is followed by one
// unstamped "Explained: ..." message (a warning box gets it as a second
// paragraph); with them off, the messages are as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/ClientDlg.h"
#include "gateway/GatewaySimulator.h"
#include "log/MessageLog.h"
#include "messages/HartFrame.h"
#include "support/RecordingView.h"

namespace {

std::vector<std::string> Entries(const std::string& messages)
{
    std::vector<std::string> entries;
    for (std::size_t start = 0, end; (end = messages.find("\r\n\r\n", start)) != std::string::npos; start = end + 4)
        entries.push_back(messages.substr(start, end - start));
    return entries;
}

// The entry right after the first one that holds the text, if any.
std::optional<std::string> EntryAfter(const std::vector<std::string>& entries, const std::string& text)
{
    for (std::size_t i = 0; i + 1 < entries.size(); ++i)
        if (entries[i].find(text) != std::string::npos) return entries[i + 1];
    return std::nullopt;
}

std::size_t ExplainedCount(const std::vector<std::string>& entries)
{
    std::size_t count = 0;
    for (const std::string& entry : entries) count += entry.rfind("Explained: ", 0) == 0 ? 1 : 0;
    return count;
}

std::unique_ptr<CClientDlg> MakeDialog(RecordingView& view, bool decode)
{
    ClientDlgOptions options;
    options.client.sendTimeoutMs = 300;
    options.client.receiveTimeoutMs = 300;
    auto dlg = std::make_unique<CClientDlg>(&view, false, options);
    dlg->SetDecodeResponses(decode);
    dlg->OnInitDialog();
    return dlg;
}

struct FaultCase {
    const char* name;
    SimFault fault;
    std::string text;        // the text of the failing exchange
    std::string explanation; // what follows it
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExplainedReplyTest : public ::testing::TestWithParam<FaultCase> {};

// Cmd 0 to the gateway, whose reply the simulator spoils.
TEST_P(ExplainedReplyTest, FollowsTheFailingExchange)
{
    GatewaySimConfig config;
    config.port = 0;
    config.faults = {SimFaultRule{GetParam().fault, std::nullopt, 0}};
    GatewaySimulator sim(config);
    sim.Start();
    for (bool decode : {false, true}) {
        RecordingView view;
        auto dlg = MakeDialog(view, decode);
        ASSERT_TRUE(dlg->ConnectGateway("127.0.0.1", sim.Port(), 600000));
        dlg->ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size());
        const std::vector<std::string> entries = Entries(dlg->m_strMessages);
        ASSERT_NE(dlg->m_strMessages.find(GetParam().text), std::string::npos) << dlg->m_strMessages;
        if (decode) {
            std::optional<std::string> after = EntryAfter(entries, GetParam().text);
            ASSERT_TRUE(after) << dlg->m_strMessages;
            EXPECT_EQ(*after, "Explained: " + GetParam().explanation);
            EXPECT_EQ(ExplainedCount(entries), 1u);
        } else {
            EXPECT_EQ(ExplainedCount(entries), 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExplainedReplyTest,
    ::testing::Values(FaultCase{"NoReply", SimFault::NoReply, "Get HART Response failed. Error: 11.",
                                "no reply within 300 ms"},
                      FaultCase{"Oversized", SimFault::Oversized, "Get HART Response failed. Error: 90.",
                                "the reply was larger than 511 bytes"},
                      FaultCase{"Short", SimFault::Short, "CHartResponse Error: Invalid arguments.",
                                "the reply was too short to be a message (7 bytes)"},
                      FaultCase{"WrongVersion", SimFault::WrongVersion, "Unsupported Response Message Version: 2.",
                                "the reply's first byte, its message version, is 2; this program reads version 1 only"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(ExplainedErrorsTest, AGatewayThatIsNotRunningIsNamed)
{
    // A port that nothing listens on: the simulator's, once it has gone.
    int port = 0;
    {
        GatewaySimConfig config;
        config.port = 0;
        GatewaySimulator sim(config);
        sim.Start();
        port = sim.Port();
        sim.Stop();
    }
    RecordingView view;
    auto dlg = MakeDialog(view, true);
    EXPECT_FALSE(dlg->ConnectGateway("127.0.0.1", port, 600000));
    const std::vector<std::string> entries = Entries(dlg->m_strMessages);
    EXPECT_EQ(EntryAfter(entries, "Get HART Response failed. Error: 111."),
              "Explained: nothing is listening on 127.0.0.1:" + std::to_string(port) + " (is the gateway running?)");
    EXPECT_EQ(ExplainedCount(entries), 1u);
}

TEST(ExplainedErrorsTest, AHeldLogFileGetsASecondParagraphInItsWarningBox)
{
    std::random_device random;
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("udpt_held_" + std::to_string(random()) + ".log");
    CMessageLog holder;
    ASSERT_TRUE(holder.StartLogging(path.string()));
    const std::string error = "Failed creating or opening the " + path.string() + ", Exception: 11\r\n";
    for (bool decode : {false, true}) {
        RecordingView view;
        auto dlg = MakeDialog(view, decode);
        view.logToFile = true;
        view.text[IDC_LOG_FILE_NAME] = path.string();
        dlg->OnApply();
        ASSERT_EQ(view.warnings.size(), 1u);
        EXPECT_EQ(view.warnings[0], decode ? error + "\r\nExplained: another program holds the log file open" : error);
    }
    holder.StopLogging();
    std::filesystem::remove(path);
}

} // namespace
