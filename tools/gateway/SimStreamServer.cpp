#include "gateway/SimStreamServer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "bytes/HexText.h"
#include "platform/Clock.h"
#include "platform/StreamFraming.h"

namespace {

// How long a wait lasts before the stop flag is looked at again.
constexpr int kSliceMs = 50;
// The most a TLS handshake holds a connection's thread.
constexpr int64_t kHandshakeMs = 5000;
// The largest message a byte count can give.
constexpr std::size_t kMaxMessage = 65535;
// Connections served at once; more wait in the listener's queue.
constexpr std::size_t kMaxConnections = 64;

int64_t Now()
{
    return SystemClock().MonotonicMilliseconds();
}

} // namespace

SimStreamServer::SimStreamServer(const ISimSecureServers* secure, std::shared_ptr<const SecureCredentials> credentials,
                                 SimPeerHooks hooks)
    : m_secure(secure), m_credentials(std::move(credentials)), m_hooks(std::move(hooks))
{
}

SimStreamServer::~SimStreamServer()
{
    Stop();
}

void SimStreamServer::Start(const IpEndpoint& local)
{
    int error = 0;
    m_listener = TcpListener::Open(local, error);
    if (!m_listener) throw std::runtime_error("cannot listen on TCP " + local.ToString() + ": " + std::strerror(error));
    m_port = m_listener->Port();
    m_stopping.store(false);
    m_listening = std::thread([this] { Listen(); });
}

void SimStreamServer::Stop()
{
    m_stopping.store(true);
    if (m_listening.joinable()) m_listening.join();
    m_connections.JoinAll();
    m_listener.reset();
}

void SimStreamServer::Listen()
{
    while (!m_stopping.load()) {
        const std::size_t running = m_connections.Running();
        int error = 0;
        std::unique_ptr<TcpStream> tcp = m_listener->Accept(kSliceMs, SystemClock(), error);
        if (!tcp) continue;
        if (running >= kMaxConnections) {
            m_hooks.log("drop " + tcp->PeerEndpoint().ToString() + " too many connections");
            continue;
        }
        m_connections.Start([this, connection = tcp.release()] { Serve(std::unique_ptr<TcpStream>(connection)); });
    }
}

void SimStreamServer::Serve(std::unique_ptr<TcpStream> tcp)
{
    const IpEndpoint peer = tcp->PeerEndpoint();
    const std::string from = peer.ToString();
    std::unique_ptr<IByteStream> stream;
    if (m_secure) {
        int error = 0;
        std::string words;
        stream = m_secure->AcceptTls(std::move(tcp), *m_credentials, Now() + kHandshakeMs, error, words);
        if (!stream) {
            m_hooks.log("tls " + from + " " + words);
            return;
        }
        m_hooks.log("tls " + from + " " + stream->SecurityText());
    } else {
        stream = std::move(tcp);
    }

    std::vector<uint8_t> pending;
    uint8_t buffer[4096];
    std::string end = "closed";
    while (!m_stopping.load()) {
        const StreamFrame frame = CutStreamFrame(pending.data(), pending.size(), kMaxMessage);
        if (frame.state == StreamFrameState::Whole) {
            const std::vector<uint8_t> request(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frame.length));
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(frame.length));
            if (request[0] != 1) {
                end = "not a message of version 1";
                break;
            }
            bool sent = true;
            for (const std::vector<uint8_t>& reply : m_hooks.answer(request, peer)) {
                sent = stream->Send(reply.data(), reply.size(), Now() + 30000) == 0;
                if (m_hooks.verbose)
                    m_hooks.log((sent ? "tx " : "fail ") + from + HexBytes(reply.data(), reply.size(), HexSpacing::Before));
                if (!sent) break;
            }
            if (!sent) break;
            continue;
        }
        if (frame.state == StreamFrameState::TooShort || (!pending.empty() && pending[0] != 1)) {
            end = frame.state == StreamFrameState::TooShort ? "a byte count below 8" : "not a message of version 1";
            break;
        }
        std::size_t got = 0;
        const int error = stream->Receive(buffer, sizeof buffer, Now() + kSliceMs, got);
        if (error == EAGAIN) continue;
        if (error != 0 || got == 0) break;
        pending.insert(pending.end(), buffer, buffer + got);
    }
    m_hooks.log("end " + from + " " + end);
    m_hooks.gone(peer);
}

SimDtlsServer::SimDtlsServer(const ISimSecureServers& secure, std::shared_ptr<const SecureCredentials> credentials,
                             SimPeerHooks hooks)
    : m_secure(secure), m_credentials(std::move(credentials)), m_hooks(std::move(hooks))
{
}

SimDtlsServer::~SimDtlsServer()
{
    Stop();
}

void SimDtlsServer::Start(const IpEndpoint& local)
{
    int error = 0;
    std::string words;
    m_server = m_secure.OpenDtlsServer(local, m_credentials, error, words);
    if (!m_server) throw std::runtime_error("cannot serve DTLS on " + local.ToString() + ": " + words);
    m_port = m_server->Port();
    m_stopping.store(false);
    m_server->SetStopCheck([this] { return m_stopping.load(); });
    m_listening = std::thread([this] { Listen(); });
}

void SimDtlsServer::Stop()
{
    m_stopping.store(true);
    if (m_listening.joinable()) m_listening.join();
    m_peers.JoinAll();
    m_server.reset();
}

void SimDtlsServer::Listen()
{
    while (!m_stopping.load()) {
        std::string words;
        std::unique_ptr<IDtlsPeer> session = m_server->Accept(kSliceMs, words);
        if (!words.empty()) m_hooks.log(words.rfind("drop ", 0) == 0 ? words : "dtls " + words);
        if (!session) continue;
        m_peers.Start([this, peer = session.release()] { Serve(std::unique_ptr<IDtlsPeer>(peer)); });
    }
}

void SimDtlsServer::Serve(std::unique_ptr<IDtlsPeer> session)
{
    const IpEndpoint peer = session->Peer();
    const std::string from = peer.ToString();
    uint8_t buffer[kMaxMessage];
    bool handshake = true;
    int64_t lastHeard = Now();
    while (!m_stopping.load()) {
        if (handshake) {
            std::string words;
            if (session->Handshake(Now() + kHandshakeMs, words) != 0) {
                if (!words.empty()) m_hooks.log("dtls " + words);
                break;
            }
            handshake = false;
            lastHeard = Now();
        }
        const uint32_t idleMs = m_hooks.idleMs ? m_hooks.idleMs(peer) : kDtlsIdleWithoutSessionMs;
        const int64_t idleEnd = lastHeard + idleMs;
        if (Now() >= idleEnd) {
            m_hooks.log("end " + from + " silent for " + std::to_string(idleMs) + " ms");
            break;
        }
        std::size_t got = 0;
        std::string words;
        const int error = session->Receive(buffer, sizeof buffer, std::min(Now() + kSliceMs, idleEnd), got, words);
        if (!words.empty()) m_hooks.log("dtls " + words);
        if (error == ECONNRESET) {
            // The peer starts over (a client that was restarted on the same port).
            m_hooks.log("end " + from + " a new handshake");
            m_hooks.gone(peer);
            handshake = true;
            continue;
        }
        if (error != 0) break;
        if (got == 0) continue;
        lastHeard = Now();
        const std::vector<uint8_t> request(buffer, buffer + got);
        for (const std::vector<uint8_t>& reply : m_hooks.answer(request, peer)) {
            const bool sent = session->Send(reply.data(), reply.size()) == 0;
            if (m_hooks.verbose)
                m_hooks.log((sent ? "tx " : "fail ") + from + HexBytes(reply.data(), reply.size(), HexSpacing::Before));
        }
    }
    m_hooks.gone(peer);
}
