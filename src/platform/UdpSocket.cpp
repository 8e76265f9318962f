#include "platform/UdpSocket.h"

#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/PlainSystemCalls.h"
#include "platform/SocketAddress.h"

namespace {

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

// The errors the network reports for a datagram sent (a closed port, no
// route, a packet too big): a receive fails with them once they came in.
bool IsNetworkReport(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENONET:
    case EPROTO:
    case EMSGSIZE:
        return true;
    default:
        return false;
    }
}

// One receive into buffer with the sender's address; MSG_TRUNC makes the
// call give the datagram's real length, so a datagram longer than the
// buffer reads as longer than maxLength. recvfrom, not recvmsg: the kernel
// then has no message header to copy in and out.
ssize_t ReceiveOne(int descriptor, uint8_t* buffer, std::size_t maxLength, int flags, SystemSocketAddress& from)
{
    from.length = sizeof from.storage;
    return PlainReceiveFrom(descriptor, buffer, maxLength, flags | MSG_TRUNC, from.Get(), &from.length);
}

} // namespace

std::unique_ptr<UdpSocket> UdpSocket::Open(int& error, PeerRefusals refusals, AddressFamily family)
{
    const bool ipv6 = family == AddressFamily::Ipv6;
    int descriptor = socket(SystemFamily(family), SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    // Port-unreachable answers of the peers are queued on the socket, with the
    // address they concern, so a receive can tell the gateway's refusal from
    // any other.
    int on = 1;
    if (refusals == PeerRefusals::Reported &&
        setsockopt(descriptor, ipv6 ? IPPROTO_IPV6 : IPPROTO_IP, ipv6 ? IPV6_RECVERR : IP_RECVERR, &on, sizeof on) !=
            0) {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    // Best effort: a smaller buffer only makes a flood costlier, so the
    // system's limit is taken as it is.
    const int bufferBytes = kUdpReceiveBufferBytes;
    (void)setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    error = 0;
    return std::unique_ptr<UdpSocket>(new UdpSocket(descriptor, family));
}

UdpSocket::~UdpSocket()
{
    close(m_descriptor);
}

int UdpSocket::SetSendTimeout(uint32_t milliseconds)
{
    const uint32_t applied = m_sliceMs > 0 && (milliseconds == 0 || milliseconds > m_sliceMs) ? m_sliceMs : milliseconds;
    int error = SetTimeoutOption(m_descriptor, SO_SNDTIMEO, applied);
    if (error == 0) m_sendTimeoutMs = milliseconds;
    return error;
}

void UdpSocket::SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled)
{
    m_cancelled = std::move(cancelled);
    m_sliceMs = m_cancelled ? sliceMs : 0;
    // A send blocks in the system for one slice at most from here on.
    (void)SetSendTimeout(m_sendTimeoutMs);
}

int UdpSocket::SetReceiveTimeout(uint32_t milliseconds)
{
    // A receive blocks in the system under this limit; ReceiveFrom shortens
    // it only to finish a wait that dropped a datagram.
    int error = ApplyReceiveTimeout(milliseconds);
    if (error == 0) m_receiveTimeoutMs = milliseconds;
    return error;
}

int UdpSocket::ApplyReceiveTimeout(uint32_t milliseconds)
{
    int error = SetTimeoutOption(m_descriptor, SO_RCVTIMEO, milliseconds);
    if (error == 0) m_appliedTimeoutMs = milliseconds;
    return error;
}

int UdpSocket::Bind(const IpEndpoint& local)
{
    if (local.address.IsIpv6() != (m_family == AddressFamily::Ipv6)) return EAFNOSUPPORT;
    const SystemSocketAddress address = ToSockaddr(local);
    if (bind(m_descriptor, address.Get(), address.length) != 0) return errno;
    return 0;
}

int UdpSocket::ReadLocalEndpoint(IpEndpoint& local) const
{
    SystemSocketAddress address;
    if (getsockname(m_descriptor, address.Get(), &address.length) != 0) return errno;
    if (address.Family() != AF_INET && address.Family() != AF_INET6) return EAFNOSUPPORT;
    local = FromSockaddr(address);
    return 0;
}

std::optional<IpEndpoint> UdpSocket::LocalEndpoint() const
{
    IpEndpoint local;
    if (ReadLocalEndpoint(local) != 0) return std::nullopt;
    return local;
}

int UdpSocket::SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length)
{
    // The deadline is read off the clock only once the send has to wait:
    // the first refusal for want of room comes one slice after the start.
    std::optional<int64_t> deadline;
    if (destination.address.IsIpv6() != (m_family == AddressFamily::Ipv6)) return EAFNOSUPPORT;
    const SystemSocketAddress address = ToSockaddr(destination);
    bool retried = false;
    if (WaitCancelledNow()) return ECANCELED;
    for (;;) {
        ssize_t sent = PlainSendTo(m_descriptor, data, length, 0, address.Get(), address.length);
        if (sent >= 0) return static_cast<std::size_t>(sent) == length ? 0 : EMSGSIZE;
        const int failure = errno;
        if (failure == EINTR) continue;
        // A sliced wait for room to send: one slice has passed.
        if (m_sliceMs > 0 && (failure == EAGAIN || failure == EWOULDBLOCK)) {
            if (WaitCancelledNow()) return ECANCELED;
            if (m_sendTimeoutMs == 0) continue;
            const int64_t now = m_clock->MonotonicMilliseconds();
            if (!deadline) deadline = now - m_sliceMs + m_sendTimeoutMs;
            if (now < *deadline) continue;
            return failure;
        }
        // A refusal left over from an earlier exchange fails the send after
        // it: forget the reported errors and send once more.
        if (!retried && DropQueuedErrors()) {
            retried = true;
            continue;
        }
        return failure;
    }
}

int UdpSocket::ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> onlyFrom,
                           ReceivedDatagram& received, const DatagramFilter* accept)
{
    const bool limited = m_receiveTimeoutMs > 0;
    const bool sliced = m_sliceMs > 0;
    // The exact clock (the coarse one may trail it by more than a tick when
    // the system skipped ticks), plus the millisecond its cut may lose: the
    // wait is never shorter than its limit.
    const int64_t deadline = limited ? m_clock->MonotonicMilliseconds() + 1 + m_receiveTimeoutMs : 0;

    // The first receive blocks in the system under the whole limit (or one
    // slice of it), so a reply that is on its way costs one call; a receive
    // that dropped a datagram or ended a slice waits on for what is left.
    auto sliceOf = [this, sliced](uint32_t left) {
        return sliced && (left == 0 || left > m_sliceMs) ? m_sliceMs : left;
    };
    if (WaitCancelledNow()) return ECANCELED;
    if (m_appliedTimeoutMs != sliceOf(m_receiveTimeoutMs)) {
        int error = ApplyReceiveTimeout(sliceOf(m_receiveTimeoutMs));
        if (error != 0) return error;
    }
    bool first = true;
    for (;;) {
        if (!first && sliced && WaitCancelledNow()) return ECANCELED;
        if (!first && limited) {
            const int64_t left = deadline - m_clock->MonotonicMilliseconds();
            if (left <= 0) return EAGAIN;
            const uint32_t next = sliceOf(static_cast<uint32_t>(left));
            if (next != m_appliedTimeoutMs) {
                int error = ApplyReceiveTimeout(next);
                if (error != 0) return error;
            }
        }
        first = false;

        SystemSocketAddress from;
        ssize_t got = ReceiveOne(m_descriptor, buffer, maxLength, 0, from);
        if (got < 0) {
            const int failure = errno;
            if (failure == EAGAIN || failure == EWOULDBLOCK || failure == EINTR) continue;
            // An error reported by the network sits in the queue with the
            // address it concerns: only the awaited address's own counts (or
            // any, without a filter), and the rest are dropped.
            int queued = 0;
            IpAddress destination;
            bool sawAny = false;
            while (TakeQueuedError(queued, destination)) {
                sawAny = true;
                if (!onlyFrom || destination == *onlyFrom) {
                    DropQueuedErrors();
                    return queued;
                }
            }
            // Reported without an entry (the queue was full): wait on.
            if (sawAny || IsNetworkReport(failure)) continue;
            return failure;
        }
        const IpEndpoint source = FromSockaddr(from);
        if (onlyFrom && source.address != *onlyFrom) continue; // a stray datagram, whatever its size
        if (static_cast<std::size_t>(got) > maxLength) return EMSGSIZE;
        if (accept && *accept && !(*accept)(buffer, static_cast<std::size_t>(got), source)) continue;
        received.length = static_cast<std::size_t>(got);
        received.source = source;
        return 0;
    }
}

int UdpSocket::TakeWaiting(uint8_t* buffer, std::size_t maxLength, ReceivedDatagram& received)
{
    for (;;) {
        SystemSocketAddress from;
        ssize_t got = ReceiveOne(m_descriptor, buffer, maxLength, MSG_DONTWAIT, from);
        if (got < 0) {
            const int failure = errno;
            if (failure == EINTR) continue;
            if (failure == EWOULDBLOCK) return EAGAIN;
            int queued = 0;
            IpAddress destination;
            if (TakeQueuedError(queued, destination)) return queued;
            return failure;
        }
        if (static_cast<std::size_t>(got) > maxLength) return EMSGSIZE;
        received.length = static_cast<std::size_t>(got);
        received.source = FromSockaddr(from);
        return 0;
    }
}

int UdpSocket::WaitReadable(const std::vector<const UdpSocket*>& sockets, int timeoutMs, std::size_t& ready)
{
    std::vector<pollfd> waits;
    waits.reserve(sockets.size());
    for (const UdpSocket* socket : sockets) waits.push_back(pollfd{socket->m_descriptor, POLLIN, 0});
    const int count = poll(waits.data(), waits.size(), timeoutMs < 0 ? 0 : timeoutMs);
    if (count < 0) return errno;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        if ((waits[i].revents & POLLNVAL) != 0) return EBADF;
        if ((waits[i].revents & (POLLIN | POLLERR)) != 0) {
            ready = i;
            return 0;
        }
    }
    return EAGAIN;
}

bool UdpSocket::TakeQueuedError(int& error, IpAddress& destination)
{
    SystemSocketAddress target;
    uint8_t payload[64];
    iovec part{payload, sizeof payload};
    alignas(cmsghdr) uint8_t control[256];
    msghdr message{};
    message.msg_name = &target.storage;
    message.msg_namelen = sizeof target.storage;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(m_descriptor, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;

    error = EIO;
    for (cmsghdr* entry = CMSG_FIRSTHDR(&message); entry != nullptr; entry = CMSG_NXTHDR(&message, entry)) {
        const bool report = (entry->cmsg_level == IPPROTO_IP && entry->cmsg_type == IP_RECVERR) ||
                            (entry->cmsg_level == IPPROTO_IPV6 && entry->cmsg_type == IPV6_RECVERR);
        if (report &&
            entry->cmsg_len >= CMSG_LEN(sizeof(sock_extended_err))) {
            sock_extended_err details{};
            std::memcpy(&details, CMSG_DATA(entry), sizeof details);
            if (details.ee_errno != 0) error = static_cast<int>(details.ee_errno);
        }
    }
    // The name of a queued error is the address the failed datagram was sent to.
    target.length = message.msg_namelen;
    destination = FromSockaddr(target).address;
    return true;
}

bool UdpSocket::DropQueuedErrors()
{
    int error = 0;
    IpAddress destination;
    bool dropped = false;
    while (TakeQueuedError(error, destination)) dropped = true;
    // Taking the last entry clears the pending error too; clear it outright
    // in case another came in meanwhile.
    if (dropped) {
        int pending = 0;
        socklen_t size = sizeof pending;
        getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &pending, &size);
    }
    return dropped;
}
