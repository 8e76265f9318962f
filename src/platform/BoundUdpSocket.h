#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A bound IPv4 UDP socket for a server (the gateway simulator), closed with
// the object. It receives datagrams of any length from anyone; the client's
// socket (UdpSocket) has the client's own receive rules instead.

// An IPv4 address and UDP port, both in host byte order.
struct UdpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    // "a.b.c.d:port".
    std::string ToString() const;
};

// One received datagram and where it came from.
struct UdpDatagram {
    std::vector<uint8_t> bytes;
    UdpEndpoint from;
};

class BoundUdpSocket {
public:
    // Opens an IPv4 UDP socket bound to address (dotted form) and port (0: the
    // system picks a free one). Throws std::runtime_error with the address and
    // the system's reason when the address is not dotted IPv4 or cannot be bound.
    BoundUdpSocket(const std::string& address, uint16_t port);
    ~BoundUdpSocket();
    BoundUdpSocket(const BoundUdpSocket&) = delete;
    BoundUdpSocket& operator=(const BoundUdpSocket&) = delete;

    // The bound local port.
    uint16_t Port() const { return m_port; }
    // The bound local address and port.
    UdpEndpoint LocalEndpoint() const { return UdpEndpoint{m_address, m_port}; }

    // Sends one datagram; false when the system refuses it.
    bool SendTo(const std::vector<uint8_t>& bytes, const UdpEndpoint& destination) const;

    // Waits up to timeoutMs for one datagram (of any length up to 65535 bytes);
    // none when the time passes or the receive fails.
    std::optional<UdpDatagram> Receive(int timeoutMs) const;

    // Waits up to timeoutMs until one of the sockets has a datagram; gives its
    // index in the list, or none when the time passes.
    static std::optional<std::size_t> WaitReadable(const std::vector<const BoundUdpSocket*>& sockets, int timeoutMs);

    // The dotted IPv4 address in host byte order; none when it is not one.
    static std::optional<uint32_t> ParseAddress(const std::string& address);

private:
    int m_descriptor = -1;
    uint32_t m_address = 0;
    uint16_t m_port = 0;
};
