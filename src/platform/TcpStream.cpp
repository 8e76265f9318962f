#include "platform/TcpStream.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/DescriptorWait.h"
#include "platform/PlainSystemCalls.h"
#include "platform/SocketAddress.h"

namespace {

// Receives wait in the system (under the socket's time-out); sends never do.
bool MakeBlocking(int descriptor)
{
    const int flags = fcntl(descriptor, F_GETFL, 0);
    return flags >= 0 && ((flags & O_NONBLOCK) == 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == 0);
}

// Each message goes out at once, not held back to be joined with the next.
void SendAtOnce(int descriptor)
{
    int on = 1;
    (void)setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}


} // namespace

std::unique_ptr<TcpStream> TcpStream::Connect(const IpEndpoint& peer, uint32_t timeoutMs, const IClock& clock,
                                              int& error, uint32_t sliceMs, const WaitCancelled& cancelled)
{
    const int64_t deadline = clock.MonotonicMilliseconds() + timeoutMs;
    const int descriptor = socket(SystemFamily(peer.address.family), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    std::unique_ptr<TcpStream> stream(new TcpStream(descriptor, clock, peer));
    SendAtOnce(descriptor);
    const SystemSocketAddress address = ToSockaddr(peer);
    if (connect(descriptor, address.Get(), address.length) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            error = errno;
            return nullptr;
        }
        error = WaitForDescriptor(descriptor, POLLOUT, deadline, clock, sliceMs, cancelled);
        if (error == EAGAIN) error = ETIMEDOUT;
        if (error != 0) return nullptr;
        int result = 0;
        socklen_t size = sizeof result;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &result, &size) != 0) result = errno;
        if (result != 0) {
            error = result;
            return nullptr;
        }
    }
    if (!MakeBlocking(descriptor)) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return stream;
}

std::unique_ptr<TcpStream> TcpStream::Adopt(int descriptor, const IClock& clock)
{
    MakeBlocking(descriptor);
    SendAtOnce(descriptor);
    SystemSocketAddress address;
    IpEndpoint peer;
    if (getpeername(descriptor, address.Get(), &address.length) == 0) peer = FromSockaddr(address);
    return std::unique_ptr<TcpStream>(new TcpStream(descriptor, clock, peer));
}

TcpStream::~TcpStream()
{
    close(m_descriptor);
}

void TcpStream::SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled)
{
    m_cancelled = std::move(cancelled);
    m_sliceMs = m_cancelled ? sliceMs : 0;
}

int TcpStream::WaitFor(short events, int64_t deadlineMs) const
{
    return WaitForDescriptor(m_descriptor, events, deadlineMs, m_clock, m_sliceMs, m_cancelled);
}

int TcpStream::ArmReceiveWait(int64_t deadlineMs)
{
    return m_arm.Arm(m_descriptor, deadlineMs, m_clock, m_sliceMs, m_cancelled);
}

long TcpStream::ReceiveSome(void* buffer, std::size_t maxLength, bool wait)
{
    return PlainReceiveFrom(m_descriptor, buffer, maxLength, wait ? 0 : MSG_DONTWAIT, nullptr, nullptr);
}

long TcpStream::SendSome(const void* data, std::size_t length)
{
    return PlainSendTo(m_descriptor, data, length, MSG_DONTWAIT | MSG_NOSIGNAL, nullptr, 0);
}

int TcpStream::Send(const uint8_t* data, std::size_t length, int64_t deadlineMs)
{
    std::size_t done = 0;
    while (done < length) {
        const long sent = SendSome(data + done, length - done);
        if (sent >= 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        const int error = WaitFor(POLLOUT, deadlineMs);
        if (error != 0) return error;
    }
    return 0;
}

int TcpStream::Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got)
{
    got = 0;
    // What is there already is taken even after the deadline.
    bool first = true;
    for (;;) {
        const int armed = ArmReceiveWait(deadlineMs);
        if (armed != 0 && (armed != EAGAIN || !first)) return armed;
        first = false;
        const long count = ReceiveSome(buffer, maxLength, armed == 0);
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return 0;
        }
        // A time-out that ended is one slice, or the deadline: asked again above.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return errno;
    }
}

std::optional<IpEndpoint> TcpStream::LocalEndpoint() const
{
    SystemSocketAddress address;
    if (getsockname(m_descriptor, address.Get(), &address.length) != 0) return std::nullopt;
    return FromSockaddr(address);
}

std::unique_ptr<TcpListener> TcpListener::Open(const IpEndpoint& local, int& error)
{
    const int descriptor = socket(SystemFamily(local.address.family), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0) {
        error = errno;
        return nullptr;
    }
    // A listener started again at once takes its port back.
    int on = 1;
    (void)setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    SystemSocketAddress address = ToSockaddr(local);
    if (bind(descriptor, address.Get(), address.length) != 0 || listen(descriptor, 16) != 0 ||
        getsockname(descriptor, address.Get(), &address.length) != 0) {
        error = errno;
        close(descriptor);
        return nullptr;
    }
    error = 0;
    return std::unique_ptr<TcpListener>(new TcpListener(descriptor, FromSockaddr(address).port));
}

TcpListener::~TcpListener()
{
    close(m_descriptor);
}

std::unique_ptr<TcpStream> TcpListener::Accept(int timeoutMs, const IClock& clock, int& error)
{
    pollfd entry{m_descriptor, POLLIN, 0};
    const int count = poll(&entry, 1, std::max(timeoutMs, 0));
    if (count <= 0) {
        error = count < 0 ? errno : EAGAIN;
        return nullptr;
    }
    const int accepted = accept4(m_descriptor, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted < 0) {
        error = errno;
        return nullptr;
    }
    error = 0;
    return TcpStream::Adopt(accepted, clock);
}
