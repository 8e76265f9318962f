#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "messages/HartDevice.h"

// Readers of the three command payloads the program interprets. Each takes the
// frame as a 512-byte buffer (the message's data followed by zeros), reads it
// by the frame reading rule, and throws CTextError with the texts below.

// From a Cmd 0 reply. "CreateHartDevice Error: Invalid arguments." without a
// frame; "CreateHartDevice Error: Invalid Command Response." for a byte count
// below 12 or another command; "CreateHartDevice Error: Invalid Target Hart
// Device." when payload byte 0 is not 254.
std::unique_ptr<CHartDevice> CreateHartDevice(const uint8_t* frame, CHartDevice* parent);

// The tag of a Cmd 20 (byte count >= 32) or Cmd 13 (byte count >= 6) reply.
// "GetHARTDeviceTag Error: Invalid arguments." without a frame;
// "GetHARTDeviceTag Error: Invalid Command Response." for any other frame.
std::string GetHARTDeviceTag(const uint8_t* frame);

// The text held by count packed-ASCII bytes: four characters per three bytes.
std::string UnpackAscii(const uint8_t* bytes, uint8_t count);

// The device count of the gateway's Cmd 128 reply (payload bytes 8-9).
// "GetGatewayNumOfDevices Error: Invalid Command Response." unless the command
// is 128 and the byte count at least 17.
uint16_t GetGatewayNumOfDevices(const uint8_t* frame);
