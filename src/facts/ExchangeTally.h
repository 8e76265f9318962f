#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The exchanges with one device, each repeat of a busy or delayed reply one
// of them: how many there were, how many got no reply within the time-out,
// how many were answered busy or delayed (32, 33, 34), and the round-trip
// times of the requests answered, each from its first send to its answer
// (the repeats of a busy or delayed reply count in it).
struct ExchangeTally {
    std::size_t exchanges = 0;
    std::size_t timeOuts = 0;
    std::size_t busyOrDelayed = 0;
    std::size_t answered = 0;
    int64_t lastRoundTripMs = 0;
    int64_t totalRoundTripMs = 0;

    // The mean round trip of the answered requests; none before one was.
    std::optional<int64_t> MeanRoundTripMs() const
    {
        if (answered == 0) return std::nullopt;
        return totalRoundTripMs / static_cast<int64_t>(answered);
    }
};
