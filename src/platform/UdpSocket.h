#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Clock.h"
#include "platform/IpEndpoint.h"
#include "platform/WaitCancelled.h"

// What one receive brought: the datagram's length and where it came from.
struct ReceivedDatagram {
    std::size_t length = 0;
    IpEndpoint source;
};

// Whether a socket hears that a peer's port is closed.
enum class PeerRefusals {
    Reported, // a client's socket: a receive that awaits the peer fails with ECONNREFUSED
    Ignored,  // a server's socket: the refusals of the peers it answers are not its concern
};

// Judges a datagram from the awaited address that ReceiveFrom is about to
// give: true takes it, false drops it and the wait goes on. It must not throw.
using DatagramFilter = std::function<bool(const uint8_t* bytes, std::size_t length, const IpEndpoint& source)>;

// What a socket asks of the system for its receive buffer, so a burst of
// datagrams (strays, a flood) queued while nobody reads does not push out
// the one awaited; the system may give less.
constexpr int kUdpReceiveBufferBytes = 1 << 20;

// A UDP socket of IPv4 or IPv6, closed with the object: the client's (unbound, sending
// to one gateway) and a server's (bound, answering anyone). Failures come back
// as the system's error number (errno values; 0 means success), never thrown.
class UdpSocket {
public:
    // Creates the socket, its receive buffer enlarged as far as the system
    // lets (kUdpReceiveBufferBytes); none, with error holding the error
    // number, when the system refuses the socket.
    // The socket is of one address family (IPv4 unless asked): it sends to,
    // binds to and hears from addresses of that family only (EAFNOSUPPORT
    // for another).
    static std::unique_ptr<UdpSocket> Open(int& error, PeerRefusals refusals = PeerRefusals::Reported,
                                           AddressFamily family = AddressFamily::Ipv4);

    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Limits how long a send may block (0: no limit). Gives the error number.
    [[nodiscard]] int SetSendTimeout(uint32_t milliseconds);
    // Limits how long ReceiveFrom waits in total (0: no limit). Gives the error number.
    [[nodiscard]] int SetReceiveTimeout(uint32_t milliseconds);
    // Binds to a local address and port (port 0: the system picks one).
    // Gives the error number.
    [[nodiscard]] int Bind(const IpEndpoint& local);
    // The bound local endpoint (port 0 before the first send or bind). Gives
    // the error number.
    [[nodiscard]] int ReadLocalEndpoint(IpEndpoint& local) const;
    // The same; none when the system cannot tell.
    std::optional<IpEndpoint> LocalEndpoint() const;

    // The clock the deadlines of SendTo and ReceiveFrom are counted on
    // (SystemClock() until set); not owned, it must outlive the socket.
    void SetClock(const IClock& clock) { m_clock = &clock; }

    // Cuts every wait of SendTo and ReceiveFrom into slices of at most
    // sliceMs and asks cancelled when a wait starts and after each slice; the
    // time-outs still count from the start of the wait. An empty function
    // (the default) waits in one piece in the system.
    void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled);

    // Sends one datagram. A refusal reported for an earlier datagram does not
    // fail it. Gives the error number (ECANCELED when a sliced wait for room
    // to send was cancelled).
    [[nodiscard]] int SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length);

    // Waits for one datagram of at most maxLength bytes into buffer (which
    // holds maxLength bytes). With onlyFrom, datagrams from any other address
    // are dropped, whatever their size, and the wait goes on; the receive
    // time-out counts from the start of the call, not from the last dropped
    // datagram. Gives the error number: EAGAIN when the time-out passes,
    // EMSGSIZE for a longer datagram (its bytes are not used), ECONNREFUSED
    // when the awaited address answered that the port is closed, ECANCELED
    // when a sliced wait was cancelled. A datagram of 0 bytes is a success of
    // length 0. With accept, a datagram from the awaited address that fits
    // the buffer is given only when accept takes it; one it drops is treated
    // as a stray, within the same deadline.
    [[nodiscard]] int ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> onlyFrom,
                                  ReceivedDatagram& received, const DatagramFilter* accept = nullptr);

    // Takes a datagram that is already waiting, from anyone, without waiting:
    // EAGAIN when there is none, EMSGSIZE for one longer than maxLength.
    [[nodiscard]] int TakeWaiting(uint8_t* buffer, std::size_t maxLength, ReceivedDatagram& received);

    // Waits up to timeoutMs (0: not at all) until one of the sockets has a
    // datagram or a reported error to take; ready is its index in the list.
    // Gives the error number: EAGAIN when the time passes.
    [[nodiscard]] static int WaitReadable(const std::vector<const UdpSocket*>& sockets, int timeoutMs,
                                          std::size_t& ready);

private:
    UdpSocket(int descriptor, AddressFamily family) : m_descriptor(descriptor), m_family(family) {}

    // Sets the system's receive time-out; remembered so that it is set again
    // only when it changes. Gives the error number.
    int ApplyReceiveTimeout(uint32_t milliseconds);
    // Takes the next entry of the error queue. Gives true with the entry's
    // error number and the address the failed datagram went to, false when
    // the queue is empty.
    bool TakeQueuedError(int& error, IpAddress& destination);
    // Forgets every reported error that is still waiting; true when there was one.
    bool DropQueuedErrors();

    // With slicing, whether the wait is to end; false without.
    bool WaitCancelledNow() const { return m_cancelled && m_cancelled(); }

    int m_descriptor;
    AddressFamily m_family;
    const IClock* m_clock = &SystemClock();
    uint32_t m_sliceMs = 0;          // 0: waits are not sliced
    WaitCancelled m_cancelled;
    uint32_t m_sendTimeoutMs = 0;    // the limit of one SendTo
    uint32_t m_receiveTimeoutMs = 0; // the limit of one ReceiveFrom
    uint32_t m_appliedTimeoutMs = 0; // the system's receive time-out as last set
};
