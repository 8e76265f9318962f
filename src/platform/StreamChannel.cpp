#include "platform/StreamChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

StreamChannel::StreamChannel(StreamConnector connector, uint32_t connectTimeoutMs)
    : m_connector(std::move(connector)), m_connectTimeoutMs(connectTimeoutMs)
{
}

void StreamChannel::SetWaitSlicing(uint32_t sliceMs, WaitCancelled cancelled)
{
    IMessageChannel::SetWaitSlicing(sliceMs, std::move(cancelled));
    if (m_stream) m_stream->SetWaitSlicing(SliceMs(), Cancelled());
}

void StreamChannel::Drop()
{
    m_stream.reset();
    m_pendingLength = 0;
}

int StreamChannel::Send(const IpEndpoint& destination, const uint8_t* data, std::size_t length)
{
    m_failureText.clear();
    if (!m_stream) {
        StreamConnectRequest request{destination, m_connectTimeoutMs, &Clock(), SliceMs(), Cancelled()};
        int error = 0;
        m_stream = m_connector(request, error, m_failureText);
        if (!m_stream) return error != 0 ? error : EPROTO;
        m_stream->SetWaitSlicing(SliceMs(), Cancelled());
    }
    const int error = m_stream->Send(data, length, SendDeadline());
    if (error != 0) {
        m_failureText = m_stream->FailureText();
        Drop();
    }
    return error;
}

int StreamChannel::Receive(uint8_t* buffer, std::size_t maxLength, std::optional<IpAddress>, ReceivedMessage& received,
                           const MessageFilter* filter)
{
    m_failureText.clear();
    if (!m_stream) return ENOTCONN;
    const int64_t deadline = ReceiveDeadline();
    // A message is whole in the buffer before it is given.
    maxLength = std::min(maxLength, m_pending.size());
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
        // What the stream holds, as far as there is room: what follows the
        // message stays here for the next receive.
        std::size_t got = 0;
        const int error =
            m_stream->Receive(m_pending.data() + m_pendingLength, m_pending.size() - m_pendingLength, deadline, got);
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
