#pragma once

// One peer's DTLS session of the simulator's DTLS port, made with the TLS
// library and the platform's secured-session parts (OpenSslSession.h).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gateway/SimSecureServers.h"
#include "platform/OpenSslSession.h"

// The peers whose sessions live, so that the port's own socket drops what
// they sent before their sockets took over.
class DtlsPeerRegistry {
public:
    bool Holds(const IpEndpoint& peer) const;
    std::size_t Count() const;
    void Add(const IpEndpoint& peer);
    void Remove(const IpEndpoint& peer);

private:
    mutable std::mutex m_mutex;
    std::vector<IpEndpoint> m_peers;
};

// A peer's session on a socket bound to the gateway's port (beside the
// port's own, the address reused) and connected to the peer. The datagram
// that began the handshake, taken by the port's socket, is read first.
class OpenSslDatagramPeer final : public IDtlsPeer {
public:
    // The peer's socket and its entry in the registry; none with the error
    // number and words.
    static std::unique_ptr<OpenSslDatagramPeer> Open(const IpEndpoint& local, const IpEndpoint& peer,
                                                     std::vector<uint8_t> firstDatagram,
                                                     std::shared_ptr<SslContextPtr> context,
                                                     std::shared_ptr<const SecureCredentials> credentials,
                                                     std::shared_ptr<DtlsPeerRegistry> registry,
                                                     WaitCancelled stopping, int& error, std::string& words);
    ~OpenSslDatagramPeer() override;
    OpenSslDatagramPeer(const OpenSslDatagramPeer&) = delete;
    OpenSslDatagramPeer& operator=(const OpenSslDatagramPeer&) = delete;

    const IpEndpoint& Peer() const override { return m_peer; }
    [[nodiscard]] int Handshake(int64_t deadlineMs, std::string& words) override;
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got,
                              std::string& words) override;
    [[nodiscard]] int Send(const uint8_t* data, std::size_t length) override;
    std::string SecurityText() const override;

private:
    OpenSslDatagramPeer() = default;
    int Wait(short events, int64_t untilMs);
    // Whether the datagram waiting on the socket begins a new session (a
    // ClientHello of epoch 0).
    bool NewHandshakeWaits() const;
    // Ends the session (the socket stays).
    void End();

    int m_descriptor = -1;
    IpEndpoint m_peer;
    std::vector<uint8_t> m_first; // the handshake's first datagram, until it is read
    std::shared_ptr<SslContextPtr> m_context;
    std::shared_ptr<const SecureCredentials> m_credentials;
    std::shared_ptr<DtlsPeerRegistry> m_registry;
    WaitCancelled m_stopping;
    std::unique_ptr<SecureSessionState> m_state;
    SslPtr m_ssl;
};
