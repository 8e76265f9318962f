#pragma once

// The simulator's DTLS 1.2 port over UDP, made with the TLS library and the
// platform's secured-session parts (OpenSslSession.h).

#include <memory>
#include <string>

#include "gateway/SimSecureServers.h"
#include "platform/OpenSslSession.h"

// The gateway's DTLS port: one session at a time (see IDtlsServer), on one
// socket that is never connected, so a peer that comes while another's
// session is on is not told the port is closed: its datagrams are dropped
// until that session ends.
class OpenSslDatagramServer final : public IDtlsServer {
public:
    // Binds the port; none with the error number and words.
    static std::unique_ptr<OpenSslDatagramServer> Open(const IpEndpoint& local,
                                                       std::shared_ptr<const SecureCredentials> credentials,
                                                       int& error, std::string& words);
    ~OpenSslDatagramServer() override;
    OpenSslDatagramServer(const OpenSslDatagramServer&) = delete;
    OpenSslDatagramServer& operator=(const OpenSslDatagramServer&) = delete;

    uint16_t Port() const override { return m_port; }
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, int waitMs, std::size_t& got,
                              IpEndpoint& from, std::string& words) override;
    [[nodiscard]] int Send(const uint8_t* data, std::size_t length) override;
    void SetStopCheck(WaitCancelled stopping) override { m_stopping = std::move(stopping); }

private:
    OpenSslDatagramServer() = default;
    // Takes the peer of the waiting datagram and runs the handshake with it.
    int Begin(std::string& words);
    // Ends the session and listens to everyone again.
    void End();
    int Wait(short events, int64_t untilMs) const;
    // Drops what other peers sent while a session is on (they send their
    // handshake again later); true when the session's peer has a datagram
    // waiting.
    bool DropForeign() const;
    // Sends go to the session's peer, whoever the library last read from.
    void KeepPeer() const;

    int m_descriptor = -1;
    uint16_t m_port = 0;
    std::shared_ptr<const SecureCredentials> m_credentials;
    WaitCancelled m_stopping;
    SslContextPtr m_context;
    std::unique_ptr<SecureSessionState> m_state;
    SslPtr m_ssl;
    IpEndpoint m_peer;
};
