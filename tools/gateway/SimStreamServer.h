#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
};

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
    // Joins the threads of the connections that have ended.
    void JoinEnded();

    const ISimSecureServers* m_secure;
    std::shared_ptr<const SecureCredentials> m_credentials;
    SimPeerHooks m_hooks;
    std::unique_ptr<TcpListener> m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_listening;
    // A connection's thread, and whether it has ended (then it is joined
    // when the next connection comes).
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::mutex m_mutex; // guards m_connections
    std::vector<Connection> m_connections;
};

// The simulator's DTLS port: one secured session at a time.
class SimDtlsServer {
public:
    SimDtlsServer(const ISimSecureServers& secure, std::shared_ptr<const SecureCredentials> credentials,
                  SimPeerHooks hooks);
    ~SimDtlsServer();
    SimDtlsServer(const SimDtlsServer&) = delete;
    SimDtlsServer& operator=(const SimDtlsServer&) = delete;

    // Binds local and starts serving; throws std::runtime_error.
    void Start(const IpEndpoint& local);
    void Stop();
    uint16_t Port() const { return m_port; }

private:
    void Serve();

    const ISimSecureServers& m_secure;
    std::shared_ptr<const SecureCredentials> m_credentials;
    SimPeerHooks m_hooks;
    std::unique_ptr<IDtlsServer> m_server;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
