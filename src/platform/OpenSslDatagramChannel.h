#pragma once

// The secured sessions' module only: the client's DTLS 1.2 channel over UDP.

#include <memory>
#include <string>

#include "platform/MessageChannel.h"
#include "platform/OpenSslSession.h"
#include "platform/ReceiveWaitArm.h"
#include "platform/SecureTransport.h"

// The client's DTLS channel: its own UDP socket, connected to the gateway at
// the first send, which runs the handshake. Each message is one record.
// Once the session is set up, a receive waits in the system's own receive
// under a time-out fitted to its deadline (ReceiveWaitArm). A
// gateway's port that answers the handshake as closed fails that send with
// ECONNREFUSED.
class OpenSslDatagramChannel final : public IMessageChannel {
public:
    explicit OpenSslDatagramChannel(const ChannelSettings& settings);
    ~OpenSslDatagramChannel() override;
    OpenSslDatagramChannel(const OpenSslDatagramChannel&) = delete;
    OpenSslDatagramChannel& operator=(const OpenSslDatagramChannel&) = delete;

    [[nodiscard]] int Send(const IpEndpoint& destination, const uint8_t* data, std::size_t length) override;
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> gatewayAddress,
                              ReceivedMessage& received, const MessageFilter* filter = nullptr) override;
    std::optional<IpEndpoint> LocalEndpoint() const override;
    std::string FailureText() const override { return m_failureText; }
    std::string SecurityText() const override;

private:
    // The socket, the session and its handshake; the error number.
    int Connect(const IpEndpoint& peer);
    int Wait(short events, int64_t untilMs) const;
    void Close();

    uint32_t m_connectTimeoutMs;
    std::shared_ptr<const SecureCredentials> m_credentials;
    int m_descriptor = -1;
    IpEndpoint m_peer;
    std::unique_ptr<SecureSessionState> m_state;
    SslContextPtr m_context;
    SslPtr m_ssl;
    std::string m_failureText;
    ReceiveWaitArm m_arm;
};
