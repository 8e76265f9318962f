#include "gateway/secure/OpenSslDatagramPeer.h"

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

// How often a peer's waits look whether the server is being stopped.
constexpr uint32_t kStopSliceMs = 50;
// The most a reply waits for room to go.
constexpr int64_t kSendMs = 5000;
// A record of any size UDP carries to us.
constexpr std::size_t kRecordBuffer = 2048;
// A DTLS record's header, and the handshake message type after it.
constexpr uint8_t kHandshakeRecord = 22;
constexpr uint8_t kClientHello = 1;
constexpr std::size_t kRecordHeaderSize = 13;

// A datagram BIO of the connected socket.
BIO* SocketBio(int descriptor, const IpEndpoint& peer)
{
    BIO* bio = BIO_new_dgram(descriptor, BIO_NOCLOSE);
    if (!bio) return nullptr;
    SystemSocketAddress address = ToSockaddr(peer);
    BIO_ctrl(bio, BIO_CTRL_DGRAM_SET_CONNECTED, 0, &address.storage);
    return bio;
}

} // namespace

bool DtlsPeerRegistry::Holds(const IpEndpoint& peer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::any_of(m_peers.begin(), m_peers.end(), [&](const IpEndpoint& held) {
        return held.address == peer.address && held.port == peer.port;
    });
}

std::size_t DtlsPeerRegistry::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_peers.size();
}

void DtlsPeerRegistry::Add(const IpEndpoint& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_peers.push_back(peer);
}

void DtlsPeerRegistry::Remove(const IpEndpoint& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto at = std::find_if(m_peers.begin(), m_peers.end(), [&](const IpEndpoint& held) {
        return held.address == peer.address && held.port == peer.port;
    });
    if (at != m_peers.end()) m_peers.erase(at);
}

std::unique_ptr<OpenSslDatagramPeer> OpenSslDatagramPeer::Open(const IpEndpoint& local, const IpEndpoint& peer,
                                                               std::vector<uint8_t> firstDatagram,
                                                               std::shared_ptr<SslContextPtr> context,
                                                               std::shared_ptr<const SecureCredentials> credentials,
                                                               std::shared_ptr<DtlsPeerRegistry> registry,
                                                               WaitCancelled stopping, int& error, std::string& words)
{
    std::unique_ptr<OpenSslDatagramPeer> session(new OpenSslDatagramPeer());
    session->m_peer = peer;
    session->m_first = std::move(firstDatagram);
    session->m_context = std::move(context);
    session->m_credentials = std::move(credentials);
    session->m_stopping = std::move(stopping);
    session->m_descriptor = socket(SystemFamily(local.address.family), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (session->m_descriptor < 0) {
        error = errno;
        words = "no socket for " + peer.ToString();
        return nullptr;
    }
    // Bound beside the port's own socket and connected, the system gives
    // this socket the peer's datagrams from now on.
    const int on = 1;
    const SystemSocketAddress bound = ToSockaddr(local);
    const SystemSocketAddress to = ToSockaddr(peer);
    if (setsockopt(session->m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(session->m_descriptor, bound.Get(), bound.length) != 0 ||
        connect(session->m_descriptor, to.Get(), to.length) != 0) {
        error = errno;
        words = "no socket of its own for " + peer.ToString() + ": " + std::strerror(error);
        return nullptr;
    }
    session->m_registry = std::move(registry);
    session->m_registry->Add(peer);
    error = 0;
    return session;
}

OpenSslDatagramPeer::~OpenSslDatagramPeer()
{
    if (m_ssl && SSL_is_init_finished(m_ssl.get())) {
        SigpipeBlock quiet;
        SSL_shutdown(m_ssl.get());
    }
    End();
    if (m_descriptor >= 0) close(m_descriptor);
    if (m_registry) m_registry->Remove(m_peer);
}

void OpenSslDatagramPeer::End()
{
    m_ssl.reset();
    m_state.reset();
}

int OpenSslDatagramPeer::Wait(short events, int64_t untilMs)
{
    return WaitForDescriptor(m_descriptor, events, untilMs, SystemClock(), kStopSliceMs, m_stopping);
}

int OpenSslDatagramPeer::Handshake(int64_t deadlineMs, std::string& words)
{
    End();
    m_state = std::make_unique<SecureSessionState>();
    m_state->credentials = *m_credentials;
    m_state->role = SecureRole::Server;
    m_state->carrier = SecureCarrier::Datagram;
    m_ssl = MakeSecureSession(m_context->get(), *m_state);
    BIO* socketBio = m_ssl ? SocketBio(m_descriptor, m_peer) : nullptr;
    // The datagram the port's socket took is read first, from memory; the
    // socket is read from the first wait on.
    BIO* firstBio = socketBio && !m_first.empty()
                        ? BIO_new_mem_buf(m_first.data(), static_cast<int>(m_first.size()))
                        : nullptr;
    if (!socketBio || (!m_first.empty() && !firstBio)) {
        if (socketBio) BIO_free(socketBio);
        End();
        words = "the TLS library could not make a session for " + m_peer.ToString();
        return ENOMEM;
    }
    if (firstBio) {
        BIO_set_mem_eof_return(firstBio, -1);
        SSL_set_bio(m_ssl.get(), firstBio, socketBio);
    } else {
        SSL_set_bio(m_ssl.get(), socketBio, socketBio);
    }
    const int error = RunSecureHandshake(
        m_ssl.get(), *m_state,
        [this](short events, int64_t untilMs) {
            if (!m_first.empty()) {
                BIO* reading = SocketBio(m_descriptor, m_peer);
                if (!reading) return ENOMEM;
                SSL_set0_rbio(m_ssl.get(), reading);
                m_first.clear();
            }
            return Wait(events, untilMs);
        },
        SystemClock(), deadlineMs, m_peer.ToString(), words);
    m_first.clear();
    if (error != 0) End();
    return error;
}

bool OpenSslDatagramPeer::NewHandshakeWaits() const
{
    std::array<uint8_t, kRecordHeaderSize + 1> head{};
    const ssize_t length = recv(m_descriptor, head.data(), head.size(), MSG_PEEK);
    // Epoch 0 after the handshake: the peer starts over.
    return length == static_cast<ssize_t>(head.size()) && head[0] == kHandshakeRecord && head[3] == 0 &&
           head[4] == 0 && head[kRecordHeaderSize] == kClientHello;
}

int OpenSslDatagramPeer::Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got,
                                 std::string& words)
{
    got = 0;
    if (!m_ssl) return ENOTCONN;
    std::array<uint8_t, kRecordBuffer> record;
    for (;;) {
        if (SSL_pending(m_ssl.get()) == 0 && NewHandshakeWaits()) {
            End();
            return ECONNRESET;
        }
        const SecureStep step = SecureRead(m_ssl.get(), record.data(), static_cast<int>(record.size()));
        if (step.result > 0) {
            got = std::min(static_cast<std::size_t>(step.result), maxLength);
            std::memcpy(buffer, record.data(), got);
            return 0;
        }
        if (step.wantEvents == 0) {
            words = SecureFailureWords(*m_state);
            End();
            return step.result == 0 || step.error == 0 ? EPIPE : step.error;
        }
        const int waited = Wait(step.wantEvents, deadlineMs);
        if (waited == EAGAIN) return 0;
        if (waited != 0) return waited;
    }
}

int OpenSslDatagramPeer::Send(const uint8_t* data, std::size_t length)
{
    if (!m_ssl) return ENOTCONN;
    const int64_t until = SystemClock().MonotonicMilliseconds() + kSendMs;
    for (;;) {
        const SecureStep step = SecureWrite(m_ssl.get(), data, static_cast<int>(length));
        if (step.result > 0) return 0;
        if (step.wantEvents == 0) return step.error != 0 ? step.error : EPIPE;
        const int waited = Wait(step.wantEvents, until);
        if (waited != 0) return waited;
    }
}

std::string OpenSslDatagramPeer::SecurityText() const
{
    return m_ssl && SSL_is_init_finished(m_ssl.get()) ? SecuritySummary(m_ssl.get()) : std::string();
}
