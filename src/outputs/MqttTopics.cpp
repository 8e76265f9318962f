#include "outputs/MqttTopics.h"

#include <charconv>

namespace {

// The address after the scheme: host, or host:port.
std::optional<MqttBrokerAddress> ReadHostAndPort(std::string rest, MqttBrokerAddress address)
{
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos) {
        const std::string digits = rest.substr(colon + 1);
        int port = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 ||
            port > 65535)
            return std::nullopt;
        address.port = port;
        rest.resize(colon);
    }
    if (rest.empty() || rest.find_first_of("/@ ") != std::string::npos) return std::nullopt;
    address.host = rest;
    return address;
}

} // namespace

std::optional<MqttBrokerAddress> ParseMqttUrl(const std::string& url)
{
    static const std::string kPlain = "mqtt://";
    static const std::string kTls = "mqtts://";
    if (url.rfind(kPlain, 0) == 0) return ReadHostAndPort(url.substr(kPlain.size()), MqttBrokerAddress{{}, 1883, false});
    if (url.rfind(kTls, 0) == 0) return ReadHostAndPort(url.substr(kTls.size()), MqttBrokerAddress{{}, 8883, true});
    return std::nullopt;
}

std::string MqttTopicLevel(const std::string& name)
{
    std::string level = name;
    for (char& c : level) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '+' || c == '#' || byte <= ' ' || byte == 0x7F) c = '_';
    }
    return level;
}

std::string MqttGatewayLevel(const std::string& address, int port)
{
    return MqttTopicLevel(address + "_" + std::to_string(port));
}

std::string MqttDeviceLevel(const DeviceRecord& device)
{
    if (device.longAddress) return LongAddressText(*device.longAddress);
    if (device.pollingAddress) return "polling_address_" + std::to_string(*device.pollingAddress);
    return "unknown";
}

std::string MqttDeviceTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device)
{
    return prefix + "/" + gateway + "/" + MqttDeviceLevel(device);
}

std::string MqttValueTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device,
                           const ProcessValue& value)
{
    return MqttDeviceTopic(prefix, gateway, device) + "/" + MqttTopicLevel(value.variable);
}

std::string MqttHealthTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device)
{
    return prefix + "/" + gateway + "/" + MqttDeviceLevel(device) + "/health";
}

std::string MqttIdentityTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device)
{
    return prefix + "/" + gateway + "/" + MqttDeviceLevel(device) + "/identity";
}

std::string MqttStatusTopic(const std::string& prefix, const std::string& clientId)
{
    return prefix + "/" + MqttTopicLevel(clientId) + "/status";
}

std::string MqttDefaultClientId(const std::string& hostName, long processId)
{
    return MqttTopicLevel("udptalvane-" + hostName + "-" + std::to_string(processId));
}
