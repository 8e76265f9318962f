#include "gateway/SimStreamServer.h"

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
    std::vector<Connection> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connections.swap(m_connections);
    }
    for (Connection& connection : connections) connection.thread.join();
    m_listener.reset();
}

void SimStreamServer::Listen()
{
    while (!m_stopping.load()) {
        JoinEnded();
        int error = 0;
        std::unique_ptr<TcpStream> tcp = m_listener->Accept(kSliceMs, SystemClock(), error);
        if (!tcp) continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connections.size() >= kMaxConnections) {
            m_hooks.log("drop " + tcp->PeerEndpoint().ToString() + " too many connections");
            continue;
        }
        auto ended = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, ended, connection = tcp.release()] {
            Serve(std::unique_ptr<TcpStream>(connection));
            ended->store(true);
        });
        m_connections.push_back(Connection{std::move(thread), std::move(ended)});
    }
}

void SimStreamServer::JoinEnded()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (!it->ended->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        it = m_connections.erase(it);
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
    m_thread = std::thread([this] { Serve(); });
}

void SimDtlsServer::Stop()
{
    m_stopping.store(true);
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
}

void SimDtlsServer::Serve()
{
    uint8_t buffer[kMaxMessage];
    while (!m_stopping.load()) {
        std::size_t got = 0;
        IpEndpoint peer;
        std::string words;
        const int error = m_server->Receive(buffer, sizeof buffer, kSliceMs, got, peer, words);
        if (!words.empty()) m_hooks.log(words.rfind("drop ", 0) == 0 ? words : "dtls " + words);
        if (error != 0 || got == 0) continue;
        const std::vector<uint8_t> request(buffer, buffer + got);
        for (const std::vector<uint8_t>& reply : m_hooks.answer(request, peer)) {
            const bool sent = m_server->Send(reply.data(), reply.size()) == 0;
            m_hooks.log((sent ? "tx " : "fail ") + peer.ToString() + HexBytes(reply.data(), reply.size(), HexSpacing::Before));
        }
    }
}
