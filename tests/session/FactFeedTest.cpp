// The facts fed from the session's events: each exchange's end gives the
// exchange, then its response's facts; a published message gives its own.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "facts/FactStream.h"
#include "facts/ReplyMessages.h"
#include "session/FactFeed.h"

namespace {

class RecordingFacts : public IFactObserver {
public:
    void OnExchange(const ExchangeFact& exchange) override { exchanges.push_back(exchange); }
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override
    {
        values.push_back(DeviceDisplayName(device) + " " + value.variable + (value.published ? " published" : ""));
    }
    std::vector<ExchangeFact> exchanges;
    std::vector<std::string> values;
};

// Where the session is, for the words of a failure.
ExplanationContext Where()
{
    ExplanationContext where;
    where.gateway = "127.0.0.1:20004";
    where.receiveTimeoutMs = 2000;
    return where;
}

struct Fed {
    Fed() { facts.Subscribe(&recorded); }
    ~Fed() { facts.Unsubscribe(&recorded); }
    CFactStream facts;
    CFactFeed feed{facts, Where};
    RecordingFacts recorded;
};

SessionEvent Ended(const CHartResponse* response, const HartReplyContext& context, int64_t sentAt, int64_t arrival)
{
    SessionEvent ended;
    ended.kind = SessionEventKind::ExchangeEnded;
    ended.response = response;
    ended.context = &context;
    ended.sentAtMs = sentAt;
    ended.firstSentAtMs = sentAt;
    ended.arrivalMs = arrival;
    return ended;
}

TEST(FactFeedTest, AnExchangesEndGivesTheExchangeThenItsResponsesFacts)
{
    Fed fed;
    const Bytes message = LongReply(kDeviceA, 1, UnitsValue(12, 1.5f));
    const CHartResponse response(message.data(), static_cast<int>(message.size()), "");
    const Bytes request{0x82, 0xA6, 0x0A, 0x00, 0x00, 0x01, 0x01, 0x00, 0x2E};
    HartReplyContext context;
    context.request = ReadHartReplyRequest(request.data(), request.size());

    SessionEvent busyFirst = Ended(&response, context, 100, 130);
    busyFirst.repeated = true;
    fed.feed.OnSessionEvent(busyFirst);
    SessionEvent answer = Ended(&response, context, 200, 260);
    answer.firstSentAtMs = 100;
    fed.feed.OnSessionEvent(answer);

    ASSERT_EQ(fed.recorded.exchanges.size(), 2u);
    const ExchangeFact& first = fed.recorded.exchanges[0];
    EXPECT_EQ(first.number, 1u);
    EXPECT_EQ(first.time, 100);
    EXPECT_EQ(first.command, 1u);
    EXPECT_EQ(first.longAddress, kDeviceA);
    EXPECT_EQ(first.responseCode, 0);
    EXPECT_EQ(first.responseText, "success");
    EXPECT_EQ(first.roundTripMs, 30);
    EXPECT_FALSE(first.requestRoundTripMs); // repeated: not the request's answer
    const ExchangeFact& second = fed.recorded.exchanges[1];
    EXPECT_EQ(second.number, 2u);
    EXPECT_EQ(second.roundTripMs, 60);
    EXPECT_EQ(second.requestRoundTripMs, 160); // from the request's first send
    // The device was heard after the first exchange was told: the second knows it.
    EXPECT_TRUE(first.deviceName.empty());
    EXPECT_EQ(second.deviceName, "260A000001");
    EXPECT_EQ(fed.recorded.values, (std::vector<std::string>{"260A000001 PV", "260A000001 PV"}));
}

TEST(FactFeedTest, AFailureIsToldInWordsAndACancelledRepeatIsNoExchange)
{
    Fed fed;
    const HartReplyContext context;
    const ExchangeFailure timedOut = ExchangeFailure::At(ExchangeStage::Receive, EAGAIN);
    SessionEvent failed = Ended(nullptr, context, 100, 0);
    failed.endedBy = &timedOut;
    fed.feed.OnSessionEvent(failed);
    // A repeat cancelled in its pause never went out.
    fed.feed.OnSessionEvent(Ended(nullptr, context, 0, 0));

    ASSERT_EQ(fed.recorded.exchanges.size(), 1u);
    const ExchangeFact& told = fed.recorded.exchanges[0];
    EXPECT_TRUE(told.timedOut);
    EXPECT_FALSE(told.responseCode);
    EXPECT_EQ(told.failure, ExchangeFailureText(timedOut));
    ASSERT_TRUE(told.failureData);
    EXPECT_EQ(told.failureData->words, ExplainExchangeFailure(timedOut, Where()));
    EXPECT_TRUE(fed.recorded.values.empty());
}

TEST(FactFeedTest, APublishedMessageGivesItsValuesAndNoExchange)
{
    Fed fed;
    Bytes message = LongReply(kDeviceB, 1, UnitsValue(12, 2.5f));
    message[1] = kMsgTypePublish;
    SessionEvent published;
    published.kind = SessionEventKind::MessagePublished;
    published.bytes = message.data();
    published.length = message.size();
    published.arrivalMs = 500;
    fed.feed.OnSessionEvent(published);

    EXPECT_TRUE(fed.recorded.exchanges.empty());
    EXPECT_EQ(fed.recorded.values, (std::vector<std::string>{"260A000002 PV published"}));
    ASSERT_EQ(fed.facts.Devices().size(), 1u);
    EXPECT_EQ(fed.facts.Devices()[0].latest.at(0).time, 500);
}

// While nobody takes the facts the feed does not listen, and the session
// makes no events for it.
TEST(FactFeedTest, ListensOnlyWhileSomeoneTakesTheFacts)
{
    CFactStream facts;
    CFactFeed feed(facts, nullptr);
    EXPECT_FALSE(feed.WhatItNeeds().datagrams);
    EXPECT_FALSE(feed.WhatItNeeds().instants);
    EXPECT_TRUE(feed.IsListening()); // the store keeps unobserved replies at start
    facts.KeepUnobservedReplies(false);
    EXPECT_FALSE(feed.IsListening());
    RecordingFacts recorded;
    facts.Subscribe(&recorded);
    EXPECT_TRUE(feed.IsListening());
    facts.Unsubscribe(&recorded);
    EXPECT_FALSE(feed.IsListening());
}

} // namespace
