#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "gateway/SimLoopTiming.h"
#include "gateway/SimProcessValues.h"

// The simulator's side of the bytes: reading a request as a gateway reads it,
// and building the replies. Pure functions; nothing here throws on bad input.
//
// Commands: everyone answers 0 identity (the 22-byte HART 7 form whatever the
// revision, unless revisionIdentity asks for the form of the device's
// revision; a short-address request gets a short reply unless longCmd0Reply),
// 12 message, 13 packed tag, descriptor and date, 16 final assembly number, 20
// long tag and 48 additional status (all clear). A device also answers the
// process values of SimProcessValues.h: 1 PV, 2 loop current and percent of
// range, 3 loop current and PV to QV, 9 device variables with status (codes
// 0-3 and 244-249; any other code gets a slot "not used"; no code at all
// response code 5), and 14 transducer and 15 device information of its PV.
// The gateway also answers 128 (device count in payload bytes 8-9) and 170
// (connected devices from the index in request data bytes 1-2; the payload
// starts with the number of entries in the reply and the index, then 5 bytes
// per entry). Every other command echoes its request data with response code 0.
//
// Message ids: 0 session initiate, 1 session close, 2 keep-alive (answered
// with no data), 3 HART PDU.

// The message id of a keep-alive.
constexpr uint8_t kSimMsgIdKeepAlive = 2;

// The eight header bytes of a request.
struct SimRequestHeader {
    uint8_t version = 0;
    uint8_t msgType = 0;
    uint8_t msgId = 0;
    uint8_t status = 0;
    uint16_t tranId = 0;
    uint16_t byteCount = 0; // the whole message, header included
};

// The header of a request datagram: version 1, message type 0, a byte count of
// at least 8 that the datagram holds. None for anything else.
std::optional<SimRequestHeader> DecodeSimRequestHeader(const uint8_t* datagram, std::size_t length);

// A HART request frame as a field device reads it.
struct SimHartRequest {
    bool longAddress = false;
    std::array<uint8_t, 5> address{}; // a short address uses address[0] only
    uint8_t command = 0;              // the command byte
    unsigned effectiveCommand = 0;    // command 31 with 2 data bytes: the number they carry
    std::vector<uint8_t> data;
    bool checkByteOk = false;
    std::size_t preambles = 0;        // the 0xFF bytes before the delimiter
    std::size_t frameLength = 0;      // from the delimiter to the check byte
};

// The request frame in bytes: optional 0xFF preambles, a master-to-device
// delimiter (low 3 bits 2), the address (5 bytes when bit 7 is set, else 1),
// expansion bytes (bits 5-6) of a long frame, command, byte count, data and a
// check byte. None when the frame is not one or is cut short. A wrong check
// byte is only noted: the frame is still answered.
std::optional<SimHartRequest> ParseSimHartRequest(const uint8_t* frame, std::size_t length);

// Packed ASCII of the text in the given number of characters (a multiple of
// 4; three bytes per four characters). The text is cut or padded with spaces;
// lower-case letters become upper case and every character outside 0x20-0x5F
// becomes '?'.
std::vector<uint8_t> PackAscii(const std::string& text, std::size_t characters);

// A HART reply frame: delimiter (0x86 long, 0x06 short), the address bytes
// (5 or 1), command, byte count, response code, device status 0, payload and
// check byte. A payload longer than 253 bytes is cut.
std::vector<uint8_t> BuildSimReplyFrame(uint8_t delimiter, const uint8_t* address, std::size_t addressLength,
                                        uint8_t command, uint8_t responseCode, const std::vector<uint8_t>& payload);

// A message: version, type, id, status, transaction id, byte count (8 + data)
// and the data.
std::vector<uint8_t> EncodeSimMessage(uint8_t version, uint8_t msgType, uint8_t msgId, uint8_t status,
                                      uint16_t tranId, const std::vector<uint8_t>& data);

// Cmd 0 payload (22 bytes, the HART 7 identity): 254, expanded type, minimum
// preambles, HART revision, device, software and hardware revisions, flags,
// device ID, then the HART 7 fields.
std::vector<uint8_t> IdentityPayload(const SimDevice& device);
// Cmd 0 payload in the layout of the device's HART revision: 12 bytes up to
// revision 5 (the expanded type's bytes read as manufacturer and device type),
// 17 for revision 6 (up to the extended device status), the 22-byte form from 7.
std::vector<uint8_t> RevisionIdentityPayload(const SimDevice& device);
// Cmd 13 payload (21 bytes): packed tag (6), packed descriptor (12), date (3).
std::vector<uint8_t> PackedTagPayload(const SimDevice& device);
// Cmd 20 payload: the tag in 32 bytes, zero-padded (cut at 32 characters).
std::vector<uint8_t> LongTagPayload(const SimDevice& device);
// Cmd 1 payload of a device (5 bytes): units code (kPa) and the primary
// variable, an IEEE 754 float, most significant byte first.
std::vector<uint8_t> PrimaryVariablePayload(const SimProcessValues& values);
// Cmd 2 payload (8 bytes): loop current in mA and percent of range.
std::vector<uint8_t> LoopCurrentPayload(const SimProcessValues& values);
// Cmd 3 payload of a device (24 bytes): loop current in mA, then four units
// codes with their variables (kPa, degC, mA, percent).
std::vector<uint8_t> DynamicVariablesPayload(const SimProcessValues& values);
// Cmd 9 payload: extended device status, one 8-byte slot (code,
// classification, units, value, status) per requested code (at most 8), and
// the time stamp in 1/32 ms since midnight (the elapsed time of the clock).
std::vector<uint8_t> DeviceVariablesPayload(const SimProcessValues& values, const std::vector<uint8_t>& codes,
                                            int64_t elapsedMs);
// Cmd 12 payload (24 bytes): the message in packed ASCII.
std::vector<uint8_t> MessagePayload();
// Cmd 14 payload (16 bytes): transducer serial number (the device ID), limits
// units, upper and lower transducer limit, minimum span.
std::vector<uint8_t> TransducerPayload(const SimDevice& device);
// Cmd 15 payload (18 bytes): alarm selection, transfer function, range units,
// upper and lower range value, damping, write protect, 250, analog flags.
std::vector<uint8_t> DeviceInformationPayload();
// Cmd 16 payload (3 bytes): the final assembly number.
std::vector<uint8_t> FinalAssemblyPayload(const SimDevice& device);
// Cmd 48 payload (14 bytes): device-specific status, extended device status,
// operating mode, standardized status and analog channel bytes, all clear.
std::vector<uint8_t> AdditionalStatusPayload();
// Cmd 128 payload (15 bytes): the device count in bytes 8-9, the rest 0.
std::vector<uint8_t> DeviceCountPayload(uint16_t count);
// Cmd 170 payload: the number of entries in this reply, the index (2 bytes),
// then up to perReply entries from the index on (never more than 50, the most
// a frame holds), 5 bytes each: expanded type, device ID. An index past the
// list gives no entry.
std::vector<uint8_t> DeviceListPayload(const std::vector<SimDevice>& devices, unsigned index, unsigned perReply);

// What the serving loop knows of the moment a datagram arrives.
struct SimRequestContext {
    int64_t elapsedMs = 0;       // since the simulator started
    bool sessionSlotFree = true; // the sender holds a session, or one is free
    uint16_t subscriptionFlags = 0; // the sender's subscription (Cmd 532)
};

// What a datagram does to its sender's session.
enum class SimSessionChange { None, Open, Close };

// What the simulator does with one datagram.
struct SimHandling {
    std::vector<std::vector<uint8_t>> replies; // none or one
    int delayMs = 0;                           // wait this long before sending
    std::string note;                          // why there is no reply, or what a fault did
    std::optional<std::vector<uint8_t>> frame; // the HART frame of a PDU
    SimSessionChange session = SimSessionChange::None;
    uint32_t inactivityMs = 0;                 // of a session opened
    // A HART PDU read as a request: its header and frame.
    std::optional<SimRequestHeader> header;
    std::optional<SimHartRequest> request;
    // A request that travels on a device loop: to a device, or by short
    // address to a polling address other than the gateway's (which no one
    // answers). The gateway's own commands do not.
    std::optional<SimLoopExchange> loop;
    // A Cmd 533 to the gateway that was taken: the sender's subscription
    // flags from now on (HartSubscription.h).
    std::optional<uint16_t> subscription;
};

// Reads one request datagram and builds its reply under the configuration's
// devices and fault rules. Never throws on bad input.
SimHandling HandleSimRequest(const GatewaySimConfig& config, const uint8_t* datagram, std::size_t length,
                             const SimRequestContext& context = {});

// The reply a gateway gives in the device's place: a HART reply frame to the
// request with the response code, device status 0 and no payload, in a
// message of type 1 with the request's id and transaction id, status 0.
std::vector<uint8_t> SimResponseCodeReply(const SimRequestHeader& header, const SimHartRequest& request,
                                          uint8_t responseCode);

// The published message of a burst (SimBursts.h) of the device at the
// elapsed time: its burst command's reply in a burst frame (delimiter 0x81,
// the device's long address with the burst-mode bit), in a message of type
// 2, id 3, status 0 with the transaction id, flawed as the burst asks.
std::vector<uint8_t> SimPublishedMessage(const GatewaySimConfig& config, const SimDevice& device,
                                         const SimBurst& burst, int64_t elapsedMs, uint16_t tranId);

// The device of the list with the ID; none when no device has it.
const SimDevice* FindSimDevice(const GatewaySimConfig& config, uint32_t deviceId);

// What makes two requests the same one: the address, the command and the data.
std::vector<uint8_t> SimRequestKey(const SimHartRequest& request);

// Puts the transaction id into an encoded message (one of 6 bytes or more).
void SetSimTranId(std::vector<uint8_t>& message, uint16_t tranId);

// The most entries a Cmd 170 reply carries: 2 + 3 + 5 * 50 = 255.
constexpr unsigned kMaxListEntries = 50;
