#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "facts/DeviceRecord.h"

// What a sink last told of each device, so that it tells a device again only
// when what is known of it changed (first heard, an identity, a tag), not at
// every reply.
class CDeviceChanges {
public:
    // True when the device is new or changed since the last call for it.
    bool Changed(const DeviceRecord& device);

private:
    std::map<std::size_t, std::string> m_told; // by the device's number in the store
};
