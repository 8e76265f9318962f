// The runner against a fake host, for what the real client and the gateway
// simulator cannot show.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "batch/RequestRunner.h"
#include "batch/RunnerHost.h"
#include "batch/StringTokenizer.h"
#include "log/MessageLog.h"
#include "messages/HartMessage.h"
#include "messages/TextError.h"

namespace {

// Records the texts; holds a session whose close raises.
class FakeRunnerHost : public IRunnerHost {
public:
    void AddMessage(std::string text, bool) override { texts.push_back(std::move(text)); }
    bool ConnectGateway(const std::string&, int, int) override
    {
        ++connects;
        return true;
    }
    bool IsGatewayConnected() override { return true; }
    void CloseGatewaySession() override { throw CTextError("Closing failed."); }
    std::unique_ptr<CHartResponse> ExchangeFrame(const uint8_t*, std::size_t) override { return nullptr; }
    void AddResponseMessage(const CHartResponse&) override {}
    CMessageLog& Log() override { return log; }
    void SetLogActive(bool) override {}
    bool IsConsoleMode() const override { return true; }
    void ScheduleLoopPass(uint32_t) override {}
    void RestoreRunControls(bool) override {}

    std::vector<std::string> texts;
    int connects = 0;
    CMessageLog log;
};

TEST(RequestRunnerFakeHostTest, AGatewayLineWhoseCloseRaisesFailsWithTheErrorsText)
{
    FakeRunnerHost host;
    CRequestRunner runner(host, [](uint32_t) {});
    const std::string line = "GWIPADDR=127.0.0.1,20004";
    CStringTokenizer tokenizer(line, "=");
    std::string keyword;
    tokenizer.NextToken(keyword);

    EXPECT_FALSE(runner.RunGatewayCommand(tokenizer, line));
    EXPECT_EQ(host.texts, (std::vector<std::string>{
                              "Already connected to a Gateway. Disconnecting connection before running cmd: "
                              "'GWIPADDR=127.0.0.1,20004'.",
                              "Closing failed."}));
    EXPECT_EQ(host.connects, 0);
}

} // namespace
