#pragma once

#include <memory>

#include "platform/MessageChannel.h"
#include "platform/UdpSocket.h"

// Plain UDP: every message one datagram, every operation the socket's own
// (the socket keeps its waits' settings: it hands them to the system). The
// one channel that knows of ports: the gateway's endpoint is the datagram's
// destination and a message's source the port it came from.
class UdpChannel final : public IMessageChannel {
public:
    // Opens the socket; none, with the error number, when the system refuses.
    static std::unique_ptr<UdpChannel> Open(int& error, AddressFamily family = AddressFamily::Ipv4);

    void SetClock(const IClock& clock) override { m_socket->SetClock(clock); }
    void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) override
    {
        m_socket->SetWaitSlicing(sliceMs, std::move(cancelled));
    }
    [[nodiscard]] int SetSendTimeout(uint32_t milliseconds) override { return m_socket->SetSendTimeout(milliseconds); }
    [[nodiscard]] int SetReceiveTimeout(uint32_t milliseconds) override
    {
        return m_socket->SetReceiveTimeout(milliseconds);
    }
    [[nodiscard]] int Send(const IpEndpoint& destination, const uint8_t* data, std::size_t length) override
    {
        return m_socket->SendTo(destination, data, length);
    }
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> gatewayAddress,
                              ReceivedMessage& received, const MessageFilter* filter = nullptr) override
    {
        ReceivedDatagram datagram;
        const int error = m_socket->ReceiveFrom(buffer, maxLength, gatewayAddress, datagram, filter);
        received.length = datagram.length;
        received.source = datagram.source;
        return error;
    }
    std::optional<IpEndpoint> LocalEndpoint() const override { return m_socket->LocalEndpoint(); }

    // The socket itself.
    UdpSocket& Socket() { return *m_socket; }

private:
    explicit UdpChannel(std::unique_ptr<UdpSocket> socket) : m_socket(std::move(socket)) {}
    std::unique_ptr<UdpSocket> m_socket;
};
