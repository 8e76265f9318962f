#pragma once

#include <cstdint>

// Where a sub-device of an I/O system sits: its I/O card and channel.
struct HartIoChannel {
    uint8_t card = 0;
    uint8_t channel = 0;
    bool operator==(const HartIoChannel&) const = default;
};
