#include "gateway/SimReplies.h"

#include <algorithm>
#include <bit>

#include "bytes/ByteOrder.h"
#include "bytes/HexText.h"
#include "gateway/SimIoSystem.h"
#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "messages/HartSubscription.h"

namespace {

constexpr uint8_t kProtocolVersion = 1;
constexpr uint8_t kRequestType = 0;
constexpr uint8_t kResponseType = 1;


constexpr uint8_t kLongReplyDelimiter = 0x86;
constexpr uint8_t kShortReplyDelimiter = 0x06;
// Bit 7 of a short address: the request came from the primary master.
constexpr uint8_t kPrimaryMasterBit = 0x80;
constexpr uint8_t kPreamble = 0xFF;
constexpr std::size_t kMaxPreambles = 20;
constexpr std::size_t kMaxPayload = 253; // byte count 255 with response code and device status

// Identity bytes the simulated devices share.
constexpr uint8_t kDeviceRevision = 1;
constexpr uint8_t kSoftwareRevision = 1;
constexpr uint8_t kHardwareRevisionAndSignalling = (1 << 3) | 0; // revision 1, signalling code 0
constexpr uint8_t kMaxDeviceVariables = 4;
constexpr uint8_t kDeviceProfile = 1;
constexpr uint8_t kTagCharacters = 8;
constexpr uint8_t kDescriptorCharacters = 16;
constexpr std::size_t kLongTagBytes = 32;
constexpr std::size_t kDeviceCountPayloadBytes = 15;
constexpr std::size_t kListEntryBytes = 5;
const char* const kDescriptor = "UDPTALVANE SIM";
// Date of Cmd 13: day, month, year - 1900.
constexpr std::array<uint8_t, 3> kDate = {1, 1, 124};

// Fault effects.
constexpr uint8_t kDefaultRefusedStatus = 0x08;
constexpr uint8_t kDefaultErrorCode = 5;
// Not a response, and not a published message (type 2), which a client never
// takes as a reply: a request's type.
constexpr uint8_t kWrongMsgType = 0;
constexpr uint8_t kWrongVersion = 2;
constexpr uint8_t kBadMsgId = 5;
constexpr std::size_t kShortReply = 7;
constexpr std::size_t kOversizedReply = 600;
constexpr uint16_t kClaimedExtra = 16;
constexpr uint8_t kTooFewDataBytes = 5;

std::string HexAddress(const std::array<uint8_t, 5>& address, bool longAddress)
{
    return HexBytes(address.data(), longAddress ? address.size() : 1, HexSpacing::Between);
}

std::optional<SimRequestHeader> DecodeHeader(const uint8_t* datagram, std::size_t length, std::string& reason)
{
    if (datagram == nullptr || length < kMessageHeaderSize) {
        reason = "shorter than a message header";
        return std::nullopt;
    }
    SimRequestHeader header;
    header.version = datagram[0];
    header.msgType = datagram[1];
    header.msgId = datagram[2];
    header.status = datagram[3];
    header.tranId = GetBigEndian16(datagram + 4);
    header.byteCount = GetBigEndian16(datagram + 6);
    if (header.version != kProtocolVersion) {
        reason = "version " + std::to_string(header.version);
        return std::nullopt;
    }
    if (header.msgType != kRequestType) {
        reason = "message type " + std::to_string(header.msgType);
        return std::nullopt;
    }
    if (header.byteCount < kMessageHeaderSize || header.byteCount > length) {
        reason = "byte count " + std::to_string(header.byteCount) + " for " + std::to_string(length) + " bytes";
        return std::nullopt;
    }
    return header;
}

// Whether the long address of the request is the device's; the master and
// burst-mode bits of the first byte are not part of it.
bool MatchesLongAddress(std::array<uint8_t, 5> address, const SimDevice& device)
{
    address[0] &= kAddressMask;
    return address == LongAddress(device.expandedDeviceType, device.deviceId);
}

// The addressed device: the gateway first, then the list; none when no one
// has the address. A short address reaches the gateway at polling address 0.
const SimDevice* FindTarget(const GatewaySimConfig& config, const SimHartRequest& request)
{
    if (!request.longAddress) return (request.address[0] & kAddressMask) == 0 ? &config.gateway : nullptr;
    if (MatchesLongAddress(request.address, config.gateway)) return &config.gateway;
    for (const SimDevice& device : config.devices) {
        if (MatchesLongAddress(request.address, device)) return &device;
    }
    return nullptr;
}

// The rules for a session start: those for every request.
std::vector<SimFaultRule> SessionRules(const GatewaySimConfig& config)
{
    std::vector<SimFaultRule> rules;
    for (const SimFaultRule& rule : config.faults) {
        if (!rule.deviceId && !rule.command) rules.push_back(rule);
    }
    return rules;
}

std::vector<SimFaultRule> DeviceRules(const GatewaySimConfig& config, const SimDevice& target, unsigned command)
{
    std::vector<SimFaultRule> rules;
    for (const SimFaultRule& rule : config.faults) {
        if (rule.deviceId && *rule.deviceId != target.deviceId) continue;
        if (rule.command && static_cast<unsigned>(*rule.command) != command) continue;
        rules.push_back(rule);
    }
    return rules;
}

const SimFaultRule* FindRule(const std::vector<SimFaultRule>& rules, SimFault fault)
{
    for (const SimFaultRule& rule : rules) {
        if (rule.fault == fault) return &rule;
    }
    return nullptr;
}

void AddNote(SimHandling& handling, const std::string& note)
{
    handling.note += (handling.note.empty() ? "" : ", ") + note;
}

// Wraps the reply data in a message and applies the message faults.
void FinishReply(SimHandling& handling, const std::vector<SimFaultRule>& rules, const SimRequestHeader& request,
                 uint8_t status, std::vector<uint8_t> data)
{
    if (FindRule(rules, SimFault::NoReply)) {
        AddNote(handling, "no reply (fault)");
        return;
    }
    uint8_t version = kProtocolVersion;
    uint8_t msgType = kResponseType;
    uint8_t msgId = request.msgId;
    if (FindRule(rules, SimFault::WrongMsgType)) msgType = kWrongMsgType;
    if (FindRule(rules, SimFault::WrongVersion)) version = kWrongVersion;
    if (FindRule(rules, SimFault::BadMsgId)) msgId = kBadMsgId;
    if (FindRule(rules, SimFault::Oversized)) data.resize(kOversizedReply - kMessageHeaderSize, 0);

    uint16_t tranId = request.tranId;
    if (FindRule(rules, SimFault::WrongTranId)) tranId = static_cast<uint16_t>(tranId + 1);
    std::vector<uint8_t> message = EncodeSimMessage(version, msgType, msgId, status, tranId, data);
    if (FindRule(rules, SimFault::ClaimsMore)) {
        const unsigned claimed = static_cast<unsigned>(message.size()) + kClaimedExtra;
        PutBigEndian16(message.data() + 6, static_cast<uint16_t>(claimed & 0xFFFF));
    }
    if (FindRule(rules, SimFault::Short)) message.resize(kShortReply);
    for (const SimFaultRule& rule : rules) {
        if (rule.fault == SimFault::Delay) handling.delayMs = std::max(handling.delayMs, rule.delayMs);
    }
    handling.replies.push_back(std::move(message));
}

void HandleSessionInitiate(const GatewaySimConfig& config, const SimRequestHeader& header, const uint8_t* data,
                           std::size_t dataLength, const SimRequestContext& context, SimHandling& handling)
{
    constexpr std::size_t kSessionData = 5;
    if (dataLength < kSessionData) {
        AddNote(handling, "session initiate with " + std::to_string(dataLength) + " data bytes");
        return;
    }
    const std::vector<SimFaultRule> rules = SessionRules(config);
    uint8_t status = 0;
    if (!context.sessionSlotFree) {
        status = kSimAllSessionsInUse;
        AddNote(handling, "all " + std::to_string(config.maxSessions) + " sessions in use");
    } else if (const SimFaultRule* refuse = FindRule(rules, SimFault::RefuseSession)) {
        status = refuse->value != 0 ? refuse->value : kDefaultRefusedStatus;
    }
    FinishReply(handling, rules, header, status, std::vector<uint8_t>(data, data + kSessionData));
    if (status == 0 && !handling.replies.empty()) {
        handling.session = SimSessionChange::Open;
        handling.inactivityMs = GetBigEndian32(data + 1);
    }
}

// A session close: the sender's session ends, answered or not.
void HandleSessionClose(const GatewaySimConfig& config, const SimRequestHeader& header, SimHandling& handling)
{
    handling.session = SimSessionChange::Close;
    FinishReply(handling, SessionRules(config), header, 0, {});
}

// The reply payload of an I/O system's own command (74, 75, 84, 85, 86, the
// wireless gateway's network commands) or response code 64 for the device
// count and list commands it does not have; none for any other command.
std::optional<std::vector<uint8_t>> IoSystemPayload(const GatewaySimConfig& config, const SimHartRequest& request,
                                                    uint8_t& responseCode)
{
    switch (request.command) {
    case HartCmd::kGatewayParameters:
    case HartCmd::kGatewayDeviceList:
        responseCode = kSimCommandNotImplemented;
        return std::vector<uint8_t>{};
    case HartCmd::kReadIoSystemCapabilities:
        return IoSystemCapabilitiesPayload(config);
    case HartCmd::kReadSubDeviceIdentity:
        return SubDeviceIdentityPayload(config, request.data, responseCode);
    case HartCmd::kReadIoChannelStatistics:
        return IoChannelStatisticsPayload(config, request.data, responseCode);
    case HartCmd::kReadSubDeviceStatistics:
        return SubDeviceStatisticsPayload(config, request.data, responseCode);
    case HartCmd::kPollSubDevice: {
        const std::optional<std::size_t> polled = PolledSimSubDevice(config, request.data, responseCode);
        return polled ? IdentityPayload(config.devices[*polled]) : std::vector<uint8_t>{};
    }
    default:
        break;
    }
    if (config.kind != SimGatewayKind::Wireless || request.command != HartCmd::kExtendedCommand ||
        request.data.size() < 2) {
        return std::nullopt;
    }
    const std::vector<uint8_t> rest(request.data.begin() + 2, request.data.end());
    std::optional<std::vector<uint8_t>> payload = WirelessPayload(config, request.effectiveCommand, rest, responseCode);
    if (!payload) return std::nullopt;
    // The reply carries the extended number first, as the request does.
    payload->insert(payload->begin(), request.data.begin(), request.data.begin() + 2);
    return payload;
}

// The reply payload of the request's command and its response code.
std::vector<uint8_t> CommandPayload(const GatewaySimConfig& config, const SimDevice& target,
                                    const SimHartRequest& request, const SimRequestContext& context,
                                    uint8_t& responseCode)
{
    const int64_t elapsedMs = context.elapsedMs;
    const bool isGateway = &target == &config.gateway;
    switch (request.command) {
    case HartCmd::kReadUniqueIdentifier:
        return config.revisionIdentity ? RevisionIdentityPayload(target) : IdentityPayload(target);
    case HartCmd::kReadTagDescriptorDate:
        return PackedTagPayload(target);
    case HartCmd::kReadLongTag:
        return LongTagPayload(target);
    case HartCmd::kReadMessage:
        return MessagePayload();
    case HartCmd::kReadFinalAssemblyNumber:
        return FinalAssemblyPayload(target);
    case HartCmd::kReadAdditionalDeviceStatus:
        return AdditionalStatusPayload();
    default:
        break;
    }
    if (!isGateway) {
        const SimProcessValues values = SimValuesAt(target, config.values, elapsedMs);
        switch (request.command) {
        case HartCmd::kReadPrimaryVariable:
            return PrimaryVariablePayload(values);
        case HartCmd::kReadLoopCurrentAndPercent:
            return LoopCurrentPayload(values);
        case HartCmd::kReadDynamicVariables:
            return DynamicVariablesPayload(values);
        case HartCmd::kReadDeviceVariablesWithStatus:
            if (request.data.empty()) {
                responseCode = kTooFewDataBytes;
                return {};
            }
            return DeviceVariablesPayload(values, request.data, elapsedMs);
        case HartCmd::kReadTransducerInformation:
            return TransducerPayload(target);
        case HartCmd::kReadDeviceInformation:
            return DeviceInformationPayload();
        default:
            break;
        }
    }
    if (isGateway && IsSimIoSystem(config)) {
        if (std::optional<std::vector<uint8_t>> payload = IoSystemPayload(config, request, responseCode)) {
            return *payload;
        }
    }
    if (isGateway && request.command == HartCmd::kGatewayParameters) {
        const std::size_t listed = std::min<std::size_t>(config.devices.size(), 0xFFFF);
        return DeviceCountPayload(config.reportedDeviceCount.value_or(static_cast<uint16_t>(listed)));
    }
    if (isGateway && request.effectiveCommand == HartCmd::kWriteClientSubscriptionFlags) {
        // The number's two bytes, then the unique ID and the flags.
        if (request.data.size() < 2 + kSubscriptionRequestBytes) {
            responseCode = kTooFewDataBytes;
            return {};
        }
        return std::vector<uint8_t>(request.data.begin(), request.data.begin() + 2 + kSubscriptionRequestBytes);
    }
    if (isGateway && request.effectiveCommand == HartCmd::kReadClientSubscriptionSummary) {
        if (request.data.size() < 2 + kSubscriptionUniqueIdBytes) {
            responseCode = kTooFewDataBytes;
            return {};
        }
        std::vector<uint8_t> payload(request.data.begin(), request.data.begin() + 2 + kSubscriptionUniqueIdBytes);
        AppendBigEndian16(payload, context.subscriptionFlags);
        return payload;
    }
    if (isGateway && request.command == HartCmd::kGatewayDeviceList) {
        // The index follows the first data byte; one byte of it is its low byte.
        unsigned index = 0;
        if (request.data.size() >= 3) {
            index = GetBigEndian16(request.data.data() + 1);
        } else if (request.data.size() == 2) {
            index = request.data[1];
        }
        return DeviceListPayload(config.devices, index, config.entriesPerReply);
    }
    return request.data;
}

// The request Cmd 77 carries after its card, channel and preamble count: a
// frame from its delimiter, with or without its check byte. None when it is
// cut short.
std::optional<SimHartRequest> EmbeddedRequest(const std::vector<uint8_t>& data)
{
    constexpr std::size_t kBefore = 3; // card, channel, transmit preamble count
    if (data.size() <= kBefore) return std::nullopt;
    std::vector<uint8_t> frame(data.begin() + kBefore, data.end());
    const bool longAddress = (frame[0] & kLongAddressFlag) != 0;
    const std::size_t header = 1 + (longAddress ? 5 + ((frame[0] >> 5) & 3) : 1) + 2;
    if (frame.size() < header) return std::nullopt;
    const std::size_t withoutCheck = header + frame[header - 1];
    if (frame.size() == withoutCheck) frame.push_back(XorCheckByte(frame.data(), frame.size()));
    std::optional<SimHartRequest> request = ParseSimHartRequest(frame.data(), frame.size());
    if (request) request->checkByteOk = true; // the I/O system makes the check byte
    return request;
}

// Cmd 77 to an I/O system: the embedded request goes to the sub-device on the
// card and channel, and its reply comes back after the card and channel,
// from its delimiter to its data (no check byte). A request cut short gets
// response code 5; a card, channel or address without that device, 2.
void HandleSubDeviceCommand(const GatewaySimConfig& config, const SimRequestHeader& header,
                            const SimHartRequest& request, const SimRequestContext& context, SimHandling& handling)
{
    auto answer = [&](uint8_t responseCode, const std::vector<uint8_t>& payload,
                      const std::vector<SimFaultRule>& rules) {
        std::vector<uint8_t> frame = BuildSimReplyFrame(kLongReplyDelimiter, request.address.data(),
                                                        request.address.size(), request.command, responseCode,
                                                        payload);
        FinishReply(handling, rules, header, 0, std::move(frame));
    };
    const std::vector<SimFaultRule> gatewayRules =
        DeviceRules(config, config.gateway, HartCmd::kSendCommandToSubDevice);
    const std::optional<SimHartRequest> embedded = EmbeddedRequest(request.data);
    if (!embedded) {
        AddNote(handling, "Cmd 77 with its embedded request cut short");
        answer(kSimTooFewDataBytes, {}, gatewayRules);
        return;
    }
    const SimIoChannel where{request.data[0], request.data[1]};
    std::optional<std::size_t> found;
    if (embedded->longAddress) found = FindSimSubDevice(config, where, embedded->address.data());
    if (!found) {
        AddNote(handling, "Cmd 77: no sub-device at " + HexAddress(embedded->address, embedded->longAddress) +
                              " on card " + std::to_string(where.card) + " channel " + std::to_string(where.channel));
        answer(kSimInvalidSelection, {}, gatewayRules);
        return;
    }
    const SimDevice& device = config.devices[*found];
    const std::vector<SimFaultRule> rules = DeviceRules(config, device, embedded->effectiveCommand);
    uint8_t responseCode = 0;
    std::vector<uint8_t> payload = CommandPayload(config, device, *embedded, context, responseCode);
    uint8_t command = embedded->command;
    if (const SimFaultRule* rule = FindRule(rules, SimFault::ResponseCode)) {
        responseCode = rule->value != 0 ? rule->value : kDefaultErrorCode;
        payload.clear();
    }
    if (const SimFaultRule* rule = FindRule(rules, SimFault::WrongCommand)) {
        command = rule->value != 0 ? rule->value : static_cast<uint8_t>(embedded->command + 1);
    }
    std::vector<uint8_t> inner = BuildSimReplyFrame(kLongReplyDelimiter, embedded->address.data(),
                                                    embedded->address.size(), command, responseCode, payload);
    const unsigned replyCharacters = static_cast<unsigned>(inner.size()) + kSimReplyPreambles;
    inner.pop_back(); // no check byte inside Cmd 77
    if (const SimFaultRule* rule = FindRule(rules, SimFault::CutSubDeviceReply)) {
        const std::size_t cut = std::min<std::size_t>(rule->value != 0 ? rule->value : 3, inner.size() - 1);
        inner.resize(inner.size() - cut);
        AddNote(handling, "Cmd 77 reply cut by " + std::to_string(cut) + " bytes (fault)");
    }
    const std::array<uint8_t, 2> card{where.card, where.channel};
    inner.insert(inner.begin(), card.begin(), card.end());
    answer(0, inner, rules);
    const unsigned requestCharacters = static_cast<unsigned>(
        std::max<std::size_t>(request.data[2], kSimRequestPreambles) + embedded->frameLength);
    handling.loop = SimLoopExchange{static_cast<unsigned>(*found % std::max(config.channels, 1u)), requestCharacters,
                                    handling.replies.empty() ? 0u : replyCharacters};
}

void HandlePdu(const GatewaySimConfig& config, const SimRequestHeader& header, const uint8_t* data,
               std::size_t dataLength, const SimRequestContext& context, SimHandling& handling)
{
    handling.frame = std::vector<uint8_t>(data, data + dataLength);
    const std::optional<SimHartRequest> request = ParseSimHartRequest(data, dataLength);
    if (!request) {
        AddNote(handling, "not a HART request frame");
        return;
    }
    if (!request->checkByteOk) AddNote(handling, "wrong check byte");
    handling.header = header;
    handling.request = request;
    const unsigned channels = std::max(config.channels, 1u);
    const unsigned requestCharacters =
        static_cast<unsigned>(std::max<std::size_t>(request->preambles, kSimRequestPreambles) + request->frameLength);
    const SimDevice* target = FindTarget(config, *request);
    if (target == nullptr) {
        AddNote(handling, "no device at address " + HexAddress(request->address, request->longAddress));
        // A poll of an empty short address goes out on the loop and times out.
        if (!request->longAddress) {
            handling.loop = SimLoopExchange{(request->address[0] & kAddressMask) % channels, requestCharacters, 0};
        }
        return;
    }

    if (target == &config.gateway && IsSimIoSystem(config) && request->longAddress &&
        request->command == HartCmd::kSendCommandToSubDevice) {
        HandleSubDeviceCommand(config, header, *request, context, handling);
        return;
    }
    const std::vector<SimFaultRule> rules = DeviceRules(config, *target, request->effectiveCommand);
    uint8_t responseCode = 0;
    std::vector<uint8_t> payload = CommandPayload(config, *target, *request, context, responseCode);
    uint8_t command = request->command;
    if (const SimFaultRule* rule = FindRule(rules, SimFault::ResponseCode)) {
        responseCode = rule->value != 0 ? rule->value : kDefaultErrorCode;
        payload.clear();
    }
    if (const SimFaultRule* rule = FindRule(rules, SimFault::WrongCommand)) {
        command = rule->value != 0 ? rule->value : static_cast<uint8_t>(request->command + 1);
    }

    std::vector<uint8_t> frame;
    if (request->longAddress) {
        frame = BuildSimReplyFrame(kLongReplyDelimiter, request->address.data(), request->address.size(), command,
                                   responseCode, payload);
    } else if (request->command == HartCmd::kReadUniqueIdentifier && config.longCmd0Reply) {
        HartLongAddress address = LongAddress(target->expandedDeviceType, target->deviceId);
        address[0] |= request->address[0] & kPrimaryMasterBit;
        frame = BuildSimReplyFrame(kLongReplyDelimiter, address.data(), address.size(), command, responseCode,
                                   payload);
    } else {
        frame = BuildSimReplyFrame(kShortReplyDelimiter, request->address.data(), 1, command, responseCode, payload);
    }
    const unsigned replyCharacters = static_cast<unsigned>(frame.size()) + kSimReplyPreambles;
    if (target == &config.gateway && request->effectiveCommand == HartCmd::kWriteClientSubscriptionFlags &&
        responseCode == 0 && payload.size() >= 2 + kSubscriptionRequestBytes) {
        handling.subscription = GetBigEndian16(payload.data() + 2 + kSubscriptionUniqueIdBytes);
    }
    FinishReply(handling, rules, header, 0, std::move(frame));
    if (target != &config.gateway) {
        const auto index = static_cast<unsigned>(target - config.devices.data());
        handling.loop = SimLoopExchange{index % channels, requestCharacters,
                                        handling.replies.empty() ? 0u : replyCharacters};
    }
}

// A keep-alive: answered with no data; it counts as activity of the session.
void HandleKeepAlive(const GatewaySimConfig& config, const SimRequestHeader& header, SimHandling& handling)
{
    FinishReply(handling, SessionRules(config), header, 0, {});
}

} // namespace

std::optional<SimRequestHeader> DecodeSimRequestHeader(const uint8_t* datagram, std::size_t length)
{
    std::string reason;
    return DecodeHeader(datagram, length, reason);
}

std::optional<SimHartRequest> ParseSimHartRequest(const uint8_t* frame, std::size_t length)
{
    if (frame == nullptr) return std::nullopt;
    std::size_t at = 0;
    while (at < length && at < kMaxPreambles && frame[at] == kPreamble) ++at;
    const std::size_t start = at;
    if (at >= length) return std::nullopt;
    const uint8_t delimiter = frame[at++];
    if ((delimiter & 0x07) != 0x02) return std::nullopt;

    SimHartRequest request;
    request.longAddress = (delimiter & kLongAddressFlag) != 0;
    const std::size_t addressLength = request.longAddress ? 5 : 1;
    const std::size_t expansion = request.longAddress ? (delimiter >> 5) & 3 : 0;
    // Address, expansion bytes, command and byte count.
    if (length - at < addressLength + expansion + 2) return std::nullopt;
    std::copy_n(frame + at, addressLength, request.address.begin());
    at += addressLength + expansion;
    request.command = frame[at++];
    const std::size_t byteCount = frame[at++];
    if (length - at < byteCount + 1) return std::nullopt;
    request.data.assign(frame + at, frame + at + byteCount);
    at += byteCount;

    request.checkByteOk = XorCheckByte(frame + start, at - start) == frame[at];
    request.preambles = start;
    request.frameLength = at + 1 - start;
    request.effectiveCommand = request.command;
    if (request.command == HartCmd::kExtendedCommand && request.data.size() >= 2) {
        request.effectiveCommand = GetBigEndian16(request.data.data());
    }
    return request;
}

std::vector<uint8_t> PackAscii(const std::string& text, std::size_t characters)
{
    std::vector<uint8_t> packed;
    packed.reserve(characters / 4 * 3);
    for (std::size_t group = 0; group + 4 <= characters; group += 4) {
        uint8_t values[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t position = group + i;
            unsigned char c = position < text.size() ? static_cast<unsigned char>(text[position]) : ' ';
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
            if (c < 0x20 || c > 0x5F) c = '?';
            values[i] = static_cast<uint8_t>(c & 0x3F);
        }
        packed.push_back(static_cast<uint8_t>(values[0] << 2 | values[1] >> 4));
        packed.push_back(static_cast<uint8_t>((values[1] & 0x0F) << 4 | values[2] >> 2));
        packed.push_back(static_cast<uint8_t>((values[2] & 0x03) << 6 | values[3]));
    }
    return packed;
}

std::vector<uint8_t> BuildSimReplyFrame(uint8_t delimiter, const uint8_t* address, std::size_t addressLength,
                                        uint8_t command, uint8_t responseCode, const std::vector<uint8_t>& payload)
{
    const std::size_t payloadLength = std::min(payload.size(), kMaxPayload);
    std::vector<uint8_t> frame;
    frame.reserve(1 + addressLength + 5 + payloadLength);
    frame.push_back(delimiter);
    frame.insert(frame.end(), address, address + addressLength);
    frame.push_back(command);
    frame.push_back(static_cast<uint8_t>(payloadLength + 2));
    frame.push_back(responseCode);
    frame.push_back(0); // device status
    frame.insert(frame.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(payloadLength));
    // Up to 1 + 5 + 2 + 255 = 263 bytes: more than an 8-bit count reaches.
    frame.push_back(XorCheckByte(frame.data(), frame.size()));
    return frame;
}

std::vector<uint8_t> EncodeSimMessage(uint8_t version, uint8_t msgType, uint8_t msgId, uint8_t status,
                                      uint16_t tranId, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> message = {version, msgType, msgId, status};
    AppendBigEndian16(message, tranId);
    AppendBigEndian16(message, static_cast<uint16_t>((kMessageHeaderSize + data.size()) & 0xFFFF));
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

std::vector<uint8_t> IdentityPayload(const SimDevice& device)
{
    std::vector<uint8_t> payload = {kExpansionCode};
    AppendBigEndian16(payload, device.expandedDeviceType);
    payload.push_back(kSimRequestPreambles);
    payload.push_back(device.hartRevision);
    payload.push_back(kDeviceRevision);
    payload.push_back(kSoftwareRevision);
    payload.push_back(kHardwareRevisionAndSignalling);
    payload.push_back(0); // flags
    AppendBigEndian24(payload, device.deviceId);
    payload.push_back(kSimReplyPreambles); // preambles from device to master
    payload.push_back(kMaxDeviceVariables);
    AppendBigEndian16(payload, 0); // configuration change counter
    payload.push_back(0); // extended field device status
    AppendBigEndian16(payload, 0); // manufacturer code: none given
    AppendBigEndian16(payload, 0); // private label distributor: none given
    payload.push_back(kDeviceProfile);
    return payload;
}

std::vector<uint8_t> RevisionIdentityPayload(const SimDevice& device)
{
    constexpr std::size_t kRevision5Bytes = 12;
    constexpr std::size_t kRevision6Bytes = 17;
    std::vector<uint8_t> payload = IdentityPayload(device);
    if (device.hartRevision <= 5) payload.resize(kRevision5Bytes);
    else if (device.hartRevision == 6) payload.resize(kRevision6Bytes);
    return payload;
}

std::vector<uint8_t> PackedTagPayload(const SimDevice& device)
{
    std::vector<uint8_t> payload = PackAscii(device.tag, kTagCharacters);
    const std::vector<uint8_t> descriptor = PackAscii(kDescriptor, kDescriptorCharacters);
    payload.insert(payload.end(), descriptor.begin(), descriptor.end());
    payload.insert(payload.end(), kDate.begin(), kDate.end());
    return payload;
}

std::vector<uint8_t> LongTagPayload(const SimDevice& device)
{
    std::vector<uint8_t> payload(kLongTagBytes, 0);
    std::copy_n(device.tag.begin(), std::min(device.tag.size(), kLongTagBytes), payload.begin());
    return payload;
}

std::vector<uint8_t> PrimaryVariablePayload(const SimProcessValues& values)
{
    std::vector<uint8_t> bytes{kSimUnitsKilopascal};
    AppendBigEndianFloat(bytes, values.pv);
    return bytes;
}

std::vector<uint8_t> LoopCurrentPayload(const SimProcessValues& values)
{
    std::vector<uint8_t> bytes;
    AppendBigEndianFloat(bytes, values.loopCurrent);
    AppendBigEndianFloat(bytes, values.percentOfRange);
    return bytes;
}

std::vector<uint8_t> DynamicVariablesPayload(const SimProcessValues& values)
{
    std::vector<uint8_t> bytes;
    AppendBigEndianFloat(bytes, values.loopCurrent);
    bytes.push_back(kSimUnitsKilopascal);
    AppendBigEndianFloat(bytes, values.pv);
    bytes.push_back(kSimUnitsDegreesCelsius);
    AppendBigEndianFloat(bytes, values.sv);
    bytes.push_back(kSimUnitsMilliampere);
    AppendBigEndianFloat(bytes, values.tv);
    bytes.push_back(kSimUnitsPercent);
    AppendBigEndianFloat(bytes, values.qv);
    return bytes;
}

namespace {

// One device variable of Cmd 9: classification, units and value.
struct SimSlot {
    uint8_t classification;
    uint8_t units;
    float value;
    uint8_t status;
};

constexpr uint8_t kClassNone = 0;
constexpr uint8_t kClassTemperature = 64;
constexpr uint8_t kClassPressure = 65;
constexpr uint8_t kUnitsNotUsed = 250;
constexpr uint8_t kStatusGood = 0xC0;    // process data good, not limited
constexpr uint8_t kStatusBad = 0x00;     // process data bad, not limited
constexpr uint32_t kNotANumber = 0x7FA00000;
constexpr std::size_t kMaxSlots = 8;
constexpr int64_t kTicksPerMs = 32;
constexpr int64_t kMsPerDay = 86400000;

SimSlot SlotOf(const SimProcessValues& values, uint8_t code)
{
    switch (code) {
    case 0:
    case 246: // PV
        return {kClassPressure, kSimUnitsKilopascal, values.pv, kStatusGood};
    case 1:
    case 247: // SV
        return {kClassTemperature, kSimUnitsDegreesCelsius, values.sv, kStatusGood};
    case 2:
    case 248: // TV
    case 245: // loop current
        return {kClassNone, kSimUnitsMilliampere, code == 245 ? values.loopCurrent : values.tv, kStatusGood};
    case 3:
    case 249: // QV
    case 244: // percent of range
        return {kClassNone, kSimUnitsPercent, code == 244 ? values.percentOfRange : values.qv, kStatusGood};
    default:
        return {kClassNone, kUnitsNotUsed, std::bit_cast<float>(kNotANumber), kStatusBad};
    }
}

} // namespace

std::vector<uint8_t> DeviceVariablesPayload(const SimProcessValues& values, const std::vector<uint8_t>& codes,
                                            int64_t elapsedMs)
{
    std::vector<uint8_t> bytes{0}; // extended device status
    for (std::size_t i = 0; i < codes.size() && i < kMaxSlots; ++i) {
        const SimSlot slot = SlotOf(values, codes[i]);
        bytes.push_back(codes[i]);
        bytes.push_back(slot.classification);
        bytes.push_back(slot.units);
        AppendBigEndianFloat(bytes, slot.value);
        bytes.push_back(slot.status);
    }
    const int64_t sinceMidnight = std::max<int64_t>(elapsedMs, 0) % kMsPerDay;
    AppendBigEndian32(bytes, static_cast<uint32_t>(sinceMidnight * kTicksPerMs));
    return bytes;
}

namespace {

const char* const kMessage = "SIMULATED BY UDPTALVANE-GATEWAY";
constexpr std::size_t kMessageCharacters = 32;
constexpr uint32_t kTransducerOffset = 0x100000;
constexpr float kUpperTransducerLimit = 250.0f;
constexpr float kLowerTransducerLimit = 0.0f;
constexpr float kMinimumSpan = 2.5f;
constexpr uint8_t kAlarmHigh = 0;
constexpr uint8_t kTransferLinear = 0;
constexpr float kDampingSeconds = 0.5f;
constexpr uint8_t kNotWriteProtected = 0;
constexpr uint8_t kReservedByte = 250;
constexpr uint32_t kFinalAssemblyBase = 400000;
constexpr std::size_t kAdditionalStatusBytes = 14;

} // namespace

std::vector<uint8_t> MessagePayload()
{
    return PackAscii(kMessage, kMessageCharacters);
}

std::vector<uint8_t> TransducerPayload(const SimDevice& device)
{
    std::vector<uint8_t> bytes;
    AppendBigEndian24(bytes, (device.deviceId + kTransducerOffset) & 0xFFFFFF);
    bytes.push_back(kSimUnitsKilopascal);
    AppendBigEndianFloat(bytes, kUpperTransducerLimit);
    AppendBigEndianFloat(bytes, kLowerTransducerLimit);
    AppendBigEndianFloat(bytes, kMinimumSpan);
    return bytes;
}

std::vector<uint8_t> DeviceInformationPayload()
{
    std::vector<uint8_t> bytes{kAlarmHigh, kTransferLinear, kSimUnitsKilopascal};
    AppendBigEndianFloat(bytes, kSimUpperRangeKpa);
    AppendBigEndianFloat(bytes, kSimLowerRangeKpa);
    AppendBigEndianFloat(bytes, kDampingSeconds);
    bytes.push_back(kNotWriteProtected);
    bytes.push_back(kReservedByte);
    bytes.push_back(0); // analog channel flags
    return bytes;
}

std::vector<uint8_t> FinalAssemblyPayload(const SimDevice& device)
{
    std::vector<uint8_t> bytes;
    AppendBigEndian24(bytes, (kFinalAssemblyBase + device.deviceId) & 0xFFFFFF);
    return bytes;
}

std::vector<uint8_t> AdditionalStatusPayload()
{
    return std::vector<uint8_t>(kAdditionalStatusBytes, 0);
}

std::vector<uint8_t> DeviceCountPayload(uint16_t count)
{
    std::vector<uint8_t> payload(kDeviceCountPayloadBytes, 0);
    PutBigEndian16(payload.data() + 8, count);
    return payload;
}

std::vector<uint8_t> DeviceListPayload(const std::vector<SimDevice>& devices, unsigned index, unsigned perReply)
{
    const std::size_t available = index < devices.size() ? devices.size() - index : 0;
    const std::size_t entries = std::min<std::size_t>({available, perReply, kMaxListEntries});
    std::vector<uint8_t> payload = {static_cast<uint8_t>(entries)};
    AppendBigEndian16(payload, static_cast<uint16_t>(index & 0xFFFF));
    payload.reserve(payload.size() + entries * kListEntryBytes);
    for (std::size_t i = 0; i < entries; ++i) {
        const SimDevice& device = devices[index + i];
        AppendBigEndian16(payload, device.expandedDeviceType);
        AppendBigEndian24(payload, device.deviceId);
    }
    return payload;
}

SimHandling HandleSimRequest(const GatewaySimConfig& config, const uint8_t* datagram, std::size_t length,
                             const SimRequestContext& context)
{
    SimHandling handling;
    std::string reason;
    const std::optional<SimRequestHeader> header = DecodeHeader(datagram, length, reason);
    if (!header) {
        AddNote(handling, "malformed request: " + reason);
        return handling;
    }
    const uint8_t* data = datagram + kMessageHeaderSize;
    const std::size_t dataLength = header->byteCount - kMessageHeaderSize;
    if (header->msgId == kMsgIdSessionInitiate) {
        HandleSessionInitiate(config, *header, data, dataLength, context, handling);
    } else if (header->msgId == kMsgIdSessionClose) {
        HandleSessionClose(config, *header, handling);
    } else if (header->msgId == kSimMsgIdKeepAlive) {
        HandleKeepAlive(config, *header, handling);
    } else if (header->msgId == kMsgIdHartPdu) {
        HandlePdu(config, *header, data, dataLength, context, handling);
    } else {
        AddNote(handling, "message id " + std::to_string(header->msgId) + " not served");
    }
    return handling;
}

std::vector<uint8_t> SimResponseCodeReply(const SimRequestHeader& header, const SimHartRequest& request,
                                          uint8_t responseCode)
{
    const uint8_t delimiter = request.longAddress ? kLongReplyDelimiter : kShortReplyDelimiter;
    const std::vector<uint8_t> frame = BuildSimReplyFrame(delimiter, request.address.data(),
                                                          request.longAddress ? request.address.size() : 1,
                                                          request.command, responseCode, {});
    return EncodeSimMessage(kProtocolVersion, kResponseType, header.msgId, 0, header.tranId, frame);
}

std::vector<uint8_t> SimRequestKey(const SimHartRequest& request)
{
    std::vector<uint8_t> key(request.address.begin(), request.address.begin() + (request.longAddress ? 5 : 1));
    key[0] &= kAddressMask; // the master and burst-mode bits are not the device's
    key.push_back(request.longAddress ? 1 : 0);
    key.push_back(request.command);
    key.insert(key.end(), request.data.begin(), request.data.end());
    return key;
}

void SetSimTranId(std::vector<uint8_t>& message, uint16_t tranId)
{
    if (message.size() >= 6) PutBigEndian16(message.data() + 4, tranId);
}

const SimDevice* FindSimDevice(const GatewaySimConfig& config, uint32_t deviceId)
{
    for (const SimDevice& device : config.devices) {
        if (device.deviceId == deviceId) return &device;
    }
    return nullptr;
}

std::vector<uint8_t> SimPublishedMessage(const GatewaySimConfig& config, const SimDevice& device,
                                         const SimBurst& burst, int64_t elapsedMs, uint16_t tranId)
{
    constexpr uint8_t kBurstDelimiter = 0x81; // long address, frame type 1 (BACK)
    constexpr uint8_t kBurstModeBit = 0x40;   // bit 6 of the first address byte
    constexpr uint8_t kPublishType = 2;
    SimHartRequest request;
    request.longAddress = true;
    request.command = burst.command;
    request.effectiveCommand = burst.command;
    // A Cmd 9 burst publishes the first device variables.
    if (burst.command == HartCmd::kReadDeviceVariablesWithStatus) request.data = {0, 1, 2, 3};
    SimRequestContext context;
    context.elapsedMs = elapsedMs;
    uint8_t responseCode = 0;
    const std::vector<uint8_t> payload = CommandPayload(config, device, request, context, responseCode);
    HartLongAddress address = LongAddress(device.expandedDeviceType, device.deviceId);
    address[0] |= kBurstModeBit;
    std::vector<uint8_t> frame =
        BuildSimReplyFrame(kBurstDelimiter, address.data(), address.size(), burst.command, responseCode, payload);
    switch (burst.defect) {
    case SimBurstDefect::None:
        break;
    case SimBurstDefect::BadCheck:
        frame.back() = static_cast<uint8_t>(frame.back() ^ 0x5A);
        break;
    case SimBurstDefect::Truncated:
        frame.resize(frame.size() / 2);
        break;
    }
    return EncodeSimMessage(kProtocolVersion, kPublishType, kMsgIdHartPdu, 0, tranId, frame);
}
