#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Ipv4Endpoint.h"

// The first IPv4 address the system's resolver gives for a host name; none
// when the name cannot be resolved to an IPv4 address.
std::optional<uint32_t> ResolveHostIpv4(const std::string& hostName);
