#pragma once

#include <cstdint>
#include <functional>

#include "platform/IpEndpoint.h"

// Why a datagram from the gateway's address was dropped.
enum class DropReason {
    // From the port the request went to: it read as the response to the
    // request awaited (version 1, message type 1, the request's message id,
    // a byte count that fits the datagram) but carried another transaction
    // id: a late reply to an earlier request, a copy, or a forgery.
    TransactionId,
    // From another port than the request's, and not the awaited reply in
    // every respect (well-formed, the request's message id and transaction
    // id, a right check byte where it carries a frame): a stray or a forgery,
    // which must not move the session to its port.
    NotTheReply,
    // From another port, the awaited reply in every respect, while the
    // session was open: the gateway answered from the request's port, or a
    // copy came after one was held back already.
    OtherPortWhileOpen,
};

// A datagram the client dropped as it drops one from another address.
struct DroppedReply {
    DropReason reason = DropReason::TransactionId;
    IpEndpoint source;          // where it came from (the gateway's address)
    uint16_t tranId = 0;          // the transaction id it carried (0 when it has none)
    uint16_t awaitedTranId = 0;   // the request's
    uint16_t awaitedPort = 0;     // where the request went
    uint64_t count = 0;           // those of its reason dropped so far, this one included
};

// Told of every dropped reply, on the thread of the exchange, in the middle
// of its wait; it must not throw (what it throws is swallowed).
using DroppedReplyHook = std::function<void(const DroppedReply&)>;
