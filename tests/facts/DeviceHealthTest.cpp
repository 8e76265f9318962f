#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "facts/DeviceHealth.h"

namespace {

struct HealthCase {
    const char* what;
    std::optional<uint8_t> deviceStatus;
    std::optional<uint8_t> extendedStatus;
    std::vector<uint8_t> cmd48;
    Ne107Category category;
    const char* words;
};

// Cmd 48 data with the extended status at byte 6 and the standardized
// status bytes 0, 1 and 3 at 8, 9 and 12 (HART 7: 25 bytes in all).
std::vector<uint8_t> Cmd48(uint8_t extended, uint8_t std0, uint8_t std1, uint8_t std3, std::size_t length = 25)
{
    std::vector<uint8_t> data(25, 0);
    data[6] = extended;
    data[8] = std0;
    data[9] = std1;
    data[12] = std3;
    data.resize(length);
    return data;
}

const HealthCase kCases[] = {
    {"nothing set", 0x00, 0x00, {}, Ne107Category::Good, "good"},
    {"news bits signal nothing", 0x70, 0x00, {}, Ne107Category::Good, "good"},
    {"a malfunction is a failure", 0x80, std::nullopt, {}, Ne107Category::Failure, "failure: device malfunction"},
    {"the extended failure bit", 0x00, 0x08, {}, Ne107Category::Failure, "failure: failure"},
    {"function check", 0x00, 0x20, {}, Ne107Category::FunctionCheck, "function check: function check"},
    {"a fixed loop current of a HART 5 device", 0x08, std::nullopt, {}, Ne107Category::FunctionCheck,
     "function check: loop current fixed"},
    {"a PV out of limits", 0x01, std::nullopt, {}, Ne107Category::OutOfSpecification,
     "out of specification: primary variable out of limits"},
    {"maintenance required", 0x00, 0x01, {}, Ne107Category::MaintenanceRequired,
     "maintenance required: maintenance required"},
    {"the most severe wins, every reason listed", 0x01, 0x21, {}, Ne107Category::FunctionCheck,
     "function check: function check, primary variable out of limits, maintenance required"},
    {"Cmd 48's standardized status", 0x10, std::nullopt, Cmd48(0x00, 0x02, 0x00, 0x00), Ne107Category::Failure,
     "failure: non-volatile memory defect"},
    {"Cmd 48's extended status when no other came", 0x00, std::nullopt, Cmd48(0x10, 0x00, 0x08, 0x00),
     Ne107Category::OutOfSpecification, "out of specification: out of specification, battery or power supply needs maintenance"},
    {"a short Cmd 48 reads only the bytes it has", 0x00, std::nullopt, Cmd48(0x00, 0x01, 0xFF, 0xFF, 9),
     Ne107Category::FunctionCheck, "function check: simulation active"},
    {"unknown bits signal nothing", 0x00, 0xC0, Cmd48(0xC0, 0x00, 0xF0, 0x02), Ne107Category::Good, "good"},
};

TEST(DeviceHealthTest, EachStatusBitSignalsItsCategory)
{
    for (const HealthCase& c : kCases) {
        HealthInputs inputs;
        inputs.deviceStatus = c.deviceStatus;
        inputs.extendedDeviceStatus = c.extendedStatus;
        inputs.additionalStatus = c.cmd48.empty() ? nullptr : c.cmd48.data();
        inputs.additionalStatusLength = c.cmd48.size();
        const DeviceHealth health = AssessDeviceHealth(inputs);
        EXPECT_EQ(health.category, c.category) << c.what;
        EXPECT_EQ(DeviceHealthWords(health), c.words) << c.what;
    }
}

TEST(DeviceHealthTest, SaysWhatTheCategoryIsMadeFrom)
{
    HealthInputs hart5;
    hart5.deviceStatus = 0x00;
    const DeviceHealth fromStatusOnly = AssessDeviceHealth(hart5);
    EXPECT_TRUE(fromStatusOnly.known);
    EXPECT_FALSE(fromStatusOnly.fromExtendedStatus);

    const std::vector<uint8_t> cmd48 = Cmd48(0x00, 0x00, 0x00, 0x00);
    HealthInputs hart7 = hart5;
    hart7.additionalStatus = cmd48.data();
    hart7.additionalStatusLength = cmd48.size();
    EXPECT_TRUE(AssessDeviceHealth(hart7).fromExtendedStatus);

    EXPECT_FALSE(AssessDeviceHealth(HealthInputs{}).known);
}

TEST(DeviceHealthTest, EveryMappingRowNamesACategoryAndAReason)
{
    for (std::size_t i = 0; i < kNe107StatusMapping.count; ++i) {
        const Ne107BitMapping& row = kNe107StatusMapping.rows[i];
        EXPECT_NE(row.mask, 0);
        EXPECT_NE(row.category, Ne107Category::Good);
        ASSERT_NE(row.reason, nullptr);
        EXPECT_FALSE(std::string(row.reason).empty());
        for (std::size_t j = 0; j < i; ++j) {
            const Ne107BitMapping& other = kNe107StatusMapping.rows[j];
            EXPECT_FALSE(other.byte == row.byte && (other.mask & row.mask) != 0) << row.reason << " maps twice";
        }
    }
    EXPECT_STREQ(Ne107CategoryLetter(Ne107Category::OutOfSpecification), "S");
}

} // namespace
