#include "platform/LocalAddress.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/SocketAddress.h"

std::optional<uint32_t> LocalAddressToward(const Ipv4Endpoint& destination)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return std::nullopt;

    // Any port picks the same route; port 0 cannot be connected to.
    sockaddr_in peer = ToSockaddr(Ipv4Endpoint{destination.address, destination.port != 0 ? destination.port
                                                                                            : uint16_t{9}});
    std::optional<uint32_t> local;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        sockaddr_in own{};
        socklen_t size = sizeof own;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &size) == 0 && own.sin_family == AF_INET)
            local = FromSockaddr(own).address;
    }
    close(descriptor);
    return local;
}
