#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "session/SessionEvent.h"

// An event kept to be told later, with copies of what its pointers showed
// (the datagram, the dropped reply): the events of an exchange under way
// beside others wait so until it is told whole. Its instant stays the one
// it happened at.
struct HeldSessionEvent {
    SessionEvent event;
    std::vector<uint8_t> bytes;
    std::optional<DroppedReply> dropped;

    explicit HeldSessionEvent(const SessionEvent& held) : event(held)
    {
        if (held.bytes != nullptr) bytes.assign(held.bytes, held.bytes + held.length);
        if (held.dropped != nullptr) dropped = *held.dropped;
        // Only datagrams and drops are held: the rest is told at the exchange's turn.
        event.failure = nullptr;
        event.response = nullptr;
        event.context = nullptr;
        event.endedBy = nullptr;
    }
    // The event as it is told, its pointers on the copies.
    const SessionEvent& View()
    {
        event.bytes = bytes.empty() ? nullptr : bytes.data();
        event.dropped = dropped ? &*dropped : nullptr;
        return event;
    }
};
