#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "outputs/HealthChanges.h"
#include "outputs/JsonFormat.h"
#include "outputs/MqttTopics.h"

namespace {

DeviceRecord Device(uint8_t status, std::optional<uint8_t> extended = std::nullopt)
{
    DeviceRecord device;
    device.id = 3;
    device.longAddress = HartLongAddress{0x26, 0x0A, 0x00, 0x01, 0x01};
    device.tag = "PT-101";
    device.deviceStatus = status;
    device.extendedDeviceStatus = extended;
    return device;
}

// A device's health is told once when its replies first say it, then only
// when its category or its reasons change.
TEST(HealthOutputTest, AHealthIsToldWhenItChangesOnly)
{
    CHealthChanges changes;
    DeviceHealth health;
    DeviceRecord unknown = Device(0);
    unknown.deviceStatus.reset();
    EXPECT_FALSE(changes.Changed(unknown, health)) << "nothing known: nothing told";
    EXPECT_TRUE(changes.Changed(Device(0), health));
    EXPECT_EQ(health.category, Ne107Category::Good);
    EXPECT_FALSE(changes.Changed(Device(0x40), health)) << "configuration changed is no health";
    EXPECT_TRUE(changes.Changed(Device(0x01), health));
    EXPECT_TRUE(changes.Changed(Device(0x01, 0x01), health)) << "a reason more, the same category";
    EXPECT_FALSE(changes.Changed(Device(0x01, 0x01), health));
}

TEST(HealthOutputTest, TheJsonObjectAndTheTopicNameTheDeviceAndTheCategory)
{
    const DeviceRecord device = Device(0x80, 0x01);
    const std::string text = JsonHealthObject("2027-01-03T10:00:00.000+00:00", device, HealthOf(device), 7);
    const nlohmann::json object = nlohmann::json::parse(text);
    EXPECT_EQ(object["type"], "health");
    EXPECT_EQ(object["exchange"], 7);
    EXPECT_EQ(object["device"], "PT-101");
    EXPECT_EQ(object["long_address"], "260A000101");
    EXPECT_EQ(object["category"], "failure");
    EXPECT_EQ(object["letter"], "F");
    EXPECT_EQ(object["reasons"], nlohmann::json::array({"device malfunction", "maintenance required"}));
    EXPECT_EQ(MqttHealthTopic("plant", "127.0.0.1_20004", device), "plant/127.0.0.1_20004/260A000101/health");
}

} // namespace
