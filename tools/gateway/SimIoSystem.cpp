#include "gateway/SimIoSystem.h"

#include <algorithm>
#include <array>

#include "bytes/ByteOrder.h"
#include "messages/HartFrame.h"

namespace {

constexpr std::size_t kLongTagBytes = 32;
constexpr uint8_t kDeviceRevision = 1;
constexpr uint8_t kDeviceProfile = 1;
constexpr uint8_t kPrimaryMaster = 1;
constexpr uint8_t kRetryCount = 3;
// The most addresses one Cmd 814 reply carries: (253 - 2 - 6) / 5.
constexpr unsigned kMaxListEntriesPerReply = 49;
constexpr std::size_t kLongAddressBytes = 5;

unsigned Loops(const GatewaySimConfig& config)
{
    return std::max(config.channels, 1u);
}

// A device's manufacturer code: the high byte of its expanded type, as a
// HART 5 identity reads it.
uint16_t ManufacturerOf(const SimDevice& device)
{
    return static_cast<uint16_t>(device.expandedDeviceType >> 8);
}

bool SameLongAddress(const SimDevice& device, const uint8_t* address)
{
    const HartLongAddress own = LongAddress(device.expandedDeviceType, device.deviceId);
    return (address[0] & kAddressMask) == own[0] && std::equal(own.begin() + 1, own.end(), address + 1);
}

std::optional<std::size_t> FindByLongAddress(const GatewaySimConfig& config, const uint8_t* address)
{
    for (std::size_t i = 0; i < config.devices.size(); ++i) {
        if (SameLongAddress(config.devices[i], address)) return i;
    }
    return std::nullopt;
}

// The index of the request's first two data bytes; none (response code 5) without them.
std::optional<unsigned> IndexOf(const std::vector<uint8_t>& data, uint8_t& responseCode)
{
    if (data.size() < 2) {
        responseCode = kSimTooFewDataBytes;
        return std::nullopt;
    }
    return GetBigEndian16(data.data());
}

// The simulated traffic counts of a device: steady numbers from its ID.
uint16_t CountOf(const SimDevice& device, unsigned which)
{
    return static_cast<uint16_t>(100 + (device.deviceId & 0xFF) + which);
}

void AppendLongTag(std::vector<uint8_t>& payload, const std::string& tag)
{
    const std::size_t from = payload.size();
    payload.resize(from + kLongTagBytes, 0);
    std::copy_n(tag.begin(), std::min(tag.size(), kLongTagBytes), payload.begin() + static_cast<std::ptrdiff_t>(from));
}

void AppendLongAddress(std::vector<uint8_t>& payload, const SimDevice& device)
{
    const HartLongAddress address = LongAddress(device.expandedDeviceType, device.deviceId);
    payload.insert(payload.end(), address.begin(), address.end());
}

} // namespace

bool IsSimIoSystem(const GatewaySimConfig& config)
{
    return config.kind == SimGatewayKind::IoSystem || config.kind == SimGatewayKind::Wireless;
}

SimIoChannel SimIoChannelOf(const GatewaySimConfig& config, std::size_t device)
{
    const unsigned loop = static_cast<unsigned>(device % Loops(config));
    return SimIoChannel{static_cast<uint8_t>(loop / kSimChannelsPerCard), static_cast<uint8_t>(loop % kSimChannelsPerCard)};
}

unsigned SimIoCards(const GatewaySimConfig& config)
{
    return (Loops(config) + kSimChannelsPerCard - 1) / kSimChannelsPerCard;
}

unsigned SimIoChannelsPerCard(const GatewaySimConfig& config)
{
    return std::min(Loops(config), kSimChannelsPerCard);
}

std::optional<std::size_t> FindSimSubDevice(const GatewaySimConfig& config, SimIoChannel where,
                                            const uint8_t* longAddress)
{
    const std::optional<std::size_t> device = FindByLongAddress(config, longAddress);
    if (!device) return std::nullopt;
    const SimIoChannel at = SimIoChannelOf(config, *device);
    if (at.card != where.card || at.channel != where.channel) return std::nullopt;
    return device;
}

std::vector<uint8_t> IoSystemCapabilitiesPayload(const GatewaySimConfig& config)
{
    const std::size_t perChannel = (config.devices.size() + Loops(config) - 1) / Loops(config);
    std::vector<uint8_t> payload{static_cast<uint8_t>(SimIoCards(config)),
                                 static_cast<uint8_t>(SimIoChannelsPerCard(config)),
                                 static_cast<uint8_t>(std::clamp<std::size_t>(perChannel, 1, 0xFF))};
    AppendBigEndian16(payload, static_cast<uint16_t>(std::min<std::size_t>(config.devices.size() + 1, 0xFFFF)));
    payload.push_back(static_cast<uint8_t>(std::min(config.delayedBuffers, 0xFFu)));
    payload.push_back(kPrimaryMaster);
    payload.push_back(kRetryCount);
    return payload;
}

std::vector<uint8_t> SubDeviceIdentityPayload(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                              uint8_t& responseCode)
{
    const std::optional<unsigned> index = IndexOf(data, responseCode);
    if (!index) return {};
    if (*index > config.devices.size()) {
        responseCode = kSimInvalidSelection;
        return {};
    }
    const SimDevice& device = *index == 0 ? config.gateway : config.devices[*index - 1];
    const SimIoChannel at = *index == 0 ? SimIoChannel{} : SimIoChannelOf(config, *index - 1);
    std::vector<uint8_t> payload;
    AppendBigEndian16(payload, static_cast<uint16_t>(*index));
    payload.push_back(at.card);
    payload.push_back(at.channel);
    AppendBigEndian16(payload, ManufacturerOf(device));
    AppendBigEndian16(payload, device.expandedDeviceType);
    AppendBigEndian24(payload, device.deviceId);
    payload.push_back(device.hartRevision);
    AppendLongTag(payload, device.tag);
    payload.push_back(kDeviceRevision);
    payload.push_back(kDeviceProfile);
    AppendBigEndian16(payload, ManufacturerOf(device));
    return payload;
}

std::vector<uint8_t> IoChannelStatisticsPayload(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                                uint8_t& responseCode)
{
    if (data.size() < 2) {
        responseCode = kSimTooFewDataBytes;
        return {};
    }
    if (data[0] >= SimIoCards(config) || data[1] >= SimIoChannelsPerCard(config)) {
        responseCode = kSimInvalidSelection;
        return {};
    }
    std::array<unsigned, 5> counts{};
    for (std::size_t i = 0; i < config.devices.size(); ++i) {
        const SimIoChannel at = SimIoChannelOf(config, i);
        if (at.card != data[0] || at.channel != data[1]) continue;
        for (unsigned which = 0; which < counts.size(); ++which) counts[which] += CountOf(config.devices[i], which);
    }
    std::vector<uint8_t> payload{data[0], data[1]};
    for (unsigned count : counts) AppendBigEndian16(payload, static_cast<uint16_t>(std::min(count, 0xFFFFu)));
    return payload;
}

std::vector<uint8_t> SubDeviceStatisticsPayload(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                                uint8_t& responseCode)
{
    const std::optional<unsigned> index = IndexOf(data, responseCode);
    if (!index) return {};
    if (*index == 0 || *index > config.devices.size()) {
        responseCode = kSimInvalidSelection;
        return {};
    }
    const SimDevice& device = config.devices[*index - 1];
    std::vector<uint8_t> payload;
    AppendBigEndian16(payload, static_cast<uint16_t>(*index));
    for (unsigned which = 0; which < 3; ++which) AppendBigEndian16(payload, CountOf(device, which));
    return payload;
}

std::optional<std::size_t> PolledSimSubDevice(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                              uint8_t& responseCode)
{
    if (data.size() < 3) {
        responseCode = kSimTooFewDataBytes;
        return std::nullopt;
    }
    unsigned seen = 0;
    for (std::size_t i = 0; i < config.devices.size(); ++i) {
        const SimIoChannel at = SimIoChannelOf(config, i);
        if (at.card != data[0] || at.channel != data[1]) continue;
        if (seen++ == data[2]) return i;
    }
    responseCode = kSimInvalidSelection;
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> WirelessPayload(const GatewaySimConfig& config, unsigned command,
                                                    const std::vector<uint8_t>& data, uint8_t& responseCode)
{
    if (command == kSimReadDeviceListEntries) {
        if (data.size() < 4) {
            responseCode = kSimTooFewDataBytes;
            return std::vector<uint8_t>{};
        }
        const std::size_t first = GetBigEndian16(data.data() + 2);
        const std::size_t available = first < config.devices.size() ? config.devices.size() - first : 0;
        const std::size_t entries = std::min<std::size_t>({available, data[1], kMaxListEntriesPerReply});
        std::vector<uint8_t> payload{data[0], static_cast<uint8_t>(entries)};
        AppendBigEndian16(payload, static_cast<uint16_t>(first));
        AppendBigEndian16(payload, static_cast<uint16_t>(std::min<std::size_t>(config.devices.size(), 0xFFFF)));
        for (std::size_t i = 0; i < entries; ++i) AppendLongAddress(payload, config.devices[first + i]);
        return payload;
    }
    if (command != kSimReadNetworkDeviceIdentity && command != kSimReadDeviceStatistics) return std::nullopt;
    if (data.size() < kLongAddressBytes) {
        responseCode = kSimTooFewDataBytes;
        return std::vector<uint8_t>{};
    }
    const std::optional<std::size_t> found = FindByLongAddress(config, data.data());
    if (!found) {
        responseCode = kSimInvalidSelection;
        return std::vector<uint8_t>{};
    }
    const SimDevice& device = config.devices[*found];
    std::vector<uint8_t> payload;
    AppendLongAddress(payload, device);
    if (command == kSimReadNetworkDeviceIdentity) {
        AppendBigEndian16(payload, static_cast<uint16_t>(*found + 2)); // nickname; 1 is the gateway's
        AppendLongTag(payload, device.tag);
        return payload;
    }
    // Graphs, frames, links, neighbours, latency (1/32 ms), joins, the last
    // join's date and time, packets generated and terminated, the three
    // failure counts and the two missed nonces.
    AppendBigEndian16(payload, 2);
    AppendBigEndian16(payload, 3);
    AppendBigEndian16(payload, 6);
    payload.push_back(3);
    AppendBigEndian32(payload, 32 * 850);
    AppendBigEndian16(payload, 1);
    payload.insert(payload.end(), {1, 1, 124});
    AppendBigEndian32(payload, 32 * 1000 * 3600);
    AppendBigEndian32(payload, CountOf(device, 0));
    AppendBigEndian32(payload, CountOf(device, 1));
    for (int i = 0; i < 5; ++i) AppendBigEndian32(payload, 0);
    return payload;
}
