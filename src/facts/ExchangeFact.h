#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "messages/HartFrame.h"

// One exchange with the gateway as the sinks see it: a request went out, and
// a reply came back or the exchange failed.
struct ExchangeFact {
    // The session's count of its exchanges (1 for the first); the device and
    // value facts of the exchange's reply follow it and carry the same number.
    uint64_t number = 0;
    int64_t time = 0;                     // the request went out, ms since the epoch
    std::optional<unsigned> command;      // the HART command requested, when the frame holds one
    // The device the request named (without the master and burst-mode bits):
    // a long frame's address, or a short frame's polling address; neither
    // when the frame holds no address.
    std::optional<HartLongAddress> longAddress;
    std::optional<uint8_t> pollingAddress;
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
    // The failure as data, made from the failure value (none: no failure):
    // where it failed (ExchangeStageName), the system's error number and its
    // name (0 and empty when it has none: a refused reply), and the words
    // that explain it.
    struct Failure {
        std::string stage;
        int errorNumber = 0;
        std::string errorName;
        std::string words;
    };
    std::optional<Failure> failureData;
    // The device as the store knows it when the exchange ended (filled by
    // the fact stream; empty and none before its identity or tag came): its
    // display name (DeviceDisplayName), its tag and long tag (Latin-1, as
    // received).
    std::string deviceName;
    std::optional<std::string> tag;
    std::optional<std::string> longTag;
};
