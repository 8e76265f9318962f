#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "platform/IpEndpoint.h"
#include "platform/WaitCancelled.h"

// One message a channel gave: its length and the endpoint it came from.
struct ReceivedMessage {
    std::size_t length = 0;
    IpEndpoint source;
};

// Judges a message a receive is about to give: true takes it, false drops it
// and the wait goes on within the same deadline. It must not throw.
using MessageFilter = std::function<bool(const uint8_t* bytes, std::size_t length, const IpEndpoint& source)>;

// The client's way to its gateway, whatever carries the messages: a UDP
// socket, a TCP connection, TLS over TCP or DTLS over UDP. Each message goes
// whole and comes whole; the gateway's endpoint travels with each send and
// each message received. Failures come back as the system's error number
// (0: success).
//
// The waits' settings have default slots that keep them here, and the
// deadlines are worked out from them once, for every channel (SendDeadline,
// ReceiveDeadline); a channel whose carrier keeps its own (the UDP socket)
// overrides the slots.
class IMessageChannel {
public:
    virtual ~IMessageChannel() = default;

    // The clock of the deadlines (not owned; it must outlive the channel).
    virtual void SetClock(const IClock& clock) { m_clock = &clock; }
    // Cuts every wait into slices of at most sliceMs and asks cancelled when
    // a wait starts and after each slice; true ends the wait (ECANCELED).
    // Without cancelled, waits are not cut.
    virtual void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled)
    {
        m_cancelled = std::move(cancelled);
        m_sliceMs = m_cancelled ? sliceMs : 0;
    }
    // The limits of one send and of one receive (0: none). Give the error number.
    [[nodiscard]] virtual int SetSendTimeout(uint32_t milliseconds)
    {
        m_sendTimeoutMs = milliseconds;
        return 0;
    }
    [[nodiscard]] virtual int SetReceiveTimeout(uint32_t milliseconds)
    {
        m_receiveTimeoutMs = milliseconds;
        return 0;
    }

    // Sends one message to the gateway at destination. A connected channel
    // connects at its first send, to the destination, and sends to that peer
    // from then on; a peer that refuses the connection gives ECONNREFUSED.
    [[nodiscard]] virtual int Send(const IpEndpoint& destination, const uint8_t* data, std::size_t length) = 0;
    // Waits for one message of at most maxLength bytes: EAGAIN when the
    // time-out passes, EMSGSIZE for a longer one; over UDP ECONNREFUSED when
    // nothing listens at the gateway's port, and with gatewayAddress the
    // messages from any other address are dropped, whatever their size; over
    // a stream EBADMSG for a byte count below the header's 8 bytes and
    // ECONNRESET when the gateway closed the connection (both end it). The
    // source of a connected channel's message is its peer. With a filter, a
    // message it refuses is dropped and the wait goes on within the same
    // deadline.
    [[nodiscard]] virtual int Receive(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> gatewayAddress,
                                      ReceivedMessage& received, const MessageFilter* filter = nullptr) = 0;
    // This end's endpoint as the gateway sees it (port 0 before the first send).
    virtual std::optional<IpEndpoint> LocalEndpoint() const = 0;
    // The last failure in words when the error number does not say it all
    // (why a secured session's handshake failed); empty otherwise, and
    // always over plain UDP and TCP.
    virtual std::string FailureText() const { return {}; }
    // A secured session's protocol and cipher suite once it is set up
    // ("DTLSv1.2 PSK-AES128-GCM-SHA256"); empty for a plain channel.
    virtual std::string SecurityText() const { return {}; }

protected:
    const IClock& Clock() const { return *m_clock; }
    uint32_t SliceMs() const { return m_sliceMs; }
    const WaitCancelled& Cancelled() const { return m_cancelled; }
    // The deadlines of a send and of a receive starting now (monotonic ms of
    // the clock); no limit is a day, as good as none.
    int64_t SendDeadline() const { return DeadlineAfter(m_sendTimeoutMs); }
    int64_t ReceiveDeadline() const { return DeadlineAfter(m_receiveTimeoutMs); }
    int64_t DeadlineAfter(uint32_t timeoutMs) const
    {
        constexpr int64_t kNoLimitMs = 24LL * 60 * 60 * 1000;
        return m_clock->MonotonicMilliseconds() + (timeoutMs == 0 ? kNoLimitMs : timeoutMs);
    }

private:
    const IClock* m_clock = &SystemClock();
    uint32_t m_sliceMs = 0;
    WaitCancelled m_cancelled;
    uint32_t m_sendTimeoutMs = 0;
    uint32_t m_receiveTimeoutMs = 0;
};
