#pragma once

#include <cstdint>
#include <optional>
#include <string>

// IPv4 addresses are held as 32-bit values in host byte order
// (127.0.0.1 is 0x7F000001).

// One IPv4 address and UDP port, both in host byte order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    // "a.b.c.d:port".
    std::string ToString() const;
};

// The address of a dotted IPv4 text ("192.168.1.10"); none when the text is
// not exactly a dotted IPv4 address.
std::optional<uint32_t> ParseDottedIpv4(const std::string& text);

// The dotted text of an address ("127.0.0.1").
std::string FormatDottedIpv4(uint32_t address);
