#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/IpEndpoint.h"

// Which way a datagram went, seen from the client.
enum class DatagramDirection {
    Sent,     // from the client to the gateway
    Received, // from the gateway, taken by the client as its reply
};

// An observer of the client's traffic: it sees every datagram the client
// sends (after the send succeeded), every reply it takes from the gateway
// and every published message it takes aside (as received), with the real
// addresses and ports. Datagrams the client drops
// (from another address, empty, too long, a reply to another transaction)
// are not shown.
class IDatagramTap {
public:
    virtual ~IDatagramTap() = default;

    // One datagram of length bytes from source to destination. Called on the
    // thread of the exchange, in the middle of it: it must not throw, and what
    // it does with the datagram is its own affair (the exchange goes on
    // whatever happens to the copy).
    virtual void OnDatagram(DatagramDirection direction, const IpEndpoint& source,
                            const IpEndpoint& destination, const uint8_t* bytes, std::size_t length) = 0;
};
