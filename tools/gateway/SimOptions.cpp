#include "gateway/SimOptions.h"

#include <fstream>
#include <optional>
#include <sstream>

#include "gateway/SimReplies.h"
#include "platform/NameResolution.h"
#include "platform/SecretFile.h"
#include "text/TextError.h"
#include "text/TextTrim.h"

namespace {

struct FaultName {
    const char* name;
    SimFault fault;
    bool takesValue;
    bool needsValue;
};

constexpr FaultName kFaultNames[] = {
    {"refuse-session", SimFault::RefuseSession, true, false},
    {"wrong-msg-type", SimFault::WrongMsgType, false, false},
    {"wrong-version", SimFault::WrongVersion, false, false},
    {"bad-msg-id", SimFault::BadMsgId, false, false},
    {"no-reply", SimFault::NoReply, false, false},
    {"delay", SimFault::Delay, true, true},
    {"short", SimFault::Short, false, false},
    {"claims-more", SimFault::ClaimsMore, false, false},
    {"oversized", SimFault::Oversized, false, false},
    {"response-code", SimFault::ResponseCode, true, true},
    {"wrong-command", SimFault::WrongCommand, true, false},
    {"wrong-tran-id", SimFault::WrongTranId, false, false},
    {"cut-sub-device-reply", SimFault::CutSubDeviceReply, true, false},
};

constexpr unsigned long kMaxDelayMs = 600000;
constexpr unsigned long kMaxSessions = 65535;
constexpr unsigned long kMaxChannels = 256;
constexpr unsigned long kMaxTurnaroundMs = 10000;
constexpr unsigned long kMaxDelayedBuffers = 1024;

// A whole unsigned number not above max: decimal, or hexadecimal with 0x.
// With hex set, hexadecimal with or without 0x.
unsigned long ParseNumber(const std::string& text, unsigned long max, bool hex, const std::string& what)
{
    std::string digits = text;
    int base = hex ? 16 : 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    }
    if (digits.empty() || digits.size() > 8) throw CTextError(what + ": not a number: \"" + text + "\"");
    unsigned long value = 0;
    for (char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else throw CTextError(what + ": not a number: \"" + text + "\"");
        value = value * static_cast<unsigned long>(base) + digit;
    }
    if (value > max) throw CTextError(what + ": " + text + " is above " + std::to_string(max));
    return value;
}

SimDevice MakeDevice(const std::string& type, const std::string& id, const std::string& revision,
                     const std::string& tag)
{
    SimDevice device;
    device.expandedDeviceType = static_cast<uint16_t>(ParseNumber(type, 0xFFFF, true, "device type"));
    device.deviceId = static_cast<uint32_t>(ParseNumber(id, 0xFFFFFF, true, "device ID"));
    device.hartRevision = static_cast<uint8_t>(ParseNumber(revision, 255, false, "HART revision"));
    device.tag = tag;
    return device;
}

void ApplySelector(SimFaultRule& rule, const std::string& selector, const std::string& description)
{
    std::stringstream parts(selector);
    std::string part;
    while (std::getline(parts, part, ',')) {
        if (part.rfind("dev=", 0) == 0) {
            rule.deviceId = static_cast<uint32_t>(ParseNumber(part.substr(4), 0xFFFFFF, true, "--fault dev"));
        } else if (part.rfind("cmd=", 0) == 0) {
            rule.command = static_cast<int>(ParseNumber(part.substr(4), 0xFFFF, false, "--fault cmd"));
        } else {
            throw CTextError("--fault: unknown selector \"" + part + "\" in \"" + description + "\"");
        }
    }
}

std::string FormatHex6(uint32_t value)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "000000";
    for (int i = 5; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

} // namespace

SimDevice ParseSimDevice(const std::string& description)
{
    const std::size_t first = description.find(':');
    const std::size_t second = first == std::string::npos ? first : description.find(':', first + 1);
    const std::size_t third = second == std::string::npos ? second : description.find(':', second + 1);
    if (third == std::string::npos) throw CTextError("not TYPE:ID:REV:TAG: \"" + description + "\"");
    return MakeDevice(description.substr(0, first), description.substr(first + 1, second - first - 1),
                      description.substr(second + 1, third - second - 1), description.substr(third + 1));
}

std::vector<SimDevice> ParseSimDeviceList(const std::string& text)
{
    std::vector<SimDevice> devices;
    std::stringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string trimmed = TrimWhiteSpace(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        std::stringstream fields(trimmed);
        std::string type, id, revision;
        fields >> type >> id >> revision;
        std::string tag;
        std::getline(fields, tag);
        if (revision.empty()) {
            throw CTextError("line " + std::to_string(number) + ": not \"type id revision tag\"");
        }
        try {
            devices.push_back(MakeDevice(type, id, revision, TrimWhiteSpace(tag)));
        } catch (const CTextError& error) {
            throw CTextError("line " + std::to_string(number) + ": " + error.GetText());
        }
    }
    return devices;
}

SimFaultRule ParseSimFault(const std::string& description)
{
    const std::size_t at = description.find('@');
    const std::string head = description.substr(0, at);
    const std::size_t equals = head.find('=');
    const std::string name = head.substr(0, equals);
    const FaultName* found = nullptr;
    for (const FaultName& candidate : kFaultNames) {
        if (name == candidate.name) found = &candidate;
    }
    if (found == nullptr) throw CTextError("--fault: unknown fault \"" + name + "\"");
    if (equals == std::string::npos && found->needsValue) {
        throw CTextError("--fault: " + name + " needs a value (" + name + "=N)");
    }
    if (equals != std::string::npos && !found->takesValue) {
        throw CTextError("--fault: " + name + " takes no value");
    }

    SimFaultRule rule{found->fault, std::nullopt, std::nullopt, 0, 0};
    if (equals != std::string::npos) {
        const std::string value = head.substr(equals + 1);
        if (found->fault == SimFault::Delay) {
            rule.delayMs = static_cast<int>(ParseNumber(value, kMaxDelayMs, false, "--fault delay"));
        } else {
            rule.value = static_cast<uint8_t>(ParseNumber(value, 255, false, "--fault " + name));
        }
    }
    if (at != std::string::npos) ApplySelector(rule, description.substr(at + 1), description);
    return rule;
}

std::vector<SimDevice> DefaultSimDevices()
{
    return {
        SimDevice{0x260A, 0x000101, 7, "PT-101"},
        SimDevice{0x260B, 0x000102, 5, "TT-102"},
        SimDevice{0x260C, 0x000103, 6, "LT-103"},
    };
}

SimOptions ParseSimOptions(const std::vector<std::string>& arguments, const SimFileReader& readFile)
{
    SimOptions options;
    bool devicesGiven = false;
    SecureCredentials secure;
    std::string pskFile;
    bool staticValues = false;
    std::string loopOptionGiven;    // a loop option, which needs --loop-timing
    std::string delayedOptionGiven; // a delayed-response option, which needs --delayed-responses
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string option = arguments[i];
        std::optional<std::string> inlineValue;
        const std::size_t equals = option.find('=');
        if (option.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = option.substr(equals + 1);
            option = option.substr(0, equals);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) throw CTextError(option + ": a value is missing");
            return arguments[++i];
        };
        auto noValue = [&] {
            if (inlineValue) throw CTextError(option + " takes no value");
        };

        GatewaySimConfig& config = options.config;
        if (option == "--help" || option == "-h") {
            noValue();
            options.help = true;
        } else if (option == "--version") {
            noValue();
            options.version = true;
        } else if (option == "--address") {
            config.address = value();
            if (!ParseNumericAddress(config.address)) {
                throw CTextError("--address: not a dotted IPv4 or an IPv6 address: \"" + config.address + "\"");
            }
        } else if (option == "--port") {
            config.port = static_cast<uint16_t>(ParseNumber(value(), 0xFFFF, false, "--port"));
        } else if (option == "--device") {
            const std::string description = value();
            try {
                config.devices.push_back(ParseSimDevice(description));
            } catch (const CTextError& error) {
                throw CTextError(std::string("--device: ") + error.GetText());
            }
            devicesGiven = true;
        } else if (option == "--devices-file") {
            const std::string path = value();
            try {
                const std::vector<SimDevice> listed = ParseSimDeviceList(readFile(path));
                config.devices.insert(config.devices.end(), listed.begin(), listed.end());
            } catch (const CTextError& error) {
                throw CTextError("--devices-file " + path + ": " + error.GetText());
            }
            devicesGiven = true;
        } else if (option == "--gateway") {
            const std::string description = value();
            try {
                config.gateway = ParseSimDevice(description);
            } catch (const CTextError& error) {
                throw CTextError(std::string("--gateway: ") + error.GetText());
            }
        } else if (option == "--kind") {
            const std::string kind = value();
            if (kind == "parts") config.kind = SimGatewayKind::Parts;
            else if (kind == "io-system") config.kind = SimGatewayKind::IoSystem;
            else if (kind == "wireless") config.kind = SimGatewayKind::Wireless;
            else throw CTextError("--kind: not parts, io-system or wireless: \"" + kind + "\"");
        } else if (option == "--count") {
            config.reportedDeviceCount = static_cast<uint16_t>(ParseNumber(value(), 0xFFFF, false, "--count"));
        } else if (option == "--per-reply") {
            config.entriesPerReply = static_cast<unsigned>(ParseNumber(value(), kMaxListEntries, false, "--per-reply"));
        } else if (option == "--long-cmd0") {
            noValue();
            config.longCmd0Reply = true;
        } else if (option == "--revision-identity") {
            noValue();
            config.revisionIdentity = true;
        } else if (option == "--static-values") {
            noValue();
            staticValues = true;
        } else if (option == "--max-sessions") {
            config.maxSessions = static_cast<unsigned>(ParseNumber(value(), kMaxSessions, false, "--max-sessions"));
        } else if (option == "--other-port") {
            noValue();
            config.replyFromOtherPort = true;
        } else if (option == "--fault") {
            config.faults.push_back(ParseSimFault(value()));
        } else if (option == "--burst") {
            config.bursts.push_back(ParseSimBurst(value()));
        } else if (option == "--publish-to-all") {
            noValue();
            config.publishToAll = true;
        } else if (option == "--loop-timing") {
            noValue();
            config.loopTiming = true;
        } else if (option == "--channels") {
            config.channels = static_cast<unsigned>(ParseNumber(value(), kMaxChannels, false, "--channels"));
            if (config.channels == 0) throw CTextError("--channels: 0 is below 1");
            loopOptionGiven = option;
        } else if (option == "--turnaround") {
            config.turnaroundMs = static_cast<int>(ParseNumber(value(), kMaxTurnaroundMs, false, "--turnaround"));
            loopOptionGiven = option;
        } else if (option == "--delayed-responses") {
            noValue();
            config.delayedResponses = true;
        } else if (option == "--delay-threshold") {
            config.delayThresholdMs = static_cast<int>(ParseNumber(value(), kMaxDelayMs, false, "--delay-threshold"));
            delayedOptionGiven = option;
        } else if (option == "--delayed-buffers") {
            config.delayedBuffers =
                static_cast<unsigned>(ParseNumber(value(), kMaxDelayedBuffers, false, "--delayed-buffers"));
            delayedOptionGiven = option;
        } else if (option == "--delayed-timeout") {
            config.delayedTimeoutMs = static_cast<int>(ParseNumber(value(), kMaxDelayMs, false, "--delayed-timeout"));
            delayedOptionGiven = option;
        } else if (option == "--tcp") {
            noValue();
            config.tcp = true;
        } else if (option == "--tls") {
            noValue();
            config.tls = true;
        } else if (option == "--dtls") {
            noValue();
            config.dtls = true;
        } else if (option == "--psk-identity") {
            secure.pskIdentity = value();
        } else if (option == "--psk-file") {
            pskFile = value();
        } else if (option == "--cert") {
            secure.certFile = value();
        } else if (option == "--key") {
            secure.keyFile = value();
        } else if (option == "--ca-file") {
            secure.caFile = value();
        } else if (option == "--verbose" || option == "-v") {
            noValue();
            config.verbose = true;
        } else {
            throw CTextError("unknown option \"" + arguments[i] + "\"");
        }
    }
    if (!loopOptionGiven.empty() && !options.config.loopTiming) {
        throw CTextError(loopOptionGiven + ": only with --loop-timing");
    }
    if (!delayedOptionGiven.empty() && !options.config.delayedResponses) {
        throw CTextError(delayedOptionGiven + ": only with --delayed-responses");
    }
    if (!devicesGiven) options.config.devices = DefaultSimDevices();
    for (const SimBurst& burst : options.config.bursts) {
        if (FindSimDevice(options.config, burst.deviceId) == nullptr) {
            throw CTextError("--burst: no device has the ID " + FormatHex6(burst.deviceId));
        }
    }
    if (secure.pskIdentity.empty() != pskFile.empty()) throw CTextError("--psk-identity and --psk-file go together");
    if (secure.certFile.empty() != secure.keyFile.empty()) throw CTextError("--cert and --key go together");
    const bool secured = options.config.tls || options.config.dtls;
    if (!secured && (!pskFile.empty() || !secure.certFile.empty() || !secure.caFile.empty()))
        throw CTextError("--psk-identity, --psk-file, --cert, --key and --ca-file need --tls or --dtls");
    if (secured && pskFile.empty() && secure.certFile.empty())
        throw CTextError("--tls and --dtls need a pre-shared key (--psk-identity, --psk-file) or --cert and --key");
    if (!pskFile.empty()) {
        std::string reason;
        if (!ReadHexKeyFile(pskFile, secure.pskKey, reason)) throw CTextError("--psk-file: " + reason);
    }
    if (secured) options.config.credentials = std::make_shared<SecureCredentials>(secure);
    options.config.values = staticValues ? SimValueMode::Fixed : SimValueMode::Moving;
    return options;
}

std::string SimUsage()
{
    return "Usage: udptalvane-gateway [options]\n"
           "A simulated HART-over-UDP gateway with HART devices behind it.\n"
           "It answers session initiate (message id 0), session close (message id 1),\n"
           "keep-alive (message id 2, answered with no data) and HART PDUs (message\n"
           "id 3) with message type 1 and status 0, and HART replies with response\n"
           "code 0. A session is held per client address and port until the client\n"
           "closes it or is silent for longer than the inactivity close time it asked\n"
           "for; every datagram from it, a keep-alive too, counts as activity.\n"
           "Every reply goes out at once unless --loop-timing, --delayed-responses or\n"
           "a delay fault hold it back.\n"
           "\n"
           "Options:\n"
           "  --address A          listen on the address A, IPv4 or IPv6 (default 127.0.0.1)\n"
           "  --port N             listen on UDP port N (default 20004; 0 picks a free\n"
           "                       port, printed on the first line)\n"
           "  --gateway T:I:R:TAG  the gateway's expanded device type T and device ID I\n"
           "                       (hexadecimal), HART revision R and tag\n"
           "                       (default 26FF:000001:7:VELNGW01)\n"
           "  --device T:I:R:TAG   a device behind the gateway, same form; repeat for\n"
           "                       more devices, listed in the order given\n"
           "  --devices-file F     devices from file F: one per line,\n"
           "                       \"type id revision tag\", '#' starts a comment line\n"
           "                       (without --device and --devices-file: 260A:000101:7:PT-101,\n"
           "                       260B:000102:5:TT-102, 260C:000103:6:LT-103)\n"
           "  --kind K             the kind of gateway: parts (the default: device count\n"
           "                       Cmd 128 and device list Cmd 170), io-system (a HART 7\n"
           "                       I/O system: Cmd 74, 75, 77, 84, 85 and 86, its devices\n"
           "                       on I/O cards of 4 channels, device P on loop P mod\n"
           "                       --channels; 128 and 170 get response code 64) or\n"
           "                       wireless (io-system and the network commands 814, 832\n"
           "                       and 840, carried by Cmd 31)\n"
           "  --count N            the device count that Cmd 128 reports (default: the\n"
           "                       number of devices listed)\n"
           "  --per-reply N        Cmd 170 entries per reply, 0 to 50 (default 8)\n"
           "  --long-cmd0          answer the short-address Cmd 0 with a long-address frame\n"
           "  --revision-identity  answer Cmd 0 in the layout of each device's HART\n"
           "                       revision (12 bytes up to 5, 17 for 6, 22 from 7);\n"
           "                       without it every Cmd 0 reply has the 22-byte form\n"
           "  --static-values      keep the process values fixed (PV 50 kPa + 0.25 kPa\n"
           "                       times the low 4 bits of the device ID, SV 21.5 degC);\n"
           "                       without it they move with the time since the start\n"
           "                       (see below)\n"
           "  --max-sessions N     hold at most N sessions at once (default: no limit);\n"
           "                       a session initiate beyond them gets status 15\n"
           "                       (all sessions in use)\n"
           "  --other-port         reply from a second socket on another port (printed on\n"
           "                       the second line); requests to either port are answered\n"
           "  --loop-timing        a request to a device takes the time its frames need on\n"
           "                       a 1200 bit/s loop: 11 bits a character, preambles\n"
           "                       included (at least 5 each way), plus the device's\n"
           "                       turnaround; a short-address request to an empty polling\n"
           "                       address holds the loop for its frame and the slave\n"
           "                       time-out of 28 characters (about 257 ms). A Cmd 3 takes\n"
           "                       about 515 ms. A loop carries one transaction at a time,\n"
           "                       in the order they came; the gateway answers its own\n"
           "                       commands at once\n"
           "  --channels N         with --loop-timing: N loops that run in parallel, as a\n"
           "                       multiplexer's do; device K of the list (the first\n"
           "                       is 0) is on loop K mod N, a polling address P on loop\n"
           "                       P mod N (default 1, at most 256)\n"
           "  --turnaround MS      with --loop-timing: a device's time from the end of a\n"
           "                       request to the start of its reply (default 20)\n"
           "  --delayed-responses  a request whose reply would take longer than the\n"
           "                       threshold is answered at once with response code 33\n"
           "                       (delayed response initiated) and held; repeats of it\n"
           "                       (same device, command and data) get 34 (delayed\n"
           "                       response running) until its reply is ready, then the\n"
           "                       reply; a ready reply not collected within the time-out\n"
           "                       is freed and the next repeat gets 35 (delayed response\n"
           "                       dead); with every buffer taken a new one gets 32 (busy)\n"
           "  --delay-threshold MS with --delayed-responses: the threshold (default 100)\n"
           "  --delayed-buffers N  with --delayed-responses: delayed replies held at once\n"
           "                       (default 8)\n"
           "  --delayed-timeout MS with --delayed-responses: how long a ready reply waits\n"
           "                       for its repeat (default 30000)\n"
           "  --burst DEV:CMD:PERIOD_MS  the device with ID DEV (hexadecimal) publishes\n"
           "                       the reply of command CMD every PERIOD_MS milliseconds\n"
           "                       (0.1 to 3600000, up to three decimals) in a burst\n"
           "                       frame, sent as a message of type 2 (published) to each\n"
           "                       session that subscribed with Cmd 533; with\n"
           "                       --loop-timing a burst holds its device's loop for its\n"
           "                       frame. A fourth part :bad-check or :truncated sends\n"
           "                       each with a wrong check byte or cut short. Repeat for\n"
           "                       more bursts\n"
           "  --publish-to-all     send published messages to every session, subscribed\n"
           "                       or not\n"
           "  --fault SPEC         misbehave; repeat for more faults. SPEC is\n"
           "                       NAME[=VALUE][@dev=ID][,cmd=N] (ID hexadecimal): the fault\n"
           "                       hits every request, or only the device ID, or only\n"
           "                       command N of it. A session initiate is hit only by\n"
           "                       faults without @. NAME is one of:\n"
           "                         refuse-session[=S]  session reply with status S (default 8)\n"
           "                         wrong-msg-type      reply with message type 0\n"
           "                         wrong-version       reply with version 2\n"
           "                         bad-msg-id          reply with message id 5\n"
           "                         no-reply            answer nothing\n"
           "                         delay=MS            answer after MS milliseconds\n"
           "                         short               reply of 7 bytes\n"
           "                         claims-more         byte count claims 16 bytes more\n"
           "                         oversized           reply of 600 bytes\n"
           "                         response-code=N     HART reply with response code N and\n"
           "                                             no payload\n"
           "                         wrong-command[=N]   HART reply for command N (default:\n"
           "                                             the request's command + 1)\n"
           "                         wrong-tran-id       reply with the request's transaction\n"
           "                                             id + 1\n"
           "                         cut-sub-device-reply[=N]  a Cmd 77 reply's embedded\n"
           "                                             frame cut by N bytes (default 3)\n"
           "                       e.g. no-reply, delay=200, wrong-version@dev=0x000003,\n"
           "                       response-code=5@dev=0x000002,cmd=13\n"
           "  --tcp                listen on the same port over TCP too (both at once):\n"
           "                       one session per connection, each message framed by\n"
           "                       its byte count, every --fault as over UDP\n"
           "  --tls                the TCP port speaks TLS 1.2 or 1.3 only (implies --tcp)\n"
           "  --dtls               the UDP port speaks DTLS 1.2 only, one session at a time\n"
           "  --psk-identity ID    the identity of the pre-shared key of --tls and --dtls\n"
           "  --psk-file F         the pre-shared key as hexadecimal digits in file F, which\n"
           "                       only its owner may read\n"
           "  --cert F, --key F    the gateway's certificate and private key (PEM)\n"
           "  --ca-file F          ask clients for a certificate signed by a CA in F\n"
           "  --verbose, -v        print every datagram and what became of it, a line each:\n"
           "                       \"rx <from> <hex bytes>\", \"tx <to> <hex bytes>\",\n"
           "                       \"drop <from> <reason>\", \"note <from> <what a fault did>\",\n"
           "                       \"wait <from> <MS> ms\" (a reply held back by a delay\n"
           "                       fault or the loop, before its reply)\n"
           "                       \"pub <to> <hex bytes>\" (a published message)\n"
           "                       and \"fail <to> <hex bytes>\" (a send that failed)\n"
           "  --help, -h           print this text\n"
           "  --version            print the version\n"
           "\n"
           "Commands: 0 identity (HART 7 form unless --revision-identity), 12 message,\n"
           "13 packed tag, descriptor and date, 16 final assembly number, 20 long tag,\n"
           "48 additional status (all clear); a device also answers 1 (PV in kPa),\n"
           "2 (loop current and percent of range), 3 (loop current and four variables:\n"
           "kPa, degC, mA, percent), 9 (device variables 0-3 and 244-249 with status and\n"
           "a time stamp), 14 (transducer limits) and 15 (range 0-100 kPa, linear);\n"
           "the gateway also answers 128 (device count in payload bytes 8-9)\n"
           "and 170 (connected devices from the index in data bytes 1-2; payload: entries\n"
           "in this reply, the index in 2 bytes, then type (2) and device ID (3) per entry),\n"
           "533 (subscribe: unique ID, 5 bytes, all zero for every device, and 16 bits of\n"
           "flags; any flag set subscribes the session) and 532 (the session's flags).\n"
           "Every other command echoes its data. A request for an address that no device\n"
           "has, and a malformed datagram, get no reply, as from a device that is not\n"
           "there. A wrong check byte is not refused.\n"
           "Process values: each device's PV is 50 kPa + 0.25 kPa times the low 4 bits of\n"
           "its ID, plus a sine of 10 kPa over a minute, a ramp of 0.2 kPa a minute that\n"
           "starts again every hour, and noise of at most 0.05 kPa from a fixed seed, so\n"
           "two runs give the same values at the same time since their start; SV is\n"
           "21.5 degC plus a sine of 1.5 degC over five minutes. Loop current (4-20 mA,\n"
           "TV) and percent of range (QV) follow the PV over its 0-100 kPa range.\n"
           "The program runs until SIGINT or SIGTERM.\n";
}

std::string ReadSimTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CTextError("cannot open the file");
    std::stringstream content;
    content << file.rdbuf();
    if (file.bad()) throw CTextError("cannot read the file");
    return content.str();
}
