#pragma once

#include <optional>
#include <string>

#include "facts/DeviceRecord.h"
#include "facts/ReplyFacts.h"

// Where the facts go on an MQTT broker: the broker's address, and the topics
// <prefix>/<gateway>/<device>/<variable>, <prefix>/<gateway>/<device>/identity
// and <prefix>/<client id>/status. Pure functions.

inline constexpr const char* kMqttDefaultTopicPrefix = "udptalvane";

// A broker's address as --mqtt gives it: "mqtt://host[:port]" (port 1883
// by default) or "mqtts://host[:port]" (TLS, 8883).
struct MqttBrokerAddress {
    std::string host;
    int port = 1883;
    bool tls = false;
};
// None when url is not such an address.
std::optional<MqttBrokerAddress> ParseMqttUrl(const std::string& url);

// One level of a topic made of a name: '/', '+', '#' and every blank or
// control byte become '_', so a name cannot reach another topic.
std::string MqttTopicLevel(const std::string& name);

// "127.0.0.1_20004": the gateway's level.
std::string MqttGatewayLevel(const std::string& address, int port);

// The device's level: its long address in hex, else "polling_address_N"
// (Cmd 0 at a polling address not yet answered: "unknown").
std::string MqttDeviceLevel(const DeviceRecord& device);

// <prefix>/<gateway>/<device>: what the device's topics start with.
std::string MqttDeviceTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device);
std::string MqttValueTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device,
                           const ProcessValue& value);
std::string MqttIdentityTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device);
// .../<device>/health: the device's NE 107 category and reasons (retained).
std::string MqttHealthTopic(const std::string& prefix, const std::string& gateway, const DeviceRecord& device);
std::string MqttStatusTopic(const std::string& prefix, const std::string& clientId);

// "udptalvane-<host>-<process id>": the default client id.
std::string MqttDefaultClientId(const std::string& hostName, long processId);
