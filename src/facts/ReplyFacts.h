#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/HartFrame.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartReplyDecoder.h"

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

struct ReplyFacts {
    // The reply was a HART reply at all (an ACK or burst frame with its status
    // bytes, in a HART PDU message); nothing below is set otherwise.
    bool isReply = false;
    bool fromGateway = false;        // the exchange context said so
    bool longFrame = false;
    HartLongAddress address{};       // a long frame's address
    uint8_t pollingAddress = 0;      // a short frame's address
    unsigned command = 0;
    uint8_t responseCode = 0;
    bool communicationError = false; // bit 7 of the first status byte: no more is read
    std::optional<uint8_t> deviceStatus;
    DeviceIdentityFacts identity;
    std::vector<ProcessValue> values;

    bool operator==(const ReplyFacts&) const = default;
};

// Where the facts find a command's payload layout for a HART revision:
// FindHartPayloadLayout, or in a test a table of its own.
using HartLayoutFinder = const HartPayloadLayout* (*)(unsigned command, unsigned revision);

// The facts of a received message (8-byte header, then the frame) that
// arrived at time (milliseconds since the epoch). Never fails: a message
// that is no HART reply gives isReply false; fields that did not arrive whole
// give nothing. Values, identity and tags are read only from replies without
// a communication error, and only of the commands listed above (no gateway
// command gives any).
ReplyFacts ReadReplyFacts(const uint8_t* datagram, std::size_t length, const HartReplyContext& context,
                          int64_t time, HartLayoutFinder findLayout = FindHartPayloadLayout);
