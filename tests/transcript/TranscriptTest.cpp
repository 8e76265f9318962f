// The transcript of a real session against the simulator: what reaches its
// sink, in order, from the session's events.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "session/GatewaySession.h"
#include "support/FixedClock.h"
#include "transcript/Transcript.h"

namespace {

// Every call of the sink as one line: "begin", "end", "held", "text: ...",
// "message: ..." (stamped ones marked), "explain: ...".
struct TracingSink : IMessageSink {
    void AddMessage(std::string text, bool timestamp) override
    {
        calls.push_back(std::string(timestamp ? "stamped: " : "message: ") + text);
    }
    void AddText(std::string_view text) override { calls.push_back("text: " + std::string(text)); }
    void Explain(std::string_view words) override { calls.push_back("explain: " + std::string(words)); }
    void BeginExchangeTexts() override { calls.push_back("begin"); }
    void EndExchangeTexts() noexcept override { calls.push_back("end"); }
    void WriteHeldTexts() noexcept override { calls.push_back("held"); }
    std::vector<std::string> calls;
};

// The kind of each call ("text" for "text: ...").
std::vector<std::string> Kinds(const std::vector<std::string>& calls)
{
    std::vector<std::string> kinds;
    for (const std::string& call : calls) kinds.push_back(call.substr(0, call.find(':')));
    return kinds;
}

GatewaySimConfig SimOnAnyPort()
{
    GatewaySimConfig config;
    config.port = 0;
    return config;
}

GatewaySessionOptions ShortWaits(const IClock& clock)
{
    GatewaySessionOptions options;
    options.clock = &clock;
    options.client.sendTimeoutMs = 500;
    options.client.receiveTimeoutMs = 500;
    return options;
}

// A session with its transcript, connected to a simulator; the connect's
// calls are left out.
class TranscriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.Start();
        ASSERT_TRUE(session.Connect("127.0.0.1", sim.Port(), 600000));
        connectCalls = sink.calls;
        sink.calls.clear();
    }

    FixedClock clock;
    GatewaySimulator sim{SimOnAnyPort()};
    TracingSink sink;
    CGatewaySession session{ShortWaits(clock)};
    CTranscript transcript{session, sink};
    std::vector<std::string> connectCalls;
};

TEST_F(TranscriptTest, AnExchangeIsItsRequestSideThenItsResponseBetweenOneBeginAndEnd)
{
    // The connect: its request side, then its response side, no batch of its own.
    ASSERT_EQ(Kinds(connectCalls), (std::vector<std::string>{"text", "text"}));
    EXPECT_NE(connectCalls[0].find(" Request:  HartMessage Header: Ver: 1, MsgType: 0, MsgId: 0"), std::string::npos);
    EXPECT_NE(connectCalls[1].find(" Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: 0"), std::string::npos);

    ASSERT_TRUE(session.ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    ASSERT_EQ(Kinds(sink.calls), (std::vector<std::string>{"begin", "text", "text", "end"}));
    EXPECT_NE(sink.calls[1].find("Request:  HartMessage Header: Ver: 1, MsgType: 0, MsgId: 3"), std::string::npos);
    EXPECT_NE(sink.calls[2].find("Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: 3"), std::string::npos);

    // Decoding adds the response's "Decoded:" line after its rendering.
    sink.calls.clear();
    transcript.SetDecodeResponses(true);
    ASSERT_TRUE(session.ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    ASSERT_EQ(Kinds(sink.calls), (std::vector<std::string>{"begin", "text", "text", "text", "end"}));
    EXPECT_EQ(sink.calls[3].rfind("text: Decoded: ", 0), 0u) << sink.calls[3];
}

TEST_F(TranscriptTest, AFailedExchangeGivesItsLinesThenTheirWordsAndARefusedConnectItsError)
{
    sim.Stop();
    EXPECT_FALSE(session.ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    // The request side, the response side with its failure's line, then the words for it.
    ASSERT_EQ(Kinds(sink.calls), (std::vector<std::string>{"begin", "text", "text", "explain", "end"}));
    EXPECT_NE(sink.calls[2].find("Get HART Response failed. Error: "), std::string::npos) << sink.calls[2];

    sink.calls.clear();
    EXPECT_FALSE(session.Connect("", 20004, 600000));
    ASSERT_EQ(Kinds(sink.calls), (std::vector<std::string>{"stamped", "explain"}));
    EXPECT_EQ(sink.calls[0], "stamped: Invalid argument in CVelnClient.Connect.");
}

} // namespace
