#pragma once

#include <cstdint>

#include "messages/HartMessage.h"

// HART response codes of a gateway or multiplexer that has no answer yet:
// the request is to be sent again (HART command summary, the common
// response codes of the delayed response mechanism).
inline constexpr uint8_t kResponseCodeBusy = 32;
inline constexpr uint8_t kResponseCodeDelayedInitiated = 33;
inline constexpr uint8_t kResponseCodeDelayedRunning = 34;

// Whether a reply says "busy" (32) or "delayed response initiated" (33) or
// "running" (34): its first status byte, a response code as its bit 7 is
// clear. The status of the message header is not a HART response code and
// does not count.
inline bool IsBusyOrDelayedReply(const CHartResponse& response)
{
    if (!response.IsResponseType() || response.GetMsgId() != kMsgIdHartPdu || response.GetDataLength() == 0)
        return false;
    const uint8_t code = response.GetResponseCode();
    return code == kResponseCodeBusy || code == kResponseCodeDelayedInitiated || code == kResponseCodeDelayedRunning;
}

// How a busy or delayed reply is repeated: the pause before the first
// repeat, doubled after each up to the longest, and the time from the first
// send after which no repeat is sent (the last reply is then the answer).
struct BusyRetryTiming {
    uint32_t firstPauseMs = 50;
    uint32_t longestPauseMs = 1000;
    uint32_t limitMs = 30000;
};
