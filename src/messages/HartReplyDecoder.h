#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "messages/HartFrame.h"

class CHartResponse;

// Explains a received HART reply in one line of text, for the optional
// decoded rendering of responses. The line always starts with "Decoded: " and
// holds these parts, separated by "; ", each only when it applies:
//   N preamble bytes                 leading 0xFF bytes
//   Cmd N [name]                     command (Cmd 31: with its extended number)
//   STX frame | frame type N         a frame that is not a reply (no status)
//   burst frame from DEVICE          a BACK frame, with its sender (the name the
//                                    context gives, and its address)
//   physical layer NAME (N)          delimiter bits 4-3 when not 0 (asynchronous)
//   short frame | N expansion bytes  address form
//   reply ... differs from request   command or address not the request's
//   status: ...                      response code (a command's own: "warning: NAME (N)"
//                                    or "error: NAME (N)") or communication error
//   device status: 0xNN [(bits)]
//   payload fields                   for the commands it knows, else hex; a
//                                    Cmd 77 reply's sub-device reply read as a
//                                    reply of its own: "sub-device reply [...]"
//   payload truncated: R of C bytes  fewer bytes arrived than the count says
//   payload too short: C of N bytes  the count is below the command's layout
//   check byte ok | check byte 0xNN (expected 0xMM) | check byte missing
// Every byte that arrived is shown, as a field or as hex. Texts in the frame
// (Latin-1) are quoted and shown as the characters they are, in UTF-8, with
// control characters as \xNN, so the line never holds a line break.

// The request a reply answers, as far as the decoder compares them.
struct HartReplyRequest {
    bool known = false;
    uint8_t command = 0;
    bool hasExtendedCommand = false; // Cmd 31 with its number
    unsigned extendedCommand = 0;
    bool longAddress = false;
    std::array<uint8_t, 5> address{}; // a short address uses address[0] only
    // Cmd 77: the request it carries to a sub-device, when it holds one whole
    // enough to show its command and address.
    bool hasSubDeviceRequest = false;
    uint8_t subDeviceCommand = 0;
    bool subDeviceLongAddress = false;
    std::array<uint8_t, 5> subDeviceAddress{};
};

// What the decoder knows of the exchange beyond the reply's bytes.
struct HartReplyContext {
    HartReplyRequest request;
    // The reply comes from the gateway itself: commands 128 and 170 have the
    // gateway's meaning only then.
    bool fromGateway = false;
    // The HART revision of the device the request went to, when its identity
    // was seen: the layouts that differ by revision (Cmd 15) follow it.
    std::optional<unsigned> hartRevision;
    // The name of the device a burst frame comes from, as the program knows
    // it (its tag); empty when not known.
    std::string publisher;
};

// The request as the decoder compares it: the request frame the program sent
// (delimiter first, no preamble). Unknown (known false) for a frame too short
// to hold its command.
HartReplyRequest ReadHartReplyRequest(const uint8_t* frame, std::size_t length);

// The device a request names, without the master and burst-mode bits: the
// long address of a long frame, the polling address of a short one.
HartLongAddress RequestLongAddress(const HartReplyRequest& request);
uint8_t RequestPollingAddress(const HartReplyRequest& request);

// The one-line explanation of the frame of length bytes (the frame as
// received, possibly after preamble bytes; nothing past length is read).
// Never fails: a frame without room for its command and byte count gives
// "Decoded: frame too short (N bytes)", a null frame counts as 0 bytes.
std::string DecodeHartReply(const uint8_t* frame, std::size_t length, const HartReplyContext& context = {});

// The explanation of a whole received message (8-byte header, then data):
// the header's byte count is held against what arrived, an error message or
// a message that is not a HART PDU is said as what it is, and a PDU's frame
// is explained as by DecodeHartReply; a published message (type 2) begins
// with "published message", and no request is held against it.
std::string DecodeHartMessage(const uint8_t* datagram, std::size_t length, const HartReplyContext& context);

// The same explanation of a response, its frame as its decoding read it
// (CHartResponse::Frame): the bytes are not read again.
std::string DecodeHartResponse(const CHartResponse& response, const HartReplyContext& context);

// The universal, common-practice or gateway name of a command, e.g. "Read
// Primary Variable" for 1; empty for a command without a name here. The
// gateway's names are given only when fromGateway is set.
std::string HartCommandName(unsigned command, bool fromGateway = true);

// The published range of a command number without a name, e.g.
// "device-specific command" for 128-253.
std::string HartCommandRange(unsigned command);

// The name of a units code as the decoder shows it: "kPa" for a named unit,
// "units 200" or "units 175, expansion range" for one without a name.
std::string HartUnitsName(uint8_t code);

// The same for a units code that goes with a device variable classification
// (a Cmd 9 slot, a burst trigger): a code of the expansion range (170-219)
// is named by the pair where its table holds it, e.g. "US liquid bbl/min"
// for 189 with classification 104; any other code as HartUnitsName gives it.
std::string HartUnitsName(uint8_t code, unsigned classification);

// A device variable's status byte (Cmd 9) with its quality, limit status and
// any other bits named, e.g. "0xC0 (good, not limited)".
std::string HartVariableStatusText(uint8_t status);
