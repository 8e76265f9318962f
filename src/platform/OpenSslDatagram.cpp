#include "platform/OpenSslDatagram.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/DescriptorWait.h"
#include "platform/SocketAddress.h"

namespace {

// A wait without a limit: a day is as good as none.
constexpr int64_t kNoLimitMs = 24LL * 60 * 60 * 1000;
// The most a gateway's handshake holds its port for one peer.
constexpr int64_t kServerHandshakeMs = 5000;
// How often a server's waits look whether it is being stopped.
constexpr uint32_t kStopSliceMs = 50;
// The first byte of a DTLS record that carries a handshake.
constexpr uint8_t kHandshakeRecord = 22;
// A record of any size UDP carries to us.
constexpr std::size_t kRecordBuffer = 2048;


// A datagram BIO on a connected socket, so the session sends with send()
// and takes what the system lets through from its peer only.
bool BindToSocket(SSL* ssl, int descriptor, const IpEndpoint& peer)
{
    BIO* bio = BIO_new_dgram(descriptor, BIO_NOCLOSE);
    if (!bio) return false;
    SystemSocketAddress address = ToSockaddr(peer);
    BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_CONNECTED, 0, &address.storage);
    SSL_set_bio(ssl, bio, bio);
    return true;
}

} // namespace

OpenSslDatagramChannel::OpenSslDatagramChannel(const ChannelSettings& settings)
    : m_connectTimeoutMs(settings.connectTimeoutMs), m_credentials(settings.credentials)
{
}

OpenSslDatagramChannel::~OpenSslDatagramChannel()
{
    Close();
}

void OpenSslDatagramChannel::Close()
{
    if (m_ssl && SSL_is_init_finished(m_ssl.get())) SSL_shutdown(m_ssl.get());
    m_ssl.reset();
    m_context.reset();
    m_state.reset();
    if (m_descriptor >= 0) close(m_descriptor);
    m_descriptor = -1;
}

void OpenSslDatagramChannel::SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled)
{
    m_cancelled = std::move(cancelled);
    m_sliceMs = m_cancelled ? sliceMs : 0;
}

int OpenSslDatagramChannel::SetSendTimeout(uint32_t milliseconds)
{
    m_sendTimeoutMs = milliseconds;
    return 0;
}

int OpenSslDatagramChannel::SetReceiveTimeout(uint32_t milliseconds)
{
    m_receiveTimeoutMs = milliseconds;
    return 0;
}

int OpenSslDatagramChannel::Wait(short events, int64_t untilMs) const
{
    return WaitForDescriptor(m_descriptor, events, untilMs, *m_clock, m_sliceMs, m_cancelled);
}

int OpenSslDatagramChannel::Connect(const IpEndpoint& peer)
{
    const int64_t deadline = m_clock->MonotonicMilliseconds() + m_connectTimeoutMs;
    m_descriptor = socket(SystemFamily(peer.address.family), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_descriptor < 0) return errno;
    const SystemSocketAddress address = ToSockaddr(peer);
    if (connect(m_descriptor, address.Get(), address.length) != 0) return errno;
    m_peer = peer;
    m_state = std::make_unique<SecureSessionState>();
    m_state->credentials = *m_credentials;
    m_state->role = SecureRole::Client;
    m_state->carrier = SecureCarrier::Datagram;
    if (m_state->credentials.expectedPeerName.empty())
        m_state->credentials.expectedPeerName = FormatAddress(peer.address);
    m_context = MakeSecureContext(SecureRole::Client, SecureCarrier::Datagram, *m_credentials, m_failureText);
    if (!m_context) return EINVAL;
    m_ssl = MakeSecureSession(m_context.get(), *m_state);
    if (!m_ssl || !BindToSocket(m_ssl.get(), m_descriptor, peer)) {
        m_failureText = "the TLS library could not make a session";
        return ENOMEM;
    }
    return RunSecureHandshake(
        m_ssl.get(), *m_state, [this](short events, int64_t untilMs) { return Wait(events, untilMs); }, *m_clock,
        deadline, peer.ToString(), m_failureText);
}

int OpenSslDatagramChannel::SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length)
{
    m_failureText.clear();
    if (m_pendingError != 0) return 0;
    if (!m_ssl) {
        const int error = Connect(destination);
        if (error == ECONNREFUSED && m_failureText.empty()) {
            Close();
            m_pendingError = error;
            return 0;
        }
        if (error != 0) {
            Close();
            return error;
        }
    }
    const int64_t deadline = m_clock->MonotonicMilliseconds() + (m_sendTimeoutMs == 0 ? kNoLimitMs : m_sendTimeoutMs);
    for (;;) {
        const SecureStep step = SecureWrite(m_ssl.get(), data, static_cast<int>(length));
        if (step.result > 0) return 0;
        if (step.wantEvents == 0) {
            m_failureText = SecureFailureWords(*m_state);
            return step.error != 0 ? step.error : EPIPE;
        }
        const int error = Wait(step.wantEvents, deadline);
        if (error != 0) return error;
    }
}

int OpenSslDatagramChannel::ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress>,
                                        ReceivedDatagram& received, const DatagramFilter* filter)
{
    m_failureText.clear();
    if (m_pendingError != 0) return std::exchange(m_pendingError, 0);
    if (!m_ssl) return ENOTCONN;
    const int64_t deadline =
        m_clock->MonotonicMilliseconds() + (m_receiveTimeoutMs == 0 ? kNoLimitMs : m_receiveTimeoutMs);
    std::array<uint8_t, kRecordBuffer> record;
    for (;;) {
        const SecureStep step = SecureRead(m_ssl.get(), record.data(), static_cast<int>(record.size()));
        if (step.result > 0) {
            const std::size_t length = static_cast<std::size_t>(step.result);
            if (length > maxLength) return EMSGSIZE;
            std::memcpy(buffer, record.data(), length);
            // A record the filter refuses is dropped; the wait goes on.
            if (filter && *filter && !(*filter)(buffer, length, m_peer)) continue;
            received.length = length;
            received.source = m_peer;
            return 0;
        }
        if (step.result == 0) {
            m_failureText = SecureFailureWords(*m_state);
            return ECONNRESET;
        }
        if (step.wantEvents == 0) {
            m_failureText = SecureFailureWords(*m_state);
            return step.error;
        }
        const int error = Wait(step.wantEvents, deadline);
        if (error != 0) return error;
    }
}

std::optional<IpEndpoint> OpenSslDatagramChannel::LocalEndpoint() const
{
    if (m_descriptor < 0) return IpEndpoint{};
    SystemSocketAddress address;
    if (getsockname(m_descriptor, address.Get(), &address.length) != 0) return std::nullopt;
    return FromSockaddr(address);
}

std::string OpenSslDatagramChannel::SecurityText() const
{
    return m_ssl && SSL_is_init_finished(m_ssl.get()) ? SecuritySummary(m_ssl.get()) : std::string();
}

std::unique_ptr<OpenSslDatagramServer> OpenSslDatagramServer::Open(const IpEndpoint& local,
                                                                   std::shared_ptr<const SecureCredentials> credentials,
                                                                   int& error, std::string& words)
{
    std::unique_ptr<OpenSslDatagramServer> server(new OpenSslDatagramServer());
    server->m_credentials = std::move(credentials);
    server->m_context = MakeSecureContext(SecureRole::Server, SecureCarrier::Datagram, *server->m_credentials, words);
    if (!server->m_context) {
        error = EINVAL;
        return nullptr;
    }
    server->m_descriptor = socket(SystemFamily(local.address.family), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server->m_descriptor < 0) {
        error = errno;
        return nullptr;
    }
    SystemSocketAddress address = ToSockaddr(local);
    if (bind(server->m_descriptor, address.Get(), address.length) != 0 ||
        getsockname(server->m_descriptor, address.Get(), &address.length) != 0) {
        error = errno;
        words = "cannot bind " + local.ToString();
        return nullptr;
    }
    error = 0;
    server->m_port = FromSockaddr(address).port;
    return server;
}

OpenSslDatagramServer::~OpenSslDatagramServer()
{
    End();
    if (m_descriptor >= 0) close(m_descriptor);
}

int OpenSslDatagramServer::Wait(short events, int64_t untilMs) const
{
    for (;;) {
        const int error = WaitForDescriptor(m_descriptor, events, untilMs, SystemClock(), kStopSliceMs, m_stopping);
        if (error != 0 || events != POLLIN || !m_ssl) return error;
        // Ready with the session's own datagram, not another peer's.
        if (DropForeign()) return 0;
    }
}

bool OpenSslDatagramServer::DropForeign() const
{
    for (;;) {
        SystemSocketAddress from;
        uint8_t first = 0;
        if (recvfrom(m_descriptor, &first, sizeof first, MSG_PEEK, from.Get(), &from.length) < 0)
            return false;
        const IpEndpoint source = FromSockaddr(from);
        if (source.address == m_peer.address && source.port == m_peer.port) return true;
        // Another peer waits its turn: its handshake is sent again.
        (void)recv(m_descriptor, &first, sizeof first, 0);
    }
}

void OpenSslDatagramServer::KeepPeer() const
{
    SystemSocketAddress address = ToSockaddr(m_peer);
    BIO_ctrl(SSL_get_rbio(m_ssl.get()), BIO_CTRL_DGRAM_SET_PEER, 0, &address.storage);
}

void OpenSslDatagramServer::End()
{
    if (!m_ssl) return;
    if (SSL_is_init_finished(m_ssl.get())) SSL_shutdown(m_ssl.get());
    m_ssl.reset();
    m_state.reset();
}

int OpenSslDatagramServer::Begin(std::string& words)
{
    SystemSocketAddress from;
    uint8_t first = 0;
    // The datagram stays waiting: the handshake reads it.
    if (recvfrom(m_descriptor, &first, sizeof first, MSG_PEEK, from.Get(), &from.length) < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : errno;
    m_peer = FromSockaddr(from);
    if (first != kHandshakeRecord) {
        // Not the start of a session: dropped, so it holds nothing up.
        (void)recv(m_descriptor, &first, sizeof first, 0);
        words = "drop " + m_peer.ToString() + " a datagram that starts no DTLS session";
        return 0;
    }
    m_state = std::make_unique<SecureSessionState>();
    m_state->credentials = *m_credentials;
    m_state->role = SecureRole::Server;
    m_state->carrier = SecureCarrier::Datagram;
    m_ssl = MakeSecureSession(m_context.get(), *m_state);
    BIO* bio = m_ssl ? BIO_new_dgram(m_descriptor, BIO_NOCLOSE) : nullptr;
    if (!bio) {
        End();
        return ENOMEM;
    }
    SSL_set_bio(m_ssl.get(), bio, bio);
    KeepPeer();
    const int error = RunSecureHandshake(
        m_ssl.get(), *m_state, [this](short events, int64_t untilMs) { return Wait(events, untilMs); }, SystemClock(),
        SystemClock().MonotonicMilliseconds() + kServerHandshakeMs, m_peer.ToString(), words);
    if (error != 0) End();
    return error;
}

int OpenSslDatagramServer::Receive(uint8_t* buffer, std::size_t maxLength, int waitMs, std::size_t& got,
                                   IpEndpoint& from, std::string& words)
{
    got = 0;
    const int64_t until = SystemClock().MonotonicMilliseconds() + std::max(waitMs, 0);
    if (!m_ssl) {
        const int waited = Wait(POLLIN, until);
        if (waited == EAGAIN) return 0;
        if (waited != 0) return waited;
        return Begin(words);
    }
    std::array<uint8_t, kRecordBuffer> record;
    for (;;) {
        (void)DropForeign();
        const SecureStep step = SecureRead(m_ssl.get(), record.data(), static_cast<int>(record.size()));
        KeepPeer();
        if (step.result > 0) {
            got = std::min(static_cast<std::size_t>(step.result), maxLength);
            std::memcpy(buffer, record.data(), got);
            from = m_peer;
            return 0;
        }
        if (step.wantEvents == 0) {
            // The peer closed its session, or it failed: the next may begin.
            words = SecureFailureWords(*m_state);
            End();
            return step.result == 0 ? 0 : step.error;
        }
        const int waited = Wait(step.wantEvents, until);
        if (waited == EAGAIN) return 0;
        if (waited != 0) return waited;
    }
}

int OpenSslDatagramServer::Send(const uint8_t* data, std::size_t length)
{
    if (!m_ssl) return ENOTCONN;
    const int64_t until = SystemClock().MonotonicMilliseconds() + kServerHandshakeMs;
    for (;;) {
        const SecureStep step = SecureWrite(m_ssl.get(), data, static_cast<int>(length));
        if (step.result > 0) return 0;
        if (step.wantEvents == 0) return step.error != 0 ? step.error : EPIPE;
        const int waited = Wait(step.wantEvents, until);
        if (waited != 0) return waited;
    }
}
