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
// source of every message is the peer it connected to. A send whose
// connection cannot be made fails with the error number (ECONNREFUSED when
// the peer refused it).
class StreamChannel final : public IMessageChannel {
public:
    StreamChannel(StreamConnector connector, uint32_t connectTimeoutMs);

    void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) override;
    [[nodiscard]] int Send(const IpEndpoint& destination, const uint8_t* data, std::size_t length) override;
    [[nodiscard]] int Receive(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress> gatewayAddress,
                              ReceivedMessage& received, const MessageFilter* filter = nullptr) override;
    std::optional<IpEndpoint> LocalEndpoint() const override;
    std::string FailureText() const override { return m_failureText; }
    std::string SecurityText() const override { return m_stream ? m_stream->SecurityText() : std::string(); }

private:
    // Ends the connection after a failure that leaves the stream unreadable.
    void Drop();

    StreamConnector m_connector;
    uint32_t m_connectTimeoutMs;
    std::unique_ptr<IByteStream> m_stream; // none before the first send and after a failure
    std::string m_failureText;
    // Bytes taken from the stream and not yet given out: each read takes
    // what the stream holds, as far as there is room, so the messages after
    // the one given wait here; a receive takes messages of at most this size.
    std::array<uint8_t, 1024> m_pending{};
    std::size_t m_pendingLength = 0;
};
