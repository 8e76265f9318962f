#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/IpEndpoint.h"
#include "platform/UdpSocket.h"

// A connected byte stream to one peer (TCP, or TLS over TCP). Failures come
// back as the system's error number (0: success), never thrown. Deadlines are
// milliseconds of the monotonic clock the stream was given.
class IByteStream {
public:
    virtual ~IByteStream() = default;

    // Sends all length bytes before the deadline. Gives the error number:
    // EAGAIN when the deadline passes, EPIPE or ECONNRESET when the peer is
    // gone, ECANCELED when a sliced wait was cancelled.
    [[nodiscard]] virtual int Send(const uint8_t* data, std::size_t length, int64_t deadlineMs) = 0;
    // Waits for at least one byte and takes up to maxLength of them. got is
    // 0 (with the result 0) when the peer closed the stream. Gives the error
    // number: EAGAIN when the deadline passes, ECANCELED as above.
    [[nodiscard]] virtual int Receive(uint8_t* buffer, std::size_t maxLength, int64_t deadlineMs, std::size_t& got) = 0;
    // Cuts every wait into slices of sliceMs and asks cancelled after each
    // (an empty function: waits in one piece).
    virtual void SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled) = 0;
    // This end's and the peer's endpoints.
    virtual std::optional<IpEndpoint> LocalEndpoint() const = 0;
    virtual IpEndpoint PeerEndpoint() const = 0;
    // The last failure in words, when the error number does not say it all
    // (a secured stream's handshake: "the peer refused the pre-shared key
    // (alert decrypt error)"); empty when there is nothing more to say.
    virtual std::string FailureText() const { return {}; }
    // A secured stream's protocol and cipher suite ("TLSv1.3
    // TLS_AES_128_GCM_SHA256"); empty for a plain one.
    virtual std::string SecurityText() const { return {}; }
};
