#pragma once

#include <cstdint>
#include <optional>

#include "platform/Ipv4Endpoint.h"

// The local IPv4 address (host byte order) the system sends from to reach
// destination, found by connecting a throwaway UDP socket (nothing is sent);
// none when the system has no route or refuses the socket.
std::optional<uint32_t> LocalAddressToward(const Ipv4Endpoint& destination);
