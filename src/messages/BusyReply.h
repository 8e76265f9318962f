#pragma once

#include <cstdint>

#include "messages/HartMessage.h"

// HART response codes of a gateway or multiplexer that has no answer yet:
// the request is to be sent again (HART command summary, the common
// response codes of the delayed response mechanism).
inline constexpr uint8_t kResponseCodeBusy = 32;
inline constexpr uint8_t kResponseCodeDelayedInitiated = 33;
inline constexpr uint8_t kResponseCodeDelayedRunning = 34;

// Whether a response code says "busy" (32), "delayed response initiated"
// (33) or "running" (34).
inline bool IsBusyOrDelayedCode(uint8_t responseCode)
{
    return responseCode == kResponseCodeBusy || responseCode == kResponseCodeDelayedInitiated ||
           responseCode == kResponseCodeDelayedRunning;
}

// Whether a reply says so: its first status byte, a response code as its
// bit 7 is clear. The status of the message header is not a HART response
// code and does not count.
inline bool IsBusyOrDelayedReply(const CHartResponse& response)
{
    if (!response.IsResponseType() || response.GetMsgId() != kMsgIdHartPdu || response.GetDataLength() == 0)
        return false;
    return IsBusyOrDelayedCode(response.GetResponseCode());
}
