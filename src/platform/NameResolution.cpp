#include "platform/NameResolution.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "platform/SocketAddress.h"

namespace {

// The first address of that family (AF_UNSPEC: of either) for the name.
std::optional<IpAddress> Resolve(const std::string& hostName, int family)
{
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        if ((entry->ai_family != AF_INET && entry->ai_family != AF_INET6) || entry->ai_addr == nullptr) continue;
        const socklen_t wanted = entry->ai_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (entry->ai_addrlen < wanted) continue;
        SystemSocketAddress address;
        std::memcpy(&address.storage, entry->ai_addr, wanted);
        address.length = wanted;
        return FromSockaddr(address).address;
    }
    return std::nullopt;
}

} // namespace

std::optional<uint32_t> ResolveHostIpv4(const std::string& hostName)
{
    const std::optional<IpAddress> found = Resolve(hostName, AF_INET);
    if (!found || found->IsIpv6()) return std::nullopt;
    return found->ipv4;
}

std::optional<IpAddress> ResolveHost(const std::string& hostName)
{
    if (const std::optional<uint32_t> ipv4 = ResolveHostIpv4(hostName)) return IpAddress(*ipv4);
    return Resolve(hostName, AF_INET6);
}
