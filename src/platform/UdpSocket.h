#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// One IPv4 address and UDP port, both in host byte order.
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

// What one receive brought: the datagram's length and where it came from.
struct ReceivedDatagram {
    std::size_t length = 0;
    Ipv4Endpoint source;
};

// An IPv4 UDP socket, closed with the object. Failures come back as the
// system's error number (errno values; 0 means success), never thrown.
//
// The socket reports the port-unreachable replies of the peers it sends to:
// a receive that waits for a peer whose port is closed fails at once with
// ECONNREFUSED.
class UdpSocket {
public:
    // Creates the socket; none, with error holding the error number, when the
    // system refuses it.
    static std::unique_ptr<UdpSocket> Open(int& error);

    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Limits how long a send may block (0: no limit). Gives the error number.
    [[nodiscard]] int SetSendTimeout(uint32_t milliseconds);
    // Limits how long ReceiveFrom waits in total (0: no limit). Gives the error number.
    [[nodiscard]] int SetReceiveTimeout(uint32_t milliseconds);
    // Binds to a local address and port (port 0: the system picks one).
    // Gives the error number.
    [[nodiscard]] int Bind(const Ipv4Endpoint& local);
    // The bound local endpoint; none when the system cannot tell.
    std::optional<Ipv4Endpoint> LocalEndpoint() const;

    // Sends one datagram. Gives the error number.
    [[nodiscard]] int SendTo(const Ipv4Endpoint& destination, const uint8_t* data, std::size_t length);

    // Waits for one datagram of at most maxLength bytes into buffer (which
    // holds maxLength bytes). With onlyFrom, datagrams from any other address
    // are dropped and the wait goes on; the receive time-out counts from the
    // start of the call, not from the last dropped datagram. Gives the error
    // number: EAGAIN when the time-out passes, EMSGSIZE for a longer datagram
    // (its bytes are not used), ECONNREFUSED when the awaited address answered
    // that the port is closed. A datagram of 0 bytes is a success of length 0.
    [[nodiscard]] int ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<uint32_t> onlyFrom,
                                  ReceivedDatagram& received);

private:
    explicit UdpSocket(int descriptor) : m_descriptor(descriptor) {}

    // Takes the next entry of the error queue. Gives true with the entry's
    // error number and the address the failed datagram went to, false when
    // the queue is empty.
    bool TakeQueuedError(int& error, uint32_t& destination);
    // Forgets every reported error that is still waiting.
    void DropQueuedErrors();

    int m_descriptor;
    uint32_t m_receiveTimeoutMs = 0;
};
