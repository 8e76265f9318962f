#pragma once

#include <optional>
#include <string_view>

// How discovery lists the devices behind a gateway: by the gateway's own
// device count and list commands (128, 170), by the HART 7 I/O-system
// commands (74, then 84 for each sub-device), or the first, then the second
// when the gateway answers its device count with "command not implemented".
enum class DiscoveryWay { Parts, IoSystem, Auto };

// "parts", "io-system", "auto".
const char* DiscoveryWayName(DiscoveryWay way);
// The way of one of those names; none for any other text.
std::optional<DiscoveryWay> ParseDiscoveryWay(std::string_view name);
