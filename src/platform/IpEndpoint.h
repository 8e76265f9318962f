#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The address families a gateway is reached over.
enum class AddressFamily : uint8_t { Ipv4, Ipv6 };

// One IP address of either family. An IPv4 address is held as a 32-bit value
// in host byte order (127.0.0.1 is 0x7F000001), and it converts from that
// value implicitly, so IPv4 code writes its addresses as numbers; an IPv6
// address as its 16 bytes in network order, with the scope (interface) of a
// link-local address.
struct IpAddress {
    AddressFamily family = AddressFamily::Ipv4;
    uint32_t ipv4 = 0;
    std::array<uint8_t, 16> ipv6{};
    uint32_t scopeId = 0;

    IpAddress() = default;
    IpAddress(uint32_t address) : ipv4(address) {} // NOLINT: an IPv4 address is its value
    static IpAddress Ipv6(const std::array<uint8_t, 16>& bytes, uint32_t scope = 0)
    {
        IpAddress address;
        address.family = AddressFamily::Ipv6;
        address.ipv6 = bytes;
        address.scopeId = scope;
        return address;
    }
    bool IsIpv6() const { return family == AddressFamily::Ipv6; }

    // The same address: the family and its bytes (the scope counts for IPv6).
    friend bool operator==(const IpAddress& a, const IpAddress& b)
    {
        if (a.family != b.family) return false;
        return a.IsIpv6() ? a.ipv6 == b.ipv6 && a.scopeId == b.scopeId : a.ipv4 == b.ipv4;
    }
};

// One IP address and UDP (or TCP) port, the port in host byte order.
struct IpEndpoint {
    IpAddress address;
    uint16_t port = 0;

    // "a.b.c.d:port", or "[v6 text]:port".
    std::string ToString() const;
};

// The address of a dotted IPv4 text ("192.168.1.10"); none when the text is
// not exactly a dotted IPv4 address.
std::optional<uint32_t> ParseDottedIpv4(const std::string& text);

// The dotted text of an address ("127.0.0.1").
std::string FormatDottedIpv4(uint32_t address);

// The address of a numeric text of either family: dotted IPv4, or IPv6 in
// its text form ("::1", "fe80::1%eth0"), without brackets; none otherwise.
std::optional<IpAddress> ParseNumericAddress(const std::string& text);

// The text of an address: dotted for IPv4, the short IPv6 form (with
// "%scope" for a scoped one) without brackets.
std::string FormatAddress(const IpAddress& address);

// The text of an address as it goes before ":port": an IPv6 one in brackets.
std::string FormatAddressForPort(const IpAddress& address);
