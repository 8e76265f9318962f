#include "platform/UdpSocket.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

timeval ToTimeval(uint32_t milliseconds)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(milliseconds / 1000u);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000u) * 1000u);
    return value;
}

int SetTimeoutOption(int descriptor, int option, uint32_t milliseconds)
{
    timeval value = ToTimeval(milliseconds);
    if (setsockopt(descriptor, SOL_SOCKET, option, &value, sizeof value) != 0) return errno;
    return 0;
}

} // namespace

std::unique_ptr<UdpSocket> UdpSocket::Open(int& error)
{
    int descriptor = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    // Port-unreachable answers of the peers are queued on the socket, with the
    // address they concern, so a receive can tell the gateway's refusal from
    // any other.
    int on = 1;
    if (setsockopt(descriptor, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<UdpSocket>(new UdpSocket(descriptor));
}

UdpSocket::~UdpSocket()
{
    close(m_descriptor);
}

int UdpSocket::SetSendTimeout(uint32_t milliseconds)
{
    return SetTimeoutOption(m_descriptor, SO_SNDTIMEO, milliseconds);
}

int UdpSocket::SetReceiveTimeout(uint32_t milliseconds)
{
    // Every receive below polls with its own deadline; the option is set as
    // well so that a blocking read of this descriptor keeps the same limit.
    int error = SetTimeoutOption(m_descriptor, SO_RCVTIMEO, milliseconds);
    if (error == 0) m_receiveTimeoutMs = milliseconds;
    return error;
}

int UdpSocket::Bind(const Ipv4Endpoint& local)
{
    sockaddr_in address = ToSockaddr(local);
    if (bind(m_descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return errno;
    return 0;
}

std::optional<Ipv4Endpoint> UdpSocket::LocalEndpoint() const
{
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.sin_family != AF_INET) {
        return std::nullopt;
    }
    return Ipv4Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

int UdpSocket::SendTo(const Ipv4Endpoint& destination, const uint8_t* data, std::size_t length)
{
    // A refusal left over from an earlier exchange would fail this send.
    DropQueuedErrors();
    sockaddr_in address = ToSockaddr(destination);
    for (;;) {
        ssize_t sent = sendto(m_descriptor, data, length, 0, reinterpret_cast<const sockaddr*>(&address),
                              sizeof address);
        if (sent >= 0) return static_cast<std::size_t>(sent) == length ? 0 : EMSGSIZE;
        if (errno != EINTR) return errno;
    }
}

int UdpSocket::ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<uint32_t> onlyFrom,
                           ReceivedDatagram& received)
{
    using Clock = std::chrono::steady_clock;
    const bool limited = m_receiveTimeoutMs > 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_receiveTimeoutMs);

    // A queued error that concerns the awaited address (or any, without a
    // filter) ends the receive; the others are dropped.
    auto takeRelevantError = [&](int& error, bool& sawAny) {
        int queued = 0;
        uint32_t destination = 0;
        while (TakeQueuedError(queued, destination)) {
            sawAny = true;
            if (!onlyFrom || destination == *onlyFrom) {
                error = queued;
                return true;
            }
        }
        return false;
    };

    for (;;) {
        int waitMs = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return EAGAIN;
            waitMs = static_cast<int>(left);
        }
        pollfd watch{m_descriptor, POLLIN, 0};
        int ready = poll(&watch, 1, waitMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (ready == 0) continue; // the deadline check above ends the wait
        if ((watch.revents & POLLNVAL) != 0) return EBADF;

        if ((watch.revents & POLLERR) != 0) {
            int error = 0;
            bool sawAny = false;
            if (takeRelevantError(error, sawAny)) return error;
            // A pending error with nothing queued: clear it and wait on.
            int pending = 0;
            socklen_t size = sizeof pending;
            getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &pending, &size);
            continue;
        }
        if ((watch.revents & POLLIN) == 0) continue;

        sockaddr_in from{};
        iovec part{buffer, maxLength};
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        // MSG_TRUNC makes the call give the datagram's real length.
        ssize_t got = recvmsg(m_descriptor, &message, MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0) {
            int failure = errno;
            if (failure == EAGAIN || failure == EWOULDBLOCK || failure == EINTR) continue;
            // An error reported by the network sits in the queue too; only
            // the awaited address's own counts.
            int error = 0;
            bool sawAny = false;
            if (takeRelevantError(error, sawAny)) return error;
            if (sawAny) continue;
            return failure;
        }
        uint32_t sourceAddress = ntohl(from.sin_addr.s_addr);
        if (onlyFrom && sourceAddress != *onlyFrom) continue; // a stray datagram, whatever its size
        if (static_cast<std::size_t>(got) > maxLength || (message.msg_flags & MSG_TRUNC) != 0) return EMSGSIZE;
        received.length = static_cast<std::size_t>(got);
        received.source = Ipv4Endpoint{sourceAddress, ntohs(from.sin_port)};
        return 0;
    }
}

bool UdpSocket::TakeQueuedError(int& error, uint32_t& destination)
{
    sockaddr_in target{};
    uint8_t payload[64];
    iovec part{payload, sizeof payload};
    alignas(cmsghdr) uint8_t control[256];
    msghdr message{};
    message.msg_name = &target;
    message.msg_namelen = sizeof target;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(m_descriptor, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;

    error = EIO;
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        if (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_RECVERR &&
            entry->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
            sock_extended_err details{};
            std::memcpy(&details, CMSG_DATA(entry), sizeof details);
            if (details.ee_errno != 0) error = static_cast<int>(details.ee_errno);
        }
    }
    // The name of a queued error is the address the failed datagram was sent to.
    destination = ntohl(target.sin_addr.s_addr);
    return true;
}

void UdpSocket::DropQueuedErrors()
{
    int error = 0;
    uint32_t destination = 0;
    bool dropped = false;
    while (TakeQueuedError(error, destination)) dropped = true;
    // Taking the last entry clears the pending error too; clear it outright
    // in case another came in meanwhile.
    if (dropped) {
        int pending = 0;
        socklen_t size = sizeof pending;
        getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &pending, &size);
    }
}
