#pragma once

#include <cstdint>
#include <optional>

#include "platform/IpEndpoint.h"

// The local address (of the destination's family) the system sends from to
// reach destination, found by connecting a throwaway UDP socket (nothing is sent);
// none when the system has no route or refuses the socket.
std::optional<IpAddress> LocalAddressToward(const IpEndpoint& destination);
