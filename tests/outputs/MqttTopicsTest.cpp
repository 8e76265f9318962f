// Where facts go on a broker: the broker's address read from --mqtt, and
// topic levels that no name can break out of.
#include <gtest/gtest.h>

#include "outputs/MqttTopics.h"

namespace {

TEST(MqttTopicsTest, ABrokerAddressIsASchemeAHostAndAPortOrItsDefault)
{
    struct Case {
        const char* url;
        bool valid;
        const char* host;
        int port;
        bool tls;
    };
    const Case cases[] = {
        {"mqtt://broker", true, "broker", 1883, false},   {"mqtts://broker", true, "broker", 8883, true},
        {"mqtt://10.0.0.5:1884/", true, "10.0.0.5", 1884, false}, {"mqtt://broker:0", false, "", 0, false},
        {"mqtt://broker:65536", false, "", 0, false},     {"mqtt://broker:x", false, "", 0, false},
        {"mqtt://", false, "", 0, false},                 {"mqtt://user@broker", false, "", 0, false},
        {"tcp://broker", false, "", 0, false},            {"broker:1883", false, "", 0, false},
    };
    for (const Case& one : cases) {
        const std::optional<MqttBrokerAddress> address = ParseMqttUrl(one.url);
        ASSERT_EQ(address.has_value(), one.valid) << one.url;
        if (!address) continue;
        EXPECT_EQ(address->host, one.host);
        EXPECT_EQ(address->port, one.port);
        EXPECT_EQ(address->tls, one.tls);
    }
}

TEST(MqttTopicsTest, NoNameReachesAnotherTopic)
{
    EXPECT_EQ(MqttTopicLevel("a/b+c#d e\x01"), "a_b_c_d_e_");
    DeviceRecord device;
    device.pollingAddress = 3;
    ProcessValue value;
    value.variable = "loop current";
    EXPECT_EQ(MqttValueTopic("p", MqttGatewayLevel("127.0.0.1", 20004), device, value),
              "p/127.0.0.1_20004/polling_address_3/loop_current");
    device.longAddress = HartLongAddress{0x26, 0x0A, 0x00, 0x01, 0x01};
    EXPECT_EQ(MqttIdentityTopic("p", "g", device), "p/g/260A000101/identity");
    EXPECT_EQ(MqttStatusTopic("p", "udptalvane-host/1-7"), "p/udptalvane-host_1-7/status");
    EXPECT_EQ(MqttDefaultClientId("plc 4", 42), "udptalvane-plc_4-42");
}

} // namespace
