#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messages/PackedAscii.h"

// Readers of the command payloads the program interprets. Each takes the
// frame as a 512-byte buffer (the message's data followed by zeros), reads it
// by the frame reading rule, checks it and throws CTextError with the texts
// below; the fields' places come from the reply layouts
// (HartPayloadLayouts.cpp), the one description of the payloads.

// The tag of a Cmd 20 (byte count >= 32) or Cmd 13 (byte count >= 6) reply.
// "GetHARTDeviceTag Error: Invalid arguments." without a frame;
// "GetHARTDeviceTag Error: Invalid Command Response." for any other frame.
std::string GetHARTDeviceTag(const uint8_t* frame);

// The device count of the gateway's Cmd 128 reply (payload bytes 8-9).
// "GetGatewayNumOfDevices Error: Invalid Command Response." unless the command
// is 128 and the byte count at least 17.
uint16_t GetGatewayNumOfDevices(const uint8_t* frame);

// One entry of the gateway's connected-device list.
struct ConnectedDeviceEntry {
    uint16_t expandedDeviceType;
    uint32_t deviceId; // 24 bits
};

// The entries of a Cmd 170 reply, in their order. The reply is read as a
// long-address frame whatever bit 7 of its delimiter says (the one exception
// to the frame reading rule); after response code and device status come the
// entry count and the 2-byte index, then 5 bytes per entry (expanded device
// type, device ID). Only whole entries within the byte count are read, so a
// byte count below 10 gives none. "GetConnectedDevices Error: Invalid
// arguments." without a frame; "GetConnectedDevices received invalid
// response." when the command is not 170.
std::vector<ConnectedDeviceEntry> ReadConnectedDeviceList(const uint8_t* frame);
