#pragma once

#include <cstdint>
#include <optional>
#include <string>

// IPv4 addresses are held as 32-bit values in host byte order
// (127.0.0.1 is 0x7F000001).

// The address of a dotted IPv4 text ("192.168.1.10"); none when the text is
// not exactly a dotted IPv4 address.
std::optional<uint32_t> ParseDottedIpv4(const std::string& text);

// The first IPv4 address the system's resolver gives for a host name; none
// when the name cannot be resolved to an IPv4 address.
std::optional<uint32_t> ResolveHostIpv4(const std::string& hostName);

// The dotted text of an address ("127.0.0.1").
std::string FormatDottedIpv4(uint32_t address);
