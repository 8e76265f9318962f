#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/IpEndpoint.h"

// The first IPv4 address the system's resolver gives for a host name; none
// when the name cannot be resolved to an IPv4 address.
std::optional<uint32_t> ResolveHostIpv4(const std::string& hostName);

// The first address of either family the system's resolver gives for a
// host name, an IPv4 one before an IPv6 one (the program's gateways have
// been IPv4 ones); none when the name resolves to neither.
std::optional<IpAddress> ResolveHost(const std::string& hostName);
