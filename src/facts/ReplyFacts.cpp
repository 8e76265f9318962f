#include "facts/ReplyFacts.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "bytes/HexText.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartPayloadReaders.h"

namespace {

constexpr uint8_t kAddressMask = 0x3F;
constexpr std::size_t kRevisionPosition = 4; // in an identity payload
// The units of the two fields of fixed units (HartUnitCodes.cpp).
constexpr uint8_t kUnitMilliamperes = 39;
constexpr uint8_t kUnitPercent = 57;

enum class Reads { Nothing, Identity, Tag, LongTag, Values };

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

float FloatAt(const uint8_t* bytes)
{
    return std::bit_cast<float>(GetBigEndian32(bytes));
}

bool Named(const HartField& field, const char* name)
{
    return std::strcmp(field.name, name) == 0;
}

// Walks a layout's fields over the payload bytes that arrived, taking the
// facts the reply's kind asks for; stops at the first field that is not whole.
class CFactReader {
public:
    CFactReader(ReplyFacts& facts, Reads reads, int64_t time) : m_facts(facts), m_reads(reads), m_time(time) {}

    void Read(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
        std::size_t at = 0;
        for (std::size_t i = 0; i < layout.count; ++i) {
            const HartField& field = layout.fields[i];
            const std::size_t fieldSize = HartFieldSize(field);
            if (fieldSize > size - at) break;
            // Not an identity at all: nothing of it is taken.
            if (field.kind == HartFieldKind::IdentityMarker && payload[at] != kExpansionCode) return;
            if (field.kind == HartFieldKind::DeviceVariableSlots) {
                const std::size_t reserved = i + 1 < layout.count ? kHartTimeStampSize : 0;
                for (; size - at >= kHartDeviceVariableSlotSize + reserved; at += kHartDeviceVariableSlotSize) {
                    DeviceVariableSlot(payload + at);
                }
            } else if (field.kind == HartFieldKind::VariableSlots) {
                for (; size - at >= kHartVariableSlotSize; at += kHartVariableSlotSize) VariableSlot(payload + at);
            } else {
                Field(field, payload + at);
                at += fieldSize;
            }
        }
        Finish();
    }

    void Finish()
    {
        DeviceIdentityFacts& identity = m_facts.identity;
        if (m_reads == Reads::Identity && m_typeHigh && m_typeLow && identity.deviceId) {
            const uint32_t id = *identity.deviceId;
            identity.longAddress = HartLongAddress{static_cast<uint8_t>(*m_typeHigh & kAddressMask), *m_typeLow,
                                                   static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 8),
                                                   static_cast<uint8_t>(id)};
        }
    }

private:
    void Field(const HartField& field, const uint8_t* at)
    {
        DeviceIdentityFacts& identity = m_facts.identity;
        switch (m_reads) {
        case Reads::Identity:
            if (field.kind == HartFieldKind::Manufacturer8 && Named(field, "manufacturer")) {
                identity.manufacturer = at[0];
                m_typeHigh = at[0];
            } else if (field.kind == HartFieldKind::Manufacturer16 && Named(field, "manufacturer")) {
                identity.manufacturer = GetBigEndian16(at);
            } else if (field.kind == HartFieldKind::Hex8 && Named(field, "device type")) {
                identity.deviceType = at[0];
                m_typeLow = at[0];
            } else if (field.kind == HartFieldKind::Hex16 && Named(field, "expanded device type")) {
                identity.deviceType = GetBigEndian16(at);
                m_typeHigh = at[0];
                m_typeLow = at[1];
            } else if (field.kind == HartFieldKind::DeviceId) {
                identity.deviceId = GetBigEndian24(at);
            } else if (field.kind == HartFieldKind::Byte && Named(field, "HART revision")) {
                identity.hartRevision = at[0];
            }
            break;
        case Reads::Tag:
            if (field.kind == HartFieldKind::PackedAscii && Named(field, "tag")) {
                identity.tag = UnpackAscii(at, static_cast<uint8_t>(field.size));
            }
            break;
        case Reads::LongTag:
            if (field.kind == HartFieldKind::Latin1 && Named(field, "long tag")) {
                const auto* end = std::find(at, at + field.size, uint8_t{0});
                identity.longTag = std::string(at, end);
            }
            break;
        case Reads::Values:
            if (field.kind == HartFieldKind::Float) {
                const uint8_t units = Named(field, "percent of range") ? kUnitPercent : kUnitMilliamperes;
                Add(field.name, units, FloatAt(at));
            } else if (field.kind == HartFieldKind::UnitsValue) {
                Add(field.name, at[0], FloatAt(at + 1));
            }
            break;
        case Reads::Nothing:
            break;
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
    std::optional<uint8_t> m_typeHigh;
    std::optional<uint8_t> m_typeLow;
};

} // namespace

std::string LongAddressText(const HartLongAddress& address)
{
    std::string text;
    for (uint8_t byte : address) AppendHexByte(text, byte);
    return text;
}

ReplyFacts ReadReplyFacts(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                          int64_t time)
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
    const HartFrameLayout at = ReadHartFrameLayout(frame[0]);
    const std::size_t responseCode = at.data;
    const std::size_t deviceStatus = at.data + 1;
    if (frameLength <= deviceStatus || frame[at.byteCount] < 2) return facts;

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
    facts.responseCode = frame[responseCode];
    facts.communicationError = (facts.responseCode & kCommunicationErrorBit) != 0;
    if (facts.communicationError) return facts;
    facts.deviceStatus = frame[deviceStatus];

    const Reads reads = WhatToRead(facts.command);
    if (reads == Reads::Nothing) return facts;
    const std::size_t payloadSize = std::min<std::size_t>(frame[at.byteCount], frameLength - at.data) - 2;
    const uint8_t* payload = frame + at.data + 2;
    const unsigned revision = payloadSize > kRevisionPosition ? payload[kRevisionPosition] : 0;
    const HartPayloadLayout* layout = FindHartPayloadLayout(facts.command, revision);
    if (layout == nullptr) return facts;
    CFactReader(facts, reads, time).Read(*layout, payload, payloadSize);
    return facts;
}
