#pragma once

#include <cstddef>

#include "facts/DeviceRecord.h"
#include "facts/ExchangeFact.h"
#include "facts/ReplyFacts.h"

// A subscriber to the stream of facts (the window's views, a CSV recording).
// Called on the thread that delivered the reply (an exchange's thread: the
// console run's worker, or the window's handler), one reply at a time, while
// the stream holds its lock: a callback must be short, must not throw, may
// read the stream (Devices) but must not subscribe or unsubscribe. A view
// that paints on another thread copies what it needs and hands it over (for
// a Qt view: a queued call to the window's thread).
class IFactObserver {
public:
    virtual ~IFactObserver() = default;

    // A reply came from the device, now at position in the store's order
    // (the gateway's arrival moves the others down by one). Called once per
    // reply, before its values.
    virtual void OnDeviceUpdated(const DeviceRecord& device, std::size_t position)
    {
        static_cast<void>(device);
        static_cast<void>(position);
    }

    // An exchange ended (before the facts of its reply, if one came).
    virtual void OnExchange(const ExchangeFact& exchange) { static_cast<void>(exchange); }

    // One process value of the reply, in the reply's order.
    virtual void OnProcessValue(const ProcessValue& value, const DeviceRecord& device)
    {
        static_cast<void>(value);
        static_cast<void>(device);
    }

    // What was told since the last call is whole: an exchange with the facts
    // of its reply, as the feed tells them (CFactStream::Together), else one
    // exchange or one reply.
    // An observer that gathers what it writes writes it now, in one go.
    virtual void OnFactsTold() {}
};
