#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "messages/HartFrame.h"
#include "messages/HartPayloadLayouts.h"

// What an identity reply (Cmd 0, 11 or 21) says of its sender, read through
// the identity layout of its HART revision (HartPayloadLayouts.cpp) by the
// fields' roles: the one reader of an identity, for discovery's devices
// (CreateHartDevice), the facts and the exchange context. Each part is there
// only when the payload holds its field whole.
struct HartIdentity {
    std::optional<unsigned> manufacturer;       // 8 bits before HART 7, 16 bits from HART 7
    std::optional<unsigned> deviceType;         // 8 bits before HART 7, else the expanded 16 bits
    std::optional<uint16_t> expandedDeviceType; // payload bytes 1-2 (before HART 7: manufacturer, device type)
    std::optional<unsigned> hartRevision;
    std::optional<uint32_t> deviceId;
    std::optional<HartLongAddress> longAddress; // LongAddress of the expanded device type and the device ID

    bool operator==(const HartIdentity&) const = default;
};

// The payload bytes every identity layout begins with, up to the device ID:
// they hold the expanded device type, the HART revision and the device ID.
constexpr std::size_t kHartIdentitySize = 12;

// The identity in the size bytes of a reply payload under the given identity
// layout. None when the payload's byte 0 is not 254 (not an identity at all);
// an empty identity for an empty payload.
std::optional<HartIdentity> ReadHartIdentity(const HartPayloadLayout& layout, const uint8_t* payload,
                                             std::size_t size);

// The same under the identity layout of the HART revision in the payload
// (byte 4; 0 without it).
std::optional<HartIdentity> ReadHartIdentity(const uint8_t* payload, std::size_t size);
