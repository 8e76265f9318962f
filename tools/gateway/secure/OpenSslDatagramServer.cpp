#include "gateway/secure/OpenSslDatagramServer.h"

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

// The most a gateway's handshake holds its port for one peer.
constexpr int64_t kServerHandshakeMs = 5000;
// How often a server's waits look whether it is being stopped.
constexpr uint32_t kStopSliceMs = 50;
// The first byte of a DTLS record that carries a handshake.
constexpr uint8_t kHandshakeRecord = 22;
// A record of any size UDP carries to us.
constexpr std::size_t kRecordBuffer = 2048;

} // namespace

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
