// The buffers of delayed responses: held, ready, collected, freed, full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/SimDelayedResponses.h"

namespace {

using Bytes = std::vector<uint8_t>;
using State = SimDelayedResponses::State;

State TakeAt(SimDelayedResponses& buffers, const Bytes& key, int64_t nowMs, Bytes* reply = nullptr)
{
    Bytes taken;
    const State state = buffers.Take(key, nowMs, taken);
    if (reply) *reply = taken;
    return state;
}

} // namespace

TEST(SimDelayedResponses, ARequestRunsThenIsCollectedOnce)
{
    SimDelayedResponses buffers(2, 1000);
    const Bytes cmd3 = {0x26, 0x0A, 0, 1, 1, 3};
    const Bytes cmd1 = {0x26, 0x0A, 0, 1, 1, 1};
    EXPECT_EQ(TakeAt(buffers, cmd3, 0), State::None);
    ASSERT_TRUE(buffers.Queue(cmd3, 0, 515, {0xAA, 0xBB}));
    EXPECT_EQ(TakeAt(buffers, cmd3, 100), State::Running);
    EXPECT_EQ(TakeAt(buffers, cmd3, 514), State::Running);
    EXPECT_EQ(TakeAt(buffers, cmd1, 514), State::None); // another command is another request
    Bytes reply;
    EXPECT_EQ(TakeAt(buffers, cmd3, 515, &reply), State::Ready);
    EXPECT_EQ(reply, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(TakeAt(buffers, cmd3, 516), State::None);
    EXPECT_EQ(buffers.Held(516), 0u);
}

// A ready reply is kept for the time-out after it is ready; then it is freed
// and the next repeat hears that it is dead, once.
TEST(SimDelayedResponses, AnUncollectedReplyDies)
{
    SimDelayedResponses buffers(2, 1000);
    const Bytes key = {1, 2, 3};
    ASSERT_TRUE(buffers.Queue(key, 0, 500, {1}));
    EXPECT_EQ(buffers.Held(1499), 1u);
    EXPECT_EQ(TakeAt(buffers, key, 1500), State::Dead);
    EXPECT_EQ(TakeAt(buffers, key, 1501), State::None);

    // Queued again after its death, it lives again.
    ASSERT_TRUE(buffers.Queue(key, 0, 500, {1}));
    EXPECT_EQ(buffers.Held(1600), 0u);
    ASSERT_TRUE(buffers.Queue(key, 1600, 2000, {2}));
    EXPECT_EQ(TakeAt(buffers, key, 1700), State::Running);
}

TEST(SimDelayedResponses, EveryBufferTakenRefusesANewRequest)
{
    SimDelayedResponses buffers(2, 1000);
    ASSERT_TRUE(buffers.Queue({1}, 0, 500, {}));
    ASSERT_TRUE(buffers.Queue({2}, 0, 500, {}));
    EXPECT_FALSE(buffers.Queue({3}, 0, 500, {}));
    EXPECT_EQ(TakeAt(buffers, {3}, 1), State::None);
    Bytes reply;
    EXPECT_EQ(TakeAt(buffers, {1}, 500, &reply), State::Ready);
    EXPECT_TRUE(buffers.Queue({3}, 500, 900, {}));
    // A buffer freed by its time-out makes room as well.
    EXPECT_TRUE(buffers.Queue({4}, 1500, 1600, {}));
    EXPECT_EQ(buffers.Held(1500), 2u);

    SimDelayedResponses none(0, 1000);
    EXPECT_FALSE(none.Queue({1}, 0, 500, {}));
}

// The marks of freed buffers are bounded: the oldest are forgotten.
TEST(SimDelayedResponses, TheMarksOfFreedBuffersAreBounded)
{
    const std::size_t freed = SimDelayedResponses::kMaxDeadMarks + 1;
    SimDelayedResponses buffers(static_cast<unsigned>(freed), 10);
    for (std::size_t i = 0; i < freed; ++i) ASSERT_TRUE(buffers.Queue({static_cast<uint8_t>(i)}, 0, 0, {}));
    EXPECT_EQ(buffers.Held(100), 0u);
    EXPECT_EQ(TakeAt(buffers, {0}, 100), State::None);
    EXPECT_EQ(TakeAt(buffers, {1}, 100), State::Dead);
    EXPECT_EQ(TakeAt(buffers, {static_cast<uint8_t>(freed - 1)}, 100), State::Dead);
}
