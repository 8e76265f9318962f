#include "platform/LocalAddress.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/SocketAddress.h"

std::optional<IpAddress> LocalAddressToward(const IpEndpoint& destination)
{
    int descriptor = socket(SystemFamily(destination.address.family), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return std::nullopt;

    // Any port picks the same route; port 0 cannot be connected to.
    const SystemSocketAddress peer =
        ToSockaddr(IpEndpoint{destination.address, destination.port != 0 ? destination.port : uint16_t{9}});
    std::optional<IpAddress> local;
    if (connect(descriptor, peer.Get(), peer.length) == 0) {
        SystemSocketAddress own;
        if (getsockname(descriptor, own.Get(), &own.length) == 0 && own.Family() == peer.Family())
            local = FromSockaddr(own).address;
    }
    close(descriptor);
    return local;
}
