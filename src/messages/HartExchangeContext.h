#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "messages/HartFrame.h"
#include "messages/HartIdentity.h"
#include "messages/HartMessage.h"
#include "messages/HartReplyDecoder.h"
#include "messages/HartReplyFrame.h"

// What the reply decoder is told about each reply: the request it answers and
// whether the gateway itself sent it, and the HART revision of the device it
// went to. The gateway is the device that answered the session's
// short-address Cmd 0 at polling address 0; after that reply its long address
// is known, so long-frame requests to it count too. A device's revision is
// known once it answered an identity command (Cmd 0, 11 or 21).
class CHartExchangeContext {
public:
    // A request frame (delimiter first) is about to go out.
    void NoteRequest(const uint8_t* frame, std::size_t length);
    // The reply that came back for it, as its decoding read it.
    void NoteReply(const CHartResponse& response) { NoteReply(response.Frame(), response.FrameBytes()); }
    // The same for a message's data as they arrived.
    void NoteReply(const uint8_t* data, std::size_t length);
    // A new session: the gateway is not known yet.
    void Reset() { *this = CHartExchangeContext(); }
    // The context of the last request.
    const HartReplyContext& Context() const { return m_context; }

private:
    // The reply's frame, its bytes from the delimiter.
    void NoteReply(const HartReplyFrame& reply, const uint8_t* frame);

    HartReplyContext m_context;
    bool m_gatewayKnown = false;
    HartLongAddress m_gatewayAddress{};
    // Each device's revision from its identity, in the order first heard
    // (a session knows a few devices: a search of a vector is the fastest).
    std::vector<std::pair<HartLongAddress, unsigned>> m_revisions;
    std::pair<HartLongAddress, unsigned>* FindRevision(const HartLongAddress& address);
    // The identity bytes of the last identity reply read, and the long
    // address they gave with a revision (none: they gave no revision), so
    // that a device answering as before is not read again.
    struct NotedIdentity {
        std::array<uint8_t, kHartIdentitySize> bytes{};
        std::optional<HartLongAddress> longAddress;
    };
    std::optional<NotedIdentity> m_lastIdentity;
    // The last request frame noted, when short enough to be kept (length 0:
    // none); forgotten whenever a revision or the gateway is learned, as
    // its context then may differ.
    std::array<uint8_t, 32> m_lastRequest{};
    std::size_t m_lastRequestLength = 0;
};
