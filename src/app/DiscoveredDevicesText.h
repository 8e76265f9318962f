#pragma once

#include <memory>
#include <string>
#include <vector>

#include "discovery/HartDevice.h"
#include "facts/DeviceRecord.h"

// The device table --discover prints: a heading line, then one line per
// device found (the gateway first), each ended by "\r\n", the columns
// separated by two blanks and padded to their widest entry: the long address
// in hex, the tag, the manufacturer (its name, else its code; "-" when not
// known), the expanded device type in hex, the HART revision, and the I/O card
// and channel of a sub-device ("-" for any other). The manufacturer comes from
// the facts of the replies (records, found by long address).
std::string DiscoveredDevicesText(const std::vector<std::unique_ptr<CHartDevice>>& devices,
                                  const std::vector<DeviceRecord>& records);
