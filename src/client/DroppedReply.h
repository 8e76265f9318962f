#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The words for a dropped reply, as one sentence without a line end. For a
// transaction id, with how to have such replies taken (howToTakeThem, e.g.
// "run with --any-transaction-id"): "Dropped a reply from 127.0.0.1:20004
// with transaction id 7 while awaiting transaction id 9 (a late, repeated or
// forged reply); if the gateway does not echo transaction ids,
// <howToTakeThem>." For another port: "Dropped a datagram from
// 127.0.0.1:40000 that is not the awaited reply from port 20004 (a stray or
// forged datagram); replies are taken from another port only when they are
// the awaited reply in every respect."
std::string DroppedReplyText(const DroppedReply& dropped, std::string_view howToTakeThem);
