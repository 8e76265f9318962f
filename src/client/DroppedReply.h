#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/IpEndpoint.h"

// A datagram from the gateway's address that read as the response to the
// request awaited (version 1, message type 1, the request's message id, a
// byte count that fits the datagram) but carried another transaction id: a
// late reply to an earlier request, a copy, or a forgery. The client drops it
// as it drops a datagram from another address.
struct DroppedReply {
    IpEndpoint source;          // where it came from (the gateway's address)
    uint16_t tranId = 0;          // the transaction id it carried
    uint16_t awaitedTranId = 0;   // the request's
    uint64_t count = 0;           // the replies this client has dropped so far, this one included
};

// Told of every dropped reply, on the thread of the exchange, in the middle
// of its wait; it must not throw (what it throws is swallowed).
using DroppedReplyHook = std::function<void(const DroppedReply&)>;

// The words for a dropped reply, with how to have such replies taken
// (howToTakeThem, e.g. "run with --any-transaction-id"), as one sentence
// without a line end: "Dropped a reply from 127.0.0.1:20004 with transaction
// id 7 while awaiting transaction id 9 (a late, repeated or forged reply); if
// the gateway does not echo transaction ids, <howToTakeThem>."
std::string DroppedReplyText(const DroppedReply& dropped, std::string_view howToTakeThem);
