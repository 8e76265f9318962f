#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/DiscoveryWay.h"
#include "platform/GatewayTransport.h"

// The collector's configuration: the gateways it watches, what it reads from
// their devices and how often, and where the values go. Read from a TOML
// file; a file is taken whole or refused whole, never half applied.

// One scan class: the commands read from every selected device, each period.
struct ScanClass {
    uint32_t periodMs = 0;
    std::vector<uint16_t> commands;

    bool operator==(const ScanClass&) const = default;
};

// A device chosen by its long address (the expanded device type and device
// ID) or by its tag.
struct DeviceSelector {
    std::optional<uint16_t> expandedDeviceType;
    std::optional<uint32_t> deviceId;
    std::string tag; // empty when chosen by address

    bool operator==(const DeviceSelector&) const = default;
};

struct CollectorGateway {
    // The line of its [[gateway]] table, for words about it.
    unsigned line = 0;
    // Its name in topics, metrics and messages (default "address:port").
    std::string name;
    std::string address;
    int port = 20004;
    GatewayTransport transport = GatewayTransport::Udp;
    // For TLS and DTLS with a pre-shared key: the identity and the key file
    // (hexadecimal, readable by its owner only). Only the path is kept here.
    std::string pskIdentity;
    std::string keyFile;
    // The key read from it (LoadCollectorConfig; none from the text alone).
    std::shared_ptr<const SecureCredentials> credentials;
    DiscoveryWay discovery = DiscoveryWay::Auto;
    // Empty: every device found.
    std::vector<DeviceSelector> devices;
    std::vector<ScanClass> scans;
    // How often the devices' identity (Cmd 0, 13, 20) is read again and its
    // changes reported; 0: never.
    uint32_t configCheckMs = 0;
    // Requests under way at once (1: one at a time): on an I/O system one per
    // loop, else one per device.
    unsigned parallel = 1;
    // How long a reply is waited for.
    uint32_t timeoutMs = 30000;
    // The session's inactivity close time asked of the gateway, in ms.
    int inactivityCloseMs = 600000;

    // Whether a session opened for one serves the other: the same address,
    // port, transport, credentials and inactivity close time.
    bool SameSessionAs(const CollectorGateway& other) const;
    // The same session, and the same name, devices, scans and checks.
    bool SameAs(const CollectorGateway& other) const;
};

struct CollectorConfig {
    std::vector<CollectorGateway> gateways;
    // Where the metrics are served ("127.0.0.1:9464"); empty: nowhere.
    std::string metricsListen;
    // The MQTT broker (as --mqtt takes it); empty: no MQTT.
    std::string mqttBroker;
    std::string mqttPrefix = "udptalvane";
    // The values held while the broker is away, at most.
    std::size_t mqttQueueLimit = 10000;
    // A folder with a JSON-lines file per gateway; empty: none.
    std::string jsonFolder;
    // A folder with a CSV file per gateway; empty: none.
    std::string csvFolder;
};

// A configuration refused: the file, the line (0 when the whole file is
// meant) and the words. what() is "<file>:<line>: <words>" (or without the
// line).
class CollectorConfigError : public std::runtime_error {
public:
    CollectorConfigError(std::string file, unsigned line, std::string words);
    const std::string& File() const { return m_file; }
    unsigned Line() const { return m_line; }
    const std::string& Words() const { return m_words; }

private:
    std::string m_file;
    unsigned m_line;
    std::string m_words;
};

// A period as "250ms", "1s", "10s", "5m", "1h" or "1d" (a whole number and a
// unit); none for any other text, for 0, and for more than 30 days.
std::optional<uint32_t> ParseCollectorPeriod(std::string_view text);

// Reads the configuration from its text; fileName names it in errors.
// Throws CollectorConfigError for a syntax error, an unknown key, a value of
// the wrong type, a missing gateway address, a period of 0, a port or
// command out of range, two gateways of one name, a secured gateway without
// its key file. Reads no file.
CollectorConfig ParseCollectorConfig(std::string_view text, const std::string& fileName);

// Reads the file and ParseCollectorConfig; then checks that each key file
// can be read by its owner only (ReadSecretFile's rule). Throws
// CollectorConfigError, naming the file and, for a key file, the gateway's
// line.
CollectorConfig LoadCollectorConfig(const std::string& path);
