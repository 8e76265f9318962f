#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Clock.h"
#include "platform/IpEndpoint.h"
#include "platform/UdpSocket.h"

// The client's way to its gateway, whatever carries the messages: a UDP
// socket, a TCP connection, TLS over TCP or DTLS over UDP. Each message goes
// whole and comes whole. Failures come back as the system's error number
// (0: success), as UdpSocket gives them; the operations keep its meaning.
class IMessageChannel {
public:
    virtual ~IMessageChannel() = default;

    // The clock of the deadlines (not owned; it must outlive the channel).
    virtual void SetClock(const IClock& clock) = 0;
    // See UdpSocket::SetWaitSlicing.
    virtual void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) = 0;
    // The limits of one send and of one receive (0: none). Give the error number.
    [[nodiscard]] virtual int SetSendTimeout(uint32_t milliseconds) = 0;
    [[nodiscard]] virtual int SetReceiveTimeout(uint32_t milliseconds) = 0;

    // Sends one message. A connected channel sends to its peer whatever the
    // destination says (the first send connects it, to the destination).
    [[nodiscard]] virtual int SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length) = 0;
    // Waits for one message of at most maxLength bytes, as
    // UdpSocket::ReceiveFrom does: EAGAIN when the time-out passes, EMSGSIZE
    // for a longer one, ECONNREFUSED when nothing listens at the gateway's
    // port; over a stream also EBADMSG for a byte count below the header's 8
    // bytes and ECONNRESET when the gateway closed the connection (both end
    // it). The source of a connected channel's message is its peer.
    // With a filter, a message it refuses is dropped and the wait goes on
    // within the same deadline.
    [[nodiscard]] virtual int ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> onlyFrom,
                                          ReceivedDatagram& received, const DatagramFilter* filter = nullptr) = 0;
    // This end's endpoint as the gateway sees it (port 0 before the first send).
    virtual std::optional<IpEndpoint> LocalEndpoint() const = 0;
    // The last failure in words when the error number does not say it all
    // (why a secured session's handshake failed); empty otherwise, and
    // always over plain UDP and TCP.
    virtual std::string FailureText() const { return {}; }
    // A secured session's protocol and cipher suite once it is set up
    // ("DTLSv1.2 PSK-AES128-GCM-SHA256"); empty for a plain channel.
    virtual std::string SecurityText() const { return {}; }
};
