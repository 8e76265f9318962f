// The stream tells its subscribers of each reply's device and values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "facts/FactStream.h"
#include "facts/ReplyMessages.h"

namespace {

class RecordingObserver : public IFactObserver {
public:
    void OnDeviceUpdated(const DeviceRecord& device, std::size_t position) override
    {
        events.push_back("device " + DeviceDisplayName(device) + " at " + std::to_string(position));
    }
    void OnProcessValue(const ProcessValue& value, const DeviceRecord& device) override
    {
        events.push_back(DeviceDisplayName(device) + " " + value.variable + " " + value.unitName);
    }
    std::vector<std::string> events;
};

void Deliver(CFactStream& stream, const Bytes& message)
{
    stream.OnReply(message.data(), message.size(), HartReplyContext{}, 5);
}

TEST(FactStreamTest, SubscribersHearEachReplysDeviceThenItsValues)
{
    CFactStream stream;
    RecordingObserver first;
    RecordingObserver second;
    stream.Subscribe(&first);
    stream.Subscribe(&first);
    stream.Subscribe(&second);
    Bytes loopAndPercent;
    AppendFloat(loopAndPercent, 12.0f);
    AppendFloat(loopAndPercent, 50.0f);
    Deliver(stream, LongReply(kDeviceA, 2, loopAndPercent));
    stream.Unsubscribe(&second);
    Deliver(stream, LongReply(kDeviceA, 48, Bytes(9, 0)));
    Deliver(stream, Message({}));

    const std::vector<std::string> expected = {"device 260A000001 at 0", "260A000001 loop current mA",
                                               "260A000001 percent of range %", "device 260A000001 at 0"};
    EXPECT_EQ(first.events, expected);
    EXPECT_EQ(second.events.size(), 3u);
    ASSERT_EQ(stream.Devices().size(), 1u);
    EXPECT_EQ(stream.Devices()[0].latest.size(), 2u);
    stream.Clear();
    EXPECT_TRUE(stream.Devices().empty());
}

} // namespace
