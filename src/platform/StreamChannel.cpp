#include "platform/StreamChannel.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A wait without a limit: a day is as good as none.
constexpr int64_t kNoLimitMs = 24LL * 60 * 60 * 1000;

} // namespace

StreamChannel::StreamChannel(StreamConnector connector, uint32_t connectTimeoutMs)
    : m_connector(std::move(connector)), m_connectTimeoutMs(connectTimeoutMs)
{
}

void StreamChannel::SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled)
{
    m_cancelled = std::move(cancelled);
    m_sliceMs = m_cancelled ? sliceMs : 0;
    if (m_stream) m_stream->SetWaitSlicing(m_sliceMs, m_cancelled);
}

int StreamChannel::SetSendTimeout(uint32_t milliseconds)
{
    m_sendTimeoutMs = milliseconds;
    return 0;
}

int StreamChannel::SetReceiveTimeout(uint32_t milliseconds)
{
    m_receiveTimeoutMs = milliseconds;
    return 0;
}

int64_t StreamChannel::DeadlineAfter(uint32_t timeoutMs) const
{
    return m_clock->MonotonicMilliseconds() + (timeoutMs == 0 ? kNoLimitMs : timeoutMs);
}

void StreamChannel::Drop()
{
    m_stream.reset();
    m_pendingLength = 0;
}

int StreamChannel::SendTo(const IpEndpoint& destination, const uint8_t* data, std::size_t length)
{
    m_failureText.clear();
    if (m_pendingError != 0) return 0; // the receive after it tells the refusal
    if (!m_stream) {
        StreamConnectRequest request{destination, m_connectTimeoutMs, m_clock, m_sliceMs, m_cancelled};
        int error = 0;
        m_stream = m_connector(request, error, m_failureText);
        if (!m_stream) {
            if (error == ECONNREFUSED && m_failureText.empty()) {
                m_pendingError = error;
                return 0;
            }
            return error != 0 ? error : EPROTO;
        }
        m_stream->SetWaitSlicing(m_sliceMs, m_cancelled);
    }
    const int error = m_stream->Send(data, length, DeadlineAfter(m_sendTimeoutMs));
    if (error != 0) {
        m_failureText = m_stream->FailureText();
        Drop();
    }
    return error;
}

int StreamChannel::ReceiveFrom(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress>,
                               ReceivedDatagram& received, const DatagramFilter* filter)
{
    m_failureText.clear();
    if (m_pendingError != 0) return std::exchange(m_pendingError, 0);
    if (!m_stream) return ENOTCONN;
    const int64_t deadline = DeadlineAfter(m_receiveTimeoutMs);
    for (;;) {
        const StreamFrame frame = CutStreamFrame(m_pending.data(), m_pendingLength, maxLength);
        switch (frame.state) {
        case StreamFrameState::Whole: {
            std::memcpy(buffer, m_pending.data(), frame.length);
            m_pendingLength -= frame.length;
            std::memmove(m_pending.data(), m_pending.data() + frame.length, m_pendingLength);
            const IpEndpoint source = m_stream->PeerEndpoint();
            // A message the filter refuses is dropped; the wait goes on.
            if (filter && *filter && !(*filter)(buffer, frame.length, source)) continue;
            received.length = frame.length;
            received.source = source;
            return 0;
        }
        case StreamFrameState::TooLong:
            // Its bytes are not used; the stream cannot be read past them.
            Drop();
            return EMSGSIZE;
        case StreamFrameState::TooShort:
            Drop();
            return EBADMSG;
        case StreamFrameState::NeedMore:
            break;
        }
        // Never more than the message still needs: what follows it stays
        // in the stream for the next receive.
        std::size_t got = 0;
        const int error = m_stream->Receive(m_pending.data() + m_pendingLength, frame.length - m_pendingLength,
                                            deadline, got);
        if (error != 0) {
            m_failureText = m_stream->FailureText();
            // A wait that ended in time or by a cancel leaves the stream as it was.
            if (error != EAGAIN && error != ECANCELED) Drop();
            return error;
        }
        if (got == 0) {
            m_failureText = m_stream->FailureText();
            Drop();
            return ECONNRESET;
        }
        m_pendingLength += got;
    }
}

std::optional<IpEndpoint> StreamChannel::LocalEndpoint() const
{
    if (!m_stream) return IpEndpoint{};
    return m_stream->LocalEndpoint();
}
