#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "facts/DeviceRecord.h"

// Where a request travels behind the gateway, as far as the program can
// tell: two requests on different lanes may be outstanding at once, two on
// the same lane go one after the other. A lane is a device loop (an I/O
// card's channel) when the gateway said which loop the device is on, else
// the device itself (its address); a request that is no whole frame has a
// lane of its own kind, shared by every such request.
struct ExchangeLane {
    enum class Kind : uint8_t { Loop, LongAddress, PollingAddress, Unknown };
    Kind kind = Kind::Unknown;
    uint64_t key = 0;
    bool operator==(const ExchangeLane&) const = default;
};

// The lane of a request frame (delimiter first, no preamble). A Cmd 77
// request goes on the loop of the card and channel it names; a long-address
// request to a device whose card and channel are known (a sub-device an I/O
// system told of, in devices) on that loop; any other on its device's own
// lane, found by its address (the master and burst bits left out). Pure;
// reads only the frame's length.
ExchangeLane RequestLane(const uint8_t* frame, std::size_t length, const std::vector<DeviceRecord>& devices);
