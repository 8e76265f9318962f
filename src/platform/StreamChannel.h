#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ByteStream.h"
#include "platform/MessageChannel.h"
#include "platform/StreamFraming.h"

// What makes the stream of a StreamChannel: connects to the peer within
// timeoutMs (TCP, then a secured session's handshake if any). Gives none
// with the error number and, when the number does not say it all, the
// failure in words.
struct StreamConnectRequest {
    IpEndpoint peer;
    uint32_t timeoutMs = 0;
    const IClock* clock = nullptr;
    uint32_t sliceMs = 0;
    WaitCancelled cancelled;
};
using StreamConnector =
    std::function<std::unique_ptr<IByteStream>(const StreamConnectRequest& request, int& error, std::string& words)>;

// The messages over one stream connection (TCP, TLS): the first send
// connects to its destination; each message is cut out of the stream by its
// header's byte count. Over a stream the connection is the session: the
// source of every message is the peer it connected to.
//
// A connection refused by the peer is told as a UDP socket tells a closed
// port: the send that asked for it succeeds and the receive after it fails
// with ECONNREFUSED, so both show the same lines. Any other failure to
// connect fails the send with its error number.
class StreamChannel final : public IMessageChannel {
public:
    StreamChannel(StreamConnector connector, uint32_t connectTimeoutMs);

    void SetClock(const IClock& clock) override { m_clock = &clock; }
    void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) override;
    [[nodiscard]] int SetSendTimeout(uint32_t milliseconds) override;
    [[nodiscard]] int SetReceiveTimeout(uint32_t milliseconds) override;
    [[nodiscard]] int SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length) override;
    [[nodiscard]] int ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> onlyFrom,
                                  ReceivedDatagram& received, const DatagramFilter* filter = nullptr) override;
    std::optional<IpEndpoint> LocalEndpoint() const override;
    std::string FailureText() const override { return m_failureText; }
    std::string SecurityText() const override { return m_stream ? m_stream->SecurityText() : std::string(); }

private:
    // A deadline timeoutMs from now (0: as good as none).
    int64_t DeadlineAfter(uint32_t timeoutMs) const;
    // Ends the connection after a failure that leaves the stream unreadable.
    void Drop();

    StreamConnector m_connector;
    uint32_t m_connectTimeoutMs;
    const IClock* m_clock = &SystemClock();
    uint32_t m_sliceMs = 0;
    WaitCancelled m_cancelled;
    uint32_t m_sendTimeoutMs = 0;
    uint32_t m_receiveTimeoutMs = 0;
    std::unique_ptr<IByteStream> m_stream; // none before the first send and after a failure
    int m_pendingError = 0;                // told by the next receive (a refused connection)
    std::string m_failureText;
    // Bytes taken from the stream and not yet given out: at most one message
    // of the largest size and a little more.
    std::array<uint8_t, 1024> m_pending{};
    std::size_t m_pendingLength = 0;
};
