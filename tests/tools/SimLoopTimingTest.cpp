// The time the simulator gives a request on a device loop, read from the
// frames it handles, and the loops that carry one transaction at a time.
#include <gtest/gtest.h>

#include <string>

#include "gateway/SimLoopChannels.h"
#include "gateway/SimLoopTiming.h"
#include "gateway/SimReplies.h"
#include "tools/SimTestRequests.h"

using namespace sim_test;

// 11 bits a character at 1200 bit/s, preambles included, the turnaround
// after the request, the slave time-out of 28 characters when no one answers.
TEST(SimLoopTiming, ARequestTakesItsFramesTime)
{
    GatewaySimConfig config = ThreeDevices();
    config.channels = 2;
    const SimDevice& pt101 = config.devices[0];
    Bytes preambled(10, 0xFF);
    const Bytes cmd3 = Frame(pt101, 3);
    preambled.insert(preambled.end(), cmd3.begin(), cmd3.end());

    const struct {
        const char* name;
        Bytes frame;
        std::vector<SimFaultRule> faults;
        unsigned channel;
        unsigned requestCharacters;
        unsigned replyCharacters;
        int64_t ms;
    } cases[] = {
        // 5 preambles + 9 out, 5 + 35 back: 54 characters, 495 ms, + 20 ms.
        {"Cmd 3", cmd3, {}, 0, 14, 40, 515},
        {"Cmd 0", Frame(pt101, 0), {}, 0, 14, 38, 497},
        {"Cmd 13", Frame(pt101, 13), {}, 0, 14, 37, 488},
        {"Cmd 20 of the second device", Frame(config.devices[1], 20), {}, 1, 14, 48, 589},
        {"the third device on the first loop", Frame(config.devices[2], 3), {}, 0, 14, 40, 515},
        {"more preambles than the device asks for", preambled, {}, 0, 19, 40, 561},
        // 14 characters out and the slave time-out: 42 characters.
        {"a device that does not answer", cmd3, {SimFaultRule{SimFault::NoReply, 0x000101, {}, 0, 0}}, 0, 14, 0, 385},
        // An empty polling address: 5 + 5 characters out and the time-out.
        {"polling address 3", Bytes{0x02, 0x83, 0x00, 0x00, 0x81}, {}, 1, 10, 0, 349},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.faults = c.faults;
        const Bytes request = PduRequest(1, c.frame);
        const SimHandling handling = HandleSimRequest(config, request.data(), request.size());
        ASSERT_TRUE(handling.loop);
        EXPECT_EQ(handling.loop->channel, c.channel);
        EXPECT_EQ(handling.loop->requestCharacters, c.requestCharacters);
        EXPECT_EQ(handling.loop->replyCharacters, c.replyCharacters);
        EXPECT_EQ(SimLoopExchangeMs(*handling.loop, kSimDefaultTurnaroundMs), c.ms);
    }
    EXPECT_EQ(SimLoopExchangeMs(SimLoopExchange{0, 14, 40}, 0), 495);
}

// The gateway answers its own commands, and a long address no one has is
// not routed to any loop.
TEST(SimLoopTiming, TheGatewaysOwnCommandsTakeNoLoop)
{
    const GatewaySimConfig config = ThreeDevices();
    for (const Bytes& frame : {ShortCmd0(), Frame(config.gateway, 170, {0, 0, 0}), Frame(config.gateway, 128),
                               Frame(SimDevice{0x260A, 0x000999, 7, ""}, 0)}) {
        const Bytes request = PduRequest(1, frame);
        EXPECT_FALSE(HandleSimRequest(config, request.data(), request.size()).loop);
    }
}

TEST(SimLoopChannels, OneTransactionAtATimePerLoopAndTheLoopsInParallel)
{
    SimLoopChannels loops(2);
    EXPECT_EQ(loops.Book(0, 1000, 515), 1515);
    EXPECT_EQ(loops.Book(0, 1000, 515), 2030); // waits for the first
    EXPECT_EQ(loops.Book(1, 1000, 515), 1515); // the other loop is free
    EXPECT_EQ(loops.Book(2, 1200, 100), 2130); // channel 2 is loop 0 again
    EXPECT_EQ(loops.Book(1, 5000, 100), 5100); // a free loop starts at once
    EXPECT_EQ(loops.FreeAtMs(0), 2130);
    EXPECT_EQ(loops.BusyMs(), 515 + 515 + 515 + 100 + 100);

    SimLoopChannels none(0); // at least one loop
    EXPECT_EQ(none.Book(3, 0, 10), 10);
    EXPECT_EQ(none.Book(0, 0, 10), 20);
}
