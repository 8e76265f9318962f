#pragma once

#include <cstddef>
#include <map>
#include <string>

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
    std::map<std::size_t, std::string> m_told;
};
