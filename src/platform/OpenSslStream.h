#pragma once

// The secured sessions' module only: TLS over a TCP stream.

#include <memory>
#include <string>

#include "platform/ByteStream.h"
#include "platform/OpenSslSession.h"
#include "platform/TcpStream.h"

// The session reads and writes its TCP stream through a BIO of its own: a
// send never raises SIGPIPE (MSG_NOSIGNAL), records are read ahead (what the
// system holds comes in one call), and a receive waits in the system's
// receive under the stream's armed time-out rather than in a poll.
class OpenSslStream final : public IByteStream {
public:
    // Runs the role's handshake over tcp before the deadline; none with the
    // error number and the words when it fails.
    static std::unique_ptr<OpenSslStream> Open(std::unique_ptr<TcpStream> tcp, SecureRole role,
                                               const SecureCredentials& credentials, int64_t deadlineMs, int& error,
                                               std::string& words);
    ~OpenSslStream() override;
    OpenSslStream(const OpenSslStream&) = delete;
    OpenSslStream& operator=(const OpenSslStream&) = delete;

    [[nodiscard]] int Send(const uint8_t* data, std::size_t length, int64_t deadlineMs) override;
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got) override;
    void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) override
    {
        m_tcp->SetWaitSlicing(sliceMs, std::move(cancelled));
    }
    std::optional<IpEndpoint> LocalEndpoint() const override { return m_tcp->LocalEndpoint(); }
    IpEndpoint PeerEndpoint() const override { return m_tcp->PeerEndpoint(); }
    std::string FailureText() const override { return SecureFailureWords(*m_state); }
    std::string SecurityText() const override { return SecuritySummary(m_ssl.get()); }

private:
    OpenSslStream() = default;

    friend struct StreamBioAccess;

    std::unique_ptr<TcpStream> m_tcp;
    // The BIO's reads wait (under the armed time-out) only within Receive.
    bool m_waitingReads = false;
    std::unique_ptr<SecureSessionState> m_state;
    SslContextPtr m_context;
    SslPtr m_ssl;
};
