#include "gateway/secure/OpenSslDatagramServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/DescriptorWait.h"
#include "platform/SocketAddress.h"

namespace {

// How often a server's waits look whether it is being stopped.
constexpr uint32_t kStopSliceMs = 50;
// The first byte of a DTLS record that carries a handshake.
constexpr uint8_t kHandshakeRecord = 22;
// A record of any size UDP carries to us.
constexpr std::size_t kRecordBuffer = 2048;
// Peers served at once; a handshake beyond them is dropped (it is sent again).
constexpr std::size_t kMaxPeers = 64;

} // namespace

std::unique_ptr<OpenSslDatagramServer> OpenSslDatagramServer::Open(const IpEndpoint& local,
                                                                   std::shared_ptr<const SecureCredentials> credentials,
                                                                   int& error, std::string& words)
{
    std::unique_ptr<OpenSslDatagramServer> server(new OpenSslDatagramServer());
    server->m_credentials = std::move(credentials);
    SslContextPtr context = MakeSecureContext(SecureRole::Server, SecureCarrier::Datagram, *server->m_credentials, words);
    if (!context) {
        error = EINVAL;
        return nullptr;
    }
    server->m_context = std::make_shared<SslContextPtr>(std::move(context));
    server->m_descriptor = socket(SystemFamily(local.address.family), SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (server->m_descriptor < 0) {
        error = errno;
        return nullptr;
    }
    // Each peer's socket binds the same port beside this one.
    const int on = 1;
    SystemSocketAddress address = ToSockaddr(local);
    if (setsockopt(server->m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(server->m_descriptor, address.Get(), address.length) != 0 ||
        getsockname(server->m_descriptor, address.Get(), &address.length) != 0) {
        error = errno;
        words = "cannot bind " + local.ToString();
        return nullptr;
    }
    error = 0;
    server->m_local = FromSockaddr(address);
    return server;
}

OpenSslDatagramServer::~OpenSslDatagramServer()
{
    if (m_descriptor >= 0) close(m_descriptor);
}

std::unique_ptr<IDtlsPeer> OpenSslDatagramServer::Accept(int waitMs, std::string& words)
{
    const int64_t until = SystemClock().MonotonicMilliseconds() + std::max(waitMs, 0);
    if (WaitForDescriptor(m_descriptor, POLLIN, until, SystemClock(), kStopSliceMs, m_stopping) != 0) return nullptr;
    std::array<uint8_t, kRecordBuffer> datagram{};
    SystemSocketAddress from;
    const ssize_t length = recvfrom(m_descriptor, datagram.data(), datagram.size(), 0, from.Get(), &from.length);
    if (length < 0) return nullptr;
    const IpEndpoint peer = FromSockaddr(from);
    // Sent before the peer's own socket took over: its session reads what follows.
    if (m_peers->Holds(peer)) return nullptr;
    if (length == 0 || datagram[0] != kHandshakeRecord) {
        words = "drop " + peer.ToString() + " a datagram that starts no DTLS session";
        return nullptr;
    }
    if (m_peers->Count() >= kMaxPeers) {
        words = "drop " + peer.ToString() + " too many DTLS peers";
        return nullptr;
    }
    int error = 0;
    return OpenSslDatagramPeer::Open(m_local, peer,
                                     std::vector<uint8_t>(datagram.begin(), datagram.begin() + length), m_context,
                                     m_credentials, m_peers, m_stopping, error, words);
}
