#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "messages/HartCommands.h"

// The simulator as a HART 7 I/O system or a wireless gateway: where its
// devices sit and the payloads of the I/O-system and network commands. Pure
// functions; nothing here throws on bad input. Layouts as
// src/messages/HartPayloadLayouts.cpp gives them (HCF_SPEC-151, common
// practice commands 74, 75, 77, 84, 85, 86; HCF_SPEC-155, wireless commands
// 814, 832, 840).
//
// Device i (from 0) of the list sits on loop i mod channels (the loops of
// --loop-timing); loop L is channel L mod 4 of I/O card L / 4. Sub-device
// index 0 is the I/O system itself, device i has index i + 1.

// The channels of one simulated I/O card.
constexpr unsigned kSimChannelsPerCard = 4;

// Response codes the I/O system gives (the common ones of
// src/messages/HartResponseCodes.cpp).
constexpr uint8_t kSimInvalidSelection = 2;
constexpr uint8_t kSimTooFewDataBytes = 5;
constexpr uint8_t kSimCommandNotImplemented = 64;

struct SimIoChannel {
    uint8_t card = 0;
    uint8_t channel = 0;
};

// Whether the kind answers the I/O-system commands (io-system and wireless).
bool IsSimIoSystem(const GatewaySimConfig& config);

// The card and channel of device i of the list.
SimIoChannel SimIoChannelOf(const GatewaySimConfig& config, std::size_t device);
// The I/O cards and the channels per card the devices are spread over.
unsigned SimIoCards(const GatewaySimConfig& config);
unsigned SimIoChannelsPerCard(const GatewaySimConfig& config);

// The device on the card and channel whose long address is the given one
// (without its master and burst bits); none when there is none.
std::optional<std::size_t> FindSimSubDevice(const GatewaySimConfig& config, SimIoChannel where,
                                            const uint8_t* longAddress);

// Cmd 74 payload (8 bytes): max I/O cards, max channels per card, max
// sub-devices per channel, devices detected (the list and the I/O system,
// 16 bits), max delayed responses, master mode (1: primary), retry count.
std::vector<uint8_t> IoSystemCapabilitiesPayload(const GatewaySimConfig& config);

// Cmd 84 payload (48 bytes) for the sub-device index in the request data
// (2 bytes): index, card, channel, manufacturer (16 bits), expanded device
// type, device ID, HART revision, long tag (32 bytes), device revision, device
// profile, private label distributor. Index 0 is the I/O system. Fewer than
// two data bytes: response code 5; an index past the list: 2.
std::vector<uint8_t> SubDeviceIdentityPayload(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                              uint8_t& responseCode);

// Cmd 85 payload (12 bytes) for the card and channel in the request data:
// card, channel, then five 16-bit counts (STX sent, ACK received, OSTX
// received, OACK received, BACK received), the counts of the devices there.
std::vector<uint8_t> IoChannelStatisticsPayload(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                                uint8_t& responseCode);

// Cmd 86 payload (8 bytes) for the sub-device index in the request data:
// index, then three 16-bit counts (STX sent, ACK received, BACK received).
std::vector<uint8_t> SubDeviceStatisticsPayload(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                                uint8_t& responseCode);

// The device Cmd 75 polls: card, channel and polling address in the request
// data (the address counts the devices on that channel from 0). None with
// the response code set when there is none.
std::optional<std::size_t> PolledSimSubDevice(const GatewaySimConfig& config, const std::vector<uint8_t>& data,
                                              uint8_t& responseCode);

// The wireless gateway's network commands (extended numbers, carried by Cmd
// 31; the request data and the payload begin with the 16-bit number).
constexpr unsigned kSimReadDeviceListEntries = HartCmd::kReadDeviceListEntries;
constexpr unsigned kSimReadNetworkDeviceIdentity = HartCmd::kReadNetworkDeviceIdentity;
constexpr unsigned kSimReadDeviceStatistics = HartCmd::kReadDeviceStatistics;

// The payload of a network command (after its 16-bit number), for the request
// data after the number; none for a command that is not one of the three.
// 814: list code, entries read, first index (16 bits), entries in the list
// (16 bits), then the 5-byte long addresses (request: list code, entries
// wanted, first index). 832: long address, nickname (16 bits), long tag (32
// bytes) of the long address in the request. 840: long address, then the
// device's statistics (HartPayloadLayouts.cpp).
std::optional<std::vector<uint8_t>> WirelessPayload(const GatewaySimConfig& config, unsigned command,
                                                    const std::vector<uint8_t>& data, uint8_t& responseCode);
