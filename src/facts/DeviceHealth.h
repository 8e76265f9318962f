#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A device's health in the four status signals of NAMUR NE 107 (plus good),
// made from what its replies said: the device status byte every reply
// carries, the extended device status (HART 7: Cmd 0 byte 16, Cmd 9 byte 0,
// Cmd 48 byte 6) and the standardized status bytes of Cmd 48.
//
// The categories, most severe first; a device shows the most severe one that
// any of its status bits maps to (Ne107StatusMapping.cpp).
enum class Ne107Category : uint8_t {
    Failure = 0,
    FunctionCheck = 1,
    OutOfSpecification = 2,
    MaintenanceRequired = 3,
    Good = 4,
};

// "failure", "function check", "out of specification", "maintenance
// required", "good".
const char* Ne107CategoryName(Ne107Category category);

// The NE 107 symbol's letter: "F", "C", "S", "M", and "G" for good.
const char* Ne107CategoryLetter(Ne107Category category);

// Where a status bit is read.
enum class HealthStatusByte : uint8_t {
    DeviceStatus,         // the second status byte of every reply
    ExtendedDeviceStatus, // HART 7
    StandardizedStatus0,  // Cmd 48 byte 8
    StandardizedStatus1,  // Cmd 48 byte 9
    StandardizedStatus3,  // Cmd 48 byte 12
};

// One row of the mapping: a bit of one status byte, the category it signals
// and its reason in words.
struct Ne107BitMapping {
    HealthStatusByte byte;
    uint8_t mask;
    Ne107Category category;
    const char* reason;
};

// The mapping's rows, in the order their reasons are listed
// (Ne107StatusMapping.cpp).
struct Ne107Mapping {
    const Ne107BitMapping* rows;
    std::size_t count;
};
extern const Ne107Mapping kNe107StatusMapping;

// What the health is made from; a part a reply never gave stays empty.
struct HealthInputs {
    std::optional<uint8_t> deviceStatus;
    std::optional<uint8_t> extendedDeviceStatus;
    // The Cmd 48 response data as received (any length: the bytes it lacks
    // are not read).
    const uint8_t* additionalStatus = nullptr;
    std::size_t additionalStatusLength = 0;
};

struct DeviceHealth {
    Ne107Category category = Ne107Category::Good;
    // The words of every bit that signalled, in the mapping's order (empty
    // when good).
    std::vector<std::string> reasons;
    // Whether an extended device status was read. Without it (HART 5 and 6
    // devices, or before a Cmd 0/9/48 reply of a HART 7 device), the
    // category is made from the device status byte and Cmd 48's
    // standardized status bytes alone.
    bool fromExtendedStatus = false;
    // Whether anything was read at all (a device never heard is good only
    // in the sense that nothing is known against it).
    bool known = false;
};

// The health the inputs signal. A pure function: no bit is read from a
// byte that is absent, and an unknown bit signals nothing.
DeviceHealth AssessDeviceHealth(const HealthInputs& inputs);

// "failure: device malfunction, failure" or "good".
std::string DeviceHealthWords(const DeviceHealth& health);

struct DeviceRecord;

// The health of a device as its record knows it (its last device status,
// extended device status and Cmd 48 status bytes).
DeviceHealth HealthOf(const DeviceRecord& device);
