#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/IpEndpoint.h"

// A datagram from the gateway's address of message type 2 (publish /
// notification: a device's burst the gateway passes on, HartMessage.h):
// never the response to a request, whatever its message id and transaction
// id. The client takes it aside while it awaits a reply (the wait goes on
// within its deadline) and when it reads what waits between requests
// (CVelnClient::ReadPublished).
struct PublishedMessage {
    const uint8_t* bytes = nullptr; // the whole message, valid during the call
    std::size_t length = 0;
    IpEndpoint source;
    int64_t arrival = 0;            // ms since the epoch
    uint64_t count = 0;             // the published messages this client has taken, this one included
    bool whileAwaitingReply = false;
};

// Told of every published message, on the thread of the client, in the
// middle of a wait; it must not throw (what it throws is swallowed).
using PublishedMessageHook = std::function<void(const PublishedMessage&)>;
