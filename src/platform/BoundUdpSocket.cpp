#include "platform/BoundUdpSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::size_t kMaxDatagram = 65535;

sockaddr_in ToSockaddr(const UdpEndpoint& endpoint)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = htonl(endpoint.address);
    socketAddress.sin_port = htons(endpoint.port);
    return socketAddress;
}

std::string SystemReason(int error)
{
    return std::strerror(error);
}

} // namespace

std::string UdpEndpoint::ToString() const
{
    return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF) + ":" +
           std::to_string(port);
}

std::optional<uint32_t> BoundUdpSocket::ParseAddress(const std::string& address)
{
    in_addr parsed{};
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return std::nullopt;
    return ntohl(parsed.s_addr);
}

BoundUdpSocket::BoundUdpSocket(const std::string& address, uint16_t port)
{
    const std::optional<uint32_t> parsed = ParseAddress(address);
    if (!parsed) throw std::runtime_error("not an IPv4 address: " + address);

    m_descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_descriptor < 0) throw std::runtime_error("cannot open a UDP socket: " + SystemReason(errno));

    const sockaddr_in local = ToSockaddr(UdpEndpoint{*parsed, port});
    if (::bind(m_descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        const int error = errno;
        ::close(m_descriptor);
        throw std::runtime_error("cannot bind " + UdpEndpoint{*parsed, port}.ToString() + ": " + SystemReason(error));
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof(bound);
    if (::getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        const int error = errno;
        ::close(m_descriptor);
        throw std::runtime_error("cannot read the bound port: " + SystemReason(error));
    }
    m_address = *parsed;
    m_port = ntohs(bound.sin_port);
}

BoundUdpSocket::~BoundUdpSocket()
{
    if (m_descriptor >= 0) ::close(m_descriptor);
}

bool BoundUdpSocket::SendTo(const std::vector<uint8_t>& bytes, const UdpEndpoint& destination) const
{
    const sockaddr_in to = ToSockaddr(destination);
    const ssize_t sent = ::sendto(m_descriptor, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                                  sizeof(to));
    return sent == static_cast<ssize_t>(bytes.size());
}

std::optional<UdpDatagram> BoundUdpSocket::Receive(int timeoutMs) const
{
    const std::vector<const BoundUdpSocket*> self = {this};
    if (!WaitReadable(self, timeoutMs)) return std::nullopt;

    UdpDatagram datagram;
    datagram.bytes.resize(kMaxDatagram);
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    const ssize_t received = ::recvfrom(m_descriptor, datagram.bytes.data(), datagram.bytes.size(), MSG_DONTWAIT,
                                        reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (received < 0) return std::nullopt;
    datagram.bytes.resize(static_cast<std::size_t>(received));
    datagram.from = UdpEndpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
    return datagram;
}

std::optional<std::size_t> BoundUdpSocket::WaitReadable(const std::vector<const BoundUdpSocket*>& sockets, int timeoutMs)
{
    std::vector<pollfd> waits;
    waits.reserve(sockets.size());
    for (const BoundUdpSocket* socket : sockets) waits.push_back(pollfd{socket->m_descriptor, POLLIN, 0});
    const int ready = ::poll(waits.data(), waits.size(), timeoutMs < 0 ? 0 : timeoutMs);
    if (ready <= 0) return std::nullopt;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        if (waits[i].revents & (POLLIN | POLLERR)) return i;
    }
    return std::nullopt;
}
