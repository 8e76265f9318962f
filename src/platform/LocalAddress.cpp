#include "platform/LocalAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

std::optional<uint32_t> LocalAddressToward(const Ipv4Endpoint& destination)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return std::nullopt;

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(destination.address);
    // Any port picks the same route; port 0 cannot be connected to.
    peer.sin_port = htons(destination.port != 0 ? destination.port : 9);
    std::optional<uint32_t> local;
    if (connect(descriptor, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        sockaddr_in own{};
        socklen_t size = sizeof own;
        if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&own), &size) == 0 && own.sin_family == AF_INET)
            local = ntohl(own.sin_addr.s_addr);
    }
    close(descriptor);
    return local;
}
