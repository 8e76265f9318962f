#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "facts/DeviceRecord.h"
#include "facts/ExchangeFact.h"
#include "facts/ReplyFacts.h"

// The devices the replies told of, in the order they became known with the
// gateway first, each with its latest values. Not thread-safe (CFactStream
// guards it).
class CDeviceStore {
public:
    // Takes in a reply's facts: finds its sender (the gateway for a reply from
    // it; else by the frame's long address, or the identity's; else by the
    // short frame's polling address) or adds it, then updates what the reply
    // tells (of a reply whose check byte was wrong: only its count). Gives
    // the sender's position in Devices(); none when the facts are not of a
    // reply.
    std::optional<std::size_t> Apply(const ReplyFacts& facts, int64_t time);

    // The device an exchange's request went to (the exchange context's
    // request and sender): the gateway, else by the long address, else by
    // the short frame's polling address; none while it is not known.
    std::optional<std::size_t> FindRequested(const HartReplyContext& context) const;
    // Counts an exchange in the tally of the device at position.
    void Tally(std::size_t position, const ExchangeFact& exchange);

    const std::vector<DeviceRecord>& Devices() const { return m_devices; }
    void Clear();

private:
    std::size_t FindOrAdd(const ReplyFacts& facts);
    // A sub-device an I/O system told of: its record (added when new) takes
    // its card and channel, and its identity until it told its own.
    void ApplySubDevice(const SubDeviceFacts& facts);
    std::optional<std::size_t> FindByAddress(const HartLongAddress& address) const;

    std::vector<DeviceRecord> m_devices;
    std::size_t m_nextId = 0;
};
