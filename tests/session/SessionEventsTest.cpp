// The events a session tells its observers: a session opened, an exchange
// answered, an exchange that failed and lost the session, and the end; each
// datagram's event carries its bytes and endpoints, each instant is read
// from the session's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "platform/Clock.h"
#include "session/GatewaySession.h"

namespace {

// Each event as "<kind> <operation>", its instant, and the datagrams' sizes.
struct RecordingObserver : ISessionObserver {
    void OnSessionEvent(const SessionEvent& event) override
    {
        // The datagrams and outcomes only: the client's steps and the
        // exchange's moments are what the transcript's tests read.
        if (static_cast<int>(event.kind) > static_cast<int>(SessionEventKind::MessagePublished)) return;
        static const char* const kinds[] = {"opened", "sent",  "received", "dropped",
                                            "failed", "ended", "closed",   "published"};
        static const char* const operations[] = {"open", "exchange", "quiet"};
        std::string text = std::string(kinds[static_cast<int>(event.kind)]) + " " +
                           operations[static_cast<int>(event.operation)];
        if (event.kind == SessionEventKind::ExchangeEnded) text += event.response ? " answered" : " unanswered";
        if (event.kind == SessionEventKind::Failed && event.failure->stage == ExchangeStage::Receive) text += " receiving";
        events.push_back(text);
        instants.push_back(event.instantUs);
        if (event.kind == SessionEventKind::RequestSent || event.kind == SessionEventKind::ReplyReceived) {
            datagramsWithEndpoints += event.bytes != nullptr && event.length > 0 && event.source.port != 0 &&
                                      event.destination.port != 0;
        }
    }
    std::vector<std::string> events;
    std::vector<int64_t> instants;
    std::size_t datagramsWithEndpoints = 0;
};

TEST(SessionEventsTest, AnOpenedSessionAnAnsweredExchangeAndALostOneAreToldInOrder)
{
    GatewaySimConfig config;
    config.port = 0;
    GatewaySimulator sim(config);
    sim.Start();
    GatewaySessionOptions options;
    options.client.sendTimeoutMs = 300;
    options.client.receiveTimeoutMs = 300;
    CGatewaySession session(options);
    RecordingObserver observer;
    session.AddObserver(observer);
    const int64_t before = SystemClock().EpochMicroseconds();

    ASSERT_TRUE(session.Connect("127.0.0.1", sim.Port(), 600000));
    ASSERT_TRUE(session.Exchange(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    sim.Stop();
    EXPECT_FALSE(session.Exchange(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    session.RemoveObserver(observer);
    ASSERT_FALSE(session.Exchange(kShortCmd0Frame.data(), kShortCmd0Frame.size()));

    const std::vector<std::string> expected = {
        "sent open", "received open", "opened open",
        "sent exchange", "received exchange", "ended exchange answered",
        // The failed exchange tells the gateway it ends (quietly) and loses the session.
        "sent exchange", "sent quiet", "failed exchange receiving", "ended exchange unanswered",
        "closed exchange",
    };
    EXPECT_EQ(observer.events, expected);
    EXPECT_EQ(observer.datagramsWithEndpoints, 6u);
    const int64_t after = SystemClock().EpochMicroseconds();
    for (std::size_t i = 0; i < observer.instants.size(); ++i) {
        EXPECT_GE(observer.instants[i], i ? observer.instants[i - 1] : before) << i;
        EXPECT_LE(observer.instants[i], after) << i;
    }
}

// An observer that takes no datagrams and reads no instants.
struct EndsObserver : ISessionObserver {
    void OnSessionEvent(const SessionEvent& event) override
    {
        kinds.push_back(event.kind);
        stamped += event.instantUs != 0;
        if (event.kind == SessionEventKind::MessagePublished)
            publishedWithArrival += event.bytes != nullptr && event.length > 0 && event.arrivalMs > 0;
    }
    Needs WhatItNeeds() const override { return Needs{false, false}; }
    // The datagrams and outcomes (the client's steps carry the instants the
    // client recorded them at).
    bool Observes(SessionEventKind kind) const override { return kind <= SessionEventKind::MessagePublished; }
    std::vector<SessionEventKind> kinds;
    std::size_t stamped = 0;
    std::size_t publishedWithArrival = 0;
};

// Told no datagram and no instant, it still hears each exchange's end and
// each published message with its arrival; the facts take the published
// values from those events.
TEST(SessionEventsTest, AnObserverOfNoDatagramsHearsTheEndsAndThePublishedMessages)
{
    GatewaySimConfig config;
    config.port = 0;
    config.devices.push_back(SimDevice{0x260A, 0x000101, 7, "PT-101"});
    config.bursts.push_back(SimBurst{0x000101, 1, 2000});
    config.publishToAll = true;
    GatewaySimulator sim(config);
    sim.Start();
    CGatewaySession session;
    EndsObserver observer;
    session.AddObserver(observer);

    ASSERT_TRUE(session.Connect("127.0.0.1", sim.Port(), 600000));
    ASSERT_TRUE(session.Exchange(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    for (int i = 0; i < 50 && observer.publishedWithArrival == 0; ++i) session.ReadPublished(100);
    session.RemoveObserver(observer);

    EXPECT_EQ(observer.stamped, 0u);
    EXPECT_GT(observer.publishedWithArrival, 0u);
    for (SessionEventKind kind : observer.kinds) {
        EXPECT_NE(kind, SessionEventKind::RequestSent);
        EXPECT_NE(kind, SessionEventKind::ReplyReceived);
    }
    EXPECT_NE(std::find(observer.kinds.begin(), observer.kinds.end(), SessionEventKind::ExchangeEnded),
              observer.kinds.end());
    bool publishedValue = false;
    for (const DeviceRecord& device : session.Facts().Devices()) {
        for (const ProcessValue& value : device.latest) publishedValue = publishedValue || value.published;
    }
    EXPECT_TRUE(publishedValue);
}

} // namespace

// The moments of an exchange shown as a whole: its group's beginning, the
// response shown and the group's end.
struct GroupObserver : ISessionObserver {
    void OnSessionEvent(const SessionEvent& event) override
    {
        if (event.kind == SessionEventKind::GroupBegan) told.push_back("began");
        if (event.kind == SessionEventKind::GroupEnded) told.push_back("ended");
        if (event.kind == SessionEventKind::ResponseShown) told.push_back(event.endsGroup ? "shown, ending" : "shown");
    }
    bool Observes(SessionEventKind kind) const override
    {
        return kind == SessionEventKind::GroupBegan || kind == SessionEventKind::GroupEnded ||
               kind == SessionEventKind::ResponseShown;
    }
    Needs WhatItNeeds() const override { return Needs{false, false, true}; }
    std::vector<std::string> told;
};

TEST(SessionEventsTest, AGroupEndsWithItsLastResponseShownOrElseOnItsOwn)
{
    GatewaySimConfig config;
    config.port = 0;
    GatewaySimulator sim(config);
    sim.Start();
    GatewaySessionOptions options;
    options.client.sendTimeoutMs = 300;
    options.client.receiveTimeoutMs = 300;
    CGatewaySession session(options);
    GroupObserver observer;
    session.AddObserver(observer);

    ASSERT_TRUE(session.Connect("127.0.0.1", sim.Port(), 600000));
    ASSERT_TRUE(session.ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size()));
    // A response shown on its own belongs to no group.
    const ExchangeOutcome alone = session.Exchange(kShortCmd0Frame.data(), kShortCmd0Frame.size());
    ASSERT_TRUE(alone);
    session.ShowResponse(*alone.response);
    sim.Stop();
    EXPECT_FALSE(session.ExchangeAndShow(kShortCmd0Frame.data(), kShortCmd0Frame.size()));

    const std::vector<std::string> expected = {"began", "shown, ending", "shown", "began", "ended"};
    EXPECT_EQ(observer.told, expected);
}
