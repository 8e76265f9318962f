#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/UdpSocket.h"

// A peer of the simulator on 127.0.0.1 and a port of its own.
class TestPeer {
public:
    struct Datagram {
        std::vector<uint8_t> bytes;
        IpEndpoint from;
    };

    TestPeer()
    {
        int error = 0;
        m_socket = UdpSocket::Open(error, PeerRefusals::Ignored);
        if (!m_socket || m_socket->Bind(IpEndpoint{kLoopback, 0}) != 0) throw std::runtime_error("no test socket");
        m_port = m_socket->LocalEndpoint().value_or(IpEndpoint{}).port;
    }
    uint16_t Port() const { return m_port; }
    bool SendTo(const std::vector<uint8_t>& bytes, uint16_t port)
    {
        return m_socket->SendTo(IpEndpoint{kLoopback, port}, bytes.data(), bytes.size()) == 0;
    }
    // One datagram within timeoutMs (0: only one already there); none after that.
    std::optional<Datagram> Receive(int timeoutMs)
    {
        std::size_t ready = 0;
        if (UdpSocket::WaitReadable({m_socket.get()}, timeoutMs, ready) != 0) return std::nullopt;
        std::vector<uint8_t> buffer(65535);
        ReceivedDatagram received;
        if (m_socket->TakeWaiting(buffer.data(), buffer.size(), received) != 0) return std::nullopt;
        buffer.resize(received.length);
        return Datagram{buffer, received.source};
    }

private:
    static constexpr uint32_t kLoopback = 0x7F000001;
    std::unique_ptr<UdpSocket> m_socket;
    uint16_t m_port = 0;
};
