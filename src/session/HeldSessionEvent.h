#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "session/SessionEvent.h"

// An event kept to be told later, with copies of what its pointers showed
// (the datagram, the dropped reply, the step's message, failure and words):
// the events of an exchange under way beside others wait so until it is told
// whole. Its instant stays the one it happened at.
struct HeldSessionEvent {
    // A message as the client recorded it, kept.
    struct HeldMessage : CHartMessage {
        explicit HeldMessage(const CHartMessage& message) : CHartMessage(message) {}
    };

    SessionEvent event;
    std::vector<uint8_t> bytes;
    std::optional<DroppedReply> dropped;
    std::optional<ExchangeFailure> failure;
    std::optional<HeldMessage> message;
    std::string text;

    explicit HeldSessionEvent(const SessionEvent& held) : event(held)
    {
        if (held.bytes != nullptr) bytes.assign(held.bytes, held.bytes + held.length);
        if (held.dropped != nullptr) dropped = *held.dropped;
        // Of the rest, only the client's steps are held: the others are told
        // at the exchange's turn.
        if (IsStep()) {
            if (held.failure != nullptr) failure = *held.failure;
            if (held.message != nullptr) message.emplace(*held.message);
            text = held.text;
        }
        event.failure = nullptr;
        event.response = nullptr;
        event.context = nullptr;
        event.endedBy = nullptr;
        event.message = nullptr;
        event.text = {};
        event.explaining = nullptr;
    }
    // Whether it is one of the steps the client recorded.
    bool IsStep() const { return IsClientStep(event.kind); }
    // The event as it is told, its pointers on the copies.
    const SessionEvent& View()
    {
        event.bytes = bytes.empty() ? nullptr : bytes.data();
        event.dropped = dropped ? &*dropped : nullptr;
        event.failure = failure ? &*failure : nullptr;
        event.message = message ? &*message : nullptr;
        event.text = text;
        return event;
    }
};
