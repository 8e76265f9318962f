// A console run against a gateway whose device sits on a timed loop and
// answers with delayed responses: by default the request line is sent again
// until its reply is ready; with --no-retry-busy the first reply (33) is the
// answer, as before, said once on standard error. Either way the run ends
// with status 0.
#include <gtest/gtest.h>

#include <string>

#include "app/ConsoleAppFixture.h"
#include "app/ExitStatus.h"
#include "gateway/GatewaySimulator.h"

namespace {

class RetryBusyRunTest : public ConsoleAppFixture {
protected:
    void SetUp() override { StartFolder(); }

    // A gateway of its own for each run, its delayed buffers empty.
    void StartDelayingGateway()
    {
        GatewaySimConfig config;
        config.devices = {SimDevice{0x260A, 0x000101, 7, "PT-101"}};
        config.loopTiming = true;
        config.delayedResponses = true;
        StartSimulator(config);
    }

    // Plays Cmd 3 of the device, once, through a gateway of its own, with
    // --no-retry-busy unless repeats are asked for, and the options given;
    // the run's exit status.
    int RunCmd3(bool retry, std::vector<std::string> arguments = {})
    {
        StartDelayingGateway();
        arguments.push_back(
            WriteRequestFile({"GWIPADDR=127.0.0.1," + std::to_string(sim->Port()), "82,A6,0A,00,01,01,03,00"}));
        if (!retry) arguments.insert(arguments.begin(), "--no-retry-busy");
        return RunConsole(arguments);
    }

    static std::size_t CountOf(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }
};

} // namespace

TEST_F(RetryBusyRunTest, ARequestLineWaitsForItsDelayedReplyUnlessTurnedOff)
{
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        ASSERT_EQ(RunCmd3(retry), kExitRunOk) << output;
        // The delayed response initiated (33), then running (34), then Cmd 3's 24 bytes of payload.
        EXPECT_EQ(CountOf(output, "Data: 86 A6 0A 00 01 01 03 02 21 00"), 1u) << output;
        if (retry) {
            EXPECT_GE(CountOf(output, "Data: 86 A6 0A 00 01 01 03 02 22 00"), 1u) << output;
            EXPECT_EQ(CountOf(output, "Data: 86 A6 0A 00 01 01 03 1A 00 00"), 1u) << output;
            // Repeated and answered: nothing for standard error.
            EXPECT_EQ(errors, "") << errors;
        } else {
            EXPECT_EQ(CountOf(output, "Data: 86 A6 0A 00 01 01 03 02 22 00"), 0u) << output;
            EXPECT_EQ(CountOf(output, "Request:"), 2u) << output; // the session's and the line's
            // The reply's words, as a failure's, and once that repeats are off.
            EXPECT_EQ(CountOf(errors, "udptalvane: the gateway took the request and is asking the device "
                                      "(delayed response initiated, 33); the answer comes to the same request "
                                      "sent again; with --no-retry-busy"),
                      1u)
                << errors;
            EXPECT_EQ(CountOf(errors, "udptalvane: a reply said busy or delayed (33) and, with --no-retry-busy, such "
                                      "requests are not sent again"),
                      1u)
                << errors;
        }
    }
}

TEST_F(RetryBusyRunTest, WithDecodeADelayedReplyIsExplainedWithHowToWaitForItsAnswer)
{
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        ASSERT_EQ(RunCmd3(retry, {"--decode"}), kExitRunOk) << output;
        const std::size_t decoded = output.find("status: delayed response initiated (33)");
        ASSERT_NE(decoded, std::string::npos) << output;
        const std::size_t explained = output.find("\nExplained: the gateway took the request and is asking the device "
                                                  "(delayed response initiated, 33)",
                                                  decoded);
        ASSERT_NE(explained, std::string::npos) << output;
        const std::string line = output.substr(explained + 1, output.find('\n', explained + 1) - explained - 1);
        if (retry) {
            EXPECT_NE(line.find("the program sends it again while the reply says so, for up to 30 s"),
                      std::string::npos)
                << line;
            // Each delayed reply has its words; the answer that ended the repeats has none.
            EXPECT_EQ(CountOf(output, "Explained:"), CountOf(output, "status: delayed response"));
        } else {
            EXPECT_NE(line.find("with --no-retry-busy"), std::string::npos) << line;
        }
    }
}
