#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DiscoveryWay.h"
#include "platform/GatewayTransport.h"

// The longest time-out --timeout takes, in seconds (an hour).
inline constexpr int kMaxTimeoutSeconds = 3600;
// The time-out without --timeout.
inline constexpr uint32_t kDefaultTimeoutSeconds = 30;
// The most requests --parallel lets be under way at once.
constexpr int kMaxParallel = 64;

// What the command line asks for in console mode.
struct CCommandLineInfo {
    // A request-command file was named: the run plays it.
    bool m_bOpenFile = false;
    // The file name, as given.
    std::string m_strFileName;

    // --help or -h: print the help text and end.
    bool m_bShowHelp = false;
    // --version: print the program's name and version and end.
    bool m_bShowVersion = false;
    // --decode: explain every HART response, and every error given as a
    // number or an internal name, in one more line.
    bool m_bDecodeResponses = false;
    // --capture FILE: the capture file of the run's datagrams; empty: none.
    std::string m_strCaptureFileName;
    // --csv FILE: the CSV recording of the run's process values; empty: none.
    std::string m_strCsvFileName;
    // --passes N: how many loop passes a looping file runs; none: until Q.
    std::optional<int> m_nPasses;
    // --max-file-size SIZE: the most bytes a request file may hold (a count
    // of bytes, or of KiB, MiB or GiB with K, M or G after it); none: the
    // runner's default.
    std::optional<uint64_t> m_nMaxFileSize;
    // --any-transaction-id: any datagram from the gateway's address is the
    // reply, whatever its transaction id (for a gateway that does not echo
    // them); without it a response to another transaction is dropped.
    bool m_bAnyTransactionId = false;
    // Whether a reply that is busy (32) or delayed (33, 34) is sent again
    // until the real one comes (CGatewaySession::SetRetryBusy): so by
    // default, as every HART master asks again for a delayed response;
    // --no-retry-busy turns it off (--retry-busy, the default, on again).
    bool m_bRetryBusy = true;
    // --timeout SECONDS: how long a send and a reply are awaited (1 to
    // 3600 s); none: the default 30 s.
    std::optional<uint32_t> m_nTimeoutSeconds;
    // --reconnect: a looping file opens its session again once a failed
    // exchange closed it (CRequestRunner::SetReconnect).
    bool m_bReconnect = false;
    // --keep-alive: an idle session is kept open with keep-alives
    // (CGatewaySession::SetKeepAlive).
    bool m_bKeepAlive = false;
    // --stats: the run's exchanges counted by outcome, said at its end
    // (CExchangeStats).
    bool m_bStats = false;
    // --parallel N: how many requests may be under way at once (request
    // lines, discovery's per-device steps); 1: one at a time.
    unsigned m_nParallel = 1;

    // --gateway ADDR[:PORT]: the gateway of --discover (port 20004 when not
    // given); empty: the request file's first GWIPADDR line.
    std::string m_strGateway;
    // --discover: connect to the gateway, list its devices and print the
    // device table, then end (the request file is not played).
    bool m_bDiscover = false;
    // --discovery parts|io-system|auto: how discovery lists the devices.
    DiscoveryWay m_discoveryWay = DiscoveryWay::Auto;
    // --wrap77: the file's requests to sub-devices go inside Cmd 77 from its
    // start, as after a "Wrap77=ON" line (CRequestRunner::SetWrap77).
    bool m_bWrap77 = false;
    // --monitor: connect to the gateway (as --discover does), subscribe to
    // its published messages and record them until Q or a signal, then end
    // (the request file is not played).
    bool m_bMonitor = false;

    // Arguments that are ignored but may not be meant so, in words for
    // standard error (no "udptalvane: " before them, no line end): a
    // single-dash spelling of an option of ours ("ignoring '-decode' (did you
    // mean '--decode'?)"), and every file argument after the first
    // ("ignoring 'b.txt': one request file at a time").
    std::vector<std::string> m_warnings;

    // The plant data sinks.
    // --json FILE: the JSON-lines recording (a file or a FIFO); empty: none.
    std::string m_strJsonFileName;
    // --inventory FILE: the device inventory written at the end (CSV, or
    // JSON by the name's ".json"); empty: none.
    std::string m_strInventoryFileName;
    // --inventory-compare OLD: the inventory the run's is compared with.
    std::string m_strInventoryCompareName;
    // --fail-on-change: exit status 4 when the comparison found a change.
    bool m_bFailOnChange = false;
    // --mqtt URL: the broker the facts are published to; empty: none.
    std::string m_strMqttUrl;
    // --mqtt-topic-prefix, --mqtt-client-id, --mqtt-ca-file: empty for the
    // defaults ("udptalvane"; from the host name and the process id; the
    // system's certificates).
    std::string m_strMqttTopicPrefix;
    std::string m_strMqttClientId;
    std::string m_strMqttCaFile;

    // --transport udp|tcp|tls|dtls: what carries every GWIPADDR line's
    // session; udp when not given.
    GatewayTransport m_transport = GatewayTransport::Udp;
    // --psk-identity ID and --psk-file FILE (the key as hex, in a file only
    // its owner can read): the pre-shared key of TLS and DTLS.
    std::string m_strPskIdentity;
    std::string m_strPskFile;
    // --cert FILE, --key FILE: our certificate and its key; --ca-file FILE:
    // the CAs a gateway's certificate is checked against (else the system's).
    std::string m_strCertFile;
    std::string m_strKeyFile;
    std::string m_strCaFile;

    // Why the command line is wrong (an option of ours without its value, or
    // with a value it cannot take); empty when it is not.
    std::string m_strError;
};

// --gateway's value split: the address, and the port's text after the last
// ":" when one follows it. An IPv6 address is in brackets before a port
// ("[::1]:20004", the brackets kept for the client); without brackets a
// text of more than one ":" is an IPv6 address without a port ("::1").
struct GatewayOption {
    std::string address;
    std::optional<std::string> portText;
};
GatewayOption SplitGatewayOption(const std::string& text);

// Reads the arguments after the program's name, from left to right.
//
// The options of our own: --help (or -h) and --version (which end the
// reading), --decode, --capture FILE, --csv FILE, --passes N,
// --max-file-size SIZE, --any-transaction-id, --retry-busy, --no-retry-busy,
// --timeout SECONDS, --reconnect, --keep-alive, --gateway ADDR[:PORT],
// --discover, --discovery WAY, --wrap77, the plant data sinks' --json
// FILE, --inventory FILE, --inventory-compare OLD, --fail-on-change, --mqtt
// URL, --mqtt-topic-prefix PREFIX, --mqtt-client-id ID and --mqtt-ca-file
// FILE, and the transports' --transport NAME, --psk-identity ID, --psk-file
// FILE, --cert FILE, --key FILE and --ca-file FILE (a value is
// the next argument, or follows "=" in the same argument). Every argument that
// begins with "--" is ours: one we do not know is a wrong option ("unknown
// option '--name'", the name without any "=value"). Any other argument that
// begins with "-" is an option and is ignored ("-f" has no meaning of its
// own); the first other argument that is not empty names the file. Never
// fails: without a file name m_bOpenFile stays false, and a wrong option
// leaves its reason in m_strError (and stops the reading there). The
// credentials belong to TLS and DTLS only: with another transport, or with
// TLS or DTLS but neither a key nor a certificate, or with only one half of
// either pair, the command line is wrong.
CCommandLineInfo ParseCommandLine(const std::vector<std::string>& arguments);

// The help text of --help: the usage line, one line for each option and the
// exit statuses, each line ended by "\n".
const char* CommandLineHelpText();
