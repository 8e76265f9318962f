#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How a client asks a gateway (a HART-IP server) for its published
// messages. Public sources: the FieldComm Group's HART-IP command list
// (common-practice commands 532 "Read Client Subscription Summary" and 533
// "Write Client Subscription Flags", HCF_SPEC-151) and its public HART-IP
// device examples, which lay both out as below.
//
// Cmd 533 request data (7 bytes): the unique ID (long address, 5 bytes) of
// the device whose published messages are wanted, all zero for every device
// (the broadcast address), then the subscription flags (16 bits, most
// significant byte first). Its reply echoes the 7 bytes as the gateway took
// them (response code 8 "set to nearest possible value" when it took fewer
// flags; 5 too few data bytes; 9 an individual subscription while a
// broadcast one holds; 65 an unknown unique ID).
// Cmd 532 request data (5 bytes): the unique ID; its reply: the unique ID
// and the flags the session holds for it (7 bytes).
// Both travel as command 31 with the number in the first two data bytes.

constexpr std::size_t kSubscriptionUniqueIdBytes = 5;
constexpr std::size_t kSubscriptionRequestBytes = 7;

// The subscription flags (bit 1, event notification, per the same sources;
// the other bits as the command list's examples use them).
constexpr uint16_t kSubscribeProcessData = 0x0001;
constexpr uint16_t kSubscribeEventNotification = 0x0002;
constexpr uint16_t kSubscribeDeviceStatus = 0x0004;
constexpr uint16_t kSubscribeDeviceConfiguration = 0x0008;
constexpr uint16_t kSubscribeAll = kSubscribeProcessData | kSubscribeEventNotification | kSubscribeDeviceStatus |
                                   kSubscribeDeviceConfiguration;

// Response code 8 of Cmd 533: the gateway took the flags it supports.
constexpr uint8_t kSubscriptionSetToNearest = 8;

// The data of a Cmd 533 request for every device (the broadcast unique ID)
// with the flags.
inline std::vector<uint8_t> SubscribeAllDevicesData(uint16_t flags)
{
    return {0, 0, 0, 0, 0, static_cast<uint8_t>(flags >> 8), static_cast<uint8_t>(flags & 0xFF)};
}
