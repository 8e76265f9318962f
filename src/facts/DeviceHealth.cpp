#include "facts/DeviceHealth.h"

#include "facts/DeviceRecord.h"

namespace {

// Where each standardized status byte sits in Cmd 48's response data.
constexpr std::size_t kExtendedStatusAt = 6;
constexpr std::size_t kStandardized0At = 8;
constexpr std::size_t kStandardized1At = 9;
constexpr std::size_t kStandardized3At = 12;

std::optional<uint8_t> AdditionalByte(const HealthInputs& inputs, std::size_t at)
{
    if (inputs.additionalStatus == nullptr || at >= inputs.additionalStatusLength) {
        return std::nullopt;
    }
    return inputs.additionalStatus[at];
}

} // namespace

const char* Ne107CategoryName(Ne107Category category)
{
    switch (category) {
    case Ne107Category::Failure:
        return "failure";
    case Ne107Category::FunctionCheck:
        return "function check";
    case Ne107Category::OutOfSpecification:
        return "out of specification";
    case Ne107Category::MaintenanceRequired:
        return "maintenance required";
    case Ne107Category::Good:
        break;
    }
    return "good";
}

const char* Ne107CategoryLetter(Ne107Category category)
{
    switch (category) {
    case Ne107Category::Failure:
        return "F";
    case Ne107Category::FunctionCheck:
        return "C";
    case Ne107Category::OutOfSpecification:
        return "S";
    case Ne107Category::MaintenanceRequired:
        return "M";
    case Ne107Category::Good:
        break;
    }
    return "G";
}

DeviceHealth AssessDeviceHealth(const HealthInputs& inputs)
{
    // The extended status of a Cmd 0/9 reply, else the one Cmd 48 carries.
    std::optional<uint8_t> extended = inputs.extendedDeviceStatus;
    if (!extended) {
        extended = AdditionalByte(inputs, kExtendedStatusAt);
    }
    const std::optional<uint8_t> bytes[] = {
        inputs.deviceStatus,
        extended,
        AdditionalByte(inputs, kStandardized0At),
        AdditionalByte(inputs, kStandardized1At),
        AdditionalByte(inputs, kStandardized3At),
    };

    DeviceHealth health;
    health.fromExtendedStatus = extended.has_value();
    for (const auto& byte : bytes) {
        health.known = health.known || byte.has_value();
    }
    for (std::size_t i = 0; i < kNe107StatusMapping.count; ++i) {
        const Ne107BitMapping& row = kNe107StatusMapping.rows[i];
        const std::optional<uint8_t>& byte = bytes[static_cast<std::size_t>(row.byte)];
        if (!byte || (*byte & row.mask) == 0) {
            continue;
        }
        health.reasons.emplace_back(row.reason);
        if (row.category < health.category) {
            health.category = row.category;
        }
    }
    return health;
}

std::string DeviceHealthWords(const DeviceHealth& health)
{
    std::string words = Ne107CategoryName(health.category);
    for (std::size_t i = 0; i < health.reasons.size(); ++i) {
        words += i == 0 ? ": " : ", ";
        words += health.reasons[i];
    }
    return words;
}

DeviceHealth HealthOf(const DeviceRecord& device)
{
    HealthInputs inputs;
    inputs.deviceStatus = device.deviceStatus;
    inputs.extendedDeviceStatus = device.extendedDeviceStatus;
    inputs.additionalStatus = device.additionalStatus.empty() ? nullptr : device.additionalStatus.data();
    inputs.additionalStatusLength = device.additionalStatus.size();
    return AssessDeviceHealth(inputs);
}
