#pragma once

#include <cstdint>

#include "session/SessionEvent.h"

// Where the session's events go (the session itself).
class ISessionEventPublisher {
public:
    // Tells the event, its instant read now.
    virtual void Publish(SessionEvent& event) = 0;
    // Tells the event with the instant given (ms since the epoch).
    virtual void PublishAt(SessionEvent& event, int64_t epochMilliseconds) = 0;
    // Tells a moment that only marks where events of an exchange begin or
    // end (OperationEnded, GroupBegan, GroupEnded,
    // RepeatPause, PublishedRead): nothing happens at it, so it carries no
    // instant (0) and the clock is not read.
    virtual void Mark(SessionEvent& event) = 0;
    // The same of a moment that carries nothing but its kind.
    virtual void Mark(SessionEventKind kind) = 0;

protected:
    ~ISessionEventPublisher() = default;
};
