#pragma once

// The simulator's DTLS 1.2 port over UDP, made with the TLS library and the
// platform's secured-session parts (OpenSslSession.h).

#include <memory>
#include <string>

#include "gateway/SimSecureServers.h"
#include "gateway/secure/OpenSslDatagramPeer.h"
#include "platform/OpenSslSession.h"

// The gateway's DTLS port: a socket bound to it that is never connected and
// takes the first datagram of each new peer's handshake; the peer's session
// then lives on a socket of its own (OpenSslDatagramPeer), so peers are
// served side by side and one that vanished holds up nobody.
class OpenSslDatagramServer final : public IDtlsServer {
public:
    // Binds the port; none with the error number and words.
    static std::unique_ptr<OpenSslDatagramServer> Open(const IpEndpoint& local,
                                                       std::shared_ptr<const SecureCredentials> credentials,
                                                       int& error, std::string& words);
    ~OpenSslDatagramServer() override;
    OpenSslDatagramServer(const OpenSslDatagramServer&) = delete;
    OpenSslDatagramServer& operator=(const OpenSslDatagramServer&) = delete;

    uint16_t Port() const override { return m_local.port; }
    std::unique_ptr<IDtlsPeer> Accept(int waitMs, std::string& words) override;
    void SetStopCheck(WaitCancelled stopping) override { m_stopping = std::move(stopping); }

private:
    OpenSslDatagramServer() = default;

    int m_descriptor = -1;
    IpEndpoint m_local;
    std::shared_ptr<const SecureCredentials> m_credentials;
    WaitCancelled m_stopping;
    std::shared_ptr<SslContextPtr> m_context; // shared with the peers' sessions
    std::shared_ptr<DtlsPeerRegistry> m_peers = std::make_shared<DtlsPeerRegistry>();
};
