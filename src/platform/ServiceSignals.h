#pragma once

#include <cstdint>

// The signals a service is steered by: SIGHUP (read the configuration again),
// SIGTERM and SIGINT (end). Made on the main thread before any other thread
// starts, it blocks them, so every thread started later inherits the block
// and only Wait takes them; gone, it unblocks them (a signal still pending
// then acts as it would have).
class CServiceSignals {
public:
    CServiceSignals();
    ~CServiceSignals();
    CServiceSignals(const CServiceSignals&) = delete;
    CServiceSignals& operator=(const CServiceSignals&) = delete;

    // The next of the signals, waited for at most timeoutMs; 0 when none came.
    int Wait(uint32_t timeoutMs);
};
