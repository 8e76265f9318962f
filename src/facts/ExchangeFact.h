#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One exchange with the gateway as the sinks see it: a request went out, and
// a reply came back or the exchange failed.
struct ExchangeFact {
    // The session's count of its exchanges (1 for the first); the device and
    // value facts of the exchange's reply follow it and carry the same number.
    uint64_t number = 0;
    int64_t time = 0;                     // the request went out, ms since the epoch
    std::optional<unsigned> command;      // the HART command requested, when the frame holds one
    std::optional<uint8_t> responseCode;  // the reply's first status byte, when a reply came
    // The response code in words ("success", "busy"; "communication error"
    // when bit 7 is set; empty for a command-specific code or no reply).
    std::string responseText;
    std::optional<int64_t> roundTripMs;   // from the request to its reply
    // From the request's first send to this reply, its answer, when it is
    // one: busy or delayed replies sent again count in the answer's time and
    // have none of their own.
    std::optional<int64_t> requestRoundTripMs;
    std::string failure;                  // the client's line for the failure; empty when none
    bool timedOut = false;                // no reply came within the time-out
};
