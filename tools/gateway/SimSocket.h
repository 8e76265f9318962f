#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The simulator's own UDP socket: a bound IPv4 socket, closed with the object.
// The client's socket lives in the platform layer; the simulator keeps its
// own so that it stays a peer the client code does not share anything with.

// An IPv4 address and UDP port, both in host byte order.
struct SimEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    // "a.b.c.d:port".
    std::string ToString() const;
};

// One received datagram and where it came from.
struct SimDatagram {
    std::vector<uint8_t> bytes;
    SimEndpoint from;
};

class SimSocket {
public:
    // Opens an IPv4 UDP socket bound to address (dotted form) and port (0: the
    // system picks a free one). Throws std::runtime_error with the address and
    // the system's reason when the address is not dotted IPv4 or cannot be bound.
    SimSocket(const std::string& address, uint16_t port);
    ~SimSocket();
    SimSocket(const SimSocket&) = delete;
    SimSocket& operator=(const SimSocket&) = delete;

    // The bound local port.
    uint16_t Port() const { return m_port; }
    // The bound local address and port.
    SimEndpoint LocalEndpoint() const { return SimEndpoint{m_address, m_port}; }

    // Sends one datagram; false when the system refuses it.
    bool SendTo(const std::vector<uint8_t>& bytes, const SimEndpoint& destination) const;

    // Waits up to timeoutMs for one datagram (of any length up to 65535 bytes);
    // none when the time passes or the receive fails.
    std::optional<SimDatagram> Receive(int timeoutMs) const;

    // Waits up to timeoutMs until one of the sockets has a datagram; gives its
    // index in the list, or none when the time passes.
    static std::optional<std::size_t> WaitReadable(const std::vector<const SimSocket*>& sockets, int timeoutMs);

    // The dotted IPv4 address in host byte order; none when it is not one.
    static std::optional<uint32_t> ParseAddress(const std::string& address);

private:
    int m_descriptor = -1;
    uint32_t m_address = 0;
    uint16_t m_port = 0;
};
