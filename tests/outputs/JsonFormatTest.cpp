// The JSON objects of the facts: numbers that read back as the float, null
// for what is no number with the CSV's text beside it, device texts in UTF-8.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "outputs/JsonFormat.h"

namespace {

using Json = nlohmann::json;

TEST(JsonFormatTest, AValueIsItsFloatsShortestNumberOrNullWithItsText)
{
    struct Case {
        float value;
        const char* number; // the dumped number; null for none
        const char* text;
    };
    const Case cases[] = {
        {12.3f, "12.3", "12.3000002"},
        {-0.5f, "-0.5", "-0.5"},
        {1e-7f, "1e-07", "1.00000001e-07"},
        {std::numeric_limits<float>::quiet_NaN(), "null", "NaN"},
        {std::numeric_limits<float>::infinity(), "null", "Inf"},
        {-std::numeric_limits<float>::infinity(), "null", "-Inf"},
    };
    DeviceRecord device;
    device.tag = "PT-1";
    for (const Case& one : cases) {
        ProcessValue value;
        value.command = 1;
        value.variable = "PV";
        value.value = one.value;
        value.unitName = "kPa";
        const Json object = Json::parse(JsonValueObject("t", value, device, 4));
        EXPECT_EQ(object["value"].dump(), one.number) << one.text;
        EXPECT_EQ(object["value_text"], one.text);
        if (object["value"].is_number()) {
            EXPECT_EQ(static_cast<float>(object["value"].get<double>()), one.value);
        }
        EXPECT_EQ(object["exchange"], 4);
        EXPECT_TRUE(object["status"].is_null());
        EXPECT_FALSE(object.contains("published"));
        value.published = true;
        EXPECT_EQ(Json::parse(JsonValueObject("t", value, device, 4))["published"], true);
    }
}

TEST(JsonFormatTest, DeviceTextsAreLatin1MadeUtf8AndPartsNotKnownAreNull)
{
    DeviceRecord device;
    device.longTag = std::string("Kessel \xD6l/+#", 12);
    device.manufacturer = 0x26;
    const Json object = Json::parse(JsonDeviceObject("t", device, 2));
    EXPECT_EQ(object["type"], "device");
    EXPECT_EQ(object["long_tag"], "Kessel \u00D6l/+#");
    EXPECT_EQ(object["device"], "Kessel \u00D6l/+#");
    EXPECT_EQ(object["manufacturer"], 0x26);
    EXPECT_TRUE(object["tag"].is_null());
    EXPECT_TRUE(object["long_address"].is_null());
    EXPECT_TRUE(object["hart_revision"].is_null());
}

} // namespace
