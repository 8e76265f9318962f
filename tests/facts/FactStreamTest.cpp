// The stream tells its subscribers of each reply's device and values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "facts/FactStream.h"
#include "facts/ReplyMessages.h"
#include "messages/BusyReply.h"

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

// An observer hears that what was told is whole after each exchange and
// each reply, or once at the end of the outermost Together, nothing when
// nothing was told.
TEST(FactStreamTest, WhatIsToldIsWholeAfterEachReplyOrAtTheEndOfTogether)
{
    struct Wholes : RecordingObserver {
        void OnFactsTold() override { events.push_back("whole"); }
    } observer;
    CFactStream stream;
    stream.Subscribe(&observer);
    Bytes loop;
    AppendFloat(loop, 12.0f);
    Deliver(stream, LongReply(kDeviceA, 2, loop));
    stream.OnExchange(ExchangeFact{}, HartReplyContext{});
    const std::vector<std::string> alone = {"device 260A000001 at 0", "260A000001 loop current mA", "whole", "whole"};
    EXPECT_EQ(observer.events, alone);
    observer.events.clear();
    {
        CFactStream::Together together(stream);
        stream.OnExchange(ExchangeFact{}, HartReplyContext{});
        {
            CFactStream::Together inner(stream);
            Deliver(stream, LongReply(kDeviceA, 2, loop));
        }
        EXPECT_EQ(observer.events.size(), 2u);
    }
    const std::vector<std::string> together = {"device 260A000001 at 0", "260A000001 loop current mA", "whole"};
    EXPECT_EQ(observer.events, together);
    observer.events.clear();
    {
        CFactStream::Together nothing(stream);
        Deliver(stream, Message({}));
    }
    EXPECT_TRUE(observer.events.empty());
}

// Off, unobserved replies are not read: the store holds only those that came
// while a subscriber or the tallies took them, and again all once it is on.
TEST(FactStreamTest, WithoutUnobservedRepliesTheStoreTakesOnlyWhatSomeoneTakes)
{
    constexpr HartLongAddress kDeviceC{0x26, 0x0A, 0x00, 0x00, 0x03};
    CFactStream stream;
    stream.KeepUnobservedReplies(false);
    Bytes loopAndPercent;
    AppendFloat(loopAndPercent, 12.0f);
    AppendFloat(loopAndPercent, 50.0f);
    Deliver(stream, LongReply(kDeviceA, 2, loopAndPercent));
    EXPECT_TRUE(stream.Devices().empty());

    RecordingObserver observer;
    stream.Subscribe(&observer);
    Deliver(stream, LongReply(kDeviceA, 2, loopAndPercent));
    stream.Unsubscribe(&observer);
    EXPECT_EQ(observer.events.size(), 3u);
    stream.KeepExchangeTallies(true);
    Deliver(stream, LongReply(kDeviceB, 2, loopAndPercent));
    stream.KeepExchangeTallies(false);
    Deliver(stream, LongReply(kDeviceC, 2, loopAndPercent));
    ASSERT_EQ(stream.Devices().size(), 2u);
    EXPECT_EQ(stream.Devices()[0].latest.size(), 2u);

    stream.KeepUnobservedReplies(true);
    Deliver(stream, LongReply(kDeviceC, 2, loopAndPercent));
    EXPECT_EQ(stream.Devices().size(), 3u);
}

// The message with the frame's check byte (its last byte) changed.
Bytes WithWrongCheckByte(Bytes message)
{
    message.back() ^= 0x5A;
    return message;
}

// A frame whose check byte is wrong gives no values to anyone (the CSV, the
// trends) and no identity, tag or status to its device, which counts it; a
// frame cut before its check byte is read as far as it arrived, as before.
TEST(FactStreamTest, AFrameWithAWrongCheckByteGivesNoFactsAndIsCountedForItsDevice)
{
    CFactStream stream;
    RecordingObserver observer;
    stream.Subscribe(&observer);
    Deliver(stream, LongReply(kDeviceA, 1, UnitsValue(12, 50.25f), 0, 0x10));
    Deliver(stream, WithWrongCheckByte(LongReply(kDeviceA, 1, UnitsValue(12, 127.999992f), 0, 0x40)));
    Deliver(stream, WithWrongCheckByte(LongReply(kDeviceA, 13, Join({PackAscii("FORGED"), Bytes(15, 0)}))));
    Deliver(stream, WithWrongCheckByte(LongReply(kDeviceB, 2, Bytes(8, 0))));
    Bytes cut = LongReply(kDeviceB, 1, UnitsValue(12, 7.5f));
    cut.pop_back();
    cut[7] = static_cast<uint8_t>(cut.size());
    Deliver(stream, cut);

    const std::vector<std::string> expected = {
        "device 260A000001 at 0", "260A000001 PV kPa", "device 260A000001 at 0", "device 260A000001 at 0",
        "device 260A000002 at 1", "device 260A000002 at 1", "260A000002 PV kPa"};
    EXPECT_EQ(observer.events, expected);
    const std::vector<DeviceRecord> devices = stream.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].wrongCheckBytes, 2u);
    EXPECT_FALSE(devices[0].tag);
    EXPECT_EQ(devices[0].deviceStatus, 0x10);
    ASSERT_EQ(devices[0].latest.size(), 1u);
    EXPECT_EQ(devices[0].latest[0].value, 50.25f);
    EXPECT_EQ(devices[1].wrongCheckBytes, 1u);
    ASSERT_EQ(devices[1].latest.size(), 1u);
    EXPECT_EQ(devices[1].latest[0].value, 7.5f);
}

} // namespace

// The context of a request by long address to the device.
HartReplyContext RequestTo(const HartLongAddress& address)
{
    HartReplyContext context;
    context.request.known = true;
    context.request.command = 3;
    context.request.longAddress = true;
    context.request.address = address;
    context.request.address[0] |= 0x80;  // the master bit does not name another device
    return context;
}

// An exchange answered after roundTripMs; the request's answer after
// requestMs from its first send (none: the reply was sent again).
ExchangeFact Answered(uint8_t responseCode, int64_t roundTripMs, std::optional<int64_t> requestMs = {})
{
    ExchangeFact fact;
    fact.responseCode = responseCode;
    fact.roundTripMs = roundTripMs;
    fact.requestRoundTripMs = requestMs ? requestMs : (IsBusyOrDelayedCode(responseCode) ? std::nullopt
                                                                                          : std::optional(roundTripMs));
    return fact;
}

// Each device counts its exchanges while tallies are kept: the first one, to
// a device not known yet, by the reply that follows it; a time-out by the
// request's address; an exchange to an unknown device that got no reply by
// nobody.
TEST(FactStreamTest, EachDeviceTalliesItsExchangesWhileTalliesAreKept)
{
    CFactStream stream;
    const auto exchange = [&stream](const ExchangeFact& fact, const HartLongAddress& to, bool replied) {
        stream.OnExchange(fact, RequestTo(to));
        if (replied) Deliver(stream, LongReply(to, 3, {}, *fact.responseCode));
    };
    exchange(Answered(0, 500), kDeviceA, true);  // not kept: counts nowhere
    stream.KeepExchangeTallies(true);
    EXPECT_TRUE(stream.HasObservers());
    exchange(Answered(33, 10), kDeviceB, true);   // B not known yet: its reply counts it
    exchange(Answered(34, 20), kDeviceB, true);
    exchange(Answered(0, 540, 630), kDeviceB, true);  // its request answered 630 ms after its first send
    exchange(Answered(0, 30), kDeviceB, true);
    ExchangeFact timedOut;
    timedOut.timedOut = true;
    exchange(timedOut, kDeviceB, false);
    exchange(timedOut, HartLongAddress{0x26, 0x0A, 0, 0, 9}, false);  // never heard of: nobody
    exchange(Answered(0, 100), kDeviceA, true);

    const std::vector<DeviceRecord> devices = stream.Devices();
    ASSERT_EQ(devices.size(), 2u);
    const ExchangeTally& a = devices[0].exchanges;
    const ExchangeTally& b = devices[1].exchanges;
    EXPECT_EQ(a.exchanges, 1u);
    EXPECT_EQ(a.lastRoundTripMs, 100);
    EXPECT_EQ(b.exchanges, 5u);
    EXPECT_EQ(b.timeOuts, 1u);
    EXPECT_EQ(b.busyOrDelayed, 2u);
    // Two requests answered: the repeats counted in the first one's time.
    EXPECT_EQ(b.answered, 2u);
    EXPECT_EQ(b.lastRoundTripMs, 30);
    EXPECT_EQ(b.MeanRoundTripMs(), 330);

    stream.KeepExchangeTallies(false);
    EXPECT_FALSE(stream.HasObservers());
    exchange(Answered(0, 1), kDeviceA, true);
    EXPECT_EQ(stream.Devices()[0].exchanges.exchanges, 1u);
}

// A published message (message type 2, a burst frame) gives its device's
// values marked published, counts for its device with its time, and a reply
// like it after it is a reply again, not a repeat of the published one.
TEST(FactStreamTest, APublishedMessageGivesValuesMarkedPublishedAndCountsForItsDevice)
{
    CFactStream stream;
    std::vector<ProcessValue> values;
    struct Values : IFactObserver {
        std::vector<ProcessValue>& taken;
        explicit Values(std::vector<ProcessValue>& into) : taken(into) {}
        void OnProcessValue(const ProcessValue& value, const DeviceRecord&) override { taken.push_back(value); }
    } observer(values);
    stream.Subscribe(&observer);
    Bytes published = LongReply(kDeviceA, 1, UnitsValue(12, 50.25f));
    published[1] = 2;    // message type 2
    published[8] = 0x81; // a burst frame
    published.back() ^= 0x86 ^ 0x81;
    Bytes badCheck = published;
    badCheck.back() ^= 0x01;
    stream.OnReply(published.data(), published.size(), HartReplyContext{}, 700);
    stream.OnReply(published.data(), published.size(), HartReplyContext{}, 800);
    stream.OnReply(badCheck.data(), badCheck.size(), HartReplyContext{}, 850);
    const Bytes reply = LongReply(kDeviceA, 1, UnitsValue(12, 50.25f));
    stream.OnReply(reply.data(), reply.size(), HartReplyContext{}, 900);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(values[0].published);
    EXPECT_TRUE(values[1].published);
    EXPECT_FALSE(values[2].published);
    const std::vector<DeviceRecord> devices = stream.Devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].published, 3u);
    EXPECT_EQ(devices[0].lastPublished, 850);
    EXPECT_EQ(devices[0].wrongCheckBytes, 1u);
    stream.Unsubscribe(&observer);
}
