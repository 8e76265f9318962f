#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartReplyDecoder.h"
#include "messages/HartReplyFrame.h"

// The facts one HART reply gives: where it came from, what it says of the
// device that sent it, and the process values it carries. Read through the
// decoder's payload layouts (HartPayloadLayouts.cpp), fields selected by
// their roles, so a value sits where the decoder shows it whatever its label.

// "1A2B3C4D5E": the long address in hexadecimal, no spaces.
std::string LongAddressText(const HartLongAddress& address);

// One process value of a reply.
struct ProcessValue {
    int64_t time = 0;       // arrival, milliseconds since 1970-01-01 00:00 UTC
    unsigned command = 0;   // 1, 2, 3, 9 or 33
    // "PV", "SV", "TV", "QV", "loop current", "percent of range", or for
    // Cmd 9 and 33 the device variable code in decimal ("0", "246").
    std::string variable;
    std::optional<uint8_t> variableCode;   // Cmd 9 and 33
    std::optional<uint8_t> classification; // Cmd 9
    float value = 0;
    uint8_t unitCode = 0;
    std::string unitName;                  // as the decoder names it: "kPa", "mA", "units 200"
    std::optional<uint8_t> status;         // Cmd 9: the variable's status byte
    // It came in a published message (a burst the gateway passed on), not
    // in the reply to a request.
    bool published = false;

    bool operator==(const ProcessValue&) const = default;
};

// What a reply of Cmd 0/11/21 (identity), 13/18 (tag, descriptor, date),
// 20/22 (long tag), 16/19 (final assembly number) or 38 (configuration
// change counter) says of its sender; each part only when the reply holds it.
struct DeviceIdentityFacts {
    std::optional<HartLongAddress> longAddress; // from the identity
    std::optional<unsigned> manufacturer;       // code (8 or 16 bits)
    std::optional<unsigned> deviceType;         // 8 bits (before HART 7) or expanded 16 bits
    std::optional<uint32_t> deviceId;
    std::optional<unsigned> hartRevision;
    std::optional<std::string> tag;             // packed ASCII, unpacked
    std::optional<std::string> longTag;         // Latin-1 bytes as received, up to the first zero
    std::optional<unsigned> deviceRevision;     // from the identity
    std::optional<unsigned> softwareRevision;   // from the identity
    std::optional<std::string> descriptor;      // packed ASCII, unpacked
    std::optional<std::string> date;            // "2026-05-04"
    std::optional<uint32_t> finalAssemblyNumber;
    std::optional<unsigned> configurationChangeCounter; // identity from HART 6, Cmd 38 from HART 7

    bool operator==(const DeviceIdentityFacts&) const = default;
};

// What a Cmd 84 reply of an I/O system says of one of its sub-devices: who
// it is and on which I/O card and channel it sits.
struct SubDeviceFacts {
    HartLongAddress longAddress{};  // from its expanded device type and device ID
    unsigned index = 0;             // its sub-device index
    unsigned ioCard = 0;
    unsigned ioChannel = 0;
    unsigned manufacturer = 0;      // 16-bit code
    unsigned expandedDeviceType = 0;
    uint32_t deviceId = 0;
    unsigned hartRevision = 0;
    std::string longTag;            // Latin-1 bytes as received, up to the first zero
    std::optional<unsigned> deviceRevision;

    bool operator==(const SubDeviceFacts&) const = default;
};

struct ReplyFacts {
    // The reply was a HART reply at all (an ACK or burst frame with its status
    // bytes, in a HART PDU message); nothing below is set otherwise.
    bool isReply = false;
    // The message was a published one (message type 2); set for any message.
    bool published = false;
    bool fromGateway = false;        // the exchange context said so
    bool longFrame = false;
    HartLongAddress address{};       // a long frame's address
    uint8_t pollingAddress = 0;      // a short frame's address
    unsigned command = 0;
    uint8_t responseCode = 0;
    // The frame's check byte is not the exclusive OR of the bytes before it:
    // any of them may be wrong, so nothing below is read.
    bool checkByteWrong = false;
    bool communicationError = false; // bit 7 of the first status byte: no more is read
    std::optional<uint8_t> deviceStatus;
    // The extended device status a Cmd 0 (byte 16, from HART 6), Cmd 9
    // (byte 0) or Cmd 48 (byte 6) reply carries, and a Cmd 48 reply's
    // status bytes as they came (what a device's health is made of,
    // DeviceHealth.h).
    std::optional<uint8_t> extendedDeviceStatus;
    std::optional<std::vector<uint8_t>> additionalStatus;
    DeviceIdentityFacts identity;
    std::vector<ProcessValue> values;
    // A Cmd 84 reply with its sub-device's identity whole (the payload's first
    // 45 bytes, up to the long tag).
    std::optional<SubDeviceFacts> subDevice;
    // A Cmd 77 reply: the facts are those of the sub-device's reply inside
    // it (its address, command, status, identity and values; fromGateway
    // false), and this is the card and channel it came through.
    std::optional<unsigned> ioCard;
    std::optional<unsigned> ioChannel;

    bool operator==(const ReplyFacts&) const = default;
};

// Where the facts find a command's payload layout for a HART revision:
// FindHartPayloadLayout, or in a test a table of its own.
using HartLayoutFinder = const HartPayloadLayout* (*)(unsigned command, unsigned revision);

// The facts of a received message (8-byte header, then the frame) that
// arrived at time (milliseconds since the epoch). Never fails: a message
// that is no HART reply gives isReply false; fields that did not arrive whole
// give nothing. Values, identity and tags are read only from replies without
// a communication error and whose check byte (when it arrived) is right, and
// only of the commands listed above (no gateway command gives any).
ReplyFacts ReadReplyFacts(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                          int64_t time, HartLayoutFinder findLayout = FindHartPayloadLayout);

// The same facts, read into the ones of the reply read before: a value made
// from the same field as the last reply's value at its place keeps its
// variable's and its unit's names, and the texts keep their room, so a reply
// like the last one (the same identity, values with new numbers) takes no
// memory. Not thread-safe.
class CReplyFactsReader {
public:
    explicit CReplyFactsReader(HartLayoutFinder findLayout = FindHartPayloadLayout) : m_findLayout(findLayout) {}

    // The facts of the message, as ReadReplyFacts gives them; valid until the
    // next Read.
    const ReplyFacts& Read(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                           int64_t time);
    // The same of a response, from the frame its decoding read
    // (CHartResponse::Frame): the frame is not read again.
    const ReplyFacts& Read(const CHartResponse& response, const HartReplyContext& context, int64_t time);

private:
    const ReplyFacts& Read(const uint8_t* datagram, std::size_t length, const HartReplyFrame& read,
                           const HartReplyContext& context, int64_t time);
    // Whether the message is the last one again but for the numbers of its
    // values (and its transaction id and check byte, which give no fact):
    // then its facts are the last ones with the new numbers and time.
    bool Repeats(const uint8_t* datagram, std::size_t length, const HartReplyFrame& read,
                 const HartReplyContext& context, int64_t time);
    // Keeps the message as the one the next is held against.
    void Remember(const uint8_t* datagram, std::size_t length, const HartReplyContext& context);

    static constexpr std::size_t kWords = (8 + 512 + 7) / 8;

    HartLayoutFinder m_findLayout;
    ReplyFacts m_facts;
    // For each value, the field it was made from: its command, the field's
    // role and, for a slot, the variable's code; and where its number's
    // four bytes are in the message.
    std::vector<uint32_t> m_sources;
    std::vector<uint16_t> m_numberAt;
    // The last message in 64-bit words, and which of its bits a repeat must
    // hold too.
    std::array<uint64_t, kWords> m_last{};
    std::array<uint64_t, kWords> m_mask{};
    std::size_t m_lastLength = 0; // 0: none kept
    bool m_lastFromGateway = false;
    std::optional<unsigned> m_lastRevision;
};
