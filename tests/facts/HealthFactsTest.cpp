#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "facts/DeviceHealth.h"
#include "facts/DeviceStore.h"
#include "facts/ReplyMessages.h"

namespace {

// What a device's health is made of comes from the replies that carry it:
// Cmd 0's extended status (byte 16), Cmd 9's (byte 0) and Cmd 48's bytes.
TEST(HealthFactsTest, TheRepliesThatCarryStatusGiveItAndOthersDoNot)
{
    Bytes cmd0 = Identity7(kDeviceA);
    cmd0[16] = 0x01; // maintenance required
    EXPECT_EQ(Facts(LongReply(kDeviceA, 0, cmd0)).extendedDeviceStatus, 0x01);

    Bytes cmd48(25, 0);
    cmd48[6] = 0x20; // function check
    cmd48[8] = 0x02; // non-volatile memory defect
    const ReplyFacts additional = Facts(LongReply(kDeviceA, 48, cmd48, 0, 0x10));
    EXPECT_EQ(additional.extendedDeviceStatus, 0x20);
    ASSERT_TRUE(additional.additionalStatus.has_value());
    EXPECT_EQ(*additional.additionalStatus, cmd48);

    // A Cmd 48 refused (no data), a Cmd 3, a communication error: nothing.
    for (const Bytes& message : {LongReply(kDeviceA, 48, {}, 64), LongReply(kDeviceA, 3, UnitsValue(12, 1.0f)),
                                 LongReply(kDeviceA, 48, cmd48, 0x82)}) {
        const ReplyFacts facts = Facts(message);
        EXPECT_FALSE(facts.extendedDeviceStatus.has_value());
        EXPECT_FALSE(facts.additionalStatus.has_value());
    }
}

TEST(HealthFactsTest, ADeviceRecordKeepsItsLastStatusAndTellsItsHealth)
{
    Bytes cmd48(25, 0);
    cmd48[8] = 0x02; // non-volatile memory defect
    CDeviceStore store;
    HartReplyContext context;
    for (const Bytes& message : {LongReply(kDeviceA, 0, Identity7(kDeviceA)), LongReply(kDeviceA, 48, cmd48, 0, 0x10),
                                 LongReply(kDeviceA, 3, UnitsValue(12, 1.0f), 0, 0x01)}) {
        store.Apply(ReadReplyFacts(message.data(), message.size(), context, 1000), 1000);
    }
    ASSERT_EQ(store.Devices().size(), 1u);
    const DeviceHealth health = HealthOf(store.Devices().front());
    EXPECT_EQ(health.category, Ne107Category::Failure);
    EXPECT_EQ(DeviceHealthWords(health),
              "failure: non-volatile memory defect, primary variable out of limits");
    EXPECT_TRUE(health.fromExtendedStatus);
}

} // namespace
