#pragma once

// Requests to the simulator and the devices it serves, for its tests.
#include <cstdint>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"

namespace sim_test {

using Bytes = std::vector<uint8_t>;

inline const SimDevice kGateway{0x26FF, 0x000001, 7, "VELNGW01"};

inline GatewaySimConfig ThreeDevices()
{
    GatewaySimConfig config;
    config.gateway = kGateway;
    config.devices = {
        SimDevice{0x260A, 0x000101, 7, "PT-101"},
        SimDevice{0x260B, 0x000102, 5, "TT-102"},
        SimDevice{0x260C, 0x000103, 6, "LT-103"},
    };
    return config;
}

inline Bytes Encode(const CHartRequest& request)
{
    Bytes bytes(kMaxEncodedMessage);
    bytes.resize(request.Encode(bytes.data()));
    return bytes;
}

inline Bytes SessionRequest(uint16_t tranId)
{
    return Encode(*CreateInitSessionRequest(tranId, 600000, 1));
}

inline Bytes PduRequest(uint16_t tranId, const Bytes& frame)
{
    return Encode(*CreatePduRequest(tranId, frame.data(), static_cast<int>(frame.size())));
}

inline Bytes Frame(const SimDevice& device, uint16_t command, const Bytes& data = {})
{
    return BuildRequestFrame(device.expandedDeviceType, device.deviceId, command, data.data(), data.size());
}

inline Bytes ShortCmd0()
{
    return Bytes(kShortCmd0Frame.begin(), kShortCmd0Frame.end());
}

} // namespace sim_test
