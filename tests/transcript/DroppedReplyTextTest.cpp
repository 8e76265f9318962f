// The words for a dropped reply, by its reason.
#include <gtest/gtest.h>

#include "platform/IpEndpoint.h"
#include "transcript/DroppedReplyText.h"

TEST(DroppedReplyText, NamesTheReplyTheAwaitedIdAndHowToTakeThem)
{
    DroppedReply dropped;
    dropped.source = IpEndpoint{*ParseDottedIpv4("10.1.2.3"), 20004};
    dropped.tranId = 0;
    dropped.awaitedTranId = 9999;
    EXPECT_EQ(DroppedReplyText(dropped, "run with --any-transaction-id"),
              "Dropped a reply from 10.1.2.3:20004 with transaction id 0 while awaiting transaction id 9999 (a late, "
              "repeated or forged reply); if the gateway does not echo transaction ids, run with "
              "--any-transaction-id.");
    // From another port: no advice on transaction ids, which are not the matter.
    dropped.awaitedPort = 20004;
    dropped.source.port = 40000;
    dropped.reason = DropReason::NotTheReply;
    EXPECT_EQ(DroppedReplyText(dropped, "run with --any-transaction-id"),
              "Dropped a datagram from 10.1.2.3:40000 that is not the awaited reply from port 20004 (a stray or "
              "forged datagram); replies are taken from another port only when they are the awaited reply in every "
              "respect.");
    dropped.reason = DropReason::OtherPortWhileOpen;
    EXPECT_EQ(DroppedReplyText(dropped, "run with --any-transaction-id"),
              "Dropped a reply from 10.1.2.3:40000: the session's replies come from port 20004 (a repeated or forged "
              "reply).");
}
