#pragma once

#include <cstdint>

#include "platform/Clock.h"
#include "platform/UdpSocket.h"

// Waits until the descriptor is ready for events (POLLIN, POLLOUT) or the
// deadline (monotonic ms of the clock) passes. With a cancel function the
// wait is cut into slices of sliceMs and the function asked before each.
// Gives 0 when ready, EAGAIN when the deadline passed, ECANCELED, or the
// poll's error number.
[[nodiscard]] int WaitForDescriptor(int descriptor, short events, int64_t deadlineMs, const IClock& clock,
                                    uint32_t sliceMs, const WaitCancelled& cancelled);
