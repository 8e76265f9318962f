#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/IpEndpoint.h"

// The system's form of an endpoint of either family, for the platform's own
// socket code.
struct SystemSocketAddress {
    // Only the room of the largest address this program uses is cleared:
    // the system reads and writes no more than length says, and none of
    // ours is longer.
    SystemSocketAddress() { std::memset(&storage, 0, sizeof(sockaddr_in6)); }

    sockaddr_storage storage;
    socklen_t length = sizeof(sockaddr_storage);

    sockaddr* Get() { return reinterpret_cast<sockaddr*>(&storage); }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
    int Family() const { return storage.ss_family; }
};

// The system's address family of ours.
inline int SystemFamily(AddressFamily family)
{
    return family == AddressFamily::Ipv6 ? AF_INET6 : AF_INET;
}

inline SystemSocketAddress ToSockaddr(const IpEndpoint& endpoint)
{
    SystemSocketAddress address;
    if (endpoint.address.IsIpv6()) {
        sockaddr_in6 six{};
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(endpoint.port);
        std::memcpy(&six.sin6_addr, endpoint.address.ipv6.data(), endpoint.address.ipv6.size());
        six.sin6_scope_id = endpoint.address.scopeId;
        std::memcpy(&address.storage, &six, sizeof six);
        address.length = sizeof six;
    } else {
        sockaddr_in four{};
        four.sin_family = AF_INET;
        four.sin_addr.s_addr = htonl(endpoint.address.ipv4);
        four.sin_port = htons(endpoint.port);
        std::memcpy(&address.storage, &four, sizeof four);
        address.length = sizeof four;
    }
    return address;
}

// The endpoint of a system address; an IPv4 address that an IPv6 socket
// shows mapped (::ffff:a.b.c.d) is given as the IPv4 address it is.
inline IpEndpoint FromSockaddr(const SystemSocketAddress& address)
{
    IpEndpoint endpoint;
    if (address.Family() == AF_INET6) {
        sockaddr_in6 six{};
        std::memcpy(&six, &address.storage, sizeof six);
        endpoint.port = ntohs(six.sin6_port);
        std::array<uint8_t, 16> bytes{};
        std::memcpy(bytes.data(), &six.sin6_addr, bytes.size());
        static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
        if (std::memcmp(bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
            endpoint.address = IpAddress(static_cast<uint32_t>(bytes[12]) << 24 | static_cast<uint32_t>(bytes[13]) << 16 |
                                         static_cast<uint32_t>(bytes[14]) << 8 | bytes[15]);
        } else {
            endpoint.address = IpAddress::Ipv6(bytes, six.sin6_scope_id);
        }
        return endpoint;
    }
    sockaddr_in four{};
    std::memcpy(&four, &address.storage, sizeof four);
    endpoint.address = IpAddress(ntohl(four.sin_addr.s_addr));
    endpoint.port = ntohs(four.sin_port);
    return endpoint;
}
