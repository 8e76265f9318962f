#include "facts/ReplyFacts.h"

#include <algorithm>
#include <bit>

#include "bytes/ByteOrder.h"
#include "bytes/HexText.h"
#include "messages/Format.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartPayloadReaders.h"

namespace {

enum class Reads { Nothing, Identity, Tag, LongTag, Parts, Values };

Reads WhatToRead(unsigned command)
{
    switch (command) {
    case HartCmd::kReadUniqueIdentifier:
    case HartCmd::kReadUniqueIdentifierByTag:
    case HartCmd::kReadUniqueIdentifierByLongTag:
        return Reads::Identity;
    case HartCmd::kReadTagDescriptorDate:
    case HartCmd::kWriteTagDescriptorDate:
        return Reads::Tag;
    case HartCmd::kReadLongTag:
    case HartCmd::kWriteLongTag:
        return Reads::LongTag;
    case HartCmd::kReadFinalAssemblyNumber:
    case HartCmd::kWriteFinalAssemblyNumber:
    case HartCmd::kResetConfigurationChangedFlag:
        return Reads::Parts;
    case HartCmd::kReadPrimaryVariable:
    case HartCmd::kReadLoopCurrentAndPercent:
    case HartCmd::kReadDynamicVariables:
    case HartCmd::kReadDeviceVariablesWithStatus:
    case HartCmd::kReadDeviceVariables:
        return Reads::Values;
    default:
        return Reads::Nothing;
    }
}

// The units of the two fields of fixed units (HartUnitCodes.cpp).
constexpr uint8_t kUnitMilliamperes = 39;
constexpr uint8_t kUnitPercent = 57;

// The process value a field of this role carries: the variable's name in the
// facts, and the units of a float of fixed units.
struct ValueRole {
    HartFieldRole role;
    const char* variable;
    std::optional<uint8_t> fixedUnits; // none: a units code leads the value
};
constexpr ValueRole kValueRoles[] = {
    {HartFieldRole::LoopCurrent, "loop current", kUnitMilliamperes},
    {HartFieldRole::PercentOfRange, "percent of range", kUnitPercent},
    {HartFieldRole::PrimaryVariable, "PV", std::nullopt},
    {HartFieldRole::SecondaryVariable, "SV", std::nullopt},
    {HartFieldRole::TertiaryVariable, "TV", std::nullopt},
    {HartFieldRole::QuaternaryVariable, "QV", std::nullopt},
};

const ValueRole* FindValueRole(HartFieldRole role)
{
    for (const ValueRole& value : kValueRoles) {
        if (value.role == role) return &value;
    }
    return nullptr;
}

float FloatAt(const uint8_t* bytes)
{
    return std::bit_cast<float>(GetBigEndian32(bytes));
}

// Takes the facts the reply's kind asks for from the fields of its layout,
// selected by their roles, as far as the payload holds them whole.
class CFactReader {
public:
    CFactReader(ReplyFacts& facts, Reads reads, int64_t time) : m_facts(facts), m_reads(reads), m_time(time) {}

    void Read(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
        if (m_reads == Reads::Identity) {
            ReadIdentity(layout, payload, size);
            return;
        }
        VisitHartFields(layout, payload, size, [this](const HartField& field, const uint8_t* at) {
            Field(field, at);
            return true;
        });
    }

private:
    void ReadIdentity(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
        const std::optional<HartIdentity> read = ReadHartIdentity(layout, payload, size);
        if (!read) return;
        DeviceIdentityFacts& identity = m_facts.identity;
        identity.longAddress = read->longAddress;
        identity.manufacturer = read->manufacturer;
        identity.deviceType = read->deviceType;
        identity.deviceId = read->deviceId;
        identity.hartRevision = read->hartRevision;
        VisitHartFields(layout, payload, size, [this](const HartField& field, const uint8_t* at) {
            Part(field, at);
            return true;
        });
    }

    // The parts of a device's identity beyond its address and its tags, by
    // their roles, in any reply that holds them.
    void Part(const HartField& field, const uint8_t* at)
    {
        DeviceIdentityFacts& identity = m_facts.identity;
        switch (field.role) {
        case HartFieldRole::DeviceRevision: identity.deviceRevision = at[0]; break;
        case HartFieldRole::SoftwareRevision: identity.softwareRevision = at[0]; break;
        case HartFieldRole::Descriptor: identity.descriptor = UnpackAscii(at, static_cast<uint8_t>(field.size)); break;
        case HartFieldRole::Date:
            identity.date = FormatText("%04u-%02u-%02u", 1900u + at[2], static_cast<unsigned>(at[1]),
                                       static_cast<unsigned>(at[0]));
            break;
        case HartFieldRole::FinalAssemblyNumber: identity.finalAssemblyNumber = GetBigEndian24(at); break;
        case HartFieldRole::ConfigurationChangeCounter: identity.configurationChangeCounter = GetBigEndian16(at); break;
        default: break;
        }
    }

    void Field(const HartField& field, const uint8_t* at)
    {
        DeviceIdentityFacts& identity = m_facts.identity;
        if (m_reads == Reads::Tag || m_reads == Reads::Parts) Part(field, at);
        if (m_reads == Reads::Tag && field.role == HartFieldRole::Tag) {
            identity.tag = UnpackAscii(at, static_cast<uint8_t>(field.size));
        } else if (m_reads == Reads::LongTag && field.role == HartFieldRole::LongTag) {
            const auto* end = std::find(at, at + field.size, uint8_t{0});
            identity.longTag = std::string(at, end);
        } else if (m_reads == Reads::Values) {
            if (field.role == HartFieldRole::DeviceVariableSlot) {
                DeviceVariableSlot(at);
            } else if (field.role == HartFieldRole::VariableSlot) {
                VariableSlot(at);
            } else if (const ValueRole* value = FindValueRole(field.role)) {
                if (value->fixedUnits) {
                    Add(value->variable, *value->fixedUnits, FloatAt(at));
                } else {
                    Add(value->variable, at[0], FloatAt(at + 1));
                }
            }
        }
    }

    ProcessValue& Add(std::string variable, uint8_t units, float value)
    {
        ProcessValue& added = m_facts.values.emplace_back();
        added.time = m_time;
        added.command = m_facts.command;
        added.variable = std::move(variable);
        added.value = value;
        added.unitCode = units;
        added.unitName = HartUnitsName(units);
        return added;
    }

    // Code, classification, units, value, status.
    void DeviceVariableSlot(const uint8_t* slot)
    {
        ProcessValue& value = Add(std::to_string(slot[0]), slot[2], FloatAt(slot + 3));
        value.variableCode = slot[0];
        value.classification = slot[1];
        value.status = slot[7];
    }

    // Code, units, value.
    void VariableSlot(const uint8_t* slot)
    {
        ProcessValue& value = Add(std::to_string(slot[0]), slot[1], FloatAt(slot + 2));
        value.variableCode = slot[0];
    }

    ReplyFacts& m_facts;
    Reads m_reads;
    int64_t m_time;
};

} // namespace

std::string LongAddressText(const HartLongAddress& address)
{
    std::string text;
    for (uint8_t byte : address) AppendHexByte(text, byte);
    return text;
}

ReplyFacts ReadReplyFacts(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                          int64_t time, HartLayoutFinder findLayout)
{
    ReplyFacts facts;
    if (datagram == nullptr || length < kMessageHeaderSize) return facts;
    if (datagram[1] == kMsgTypeError || datagram[2] != kMsgIdHartPdu) return facts;
    const std::size_t used = MessageDataInUse(datagram, length);
    const uint8_t* data = datagram + kMessageHeaderSize;
    const std::size_t start = CountPreambles(data, used);
    const uint8_t* frame = data + start;
    const std::size_t frameLength = used - start;
    if (frameLength == 0) return facts;
    const uint8_t frameType = frame[0] & kFrameTypeMask;
    if (frameType != kFrameTypeAck && frameType != kFrameTypeBack) return facts;
    // The frame as the decoder reads it: expansion bytes in both address forms.
    const HartFrameLayout at = ReadFrameLayout(frame[0], FrameReading::Explained);
    if (frameLength <= at.deviceStatus || frame[at.byteCount] < 2) return facts;

    facts.isReply = true;
    facts.fromGateway = context.fromGateway;
    facts.longFrame = at.longAddress;
    if (facts.longFrame) {
        std::copy(frame + 1, frame + 6, facts.address.begin());
        facts.address[0] &= kAddressMask;
    } else {
        facts.pollingAddress = frame[1] & kAddressMask;
    }
    facts.command = frame[at.command];
    facts.responseCode = frame[at.responseCode];
    facts.communicationError = (facts.responseCode & kCommunicationErrorBit) != 0;
    if (facts.communicationError) return facts;
    facts.deviceStatus = frame[at.deviceStatus];

    const Reads reads = WhatToRead(facts.command);
    if (reads == Reads::Nothing) return facts;
    const std::size_t payloadSize = std::min<std::size_t>(frame[at.byteCount], frameLength - at.data) - 2;
    const uint8_t* payload = frame + at.payload;
    const unsigned revision = HartLayoutRevision(facts.command, payload, payloadSize, context.hartRevision);
    const HartPayloadLayout* layout = findLayout(facts.command, revision);
    if (layout == nullptr) return facts;
    CFactReader(facts, reads, time).Read(*layout, payload, payloadSize);
    return facts;
}
