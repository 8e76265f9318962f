#include "collector/CollectorConfig.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

#include <toml++/toml.h>

#include "outputs/MqttTopics.h"
#include "platform/SecretFile.h"

namespace {

constexpr uint64_t kLongestPeriodMs = 30ull * 24 * 3600 * 1000;

unsigned LineOf(const toml::node& node)
{
    return static_cast<unsigned>(node.source().begin.line);
}

// Reads one file's tables, each error naming the file and the line.
class ConfigReader {
public:
    explicit ConfigReader(const std::string& fileName) : m_file(fileName) {}

    [[noreturn]] void Fail(unsigned line, std::string words) const
    {
        throw CollectorConfigError(m_file, line, std::move(words));
    }

    // Refuses any key of the table not among the known ones.
    void OnlyKeys(const toml::table& table, std::initializer_list<std::string_view> known,
                  std::string_view where) const
    {
        for (const auto& [key, node] : table) {
            if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
                Fail(LineOf(node), "unknown key \"" + std::string(key.str()) + "\" in " + std::string(where));
            }
        }
    }

    std::optional<std::string> String(const toml::table& table, std::string_view key) const
    {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        const auto* value = node->as_string();
        if (value == nullptr) {
            Fail(LineOf(*node), "\"" + std::string(key) + "\" must be a text");
        }
        return value->get();
    }

    std::optional<int64_t> Integer(const toml::table& table, std::string_view key, int64_t low, int64_t high) const
    {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        const auto* value = node->as_integer();
        if (value == nullptr) {
            Fail(LineOf(*node), "\"" + std::string(key) + "\" must be a whole number");
        }
        if (value->get() < low || value->get() > high) {
            Fail(LineOf(*node), "\"" + std::string(key) + "\" must be from " + std::to_string(low) + " to " +
                                    std::to_string(high));
        }
        return value->get();
    }

    // A period as a text ("10s"); absent: none.
    std::optional<uint32_t> Period(const toml::table& table, std::string_view key) const
    {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return std::nullopt;
        }
        const auto* value = node->as_string();
        if (value == nullptr) {
            Fail(LineOf(*node), "\"" + std::string(key) + "\" must be a period in quotes, such as \"10s\"");
        }
        const std::optional<uint32_t> period = ParseCollectorPeriod(value->get());
        if (!period) {
            Fail(LineOf(*node), "\"" + std::string(key) + "\" is not a period above 0 and up to 30 days (\"" +
                                    value->get() + "\"; write it as 500ms, 10s, 5m, 1h or 1d)");
        }
        return period;
    }

    const toml::array* Array(const toml::table& table, std::string_view key) const
    {
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            return nullptr;
        }
        const auto* array = node->as_array();
        if (array == nullptr) {
            Fail(LineOf(*node), "\"" + std::string(key) + "\" must be a list");
        }
        return array;
    }

    CollectorGateway Gateway(const toml::table& table) const;
    ScanClass Scan(const toml::table& table) const;
    DeviceSelector Device(const toml::node& node) const;

private:
    std::string m_file;
};

ScanClass ConfigReader::Scan(const toml::table& table) const
{
    OnlyKeys(table, {"period", "commands"}, "[[gateway.scan]]");
    ScanClass scan;
    const std::optional<uint32_t> period = Period(table, "period");
    if (!period) {
        Fail(LineOf(table), "a scan needs its \"period\"");
    }
    scan.periodMs = *period;
    if (const toml::array* commands = Array(table, "commands")) {
        for (const toml::node& node : *commands) {
            const auto* command = node.as_integer();
            if (command == nullptr || command->get() < 0 || command->get() > 65535 || command->get() == 31) {
                Fail(LineOf(node), "a command must be a number from 0 to 65535 (not 31, which carries the others)");
            }
            scan.commands.push_back(static_cast<uint16_t>(command->get()));
        }
        if (scan.commands.empty()) {
            Fail(LineOf(table), "a scan's \"commands\" must name at least one command");
        }
    } else {
        scan.commands = {3, 48};
    }
    return scan;
}

DeviceSelector ConfigReader::Device(const toml::node& node) const
{
    const auto* text = node.as_string();
    if (text == nullptr || text->get().empty()) {
        Fail(LineOf(node), "a device is named by its long address (10 hexadecimal digits) or its tag, in quotes");
    }
    const std::string& value = text->get();
    DeviceSelector device;
    // Ten hexadecimal digits, optionally after "0x": the long address.
    std::string_view digits = value;
    if (digits.size() == 12 && (digits.substr(0, 2) == "0x" || digits.substr(0, 2) == "0X")) {
        digits.remove_prefix(2);
    }
    uint64_t address = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), address, 16);
    if (digits.size() == 10 && error == std::errc() && end == digits.data() + digits.size()) {
        device.expandedDeviceType = static_cast<uint16_t>((address >> 24) & 0x3FFF);
        device.deviceId = static_cast<uint32_t>(address & 0xFFFFFF);
        return device;
    }
    device.tag = value;
    return device;
}

CollectorGateway ConfigReader::Gateway(const toml::table& table) const
{
    OnlyKeys(table,
             {"name", "address", "port", "transport", "psk_identity", "key_file", "discovery", "devices", "scan",
              "config_check", "timeout", "inactivity_close", "parallel"},
             "[[gateway]]");
    CollectorGateway gateway;
    gateway.line = LineOf(table);
    const std::optional<std::string> address = String(table, "address");
    if (!address || address->empty()) {
        Fail(LineOf(table), "a gateway needs its \"address\"");
    }
    gateway.address = *address;
    gateway.port = static_cast<int>(Integer(table, "port", 1, 65535).value_or(20004));
    if (const auto transport = String(table, "transport")) {
        const std::optional<GatewayTransport> parsed = ParseGatewayTransport(*transport);
        if (!parsed) {
            Fail(LineOf(*table.get("transport")), "\"transport\" must be \"udp\", \"tcp\", \"tls\" or \"dtls\"");
        }
        gateway.transport = *parsed;
    }
    gateway.name = String(table, "name").value_or(gateway.address + ":" + std::to_string(gateway.port));
    gateway.pskIdentity = String(table, "psk_identity").value_or("");
    gateway.keyFile = String(table, "key_file").value_or("");
    if (IsSecured(gateway.transport) && gateway.keyFile.empty()) {
        Fail(LineOf(table), "the secured gateway \"" + gateway.name + "\" needs its \"key_file\"");
    }
    if (!IsSecured(gateway.transport) && !gateway.keyFile.empty()) {
        Fail(LineOf(*table.get("key_file")), "\"key_file\" is for a \"tls\" or \"dtls\" transport only");
    }
    if (const auto discovery = String(table, "discovery")) {
        const std::optional<DiscoveryWay> way = ParseDiscoveryWay(*discovery);
        if (!way) {
            Fail(LineOf(*table.get("discovery")), "\"discovery\" must be \"parts\", \"io-system\" or \"auto\"");
        }
        gateway.discovery = *way;
    }
    if (const toml::node* devices = table.get("devices")) {
        if (const auto* all = devices->as_string(); all != nullptr && all->get() == "all") {
            // every device found
        } else if (const auto* list = devices->as_array()) {
            for (const toml::node& node : *list) {
                gateway.devices.push_back(Device(node));
            }
        } else {
            Fail(LineOf(*devices), "\"devices\" must be \"all\" or a list of long addresses and tags");
        }
    }
    if (const toml::node* scans = table.get("scan")) {
        const auto* list = scans->as_array();
        if (list == nullptr || !list->is_array_of_tables()) {
            Fail(LineOf(*scans), "\"scan\" must be written as [[gateway.scan]] tables");
        }
        for (const toml::node& node : *list) {
            gateway.scans.push_back(Scan(*node.as_table()));
        }
    }
    if (gateway.scans.empty()) {
        gateway.scans.push_back(ScanClass{10000, {3, 48}});
    }
    gateway.configCheckMs = Period(table, "config_check").value_or(0);
    gateway.timeoutMs = Period(table, "timeout").value_or(gateway.timeoutMs);
    gateway.parallel = static_cast<unsigned>(Integer(table, "parallel", 1, 64).value_or(1));
    gateway.inactivityCloseMs = static_cast<int>(Period(table, "inactivity_close").value_or(600000));
    return gateway;
}

} // namespace

bool CollectorGateway::SameSessionAs(const CollectorGateway& other) const
{
    const bool sameKey =
        (credentials == nullptr && other.credentials == nullptr) ||
        (credentials != nullptr && other.credentials != nullptr && credentials->pskKey == other.credentials->pskKey);
    return address == other.address && port == other.port && transport == other.transport &&
           pskIdentity == other.pskIdentity && keyFile == other.keyFile && sameKey && timeoutMs == other.timeoutMs &&
           inactivityCloseMs == other.inactivityCloseMs;
}

bool CollectorGateway::SameAs(const CollectorGateway& other) const
{
    return SameSessionAs(other) && name == other.name && parallel == other.parallel && discovery == other.discovery && devices == other.devices &&
           scans == other.scans && configCheckMs == other.configCheckMs;
}

CollectorConfigError::CollectorConfigError(std::string file, unsigned line, std::string words)
    : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + words),
      m_file(std::move(file)), m_line(line), m_words(std::move(words))
{
}

std::optional<uint32_t> ParseCollectorPeriod(std::string_view text)
{
    uint64_t count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end == text.data() || count == 0) {
        return std::nullopt;
    }
    const std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
    uint64_t scale = 0;
    if (unit == "ms") {
        scale = 1;
    } else if (unit == "s") {
        scale = 1000;
    } else if (unit == "m") {
        scale = 60 * 1000;
    } else if (unit == "h") {
        scale = 3600 * 1000;
    } else if (unit == "d") {
        scale = 24 * 3600 * 1000;
    } else {
        return std::nullopt;
    }
    if (count > kLongestPeriodMs / scale) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(count * scale);
}

CollectorConfig ParseCollectorConfig(std::string_view text, const std::string& fileName)
{
    toml::table root;
    try {
        root = toml::parse(text, fileName);
    } catch (const toml::parse_error& error) {
        throw CollectorConfigError(fileName, static_cast<unsigned>(error.source().begin.line),
                                   std::string(error.description()));
    }
    ConfigReader reader(fileName);
    reader.OnlyKeys(root, {"collector", "gateway"}, "the file");

    CollectorConfig config;
    if (const toml::node* node = root.get("collector")) {
        const toml::table* collector = node->as_table();
        if (collector == nullptr) {
            reader.Fail(LineOf(*node), "\"collector\" must be a table, [collector]");
        }
        reader.OnlyKeys(*collector, {"metrics_listen", "mqtt", "mqtt_prefix", "mqtt_queue_limit", "json_folder", "csv_folder"},
                        "[collector]");
        config.metricsListen = reader.String(*collector, "metrics_listen").value_or("");
        config.mqttBroker = reader.String(*collector, "mqtt").value_or("");
        config.mqttPrefix = reader.String(*collector, "mqtt_prefix").value_or(config.mqttPrefix);
        config.mqttQueueLimit = static_cast<std::size_t>(
            reader.Integer(*collector, "mqtt_queue_limit", 1, 10000000).value_or(static_cast<int64_t>(config.mqttQueueLimit)));
        config.jsonFolder = reader.String(*collector, "json_folder").value_or("");
        if (!config.mqttBroker.empty() && !ParseMqttUrl(config.mqttBroker)) {
            reader.Fail(LineOf(*collector->get("mqtt")),
                        "\"mqtt\" must be a broker's address, mqtt://HOST[:PORT] or mqtts://HOST[:PORT]");
        }
        config.csvFolder = reader.String(*collector, "csv_folder").value_or("");
    }

    const toml::node* gateways = root.get("gateway");
    const toml::array* list = gateways != nullptr ? gateways->as_array() : nullptr;
    if (gateways != nullptr && (list == nullptr || !list->is_array_of_tables())) {
        reader.Fail(LineOf(*gateways), "gateways must be written as [[gateway]] tables");
    }
    if (list == nullptr || list->empty()) {
        throw CollectorConfigError(fileName, 0, "no [[gateway]] is listed");
    }
    std::set<std::string> names;
    for (const toml::node& node : *list) {
        CollectorGateway gateway = reader.Gateway(*node.as_table());
        if (!names.insert(gateway.name).second) {
            reader.Fail(LineOf(node), "two gateways are named \"" + gateway.name + "\"");
        }
        config.gateways.push_back(std::move(gateway));
    }
    return config;
}

CollectorConfig LoadCollectorConfig(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw CollectorConfigError(path, 0, "cannot be read");
    }
    // The configuration is small; a file past 1 MiB is not one.
    constexpr std::size_t kMostBytes = 1 << 20;
    std::string text;
    text.resize(kMostBytes + 1);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        throw CollectorConfigError(path, 0, "cannot be read");
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMostBytes) {
        throw CollectorConfigError(path, 0, "is larger than 1 MiB: not a configuration");
    }
    CollectorConfig config = ParseCollectorConfig(text, path);
    for (CollectorGateway& gateway : config.gateways) {
        if (gateway.keyFile.empty()) {
            continue;
        }
        auto credentials = std::make_shared<SecureCredentials>();
        std::string reason;
        if (!ReadHexKeyFile(gateway.keyFile, credentials->pskKey, reason)) {
            throw CollectorConfigError(path, gateway.line, "gateway \"" + gateway.name + "\": " + reason);
        }
        credentials->pskIdentity = gateway.pskIdentity;
        gateway.credentials = std::move(credentials);
    }
    return config;
}
