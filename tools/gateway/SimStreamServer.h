#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gateway/SimPeerThreads.h"
#include "gateway/SimSecureServers.h"
#include "platform/GatewayTransport.h"
#include "platform/IpEndpoint.h"
#include "platform/TcpStream.h"

// What the simulator does with one request from a peer: the replies to send
// (none: nothing is sent), after the delay of a fault; a connection whose
// peer is gone ends its session.
struct SimPeerHooks {
    std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& request, const IpEndpoint& peer)>
        answer;
    std::function<void(const IpEndpoint& peer)> gone;
    std::function<void(const std::string& line)> log;
    // Whether log prints its lines: a line per message is made only then.
    bool verbose = false;
    // How long a DTLS peer may stay silent before its session is dropped
    // (none: kDtlsIdleWithoutSessionMs).
    std::function<uint32_t(const IpEndpoint& peer)> idleMs;
};

// How long a DTLS peer that holds no gateway session may stay silent.
constexpr uint32_t kDtlsIdleWithoutSessionMs = 60000;

// The simulator's TCP port (TLS only, when secured): every connection on a
// thread of its own, one session each. Each message is cut out of the stream
// by its byte count; a message that is not of our version 1, or whose byte
// count is below 8, ends the connection (the stream cannot be followed
// past it).
class SimStreamServer {
public:
    // secure: none for plain TCP.
    SimStreamServer(const ISimSecureServers* secure, std::shared_ptr<const SecureCredentials> credentials,
                    SimPeerHooks hooks);
    ~SimStreamServer();
    SimStreamServer(const SimStreamServer&) = delete;
    SimStreamServer& operator=(const SimStreamServer&) = delete;

    // Listens on local and starts serving; throws std::runtime_error when
    // the port cannot be taken.
    void Start(const IpEndpoint& local);
    // Ends every connection and joins the threads.
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    void Listen();
    void Serve(std::unique_ptr<TcpStream> tcp);

    const ISimSecureServers* m_secure;
    std::shared_ptr<const SecureCredentials> m_credentials;
    SimPeerHooks m_hooks;
    std::unique_ptr<TcpListener> m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_listening;
    SimPeerThreads m_connections;
};

// The simulator's DTLS port: every peer's session on a thread of its own,
// the peers told apart by address and port. A session ends when its peer
// closes it, when the peer starts a new one (a new handshake from the same
// address and port), or when the peer stays silent for longer than its idle
// time (SimPeerHooks::idleMs); the gateway's session of the peer ends with it.
class SimDtlsServer {
public:
    SimDtlsServer(const ISimSecureServers& secure, std::shared_ptr<const SecureCredentials> credentials,
                  SimPeerHooks hooks);
    ~SimDtlsServer();
    SimDtlsServer(const SimDtlsServer&) = delete;
    SimDtlsServer& operator=(const SimDtlsServer&) = delete;

    // Binds local and starts serving; throws std::runtime_error.
    void Start(const IpEndpoint& local);
    // Ends every peer's session and joins the threads.
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    void Listen();
    void Serve(std::unique_ptr<IDtlsPeer> session);

    const ISimSecureServers& m_secure;
    std::shared_ptr<const SecureCredentials> m_credentials;
    SimPeerHooks m_hooks;
    std::unique_ptr<IDtlsServer> m_server;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_listening;
    SimPeerThreads m_peers;
};
