#pragma once

#include <cstdint>

#include "platform/Clock.h"
#include "platform/WaitCancelled.h"

// A socket's receive time-out kept fitted to the deadlines of its waits, so
// a receive waits in the system's own call (one call for a reply on its
// way) instead of a poll and then a read. The time-out is set again only
// when the one set no longer fits: when it would end more than a
// millisecond past the deadline, or wait less than half of what is left.
class ReceiveWaitArm {
public:
    // Readies a waiting receive on descriptor for the deadline (monotonic ms
    // of the clock): asks cancelled, then fits the time-out to what is left
    // (one slice at most when the wait is sliced). Gives 0, EAGAIN when the
    // deadline has passed, ECANCELED, or the system's error.
    [[nodiscard]] int Arm(int descriptor, int64_t deadlineMs, const IClock& clock, uint32_t sliceMs,
                          const WaitCancelled& cancelled);

private:
    uint32_t m_armedMs = 0; // 0: none set yet (the system's: none)
};
