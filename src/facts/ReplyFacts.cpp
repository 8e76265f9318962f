#include "facts/ReplyFacts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

#include "bytes/ByteOrder.h"
#include "bytes/HexText.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartReplyFrame.h"
#include "messages/PackedAscii.h"
#include "text/Format.h"

namespace {

enum class Reads { Nothing, Identity, Tag, LongTag, Parts, Values, SubDevice };

// The sender's address, the command and the response code of a frame read
// under its layout (whose status bytes the caller has seen arrive).
void ReadFrameHead(ReplyFacts& facts, const uint8_t* frame, const HartFrameLayout& at)
{
    facts.longFrame = at.longAddress;
    facts.address = {};
    facts.pollingAddress = 0;
    if (facts.longFrame) {
        std::copy(frame + 1, frame + 6, facts.address.begin());
        facts.address[0] &= kAddressMask;
    } else {
        facts.pollingAddress = frame[1] & kAddressMask;
    }
    facts.command = frame[at.command];
    facts.responseCode = frame[at.responseCode];
}

// Where the extended device status sits in the replies that carry it
// (HCF_SPEC-127, the universal commands 0, 9 and 48).
constexpr std::size_t kCmd0ExtendedStatusAt = 16;
constexpr std::size_t kCmd48ExtendedStatusAt = 6;

// The status bytes a device's health is made of, from a reply without a
// communication error; a reply that refused its command carries no data,
// and nothing is read from it.
void ReadHealthStatus(ReplyFacts& facts, const uint8_t* payload, std::size_t size)
{
    switch (facts.command) {
    case HartCmd::kReadUniqueIdentifier:
        if (size > kCmd0ExtendedStatusAt && payload[0] == kExpansionCode) {
            facts.extendedDeviceStatus = payload[kCmd0ExtendedStatusAt];
        }
        break;
    case HartCmd::kReadDeviceVariablesWithStatus:
        if (size > 0) facts.extendedDeviceStatus = payload[0];
        break;
    case HartCmd::kReadAdditionalDeviceStatus:
        if (size == 0) break;
        facts.additionalStatus = std::vector<uint8_t>(payload, payload + size);
        if (size > kCmd48ExtendedStatusAt) facts.extendedDeviceStatus = payload[kCmd48ExtendedStatusAt];
        break;
    default:
        break;
    }
}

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
    case HartCmd::kReadSubDeviceIdentity:
        return Reads::SubDevice;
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
    const char* variable;
    std::optional<uint8_t> fixedUnits; // none: a units code leads the value
};

const ValueRole* FindValueRole(HartFieldRole role)
{
    static constexpr ValueRole kLoopCurrent{"loop current", kUnitMilliamperes};
    static constexpr ValueRole kPercentOfRange{"percent of range", kUnitPercent};
    static constexpr ValueRole kPrimary{"PV", std::nullopt};
    static constexpr ValueRole kSecondary{"SV", std::nullopt};
    static constexpr ValueRole kTertiary{"TV", std::nullopt};
    static constexpr ValueRole kQuaternary{"QV", std::nullopt};
    switch (role) {
    case HartFieldRole::LoopCurrent:
        return &kLoopCurrent;
    case HartFieldRole::PercentOfRange:
        return &kPercentOfRange;
    case HartFieldRole::PrimaryVariable:
        return &kPrimary;
    case HartFieldRole::SecondaryVariable:
        return &kSecondary;
    case HartFieldRole::TertiaryVariable:
        return &kTertiary;
    case HartFieldRole::QuaternaryVariable:
        return &kQuaternary;
    default:
        return nullptr;
    }
}

float FloatAt(const uint8_t* bytes)
{
    return std::bit_cast<float>(GetBigEndian32(bytes));
}

// Sets text to count bytes at bytes, in the room it has.
void SetText(std::optional<std::string>& text, const uint8_t* bytes, std::size_t count)
{
    const auto* chars = reinterpret_cast<const char*>(bytes);
    if (text) {
        text->assign(chars, count);
    } else {
        text.emplace(chars, count);
    }
}

// Takes the facts the reply's kind asks for from the fields of its layout,
// selected by their roles, as far as the payload holds them whole; reuses
// the values the facts held before (see CReplyFactsReader).
class CFactReader {
public:
    CFactReader(ReplyFacts& facts, std::vector<uint32_t>& sources, std::vector<uint16_t>& numberAt,
                const uint8_t* message, Reads reads, int64_t time)
        : m_facts(facts), m_sources(sources), m_numberAt(numberAt), m_message(message), m_reads(reads), m_time(time)
    {
    }

    void Read(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
        switch (m_reads) {
        case Reads::Identity:
            ReadIdentity(layout, payload, size);
            break;
        case Reads::Tag:
            if (const uint8_t* at = FindHartFieldBytes(layout, HartFieldRole::Tag, payload, size, &m_field)) {
                char unpacked[kMaxPackedTag];
                const std::size_t count = UnpackTag(at, m_field->size, unpacked);
                SetText(m_facts.identity.tag, reinterpret_cast<const uint8_t*>(unpacked), count);
                m_tagRead = true;
            }
            ReadParts(layout, payload, size);
            break;
        case Reads::Parts:
            ReadParts(layout, payload, size);
            break;
        case Reads::LongTag:
            if (const uint8_t* at = FindHartFieldBytes(layout, HartFieldRole::LongTag, payload, size, &m_field)) {
                const auto* end = std::find(at, at + m_field->size, uint8_t{0});
                SetText(m_facts.identity.longTag, at, static_cast<std::size_t>(end - at));
                m_longTagRead = true;
            }
            break;
        case Reads::Values:
            ReadValues(layout, payload, size);
            break;
        case Reads::Nothing:
        case Reads::SubDevice: // read apart (ReadSubDevice)
            break;
        }
    }

    // Ends the reading: what this reply did not give is gone.
    void Finish()
    {
        if (!m_tagRead) m_facts.identity.tag.reset();
        if (!m_longTagRead) m_facts.identity.longTag.reset();
        std::vector<ProcessValue>& values = m_facts.values;
        if (values.size() > m_used) {
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(m_used), values.end());
            m_sources.resize(m_used);
        }
        m_numberAt.resize(m_used);
    }

private:
    // The longest packed tag a layout holds (Cmd 13's 6 bytes, 8 characters,
    // with room to spare).
    static constexpr std::size_t kMaxPackedTag = 32;

    // The characters of count packed-ASCII bytes, as UnpackAscii gives them.
    static std::size_t UnpackTag(const uint8_t* bytes, std::size_t count, char* out)
    {
        std::size_t n = 0;
        for (std::size_t g = 0; g + 3 <= count && n + 4 <= kMaxPackedTag; g += 3) {
            const uint8_t b0 = bytes[g];
            const uint8_t b1 = bytes[g + 1];
            const uint8_t b2 = bytes[g + 2];
            const uint8_t values[4] = {
                static_cast<uint8_t>(b0 >> 2),
                static_cast<uint8_t>(((b0 & 3) << 4) | (b1 >> 4)),
                static_cast<uint8_t>(((b1 & 15) << 2) | (b2 >> 6)),
                static_cast<uint8_t>(b2 & 63),
            };
            for (uint8_t v : values) out[n++] = static_cast<char>(v | ((~v & 0x20) << 1));
        }
        return n;
    }

    void ReadIdentity(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
        const std::optional<HartIdentity> read = ReadHartIdentity(layout, payload, size);
        if (!read) return;
        DeviceIdentityFacts& identity = m_facts.identity;
        identity.longAddress = read->longAddress;
        identity.manufacturer = read->manufacturer;
        // One form for every revision: the expanded device type (before
        // HART 7 the manufacturer's byte and the device type's).
        identity.deviceType = read->expandedDeviceType ? std::optional<unsigned>(*read->expandedDeviceType)
                                                       : read->deviceType;
        identity.deviceId = read->deviceId;
        identity.hartRevision = read->hartRevision;
        ReadParts(layout, payload, size);
    }

    // The parts of the identity (Part) of every field the payload holds.
    void ReadParts(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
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

    // The fields with a role, at their places in the layout, as far as the
    // payload holds them (as VisitHartFields passes them); a slot field's
    // slots as the payload's length divides them.
    void ReadValues(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
    {
        const HartLayoutIndex& index = *layout.index;
        for (std::size_t r = 0; r < index.roleFieldCount; ++r) {
            const std::size_t i = index.roleFields[r];
            const HartField& field = layout.fields[i];
            const std::size_t offset = index.offsets[i];
            if (offset == HartLayoutIndex::kNoFixedOffset || offset > size) return;
            const uint8_t* at = payload + offset;
            const std::size_t left = size - offset;
            if (field.role == HartFieldRole::DeviceVariableSlot) {
                const std::size_t slots = DivideDeviceVariableSlots(left).count;
                for (std::size_t slot = 0; slot < slots; ++slot, at += kHartDeviceVariableSlotSize) {
                    // Code, classification, units, value, status.
                    ProcessValue& value = Add(field.role, at[0], at[2], at + 3);
                    value.classification = at[1];
                    value.status = at[7];
                }
            } else if (field.role == HartFieldRole::VariableSlot) {
                for (std::size_t slot = 0; slot < left / kHartVariableSlotSize; ++slot, at += kHartVariableSlotSize) {
                    // Code, units, value.
                    Add(field.role, at[0], at[1], at + 2);
                }
            } else if (HartFieldSize(field) > left) {
                return;
            } else if (const ValueRole* value = FindValueRole(field.role)) {
                if (value->fixedUnits) {
                    Add(field.role, *value, *value->fixedUnits, at);
                } else {
                    Add(field.role, *value, at[0], at + 1);
                }
            }
        }
    }

    // The value at the next place when the last reply's value there came
    // from the same field (source) in the same units: given the new number;
    // else null.
    ProcessValue* Same(uint32_t source, uint8_t units, const uint8_t* number)
    {
        if (m_used >= m_sources.size() || m_sources[m_used] != source) return nullptr;
        ProcessValue& value = m_facts.values[m_used];
        if (value.unitCode != units) return nullptr;
        Place(number);
        ++m_used;
        value.time = m_time;
        value.value = FloatAt(number);
        return &value;
    }

    // Where the number of the value at the next place is in the message.
    void Place(const uint8_t* number)
    {
        if (m_numberAt.size() <= m_used) m_numberAt.resize(m_used + 1);
        m_numberAt[m_used] = static_cast<uint16_t>(number - m_message);
    }

    // The value at the next place made anew from the field (source).
    ProcessValue& Remade(uint32_t source, uint8_t units, const uint8_t* number)
    {
        Place(number);
        if (m_used == m_facts.values.size()) {
            m_facts.values.emplace_back();
            m_sources.push_back(source);
        } else {
            m_sources[m_used] = source;
        }
        ProcessValue& value = m_facts.values[m_used++];
        value.time = m_time;
        value.command = m_facts.command;
        value.variableCode.reset();
        value.classification.reset();
        value.status.reset();
        value.value = FloatAt(number);
        value.unitCode = units;
        value.unitName = HartUnitsName(units);
        return value;
    }

    // A value of a field of fixed role.
    void Add(HartFieldRole field, const ValueRole& role, uint8_t units, const uint8_t* number)
    {
        const uint32_t source = Source(field, 0);
        if (Same(source, units, number) == nullptr) Remade(source, units, number).variable = role.variable;
    }

    // A slot's value (Cmd 9, 33), named by its variable's code.
    ProcessValue& Add(HartFieldRole role, uint8_t code, uint8_t units, const uint8_t* number)
    {
        const uint32_t source = Source(role, code);
        if (ProcessValue* same = Same(source, units, number)) return *same;
        ProcessValue& value = Remade(source, units, number);
        char digits[4];
        const auto end = std::to_chars(digits, digits + sizeof digits, unsigned{code}).ptr;
        value.variable.assign(digits, end);
        value.variableCode = code;
        return value;
    }

    uint32_t Source(HartFieldRole role, uint8_t code) const
    {
        return (m_facts.command & 0xFFFFu) << 16 | static_cast<uint32_t>(role) << 8 | code;
    }

    ReplyFacts& m_facts;
    std::vector<uint32_t>& m_sources;
    std::vector<uint16_t>& m_numberAt;
    const uint8_t* m_message;
    Reads m_reads;
    int64_t m_time;
    std::size_t m_used = 0;
    const HartField* m_field = nullptr;
    bool m_tagRead = false;
    bool m_longTagRead = false;
};

// The sub-device a Cmd 84 payload names, when its fields up to the long tag
// arrived whole; the device revision when it did too.
std::optional<SubDeviceFacts> ReadSubDevice(const HartPayloadLayout& layout, const uint8_t* payload, std::size_t size)
{
    using R = HartFieldRole;
    const HartField* tagField = nullptr;
    const uint8_t* index = FindHartFieldBytes(layout, R::SubDeviceIndex, payload, size);
    const uint8_t* card = FindHartFieldBytes(layout, R::IoCard, payload, size);
    const uint8_t* channel = FindHartFieldBytes(layout, R::IoChannel, payload, size);
    const uint8_t* manufacturer = FindHartFieldBytes(layout, R::Manufacturer, payload, size);
    const uint8_t* type = FindHartFieldBytes(layout, R::ExpandedDeviceType, payload, size);
    const uint8_t* id = FindHartFieldBytes(layout, R::DeviceId, payload, size);
    const uint8_t* revision = FindHartFieldBytes(layout, R::HartRevision, payload, size);
    const uint8_t* tag = FindHartFieldBytes(layout, R::LongTag, payload, size, &tagField);
    if (!index || !card || !channel || !manufacturer || !type || !id || !revision || !tag) return std::nullopt;
    SubDeviceFacts device;
    device.index = GetBigEndian16(index);
    device.ioCard = card[0];
    device.ioChannel = channel[0];
    device.manufacturer = GetBigEndian16(manufacturer);
    device.expandedDeviceType = GetBigEndian16(type);
    device.deviceId = GetBigEndian24(id);
    device.hartRevision = revision[0];
    device.longAddress = LongAddress(static_cast<uint16_t>(device.expandedDeviceType), device.deviceId);
    const auto* tagEnd = std::find(tag, tag + tagField->size, uint8_t{0});
    device.longTag.assign(reinterpret_cast<const char*>(tag), static_cast<std::size_t>(tagEnd - tag));
    if (const uint8_t* deviceRevision = FindHartFieldBytes(layout, R::DeviceRevision, payload, size)) {
        device.deviceRevision = deviceRevision[0];
    }
    return device;
}

// Cmd 77: the sub-device's reply inside, after the I/O card and channel, is
// the reply the facts are of (it has no check byte of its own): frame,
// frameLength and at become its own, and the facts its sender's, with the
// card and channel. False when it did not arrive whole enough to say whose
// reply it is (the facts then stay the Cmd 77 reply's).
bool ReadSubDeviceReply(ReplyFacts& facts, const uint8_t*& frame, std::size_t& frameLength, HartFrameLayout& at)
{
    constexpr std::size_t kCardAndChannel = 2;
    const std::size_t payloadSize = std::min<std::size_t>(frame[at.byteCount], frameLength - at.data) - 2;
    if (payloadSize <= kCardAndChannel) return false;
    const uint8_t* inner = frame + at.payload + kCardAndChannel;
    const std::size_t innerLength = payloadSize - kCardAndChannel;
    const uint8_t innerType = inner[0] & kFrameTypeMask;
    if (innerType != kFrameTypeAck && innerType != kFrameTypeBack) return false;
    const HartFrameLayout innerAt = ReadFrameLayout(inner[0], FrameReading::Explained);
    if (innerLength <= innerAt.deviceStatus || inner[innerAt.byteCount] < 2) return false;
    facts.ioCard = frame[at.payload];
    facts.ioChannel = frame[at.payload + 1];
    facts.fromGateway = false;
    ReadFrameHead(facts, inner, innerAt);
    facts.communicationError = (facts.responseCode & kCommunicationErrorBit) != 0;
    facts.deviceStatus = inner[innerAt.deviceStatus];
    if (facts.communicationError) return false;
    frame = inner;
    frameLength = innerLength;
    at = innerAt;
    return true;
}

// The facts of a message into facts, which held the facts of another reply
// (or none) with the sources of its values.
// Gives where the frame's check byte is in the message (0 for none).
std::size_t ReadInto(ReplyFacts& facts, std::vector<uint32_t>& sources, std::vector<uint16_t>& numberAt,
                     const uint8_t* datagram, std::size_t length, const HartReplyFrame& read,
                     const HartReplyContext& context, int64_t time, HartLayoutFinder findLayout)
{
    facts.isReply = false;
    facts.published = datagram != nullptr && length >= kMessageHeaderSize && datagram[1] == kMsgTypePublish;
    facts.fromGateway = false;
    facts.longFrame = false;
    facts.address = {};
    facts.pollingAddress = 0;
    facts.command = 0;
    facts.responseCode = 0;
    facts.communicationError = false;
    facts.checkByteWrong = false;
    facts.deviceStatus.reset();
    facts.extendedDeviceStatus.reset();
    facts.additionalStatus.reset();
    DeviceIdentityFacts& identity = facts.identity;
    identity.longAddress.reset();
    identity.manufacturer.reset();
    identity.deviceType.reset();
    identity.deviceId.reset();
    identity.hartRevision.reset();
    identity.deviceRevision.reset();
    identity.softwareRevision.reset();
    identity.descriptor.reset();
    identity.date.reset();
    identity.finalAssemblyNumber.reset();
    identity.configurationChangeCounter.reset();
    facts.subDevice.reset();
    facts.ioCard.reset();
    facts.ioChannel.reset();

    CFactReader reader(facts, sources, numberAt, datagram, Reads::Nothing, time);
    std::size_t checkAt = 0;
    const auto finish = [&] {
        reader.Finish();
        return checkAt;
    };
    if (datagram == nullptr || length < kMessageHeaderSize) return finish();
    if (datagram[1] == kMsgTypeError || datagram[2] != kMsgIdHartPdu) return finish();
    // The frame as the decoder reads it (expansion bytes in both address
    // forms): an ACK or burst frame with its status bytes.
    if (!read.hasStatus) return finish();
    const uint8_t* frame = datagram + kMessageHeaderSize + read.start;
    std::size_t frameLength = read.length;
    HartFrameLayout at = read.at;
    checkAt = kMessageHeaderSize + read.start + read.checkAt;

    facts.isReply = true;
    facts.fromGateway = context.fromGateway;
    ReadFrameHead(facts, frame, at);
    // A frame whose check byte is wrong says nothing that can be trusted.
    if (read.check == FrameCheck::Wrong) {
        facts.checkByteWrong = true;
        return finish();
    }
    facts.communicationError = (facts.responseCode & kCommunicationErrorBit) != 0;
    if (facts.communicationError) return finish();
    facts.deviceStatus = read.deviceStatus;
    std::size_t payloadSize = read.payloadSize;
    if (facts.command == HartCmd::kSendCommandToSubDevice && facts.responseCode == 0) {
        if (!ReadSubDeviceReply(facts, frame, frameLength, at)) return finish();
        payloadSize = std::min<std::size_t>(frame[at.byteCount], frameLength - at.data) - 2;
    }

    const uint8_t* payload = frame + at.payload;
    ReadHealthStatus(facts, payload, payloadSize);
    const Reads reads = WhatToRead(facts.command);
    if (reads == Reads::Nothing) return finish();
    const unsigned revision = HartLayoutRevision(facts.command, payload, payloadSize, context.hartRevision);
    const HartPayloadLayout* layout = findLayout(facts.command, revision);
    if (layout == nullptr) return finish();
    if (reads == Reads::SubDevice) {
        if (facts.responseCode == 0) facts.subDevice = ReadSubDevice(*layout, payload, payloadSize);
        return finish();
    }
    CFactReader values(facts, sources, numberAt, datagram, reads, time);
    values.Read(*layout, payload, payloadSize);
    values.Finish();
    for (ProcessValue& value : facts.values) value.published = facts.published;
    return checkAt;
}

} // namespace

std::string LongAddressText(const HartLongAddress& address)
{
    std::string text;
    for (uint8_t byte : address) AppendHexByte(text, byte);
    return text;
}

namespace {

// The frame a message's data carry, as a response's decoding reads it.
HartReplyFrame MessageFrame(const uint8_t* datagram, std::size_t length)
{
    if (datagram == nullptr || length < kMessageHeaderSize) return HartReplyFrame();
    return ReadHartReplyFrame(datagram + kMessageHeaderSize, MessageDataInUse(datagram, length));
}

} // namespace

ReplyFacts ReadReplyFacts(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                          int64_t time, HartLayoutFinder findLayout)
{
    ReplyFacts facts;
    std::vector<uint32_t> sources;
    std::vector<uint16_t> numberAt;
    ReadInto(facts, sources, numberAt, datagram, length, MessageFrame(datagram, length), context, time, findLayout);
    return facts;
}

const ReplyFacts& CReplyFactsReader::Read(const uint8_t* datagram, std::size_t length,
                                          const HartReplyContext& context, int64_t time)
{
    return Read(datagram, length, MessageFrame(datagram, length), context, time);
}

const ReplyFacts& CReplyFactsReader::Read(const CHartResponse& response, const HartReplyContext& context,
                                          int64_t time)
{
    const std::vector<uint8_t>& datagram = response.Datagram();
    // A message longer than any the client takes keeps fewer data bytes
    // than it claims: its frame is read from all of them.
    if (datagram.size() < kMessageHeaderSize ||
        MessageDataInUse(datagram.data(), datagram.size()) != response.GetDataLength())
        return Read(datagram.data(), datagram.size(), context, time);
    return Read(datagram.data(), datagram.size(), response.Frame(), context, time);
}

const ReplyFacts& CReplyFactsReader::Read(const uint8_t* datagram, std::size_t length, const HartReplyFrame& read,
                                          const HartReplyContext& context, int64_t time)
{
    if (Repeats(datagram, length, read, context, time)) return m_facts;
    const std::size_t checkAt =
        ReadInto(m_facts, m_sources, m_numberAt, datagram, length, read, context, time, m_findLayout);
    m_lastLength = 0;
    // Only a whole reply whose check byte was right is a model for repeats.
    if (datagram == nullptr || length > kWords * 8 || m_facts.checkByteWrong || checkAt == 0 || checkAt >= length)
        return m_facts;
    // What a repeat must hold: every byte but the transaction id, and for a
    // reply with values their numbers and the check byte that follows them
    // (without values, the same frame bytes give the same check byte).
    std::array<uint8_t, kWords * 8> mask{};
    std::fill(mask.begin(), mask.begin() + static_cast<std::ptrdiff_t>(length), uint8_t{0xFF});
    mask[4] = mask[5] = 0;
    if (!m_numberAt.empty()) mask[checkAt] = 0;
    for (uint16_t at : m_numberAt) std::fill_n(mask.begin() + at, 4, uint8_t{0});
    std::memcpy(m_mask.data(), mask.data(), mask.size());
    m_last.fill(0);
    std::memcpy(m_last.data(), datagram, length);
    m_lastLength = length;
    m_lastFromGateway = context.fromGateway;
    m_lastRevision = context.hartRevision;
    return m_facts;
}

bool CReplyFactsReader::Repeats(const uint8_t* datagram, std::size_t length, const HartReplyFrame& read,
                                const HartReplyContext& context, int64_t time)
{
    if (m_lastLength == 0 || length != m_lastLength || datagram == nullptr) return false;
    if (context.fromGateway != m_lastFromGateway || context.hartRevision != m_lastRevision) return false;
    const std::size_t whole = length / 8;
    for (std::size_t i = 0; i < whole; ++i) {
        uint64_t word;
        std::memcpy(&word, datagram + i * 8, 8);
        if (((word ^ m_last[i]) & m_mask[i]) != 0) return false;
    }
    if (length % 8 != 0) {
        uint64_t word = 0;
        std::memcpy(&word, datagram + whole * 8, length % 8);
        if (((word ^ m_last[whole]) & m_mask[whole]) != 0) return false;
    }
    // With values the check byte is not compared (it follows the numbers):
    // it must still be right, or the frame is read afresh (and its values
    // kept out).
    if (!m_numberAt.empty() && read.check != FrameCheck::Right) return false;
    for (std::size_t i = 0; i < m_facts.values.size(); ++i) {
        ProcessValue& value = m_facts.values[i];
        value.time = time;
        value.value = FloatAt(datagram + m_numberAt[i]);
    }
    return true;
}
