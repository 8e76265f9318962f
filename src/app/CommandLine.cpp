#include "app/CommandLine.h"

#include <charconv>
#include <cstdint>
#include <string_view>
#include <utility>

#include "outputs/MqttTopics.h"

namespace {

// One option of our own: its name, and whether it takes a value.
struct OptionName {
    std::string_view name;
    bool takesValue;
};
constexpr OptionName kOptions[] = {
    {"--help", false},   {"--version", false}, {"--decode", false},
    {"--capture", true}, {"--csv", true},      {"--passes", true},
    {"--max-file-size", true}, {"--any-transaction-id", false},
    // Real gateways: busy and delayed replies, lost and idle sessions.
    {"--retry-busy", false}, {"--no-retry-busy", false}, {"--timeout", true},
    {"--reconnect", false}, {"--keep-alive", false},
    {"--stats", false}, {"--parallel", true},
    // I/O systems and their sub-devices.
    {"--gateway", true}, {"--discover", false}, {"--discovery", true}, {"--wrap77", false},
    // Published messages.
    {"--monitor", false},
    // The plant data sinks.
    {"--json", true},
    {"--inventory", true},
    {"--inventory-compare", true},
    {"--fail-on-change", false},
    {"--mqtt", true},
    {"--mqtt-topic-prefix", true},
    {"--mqtt-client-id", true},
    {"--mqtt-ca-file", true},
    // The transports.
    {"--transport", true}, {"--psk-identity", true}, {"--psk-file", true},
    {"--cert", true},      {"--key", true},          {"--ca-file", true},
};

// Whether the credentials given go with the transport; the reason when not.
std::string CheckCredentials(const CCommandLineInfo& info)
{
    const bool psk = !info.m_strPskIdentity.empty() || !info.m_strPskFile.empty();
    const bool cert = !info.m_strCertFile.empty() || !info.m_strKeyFile.empty() || !info.m_strCaFile.empty();
    if (!IsSecured(info.m_transport)) {
        if (psk || cert) return "--psk-identity, --psk-file, --cert, --key and --ca-file need --transport tls or dtls";
        return std::string();
    }
    if (info.m_strPskIdentity.empty() != info.m_strPskFile.empty())
        return "--psk-identity and --psk-file go together";
    if (info.m_strCertFile.empty() != info.m_strKeyFile.empty()) return "--cert and --key go together";
    if (!psk && info.m_strCaFile.empty() && info.m_strCertFile.empty())
        return std::string("--transport ") + GatewayTransportName(info.m_transport) +
               " needs a pre-shared key (--psk-identity ID --psk-file FILE), or a gateway's certificate to check "
               "(--ca-file FILE)";
    return std::string();
}

const OptionName* FindOption(std::string_view name)
{
    for (const OptionName& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// A count of passes: decimal digits only, within the range of int.
std::optional<int> ReadPassCount(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    int count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return count;
}

// A time-out in whole seconds, 1 to kMaxTimeoutSeconds.
std::optional<uint32_t> ReadTimeoutSeconds(std::string_view text)
{
    const std::optional<int> seconds = ReadPassCount(text);
    if (!seconds || *seconds < 1 || *seconds > kMaxTimeoutSeconds) return std::nullopt;
    return static_cast<uint32_t>(*seconds);
}

// A size in bytes: decimal digits, then at most one of K, M or G (KiB, MiB,
// GiB, either letter case); none when it is not one or does not fit.
std::optional<uint64_t> ReadByteSize(std::string_view text)
{
    unsigned shift = 0;
    if (!text.empty()) {
        switch (text.back()) {
        case 'k': case 'K': shift = 10; break;
        case 'm': case 'M': shift = 20; break;
        case 'g': case 'G': shift = 30; break;
        default: break;
        }
        if (shift != 0) text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t count = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (count > (UINT64_MAX >> shift)) return std::nullopt;
    return count << shift;
}

// The warning for a single-dash argument that spells an option of ours
// ("-decode" for "--decode"); none for any other. When that option takes a
// value and the argument has none of its own, the next argument is what it
// meant as the value, and is taken as the file name when none came before.
std::optional<std::string> MisspeltOptionWarning(const std::vector<std::string>& arguments, std::size_t i,
                                                 bool fileNamed)
{
    const std::string& argument = arguments[i];
    if (argument.size() < 2 || argument[0] != '-' || argument[1] == '-') return std::nullopt;
    const std::size_t equals = argument.find('=');
    const std::string meant = "-" + argument.substr(0, equals);
    const OptionName* option = FindOption(meant);
    if (!option) return std::nullopt;
    std::string warning = "ignoring '" + argument + "' (did you mean '" + meant + "'?)";
    const bool valueNext = option->takesValue && equals == std::string::npos && i + 1 < arguments.size();
    if (valueNext && !fileNamed && !arguments[i + 1].empty() && arguments[i + 1][0] != '-')
        warning += ", so '" + arguments[i + 1] + "' names the request file";
    return warning;
}

// An option of the plant data sinks: true when name is one (its reason left
// in m_strError when its value is wrong).
bool ReadPlantDataOption(const std::string& name, const std::optional<std::string>& value, CCommandLineInfo& info)
{
    if (name == "--json") {
        if (value->empty()) info.m_strError = "--json needs a file name";
        info.m_strJsonFileName = *value;
        return true;
    }
    if (name == "--inventory" || name == "--inventory-compare") {
        if (value->empty()) info.m_strError = name + " needs a file name";
        (name == "--inventory" ? info.m_strInventoryFileName : info.m_strInventoryCompareName) = *value;
        return true;
    }
    if (name == "--fail-on-change") {
        info.m_bFailOnChange = true;
        return true;
    }
    if (name == "--mqtt") {
        if (!ParseMqttUrl(*value))
            info.m_strError = "--mqtt needs a broker as mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not '" + *value + "'";
        info.m_strMqttUrl = *value;
        return true;
    }
    // Each a text that may not be empty.
    const std::pair<const char*, std::string*> texts[] = {
        {"--mqtt-topic-prefix", &info.m_strMqttTopicPrefix},
        {"--mqtt-client-id", &info.m_strMqttClientId},
        {"--mqtt-ca-file", &info.m_strMqttCaFile},
    };
    for (const auto& [option, field] : texts) {
        if (name != option) continue;
        if (value->empty()) info.m_strError = name + " needs a value that is not empty";
        *field = *value;
        return true;
    }
    return false;
}

} // namespace

CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments)
{
    CCommandLineInfo info;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        if (argument[0] != '-') {
            // An absolute path begins with "/" here, so only "-" starts an option.
            if (!info.m_bOpenFile) {
                info.m_bOpenFile = true;
                info.m_strFileName = argument;
            } else {
                info.m_warnings.push_back("ignoring '" + argument + "': one request file at a time");
            }
            continue;
        }

        if (argument == "-h") {
            info.m_bShowHelp = true;
            return info;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = std::string_view(argument).substr(0, equals);
        const OptionName* option = FindOption(name);
        if (!option) {
            // "--" begins only options of our own; other single-dash
            // arguments keep being ignored.
            if (name.substr(0, 2) == "--") {
                info.m_strError = "unknown option '" + std::string(name) + "'";
                return info;
            }
            if (auto warning = MisspeltOptionWarning(arguments, i, info.m_bOpenFile))
                info.m_warnings.push_back(std::move(*warning));
            continue;
        }
        const std::string optionName(name);

        std::optional<std::string> value;
        if (equals != std::string::npos) {
            if (!option->takesValue) {
                info.m_strError = optionName + " takes no value";
                return info;
            }
            value = argument.substr(equals + 1);
        } else if (option->takesValue) {
            if (i + 1 >= arguments.size()) {
                info.m_strError = optionName + " needs a value";
                return info;
            }
            value = arguments[++i];
        }

        if (optionName == "--help") {
            info.m_bShowHelp = true;
            return info;
        }
        if (optionName == "--version") {
            info.m_bShowVersion = true;
            return info;
        }
        if (ReadPlantDataOption(optionName, value, info)) {
            if (!info.m_strError.empty()) return info;
            continue;
        }
        if (optionName == "--decode") {
            info.m_bDecodeResponses = true;
        } else if (optionName == "--any-transaction-id") {
            info.m_bAnyTransactionId = true;
        } else if (optionName == "--retry-busy" || optionName == "--no-retry-busy") {
            info.m_bRetryBusy = optionName == "--retry-busy";
        } else if (optionName == "--timeout") {
            info.m_nTimeoutSeconds = ReadTimeoutSeconds(*value);
            if (!info.m_nTimeoutSeconds) {
                info.m_strError = "--timeout needs a number of seconds (1 to 3600), not '" + *value + "'";
                return info;
            }
        } else if (optionName == "--reconnect") {
            info.m_bReconnect = true;
        } else if (optionName == "--keep-alive") {
            info.m_bKeepAlive = true;
        } else if (optionName == "--stats") {
            info.m_bStats = true;
        } else if (optionName == "--discover") {
            info.m_bDiscover = true;
        } else if (optionName == "--wrap77") {
            info.m_bWrap77 = true;
        } else if (optionName == "--monitor") {
            info.m_bMonitor = true;
        } else if (optionName == "--gateway") {
            if (value->empty()) {
                info.m_strError = "--gateway needs an address";
                return info;
            }
            info.m_strGateway = *value;
        } else if (optionName == "--discovery") {
            const std::optional<DiscoveryWay> way = ParseDiscoveryWay(*value);
            if (!way) {
                info.m_strError = "--discovery needs parts, io-system or auto, not '" + *value + "'";
                return info;
            }
            info.m_discoveryWay = *way;
        } else if (optionName == "--capture") {
            if (value->empty()) {
                info.m_strError = "--capture needs a file name";
                return info;
            }
            info.m_strCaptureFileName = *value;
        } else if (optionName == "--csv") {
            if (value->empty()) {
                info.m_strError = "--csv needs a file name";
                return info;
            }
            info.m_strCsvFileName = *value;
        } else if (optionName == "--parallel") {
            const std::optional<int> parallel = ReadPassCount(*value);
            if (!parallel || *parallel < 1 || *parallel > kMaxParallel) {
                info.m_strError = "--parallel needs a number of requests from 1 to " + std::to_string(kMaxParallel) +
                                  ", not '" + *value + "'";
                return info;
            }
            info.m_nParallel = static_cast<unsigned>(*parallel);
        } else if (optionName == "--passes") {
            info.m_nPasses = ReadPassCount(*value);
            if (!info.m_nPasses) {
                info.m_strError = "--passes needs a number of passes (0 or more), not '" + *value + "'";
                return info;
            }
        } else if (optionName == "--transport") {
            const std::optional<GatewayTransport> transport = ParseGatewayTransport(*value);
            if (!transport) {
                info.m_strError = "--transport needs udp, tcp, tls or dtls, not '" + *value + "'";
                return info;
            }
            info.m_transport = *transport;
        } else if (optionName == "--psk-identity" || optionName == "--psk-file" || optionName == "--cert" ||
                   optionName == "--key" || optionName == "--ca-file") {
            if (value->empty()) {
                info.m_strError = optionName + (optionName == "--psk-identity" ? " needs an identity" : " needs a file name");
                return info;
            }
            std::string CCommandLineInfo::*field = optionName == "--psk-identity" ? &CCommandLineInfo::m_strPskIdentity
                                                   : optionName == "--psk-file"   ? &CCommandLineInfo::m_strPskFile
                                                   : optionName == "--cert"       ? &CCommandLineInfo::m_strCertFile
                                                   : optionName == "--key"        ? &CCommandLineInfo::m_strKeyFile
                                                                                  : &CCommandLineInfo::m_strCaFile;
            info.*field = *value;
        } else if (optionName == "--max-file-size") {
            info.m_nMaxFileSize = ReadByteSize(*value);
            if (!info.m_nMaxFileSize) {
                info.m_strError = "--max-file-size needs a size in bytes (digits, then K, M or G if you like), not '" +
                                  *value + "'";
                return info;
            }
        }
    }
    info.m_strError = CheckCredentials(info);
    return info;
}

GatewayOption SplitGatewayOption(const std::string& text)
{
    GatewayOption split{text, std::nullopt};
    std::size_t colon = std::string::npos;
    if (!text.empty() && text.front() == '[') {
        const std::size_t closing = text.find(']');
        if (closing != std::string::npos && closing + 1 < text.size() && text[closing + 1] == ':') colon = closing + 1;
    } else if (text.find(':') == text.rfind(':')) {
        colon = text.find(':');
    }
    if (colon != std::string::npos) {
        split.address = text.substr(0, colon);
        split.portText = text.substr(colon + 1);
    }
    return split;
}

const char* CommandLineHelpText()
{
    return "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\n"
           "  -f FILE            play the request-command file FILE (-f may be left out)\n"
           "  --decode           explain replies and errors: after each HART response one line\n"
           "                     \"Decoded: ...\", after an error given as a number one line\n"
           "                     \"Explained: ...\" in words\n"
           "  --discover         list the gateway's devices and print their table (long\n"
           "                     address, tag, manufacturer, device type, revision, I/O\n"
           "                     card and channel), then end; the gateway is --gateway's\n"
           "                     or FILE's first GWIPADDR line's\n"
           "  --monitor          open a session with the gateway, subscribe to what its\n"
           "                     devices publish (Cmd 533) and record it until Q or a\n"
           "                     signal, keeping the session open; the gateway is\n"
           "                     --gateway's or FILE's first GWIPADDR line's\n"
           "  --gateway ADDR[:PORT]  the gateway of --discover and --monitor (port 20004 by\n"
           "                     default; an IPv6 address in brackets before its port:\n"
           "                     [::1]:20004)\n"
           "  --discovery WAY    parts (Cmd 128 and 170), io-system (Cmd 74 and 84) or auto\n"
           "                     (the first, then the second when Cmd 128 is not\n"
           "                     implemented; the default)\n"
           "  --wrap77           send FILE's requests to sub-devices of an I/O system whose\n"
           "                     card and channel a Cmd 84 reply told inside Cmd 77, as\n"
           "                     after a line Wrap77=ON\n"
           "  --capture CAPFILE  write every datagram of the run to CAPFILE (pcap format)\n"
           "  --csv CSVFILE      write every process value of the run to CSVFILE, a row each\n"
           "                     (CAPFILE and CSVFILE are created; an existing file is replaced)\n"
           "  --json JSONFILE    write every exchange, device and process value of the run to\n"
           "                     JSONFILE, one JSON object a line (a FIFO is fed without waiting)\n"
           "  --inventory FILE   write the devices the run learned of to FILE at its end\n"
           "                     (CSV, or JSON when FILE ends in .json)\n"
           "  --inventory-compare OLD  say on standard error which devices appeared,\n"
           "                     disappeared or changed since the inventory OLD\n"
           "  --fail-on-change   exit with status 4 when --inventory-compare found a change\n"
           "  --mqtt URL         publish every device and process value to the MQTT broker\n"
           "                     URL (mqtt://HOST[:PORT], or mqtts://HOST[:PORT] for TLS),\n"
           "                     retained, on PREFIX/GATEWAY/DEVICE/VARIABLE and .../identity\n"
           "  --mqtt-topic-prefix PREFIX  the topics' first level (default udptalvane)\n"
           "  --mqtt-client-id ID  the client id (default from the host name and process id)\n"
           "  --mqtt-ca-file FILE  the CA certificates the broker's is verified against\n"
           "  --passes N         stop a looping file after N passes of its loop, as Q does\n"
           "  --max-file-size SIZE  run FILE only if it holds at most SIZE bytes (default\n"
           "                     256M; K, M or G after the number: KiB, MiB or GiB)\n"
           "  --any-transaction-id  take any datagram from the gateway's address as the\n"
           "                     reply, for a gateway that does not echo transaction ids\n"
           "                     (without it, a response that carries another transaction\n"
           "                     id than its request's is dropped, said once on stderr)\n"
           "  --no-retry-busy    do not send a request again when its reply says busy (32)\n"
           "                     or delayed (33, 34); by default it is sent again after\n"
           "                     50 ms, doubled up to 1 s, for at most 30 s, every repeat\n"
           "                     shown as any exchange (--retry-busy: the default)\n"
           "  --timeout SECONDS  wait at most SECONDS (1 to 3600, default 30) for a send and\n"
           "                     for each reply\n"
           "  --reconnect        when a failed exchange closed a looping file's session,\n"
           "                     open it again before the next pass (1 s, doubled up to 30 s,\n"
           "                     between failed tries)\n"
           "  --keep-alive       keep an idle session open: a keep-alive (not shown) after\n"
           "                     half its inactivity close time, during Sleep lines\n"
           "  --stats            at the run's end, say how many exchanges were sent, answered\n"
           "                     and failed, and how many replies were dropped\n"
           "  --parallel N       keep up to N requests under way at once (1 to 64; default 1):\n"
           "                     request lines that follow one another, and discovery's\n"
           "                     questions to each listed device, go out together, one at a\n"
           "                     time per device loop (per device where the loop is not\n"
           "                     known); each line's texts still come whole, in file order\n"
           "                     (not with --any-transaction-id, which asks one at a time)\n"
           "  --transport NAME   reach every gateway of the file over udp (the default), tcp,\n"
           "                     tls (TLS 1.2 or 1.3 over TCP) or dtls (DTLS 1.2 over UDP)\n"
           "  --psk-identity ID  the identity of the pre-shared key of tls and dtls\n"
           "  --psk-file FILE    the pre-shared key, as hexadecimal digits in FILE, which only\n"
           "                     its owner may read (chmod 600 FILE)\n"
           "  --cert FILE, --key FILE  our certificate and its private key (PEM) for tls, dtls\n"
           "  --ca-file FILE     check the gateway's certificate against the CAs in FILE\n"
           "                     (else against the system's)\n"
           "  -h, --help         print this help and exit\n"
           "  --version          print the program's name and version and exit\n"
           "A value may also follow its option after '=' (--passes=3).\n"
           "While a looping file runs, Q stops the loop after its current pass.\n"
           "Without arguments the window opens.\n"
           "SIGINT, SIGTERM or SIGHUP ends a run at once: the wait is cut short, the session\n"
           "closed and the files closed whole; a second signal ends the program at once.\n"
           "Exit status:\n"
           "  0        the file ran to its end, or its loop was stopped (Q or --passes)\n"
           "  1        the file could not be opened, a first-pass line failed, an error\n"
           "           ended it, or the inventory could not be written\n"
           "  2        no file on the command line, or a wrong option\n"
           "  3        the run went on to its end or its stop, but exchanges failed (no\n"
           "           reply, a reply that could not be decoded, a request not sent), the\n"
           "           capture, CSV or JSON stopped for a failed write, or values of --mqtt\n"
           "           never reached the broker\n"
           "  4        --fail-on-change: the devices differ from the inventory OLD\n"
           "  128 + N  signal N ended the run (130 SIGINT, 129 SIGHUP, 143 SIGTERM)\n";
}
