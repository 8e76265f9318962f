#include "messages/HartReplyDecoder.h"

#include <algorithm>
#include <vector>

#include "bytes/ByteOrder.h"
#include "bytes/HexText.h"
#include "messages/HartCodeTable.h"
#include "messages/HartCommandResponseCodes.h"
#include "messages/HartCommands.h"
#include "messages/HartDecodedText.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/HartPayloadFields.h"
#include "messages/HartPayloadLayouts.h"
#include "messages/HartReplyFrame.h"
#include "text/Format.h"

namespace {

using Parts = std::vector<std::string>;

// The two status bytes that lead a reply's data.
constexpr std::size_t kStatusBytes = 2;

std::string CommandText(unsigned command, bool fromGateway)
{
    const std::string name = HartCommandName(command, fromGateway);
    if (!name.empty()) return FormatText("Cmd %u %s", command, name.c_str());
    const std::string range = HartCommandRange(command);
    return range.empty() ? FormatText("Cmd %u", command) : FormatText("Cmd %u (%s)", command, range.c_str());
}

std::string ResponseCodeText(unsigned command, uint8_t code)
{
    if (const char* name = FindHartCodeName(kHartResponseCodes, code)) {
        return FormatText("status: %s (%u)", name, static_cast<unsigned>(code));
    }
    if (const HartCommandResponseCode* specific = FindHartCommandResponseCode(command, code)) {
        return FormatText("status: %s: %s (%u)", specific->warning ? "warning" : "error", specific->name,
                          static_cast<unsigned>(code));
    }
    return FormatText("status: command-specific code %u", static_cast<unsigned>(code));
}

std::string DeviceStatusText(uint8_t status)
{
    return "device status: " + BitsText(kHartDeviceStatusBits, status);
}

// Where the parts of a frame sit, counted from its delimiter.
std::string AddressText(bool longAddress, const uint8_t* address)
{
    if (!longAddress) return FormatText("short address %u", static_cast<unsigned>(address[0] & kAddressMask));
    return FormatText("long address %02X %02X %02X %02X %02X", static_cast<unsigned>(address[0] & kAddressMask),
                      static_cast<unsigned>(address[1]), static_cast<unsigned>(address[2]),
                      static_cast<unsigned>(address[3]), static_cast<unsigned>(address[4]));
}

bool SameAddress(const HartReplyRequest& request, bool longAddress, const uint8_t* address)
{
    if (request.longAddress != longAddress) return false;
    if (((request.address[0] ^ address[0]) & kAddressMask) != 0) return false;
    if (!longAddress) return true;
    return std::equal(request.address.begin() + 1, request.address.end(), address + 1);
}

// The check byte part: the exclusive OR from the delimiter up to the check
// byte, as the frame's reading found it, and any bytes after it.
void CheckByteParts(const uint8_t* frame, const HartReplyFrame& read, Parts& parts)
{
    if (read.check == FrameCheck::Missing) {
        parts.push_back("check byte missing");
        return;
    }
    if (read.check == FrameCheck::Right) {
        parts.push_back("check byte ok");
    } else {
        parts.push_back(FormatText("check byte 0x%02X (expected 0x%02X)", static_cast<unsigned>(frame[read.checkAt]),
                                   static_cast<unsigned>(read.expectedCheckByte)));
    }
    const std::size_t after = read.length - read.checkAt - 1;
    if (after > 0) parts.push_back(BytesText("after the check byte", frame + read.checkAt + 1, after));
}

std::string Join(const Parts& parts)
{
    std::string line = "Decoded: ";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) line += "; ";
        line += parts[i];
    }
    return line;
}

bool IsGatewayCommand(unsigned command)
{
    return FindHartCodeName(kHartGatewayCommands, command) != nullptr;
}

bool IsDeviceSpecificCommand(unsigned command)
{
    return command >= 128 && command <= 253;
}

// Whether a reply's payload may be read by the command's layout: a
// device-specific command number has its gateway meaning only in a reply
// from the gateway.
bool HasLayoutFrom(unsigned command, bool fromGateway)
{
    return !IsDeviceSpecificCommand(command) || (fromGateway && IsGatewayCommand(command));
}

// A frame as the decoder reads it, after its preamble bytes: the positions of
// its parts, and of the data its byte count claims what really arrived, as
// the frame's reading (HartReplyFrame) gave them.
struct ReadFrame {
    const uint8_t* bytes;
    std::size_t length;
    HartFrameLayout at;
    uint8_t frameType;
    bool isReply; // ACK or burst: the data begins with the two status bytes
    unsigned command;
    std::size_t byteCount;
    std::size_t dataArrived; // at most byteCount
};

ReadFrame ReadFrameParts(const uint8_t* frame, const HartReplyFrame& read)
{
    return ReadFrame{frame,        read.length,  read.at,       read.frameType,
                     read.isReply, read.command, read.byteCount, read.dataArrived};
}

// The command, the frame type when it is not a plain reply, the address form,
// and where a reply does not answer the request. Gives the index of the
// command's part (an extended number is added to it later).
std::size_t HeaderParts(const ReadFrame& in, const HartReplyContext& context, Parts& parts)
{
    const uint8_t* frame = in.bytes;
    const HartFrameLayout& at = in.at;
    parts.push_back(CommandText(in.command, context.fromGateway));
    const std::size_t commandPart = parts.size() - 1;
    if (in.frameType == kFrameTypeStx) {
        parts.push_back("STX frame (master to device)");
    } else if (in.frameType == kFrameTypeBack) {
        const std::string address = AddressText(at.longAddress, frame + 1);
        const bool burstMode = (frame[1] & kBurstModeBit) != 0;
        parts.push_back("burst frame from " +
                        (context.publisher.empty() ? address : context.publisher + " (" + address + ")") +
                        (burstMode ? ", in burst mode" : ""));
    } else if (!in.isReply) {
        parts.push_back(FormatText("frame type %u (delimiter 0x%02X)", static_cast<unsigned>(in.frameType),
                                   static_cast<unsigned>(frame[0])));
    }
    if (const unsigned layer = (frame[0] >> kPhysicalLayerShift) & kPhysicalLayerMask; layer != 0) {
        parts.push_back("physical layer " + NamedCode(kHartPhysicalLayerTypes, layer));
    }
    if (!at.longAddress) parts.push_back("short frame");
    if (at.expansion > 0) {
        parts.push_back(BytesText("expansion", frame + 1 + at.addressSize, at.expansion));
    }
    const HartReplyRequest& request = context.request;
    if (request.known && in.isReply) {
        if (request.command != in.command) {
            parts.push_back(FormatText("reply to Cmd %u, request was Cmd %u", in.command,
                                       static_cast<unsigned>(request.command)));
        }
        if (!SameAddress(request, at.longAddress, frame + 1)) {
            parts.push_back(FormatText("reply from %s, request to %s",
                                       AddressText(at.longAddress, frame + 1).c_str(),
                                       AddressText(request.longAddress, request.address.data()).c_str()));
        }
    }
    return commandPart;
}

// A frame that is not a reply has no status bytes: all its data is payload.
void DataParts(const ReadFrame& in, Parts& parts)
{
    if (in.byteCount == 0) parts.push_back("no data");
    if (in.dataArrived > 0) parts.push_back(BytesText("data", in.bytes + in.at.data, in.dataArrived));
    if (in.dataArrived < in.byteCount) {
        parts.push_back(FormatText("data truncated: %zu of %zu bytes", in.dataArrived, in.byteCount));
    }
}

// What a reply's status bytes allow of its payload.
struct ReplyStatus {
    bool decodeFields = true; // no communication error
    bool success = false;     // response code 0, or a warning: the data follows
};

// The response code (or communication error) and the device status.
ReplyStatus StatusParts(const ReadFrame& in, Parts& parts)
{
    ReplyStatus status;
    if (in.byteCount == 0) {
        parts.push_back("no status bytes");
        return status;
    }
    if (in.dataArrived == 0) {
        parts.push_back("status missing");
        return status;
    }
    const uint8_t first = in.bytes[in.at.responseCode];
    if ((first & kCommunicationErrorBit) != 0) {
        status.decodeFields = false;
        const std::string bits = HartBitNames(kHartCommunicationErrors, static_cast<uint8_t>(first & 0x7F));
        parts.push_back(FormatText("status: communication error 0x%02X%s%s%s", static_cast<unsigned>(first),
                                   bits.empty() ? "" : " (", bits.c_str(), bits.empty() ? "" : ")"));
    } else {
        parts.push_back(ResponseCodeText(in.command, first));
        const HartCommandResponseCode* specific = FindHartCommandResponseCode(in.command, first);
        status.success = first == 0 || (specific != nullptr && specific->warning);
    }
    if (in.byteCount < kStatusBytes) {
        parts.push_back("no device status byte");
    } else if (in.dataArrived < kStatusBytes) {
        parts.push_back("device status missing");
    } else {
        parts.push_back(DeviceStatusText(in.bytes[in.at.deviceStatus]));
    }
    return status;
}

// A reply's payload: its size by the byte count (claimed), the bytes that
// are really there (arrived, at most claimed), and the command whose layout
// explains it.
struct ReplyPayload {
    const uint8_t* bytes;
    std::size_t claimed;
    std::size_t arrived;
    unsigned command;
    bool hasLayout;
};

// " 1024 name" for an extended command number.
std::string ExtendedNumberText(unsigned number)
{
    const std::string name = number >= HartCmd::kFirstExtendedCommand ? HartCommandName(number) : std::string();
    if (!name.empty()) return FormatText(" %u %s", number, name.c_str());
    if (number < HartCmd::kFirstExtendedCommand) return FormatText(" %u (below the first extended command)", number);
    return FormatText(" %u (%s)", number, HartCommandRange(number).c_str());
}

// Cmd 31: the extended number that leads the payload is told in the command's
// part and passed over; what follows it is shown without a layout.
void ExtendedCommandParts(ReplyPayload& payload, const HartReplyRequest& request, std::size_t commandPart,
                          Parts& parts)
{
    const bool decodeFields = payload.hasLayout;
    payload.hasLayout = false;
    if (payload.claimed < 2) {
        parts[commandPart] += " (too short for its extended number)";
        return;
    }
    if (payload.arrived < 2) {
        parts[commandPart] += payload.arrived == 0
                                  ? " (extended number missing)"
                                  : FormatText(" (extended number cut: %02X)", static_cast<unsigned>(payload.bytes[0]));
        payload.bytes += payload.arrived;
        payload.claimed -= 2;
        payload.arrived = 0;
        return;
    }
    const unsigned number = GetBigEndian16(payload.bytes);
    parts[commandPart] += ExtendedNumberText(number);
    payload.command = number;
    // The network commands of a wireless gateway have layouts of their own.
    payload.hasLayout = decodeFields && number >= HartCmd::kFirstExtendedCommand &&
                        FindHartPayloadLayout(number, 0) != nullptr;
    payload.bytes += 2;
    payload.claimed -= 2;
    payload.arrived -= 2;
    if (request.known && request.hasExtendedCommand && request.extendedCommand != number) {
        parts.push_back(FormatText("reply to extended command %u, request was %u", number, request.extendedCommand));
    }
}

// The payload's fields by the command's layout (else its bytes as hex), and
// what is missing of it. checkSize: a successful reply, held against the
// layout's minimum size.
void PayloadParts(const ReplyPayload& payload, bool checkSize, const HartReplyContext& context, Parts& parts)
{
    const HartPayloadLayout* layout = nullptr;
    if (payload.hasLayout && HasLayoutFrom(payload.command, context.fromGateway)) {
        layout = FindHartPayloadLayout(payload.command, HartLayoutRevision(payload.command, payload.bytes,
                                                                            payload.arrived, context.hartRevision));
    }
    if (payload.claimed == 0) parts.push_back("no payload");
    if (layout != nullptr && payload.arrived > 0) {
        AppendHartPayloadFields(*layout, payload.bytes, payload.arrived, parts);
    } else if (payload.arrived > 0) {
        parts.push_back(BytesText("payload", payload.bytes, payload.arrived));
    }
    if (payload.arrived < payload.claimed) {
        parts.push_back(FormatText("payload truncated: %zu of %zu bytes", payload.arrived, payload.claimed));
    }
    if (layout != nullptr && checkSize && payload.claimed < layout->minimum) {
        parts.push_back(FormatText("payload too short: %zu of %zu bytes", payload.claimed, layout->minimum));
    }
}

void SubDeviceReplyParts(const ReplyPayload& payload, const HartReplyContext& context, Parts& parts);

// The payload of a reply whose byte count holds both status bytes.
void ReplyPayloadParts(const ReadFrame& in, const HartReplyContext& context, ReplyStatus status,
                       std::size_t commandPart, Parts& parts)
{
    ReplyPayload payload{in.bytes + in.at.payload, in.byteCount - kStatusBytes,
                         in.dataArrived >= kStatusBytes ? in.dataArrived - kStatusBytes : 0, in.command,
                         status.decodeFields};
    if (in.command == HartCmd::kExtendedCommand) ExtendedCommandParts(payload, context.request, commandPart, parts);
    if (in.command == HartCmd::kSendCommandToSubDevice && status.decodeFields && payload.arrived >= 2) {
        SubDeviceReplyParts(payload, context, parts);
        return;
    }
    PayloadParts(payload, status.success, context, parts);
}

// The request a Cmd 77 reply's sub-device reply answers, as far as the Cmd 77
// request told it.
HartReplyRequest SubDeviceRequest(const HartReplyRequest& request)
{
    HartReplyRequest inner;
    inner.known = request.known && request.hasSubDeviceRequest;
    inner.command = request.subDeviceCommand;
    inner.longAddress = request.subDeviceLongAddress;
    inner.address = request.subDeviceAddress;
    return inner;
}

// Cmd 77: the I/O card and channel, then the sub-device's reply from its
// delimiter to its data (it has no check byte), read as a reply of its own
// command: "sub-device reply [...]". A reply cut short is said as such, with
// the bytes that did arrive.
void SubDeviceReplyParts(const ReplyPayload& payload, const HartReplyContext& context, Parts& parts)
{
    parts.push_back(FormatText("I/O card %u", static_cast<unsigned>(payload.bytes[0])));
    parts.push_back(FormatText("channel %u", static_cast<unsigned>(payload.bytes[1])));
    const uint8_t* frame = payload.bytes + 2;
    const std::size_t length = payload.arrived - 2;
    if (length == 0) {
        parts.push_back("sub-device reply missing");
    } else {
        const HartReplyFrame read = ReadHartFrameAt(frame, length);
        const HartFrameLayout& at = read.at;
        if (!read.whole) {
            parts.push_back(FormatText("sub-device reply cut short (%zu bytes): %s", length,
                                       HexBytes(frame, length).c_str()));
        } else {
            HartReplyContext inner;
            inner.request = SubDeviceRequest(context.request);
            Parts embedded;
            const ReadFrame in = ReadFrameParts(frame, read);
            const std::size_t commandPart = HeaderParts(in, inner, embedded);
            if (!in.isReply) {
                DataParts(in, embedded);
            } else {
                const ReplyStatus status = StatusParts(in, embedded);
                if (in.byteCount >= kStatusBytes) ReplyPayloadParts(in, inner, status, commandPart, embedded);
            }
            const std::size_t end = at.data + in.byteCount;
            if (length < end) {
                embedded.push_back(FormatText("sub-device reply cut short: %zu of %zu bytes", length, end));
            } else if (length > end) {
                embedded.push_back(BytesText("after the sub-device reply", frame + end, length - end));
            }
            std::string text = "sub-device reply [";
            for (std::size_t i = 0; i < embedded.size(); ++i) text += (i > 0 ? "; " : "") + embedded[i];
            parts.push_back(text + "]");
        }
    }
    if (payload.arrived < payload.claimed) {
        parts.push_back(FormatText("payload truncated: %zu of %zu bytes", payload.arrived, payload.claimed));
    }
}

} // namespace

HartLongAddress RequestLongAddress(const HartReplyRequest& request)
{
    HartLongAddress address = request.address;
    address[0] &= kAddressMask;
    return address;
}

uint8_t RequestPollingAddress(const HartReplyRequest& request)
{
    return request.address[0] & kAddressMask;
}

HartReplyRequest ReadHartReplyRequest(const uint8_t* frame, std::size_t length)
{
    HartReplyRequest request;
    const std::size_t start = CountPreambles(frame, length);
    if (frame == nullptr || start >= length) return request;
    const uint8_t* at = frame + start;
    const std::size_t size = length - start;
    const HartFrameLayout layout = ReadFrameLayout(at[0], FrameReading::Explained);
    if (size <= layout.byteCount) return request;
    request.known = true;
    request.longAddress = layout.longAddress;
    std::copy(at + 1, at + 1 + layout.addressSize, request.address.begin());
    request.command = at[layout.command];
    if (request.command == HartCmd::kExtendedCommand && at[layout.byteCount] >= 2 && size >= layout.data + 2) {
        request.hasExtendedCommand = true;
        request.extendedCommand = GetBigEndian16(at + layout.data);
    }
    // Cmd 77: card, channel and preamble count, then the sub-device's frame.
    constexpr std::size_t kBeforeSubDeviceFrame = 3;
    const std::size_t dataEnd = std::min<std::size_t>(size, layout.data + at[layout.byteCount]);
    if (request.command == HartCmd::kSendCommandToSubDevice && dataEnd > layout.data + kBeforeSubDeviceFrame) {
        const uint8_t* inner = at + layout.data + kBeforeSubDeviceFrame;
        const std::size_t innerSize = dataEnd - layout.data - kBeforeSubDeviceFrame;
        const HartFrameLayout innerLayout = ReadFrameLayout(inner[0], FrameReading::Explained);
        if (innerSize > innerLayout.command) {
            request.hasSubDeviceRequest = true;
            request.subDeviceLongAddress = innerLayout.longAddress;
            std::copy(inner + 1, inner + 1 + innerLayout.addressSize, request.subDeviceAddress.begin());
            request.subDeviceCommand = inner[innerLayout.command];
        }
    }
    return request;
}

std::string HartCommandName(unsigned command, bool fromGateway)
{
    for (const HartCodeTable* table : {&kHartUniversalCommands, &kHartCommonPracticeCommands}) {
        if (const char* name = FindHartCodeName(*table, command)) return name;
    }
    if (fromGateway) {
        if (const char* name = FindHartCodeName(kHartGatewayCommands, command)) return name;
    }
    return std::string();
}

std::string HartCommandRange(unsigned command)
{
    if (command <= 30) return "universal range, no command defined";
    if (command <= 127) return "common-practice range";
    if (command <= 253) return "device-specific command";
    if (command <= 255) return "reserved range";
    if (command < HartCmd::kFirstExtendedCommand) return "below the first extended command";
    if (command <= 1023) return "extended common-practice range";
    if (command <= 31743) return "device family range";
    return "extended range";
}

namespace {

// The explanation of a frame as its reading found it in data (a message's
// data, the preamble bytes first).
std::string ExplainFrame(const uint8_t* data, const HartReplyFrame& read, const HartReplyContext& context)
{
    Parts parts;
    if (read.start > 0) parts.push_back(CountText(read.start, "preamble byte"));
    const uint8_t* frame = data == nullptr ? nullptr : data + read.start;
    const std::size_t length = read.length;

    if (frame == nullptr || length == 0) {
        parts.push_back("frame too short (0 bytes)");
        return Join(parts);
    }
    if (!read.whole) {
        parts.push_back(FormatText("frame too short (%zu bytes): %s", length, HexBytes(frame, length).c_str()));
        return Join(parts);
    }
    const ReadFrame in = ReadFrameParts(frame, read);
    const std::size_t commandPart = HeaderParts(in, context, parts);
    if (!in.isReply) {
        DataParts(in, parts);
    } else {
        const ReplyStatus status = StatusParts(in, parts);
        if (in.byteCount >= kStatusBytes) ReplyPayloadParts(in, context, status, commandPart, parts);
    }
    CheckByteParts(frame, read, parts);
    return Join(parts);
}

// The explanation of a whole message; its frame as read already (frame), or
// none: read here.
std::string ExplainMessage(const uint8_t* datagram, std::size_t length, const HartReplyFrame* frame,
                           const HartReplyContext& context)
{
    if (datagram == nullptr || length < kMessageHeaderSize) {
        return FormatText("Decoded: message too short (%zu bytes)", datagram == nullptr ? std::size_t{0} : length);
    }
    const uint8_t msgType = datagram[1];
    const uint8_t msgId = datagram[2];
    const uint8_t status = datagram[3];
    const std::size_t claimedTotal = HeaderByteCount(datagram);
    const std::size_t received = length - kMessageHeaderSize;
    const std::size_t used = MessageDataInUse(datagram, length);
    const uint8_t* data = datagram + kMessageHeaderSize;

    Parts notes;
    if (claimedTotal != length) {
        notes.push_back(FormatText("message header byte count %zu, %zu bytes arrived", claimedTotal, length));
    }
    if (received > used) notes.push_back(BytesText("past the header's byte count", data + used, received - used));

    std::string line;
    if (msgType == kMsgTypeError) {
        Parts parts{FormatText("error message (message type 3), message id %u, error code %u",
                               static_cast<unsigned>(msgId), static_cast<unsigned>(status))};
        if (used > 0) parts.push_back(BytesText("data", data, used));
        line = Join(parts);
    } else if (msgId != kMsgIdHartPdu) {
        Parts parts{FormatText("message id %u (not a HART PDU), message type %u, header status %u",
                               static_cast<unsigned>(msgId), static_cast<unsigned>(msgType),
                               static_cast<unsigned>(status))};
        if (used > 0) parts.push_back(BytesText("data", data, used));
        line = Join(parts);
    } else {
        const HartReplyFrame read = frame ? *frame : ReadHartReplyFrame(data, used);
        if (msgType == kMsgTypePublish) {
            HartReplyContext published = context;
            published.request = HartReplyRequest{};
            line = ExplainFrame(data, read, published);
            line.insert(std::string("Decoded: ").size(), "published message (message type 2); ");
        } else {
            line = ExplainFrame(data, read, context);
        }
    }
    for (const std::string& note : notes) line += "; " + note;
    return line;
}

} // namespace

std::string DecodeHartReply(const uint8_t* data, std::size_t total, const HartReplyContext& context)
{
    return ExplainFrame(data, ReadHartReplyFrame(data, total), context);
}

std::string DecodeHartMessage(const uint8_t* datagram, std::size_t length, const HartReplyContext& context)
{
    return ExplainMessage(datagram, length, nullptr, context);
}

std::string DecodeHartResponse(const CHartResponse& response, const HartReplyContext& context)
{
    const std::vector<uint8_t>& datagram = response.Datagram();
    // The frame its decoding read, unless it kept fewer data bytes than the
    // header claims and arrived (a message longer than any the client takes).
    const bool whole = datagram.size() >= kMessageHeaderSize &&
                       MessageDataInUse(datagram.data(), datagram.size()) == response.GetDataLength();
    return ExplainMessage(datagram.data(), datagram.size(), whole ? &response.Frame() : nullptr, context);
}
