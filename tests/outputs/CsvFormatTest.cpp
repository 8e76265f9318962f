// CSV rows: RFC 4180 quoting, 9 significant digits, UTF-8 device names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <limits>
#include <string>

#include "outputs/CsvFormat.h"

namespace {

// Compares CSV text with literal rows, with the float read back from it, and with printf as a
// reference. The tests build their records by hand and share no state, so they can run in any
// order.
TEST(CsvFormatTest, FieldsAreQuotedOnlyWhenTheyMustBe)
{
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"PT-101", "PT-101"},
        {"", ""},
        {"Tank, \"A\"", "\"Tank, \"\"A\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"\"", "\"\"\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvField(c.text), c.field) << c.text;
}

TEST(CsvFormatTest, ARowHoldsTheValueExactlyAndTheTagInUtf8)
{
    DeviceRecord device;
    // 0xE9 is é in Latin-1; the row below must hold it as the two UTF-8 bytes C3 A9.
    device.longTag = "Tank, \"A\" \xE9";
    ProcessValue value;
    value.command = 9;
    value.variable = "246";
    value.value = 0.1f;
    value.unitName = "degC";
    value.status = 0xC0;
    const std::string row = CsvValueRow("2026-05-04T14:03:27.045+02:00", value, device);
    // The float nearest to 0.1 shows as 0.100000001 at nine digits. The status is quoted because
    // its text contains a comma.
    EXPECT_EQ(row, "2026-05-04T14:03:27.045+02:00,\"Tank, \"\"A\"\" \xC3\xA9\",9,246,0.100000001,degC,"
                   "\"0xC0 (good, not limited)\",\r\n");
    EXPECT_EQ(CsvHeaderRow(), "time,device,command,variable,value,unit,status,published\r\n");

    // Includes the largest float, the smallest normal one negated and a denormal; nine digits are
    // enough to restore each exactly.
    for (float f : {50.25f, 0.1f, 3.4028235e38f, -1.17549435e-38f, 16777217.0f, 1e-45f}) {
        value.value = f;
        DeviceRecord plain;
        // Without a tag the long address in hex names the device, which fixes the prefix length
        // used below.
        plain.longAddress = HartLongAddress{1, 2, 3, 4, 5};
        const std::string text = CsvValueRow("t", value, plain);
        const std::size_t start = std::string("t,0102030405,9,246,").size();
        const float back = std::strtof(text.c_str() + start, nullptr);
        EXPECT_EQ(back, f) << text;
    }
    value.value = std::numeric_limits<float>::quiet_NaN();
    value.status.reset();
    EXPECT_EQ(CsvValueRow("t", value, DeviceRecord{}), "t,polling address 0,9,246,NaN,degC,,\r\n");
    // A value of a published message is marked in the last column.
    value.published = true;
    EXPECT_EQ(CsvValueRow("t", value, DeviceRecord{}), "t,polling address 0,9,246,NaN,degC,,published\r\n");
}

// Every float's text is what printf's "%.9g" writes.
TEST(CsvFormatTest, AValueIsWrittenAsPrintfsNineSignificantDigits)
{
    // The fixed seed gives the same bit patterns in each run, so a failure can be repeated.
    std::mt19937 random(9);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 50000; ++i) {
        const uint32_t pattern = bits(random);
        float value = 0;
        std::memcpy(&value, &pattern, sizeof value);
        // NaN is left out because the row writes it as "NaN", unlike printf.
        if (!std::isfinite(value)) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.9g", static_cast<double>(value));
        ASSERT_EQ(CsvValueText(value), expected);
    }
}

} // namespace
