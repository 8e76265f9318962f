// The exchanges of a run counted by outcome, from the session's events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outputs/ExchangeStats.h"

namespace {

SessionEvent Event(SessionEventKind kind, SessionOperation operation = SessionOperation::Exchange)
{
    SessionEvent event;
    event.kind = kind;
    event.operation = operation;
    return event;
}

TEST(ExchangeStatsTest, CountsRequestsRepliesDropsAndFailuresOfExchangesOnly)
{
    const CHartResponse response;
    SessionEvent answered = Event(SessionEventKind::ExchangeEnded);
    answered.response = &response;
    const SessionEvent unanswered = Event(SessionEventKind::ExchangeEnded);
    struct Case {
        const char* name;
        std::vector<SessionEvent> events;
        const char* summary;
    };
    const Case cases[] = {
        {"nothing", {}, "Exchanges: 0 sent, 0 answered, 0 dropped, 0 failed."},
        {"the session's own requests do not count",
         {Event(SessionEventKind::RequestSent, SessionOperation::Open),
          Event(SessionEventKind::RequestSent, SessionOperation::Quiet), Event(SessionEventKind::Opened),
          Event(SessionEventKind::Closed), Event(SessionEventKind::ReplyDropped, SessionOperation::Quiet)},
         "Exchanges: 0 sent, 0 answered, 0 dropped, 0 failed."},
        {"one answered after a dropped reply",
         {Event(SessionEventKind::RequestSent), Event(SessionEventKind::ReplyDropped),
          Event(SessionEventKind::ReplyReceived), answered},
         "Exchanges: 1 sent, 1 answered, 1 dropped, 0 failed."},
        {"one answered, one failed",
         {Event(SessionEventKind::RequestSent), answered, Event(SessionEventKind::RequestSent),
          Event(SessionEventKind::Failed), unanswered},
         "Exchanges: 2 sent, 1 answered, 0 dropped, 1 failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CExchangeStats stats;
        for (const SessionEvent& event : c.events) stats.OnSessionEvent(event);
        EXPECT_EQ(stats.Summary(), c.summary);
        EXPECT_TRUE(stats.IsOpen());
    }
}

} // namespace
