#pragma once

#include <cstddef>
#include <optional>

#include "client/DatagramTap.h"

// A tap that remembers the size of the last reply the client took (for the
// words on a reply too short to be a message) and passes every datagram on
// to a further tap (a capture), if one is set.
class CReplySizeTap : public IDatagramTap {
public:
    // The tap every datagram goes on to (none: none); not owned.
    void SetNext(IDatagramTap* next) { m_pNext = next; }
    // The size of the last reply since Forget, if one came.
    std::optional<std::size_t> LastReplyLength() const { return m_lastReplyLength; }
    void Forget() { m_lastReplyLength.reset(); }

    void OnDatagram(DatagramDirection direction, const Ipv4Endpoint& source, const Ipv4Endpoint& destination,
                    const uint8_t* bytes, std::size_t length) override
    {
        if (direction == DatagramDirection::Received) m_lastReplyLength = length;
        if (m_pNext) m_pNext->OnDatagram(direction, source, destination, bytes, length);
    }

private:
    IDatagramTap* m_pNext = nullptr;
    std::optional<std::size_t> m_lastReplyLength;
};
