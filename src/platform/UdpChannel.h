#pragma once

#include <memory>

#include "platform/MessageChannel.h"
#include "platform/UdpSocket.h"

// Plain UDP: every operation is the socket's own.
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
    [[nodiscard]] int SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length) override
    {
        return m_socket->SendTo(destination, data, length);
    }
    [[nodiscard]] int ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> onlyFrom,
                                  ReceivedDatagram& received, const DatagramFilter* filter = nullptr) override
    {
        return m_socket->ReceiveFrom(buffer, maxLength, onlyFrom, received, filter);
    }
    std::optional<IpEndpoint> LocalEndpoint() const override { return m_socket->LocalEndpoint(); }

    // The socket itself.
    UdpSocket& Socket() { return *m_socket; }

private:
    explicit UdpChannel(std::unique_ptr<UdpSocket> socket) : m_socket(std::move(socket)) {}
    std::unique_ptr<UdpSocket> m_socket;
};
