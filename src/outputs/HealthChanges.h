#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "facts/DeviceHealth.h"
#include "facts/DeviceRecord.h"

// Which devices' health changed since it was last told: an output tells a
// device's health once when its replies first say it, then again only when
// its category or reasons change.
class CHealthChanges {
public:
    // True, with the health, when the device's status is known and its
    // health is not the one told last.
    bool Changed(const DeviceRecord& device, DeviceHealth& health);

private:
    // What a device's health was assessed from last (its status bytes: the
    // same bytes, the same health), and the words of the health told.
    struct Told {
        std::optional<uint8_t> deviceStatus;
        std::optional<uint8_t> extendedDeviceStatus;
        std::vector<uint8_t> additionalStatus;
        std::string words;
    };
    std::map<std::size_t, Told> m_told;
};
