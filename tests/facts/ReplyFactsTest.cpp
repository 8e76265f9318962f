// The facts of single replies: the values of every command that carries
// process values, the identity and tags, and the replies that give none.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facts/ReplyFacts.h"
#include "facts/ReplyMessages.h"

namespace {

struct Expected {
    std::string variable;
    float value;
    std::string unit;
    std::optional<uint8_t> code = std::nullopt;
    std::optional<uint8_t> classification = std::nullopt;
    std::optional<uint8_t> status = std::nullopt;
};

struct ValueCase {
    const char* what;
    Bytes message;
    std::vector<Expected> values;
};

std::vector<ValueCase> ValueCases()
{
    Bytes cmd9Slot0{0, 64, 12};
    AppendFloat(cmd9Slot0, 50.25f);
    cmd9Slot0.push_back(0xC0);
    Bytes cmd9Slot1{246, 69, 32};
    AppendFloat(cmd9Slot1, 21.5f);
    cmd9Slot1.push_back(0x30);
    Bytes loopAndPercent;
    AppendFloat(loopAndPercent, 12.04f);
    AppendFloat(loopAndPercent, 50.25f);
    Bytes loop;
    AppendFloat(loop, 12.04f);
    const Bytes cmd33 = Join({{4}, UnitsValue(32, 21.5f), {7}, UnitsValue(57, 99.0f)});
    return {
        {"Cmd 1 PV", LongReply(kDeviceA, 1, UnitsValue(12, 50.25f)), {{"PV", 50.25f, "kPa"}}},
        {"Cmd 2 loop current and percent", LongReply(kDeviceA, 2, loopAndPercent),
         {{"loop current", 12.04f, "mA"}, {"percent of range", 50.25f, "%"}}},
        {"Cmd 3 all four", LongReply(kDeviceA, 3, Join({loop, UnitsValue(12, 50.25f), UnitsValue(32, 21.5f),
                                                          UnitsValue(7, 1.0f), UnitsValue(250, 0.0f)})),
         {{"loop current", 12.04f, "mA"},
          {"PV", 50.25f, "kPa"},
          {"SV", 21.5f, "degC"},
          {"TV", 1.0f, "bar"},
          {"QV", 0.0f, "units not used"}}},
        {"Cmd 3 with PV and SV only", LongReply(kDeviceA, 3, Join({loop, UnitsValue(12, 50.25f),
                                                                     UnitsValue(32, 21.5f)})),
         {{"loop current", 12.04f, "mA"}, {"PV", 50.25f, "kPa"}, {"SV", 21.5f, "degC"}}},
        {"Cmd 9 two slots and the time stamp", LongReply(kDeviceA, 9, Join({{0x00}, cmd9Slot0, cmd9Slot1,
                                                                            {0, 0, 0, 1}})),
         {{"0", 50.25f, "kPa", 0, 64, 0xC0}, {"246", 21.5f, "degC", 246, 69, 0x30}}},
        {"Cmd 9 two slots without a time stamp (before HART 7)",
         LongReply(kDeviceA, 9, Join({{0x00}, cmd9Slot0, cmd9Slot1})),
         {{"0", 50.25f, "kPa", 0, 64, 0xC0}, {"246", 21.5f, "degC", 246, 69, 0x30}}},
        {"Cmd 33 two slots", LongReply(kDeviceA, 33, cmd33),
         {{"4", 21.5f, "degC", 4}, {"7", 99.0f, "%", 7}}},
        {"Cmd 1 cut inside its value", LongReply(kDeviceA, 1, {12, 0x42, 0x49}), {}},
        {"Cmd 1 with a communication error", LongReply(kDeviceA, 1, UnitsValue(12, 50.25f), 0x88), {}},
        {"Cmd 48 has no process values", LongReply(kDeviceA, 48, Bytes(9, 0)), {}},
        {"Cmd 1 of a gateway command number", LongReply(kDeviceA, 130, UnitsValue(12, 50.25f)), {}},
    };
}

TEST(ReplyFactsTest, EveryCommandWithProcessValuesGivesThemWithUnitsAndStatus)
{
    for (const ValueCase& c : ValueCases()) {
        SCOPED_TRACE(c.what);
        const ReplyFacts facts = Facts(c.message, false, 4242);
        ASSERT_TRUE(facts.isReply);
        ASSERT_EQ(facts.values.size(), c.values.size());
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const ProcessValue& got = facts.values[i];
            const Expected& want = c.values[i];
            EXPECT_EQ(got.variable, want.variable);
            EXPECT_EQ(got.value, want.value);
            EXPECT_EQ(got.unitName, want.unit);
            EXPECT_EQ(got.variableCode, want.code);
            EXPECT_EQ(got.classification, want.classification);
            EXPECT_EQ(got.status, want.status);
            EXPECT_EQ(got.time, 4242);
            EXPECT_EQ(got.command, facts.command);
        }
    }
}

TEST(ReplyFactsTest, TheSenderAndItsDeviceStatusComeFromTheFrame)
{
    const ReplyFacts longFacts = Facts(LongReply(kDeviceB, 1, UnitsValue(12, 1.0f), 0, 0x50));
    EXPECT_TRUE(longFacts.longFrame);
    EXPECT_EQ(longFacts.address, kDeviceB);
    EXPECT_EQ(longFacts.deviceStatus, 0x50);
    EXPECT_EQ(LongAddressText(longFacts.address), "260A000002");

    const ReplyFacts shortFacts = Facts(ShortReply(3, 1, UnitsValue(12, 1.0f)));
    EXPECT_FALSE(shortFacts.longFrame);
    EXPECT_EQ(shortFacts.pollingAddress, 3);

    const ReplyFacts error = Facts(LongReply(kDeviceA, 1, {}, 0x82, 0x00));
    EXPECT_TRUE(error.isReply);
    EXPECT_TRUE(error.communicationError);
    EXPECT_FALSE(error.deviceStatus);
}

// Expansion bytes follow the address in both address forms, as the decoder
// reads them: the command and the values come after them.
TEST(ReplyFactsTest, ExpansionBytesAreSkippedInBothAddressForms)
{
    const Bytes pv = UnitsValue(12, 50.25f);
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"short frame, one expansion byte", Frame({0x26, 0x83, 0xE1}, 1, pv, 0, 0x10)},
        {"long frame, two expansion bytes",
         Frame({0xC6, static_cast<uint8_t>(kDeviceA[0] | 0x80), kDeviceA[1], kDeviceA[2], kDeviceA[3], kDeviceA[4],
                0xE1, 0xE2},
               1, pv, 0, 0x10)},
    };
    for (const auto& [name, frame] : cases) {
        SCOPED_TRACE(name);
        const ReplyFacts facts = Facts(frame);
        EXPECT_EQ(facts.command, 1);
        EXPECT_EQ(facts.deviceStatus, 0x10);
        ASSERT_EQ(facts.values.size(), 1u);
        EXPECT_EQ(facts.values[0].value, 50.25f);
        EXPECT_EQ(facts.values[0].unitName, "kPa");
    }
}

TEST(ReplyFactsTest, IdentitiesOfHart5AndHart7AndTagsAreRead)
{
    const ReplyFacts seven = Facts(ShortReply(0, 0, Identity7(kDeviceA, 0x6001)));
    EXPECT_EQ(seven.identity.longAddress, kDeviceA);
    EXPECT_EQ(seven.identity.manufacturer, 0x6001u);
    EXPECT_EQ(seven.identity.deviceType, 0x260Au);
    EXPECT_EQ(seven.identity.deviceId, 1u);
    EXPECT_EQ(seven.identity.hartRevision, 7u);

    const ReplyFacts five = Facts(LongReply(kDeviceA, 0, Identity5(0x26, 0x05, 0x123456)));
    EXPECT_EQ(five.identity.longAddress, (HartLongAddress{0x26, 0x05, 0x12, 0x34, 0x56}));
    EXPECT_EQ(five.identity.manufacturer, 0x26u);
    // One form for every revision: the expanded device type, the manufacturer's byte first.
    EXPECT_EQ(five.identity.deviceType, 0x2605u);
    EXPECT_EQ(five.identity.hartRevision, 5u);

    Bytes notIdentity = Identity7(kDeviceA);
    notIdentity[0] = 0;
    EXPECT_FALSE(Facts(LongReply(kDeviceA, 0, notIdentity)).identity.deviceId);

    const ReplyFacts tag = Facts(LongReply(kDeviceA, 13, Join({PackAscii("PT-101AB"), Bytes(15, 0)})));
    EXPECT_EQ(tag.identity.tag, "PT-101AB");
    Bytes longTag = {'T', 'a', 'n', 'k', ' ', 0xE9};
    longTag.resize(32, 0);
    EXPECT_EQ(Facts(LongReply(kDeviceA, 20, longTag)).identity.longTag, "Tank \xE9");
    // Cmd 57's tag is the unit's, not the device's.
    EXPECT_FALSE(Facts(LongReply(kDeviceA, 57, Join({PackAscii("UNIT0001"), Bytes(15, 0)}))).identity.tag);
}

TEST(ReplyFactsTest, WhatIsNoReplyGivesNoFacts)
{
    Bytes request = LongReply(kDeviceA, 1, UnitsValue(12, 1.0f));
    request[8] = 0x82; // an STX frame
    Bytes errorMessage = LongReply(kDeviceA, 1, UnitsValue(12, 1.0f));
    errorMessage[1] = 3;
    const Bytes header = Message({});
    const Bytes onlyStatus = Message({0x86, 0xA6, 0x0A, 0, 0, 1, 1, 2, 0});
    for (const Bytes& message : {request, errorMessage, header, onlyStatus, Bytes{1, 1, 3}}) {
        EXPECT_FALSE(Facts(message).isReply);
    }
    EXPECT_FALSE(ReadReplyFacts(nullptr, 0, {}, 0).isReply);
}

// Every layout with each field's label changed: a reader that found a field
// by its label would find none here.
const HartPayloadLayout* RelabelledLayout(unsigned command, unsigned revision)
{
    struct Copy {
        std::vector<HartField> fields;
        HartPayloadLayout layout;
    };
    static std::map<const HartPayloadLayout*, Copy> copies;
    static std::deque<std::string> labels;
    const HartPayloadLayout* layout = FindHartPayloadLayout(command, revision);
    if (layout == nullptr) return nullptr;
    auto [found, added] = copies.try_emplace(layout);
    Copy& copy = found->second;
    if (added) {
        copy.fields.assign(layout->fields, layout->fields + layout->count);
        for (HartField& field : copy.fields) {
            field.name = labels.emplace_back("relabelled " + std::to_string(labels.size())).c_str();
        }
        copy.layout = *layout;
        copy.layout.fields = copy.fields.data();
    }
    return &copy.layout;
}

TEST(ReplyFactsTest, FieldsAreSelectedByTheirRolesNotByTheirLabels)
{
    std::vector<Bytes> messages;
    for (const ValueCase& c : ValueCases()) messages.push_back(c.message);
    Bytes identity6 = Identity7(kDeviceA);
    identity6[4] = 6;
    identity6.resize(17);
    Bytes cutIdentity = Identity7(kDeviceB);
    cutIdentity.resize(10);
    Bytes longTag = {'T', 'a', 'n', 'k'};
    longTag.resize(32, 0);
    for (const Bytes& message : {
             ShortReply(0, 0, Identity7(kDeviceA, 0x6001)),
             LongReply(kDeviceA, 0, Identity5(0x26, 0x05, 0x123456)),
             LongReply(kDeviceA, 11, identity6),
             LongReply(kDeviceA, 21, cutIdentity),
             LongReply(kDeviceA, 13, Join({PackAscii("PT-101AB"), Bytes(15, 0)})),
             LongReply(kDeviceA, 22, longTag),
         }) {
        messages.push_back(message);
    }
    ASSERT_STRNE(RelabelledLayout(1, 0)->fields[0].name, FindHartPayloadLayout(1, 0)->fields[0].name);

    std::size_t values = 0;
    std::size_t identities = 0;
    for (const Bytes& message : messages) {
        SCOPED_TRACE(testing::PrintToString(message));
        const ReplyFacts facts = Facts(message, false, 77);
        values += facts.values.size();
        identities += facts.identity.hartRevision || facts.identity.tag || facts.identity.longTag ? 1 : 0;
        EXPECT_EQ(ReadReplyFacts(message.data(), message.size(), {}, 77, RelabelledLayout), facts);
    }
    // The cases hold facts of every role.
    EXPECT_EQ(values, 17u);
    EXPECT_EQ(identities, 6u);
}

} // namespace

namespace {

// A message with its transaction id set, as each exchange gives a new one.
// The message with its last byte, the frame's check byte, spoilt.
Bytes WithWrongCheckByte(Bytes message)
{
    message.back() ^= 0x5A;
    return message;
}

Bytes WithTransaction(Bytes message, uint8_t id)
{
    message[5] = id;
    return message;
}

} // namespace

// One reader kept across replies (as the fact stream keeps it) gives the
// facts a fresh reading gives, whatever came before: the same reply again
// with new numbers, new units, a new status, another command, another
// device, a cut reply, an identity again.
TEST(ReplyFactsTest, AReaderKeptAcrossRepliesGivesWhatAFreshReadingGives)
{
    const auto cmd3 = [](float loop, uint8_t pvUnits, float pv) {
        Bytes loopBytes;
        AppendFloat(loopBytes, loop);
        return LongReply(kDeviceA, 3, Join({loopBytes, UnitsValue(pvUnits, pv), UnitsValue(32, 21.5f)}));
    };
    const auto cmd9 = [](uint8_t status, float value) {
        Bytes slot{0, 64, 12};
        AppendFloat(slot, value);
        slot.push_back(status);
        return LongReply(kDeviceA, 9, Join({{0x00}, slot}));
    };
    Bytes longTag = {'T', 'a', 'n', 'k'};
    longTag.resize(32, 0);
    Bytes otherTag = longTag;
    otherTag[0] = 'B';
    std::vector<Bytes> messages = {
        cmd3(12.0f, 12, 50.0f),
        WithTransaction(cmd3(12.5f, 12, 51.0f), 7),
        cmd3(12.5f, 7, 51.0f), // new units
        cmd3(12.5f, 7, 51.0f),
        WithWrongCheckByte(cmd3(13.5f, 7, 52.0f)), // a repeat but for its check byte
        cmd3(12.5f, 7, 51.0f),
        cmd9(0xC0, 1.0f),
        cmd9(0xC0, 2.0f),
        cmd9(0x30, 2.0f), // new status
        LongReply(kDeviceB, 9, Join({{0x00}, {0, 64, 12, 0, 0, 0, 0, 0xC0}})),
        LongReply(kDeviceA, 1, {12, 0x42, 0x49}), // cut
        LongReply(kDeviceA, 1, UnitsValue(12, 50.25f), 0x88),
        ShortReply(0, 0, Identity7(kDeviceA, 0x6001)),
        WithTransaction(ShortReply(0, 0, Identity7(kDeviceA, 0x6001)), 9),
        ShortReply(0, 0, Identity7(kDeviceB, 0x6001)),
        LongReply(kDeviceA, 20, longTag),
        LongReply(kDeviceA, 20, longTag),
        LongReply(kDeviceA, 20, otherTag),
        LongReply(kDeviceA, 13, Join({PackAscii("PT-101AB"), Bytes(15, 0)})),
        Bytes{1, 2},
        cmd3(12.0f, 12, 50.0f),
    };
    for (const ValueCase& c : ValueCases()) messages.push_back(c.message);
    for (const ValueCase& c : ValueCases()) messages.push_back(c.message);
    CReplyFactsReader reader;
    int64_t time = 100;
    for (const Bytes& message : messages) {
        SCOPED_TRACE(testing::PrintToString(message));
        // Each message first in the context the last one ended with.
        for (const int variant : {0, 2, 3, 0}) {
            HartReplyContext context;
            context.fromGateway = variant == 2;
            if (variant == 3) context.hartRevision = 5;
            ++time;
            EXPECT_EQ(reader.Read(message.data(), message.size(), context, time),
                      ReadReplyFacts(message.data(), message.size(), context, time));
        }
    }
}

// A Cmd 77 reply is the sub-device's reply inside it: its sender, command and
// values, with the card and channel; one cut short, or a Cmd 84 reply, says
// who the sub-device is without being taken for its reply.
TEST(ReplyFactsTest, TheSubDeviceReplyInsideCmd77IsTheSubDevicesOwn)
{
    constexpr HartLongAddress kIoSystem{0x26, 0xFF, 0x00, 0x00, 0x01};
    // The inner frame: delimiter, address, command 1, byte count, status, PV (no check byte).
    Bytes inner = {0x86, 0xA6, 0x0A, 0x00, 0x00, 0x02, 1, 7, 0, 0x10};
    const Bytes pv = UnitsValue(12, 42.5f);
    inner.insert(inner.end(), pv.begin(), pv.end());
    const Bytes wrapped = LongReply(kIoSystem, 77, Join({{1, 3}, inner}));
    const ReplyFacts facts = Facts(wrapped, true);
    ASSERT_TRUE(facts.isReply);
    EXPECT_FALSE(facts.fromGateway);
    EXPECT_EQ(facts.address, kDeviceB);
    EXPECT_EQ(facts.command, 1u);
    EXPECT_EQ(facts.deviceStatus, 0x10);
    EXPECT_EQ(facts.ioCard, 1u);
    EXPECT_EQ(facts.ioChannel, 3u);
    ASSERT_EQ(facts.values.size(), 1u);
    EXPECT_EQ(facts.values[0].value, 42.5f);

    // The same reply twice through the reader that keeps the last: the same facts.
    CReplyFactsReader reader;
    const HartReplyContext context{};
    EXPECT_EQ(reader.Read(wrapped.data(), wrapped.size(), context, 1000).values.size(), 1u);
    EXPECT_EQ(reader.Read(wrapped.data(), wrapped.size(), context, 1000).address, kDeviceB);

    // Cut before its status: the facts stay the Cmd 77 reply's, without values.
    const ReplyFacts cut = Facts(LongReply(kIoSystem, 77, Join({{1, 3}, Bytes(inner.begin(), inner.begin() + 8)})));
    EXPECT_EQ(cut.command, 77u);
    EXPECT_EQ(cut.address, kIoSystem);
    EXPECT_FALSE(cut.ioCard);
    EXPECT_TRUE(cut.values.empty());

    // Cmd 84 tells of sub-device 2 on card 0 channel 2.
    Bytes identity = {0x00, 0x02, 0, 2, 0x00, 0x26, 0x26, 0x0A, 0x00, 0x00, 0x02, 7, 'P', 'T'};
    identity.resize(14 + 30, 0);
    identity.insert(identity.end(), {1, 1, 0x00, 0x26});
    const ReplyFacts listed = Facts(LongReply(kIoSystem, 84, identity), true);
    ASSERT_TRUE(listed.subDevice);
    EXPECT_EQ(listed.subDevice->longAddress, kDeviceB);
    EXPECT_EQ(listed.subDevice->ioChannel, 2u);
    EXPECT_EQ(listed.subDevice->longTag, "PT");
    EXPECT_EQ(listed.address, kIoSystem);
}
