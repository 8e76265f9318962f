#pragma once

#include <cstdint>

// The HART command numbers the program builds or reads.
constexpr uint8_t kCmdIdentity = 0;              // read unique identifier
constexpr uint8_t kCmdReadPrimaryVariable = 1;
constexpr uint8_t kCmdReadDynamicVariables = 3;
constexpr uint8_t kCmdReadTagPacked = 13;        // tag, descriptor, date
constexpr uint8_t kCmdReadLongTag = 20;
constexpr uint8_t kCmdGatewayDevices = 128;      // the gateway's device count
constexpr uint8_t kCmdConnectedDevices = 170;    // the gateway's connected-device list
