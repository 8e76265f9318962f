#pragma once

#include <cstddef>
#include <map>
#include <optional>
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
    // What a device's object tells (JsonDeviceObject without its time and
    // exchange), kept as the parts it is made of.
    struct Told {
        std::optional<HartLongAddress> longAddress;
        std::optional<uint8_t> pollingAddress;
        bool isGateway = false;
        std::optional<unsigned> manufacturer;
        std::optional<unsigned> deviceType;
        std::optional<uint32_t> deviceId;
        std::optional<unsigned> hartRevision;
        std::optional<std::string> tag;
        std::optional<std::string> longTag;
        bool operator==(const Told&) const = default;
    };
    std::map<std::size_t, Told> m_told; // by the device's number in the store
};
