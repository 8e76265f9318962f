#include "platform/ReceiveWaitArm.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>

int ReceiveWaitArm::Arm(int descriptor, int64_t deadlineMs, const IClock& clock, uint32_t sliceMs,
                        const WaitCancelled& cancelled)
{
    if (cancelled && cancelled()) return ECANCELED;
    const int64_t left = deadlineMs - clock.MonotonicMilliseconds();
    if (left <= 0) return EAGAIN;
    uint32_t wait = static_cast<uint32_t>(std::min<int64_t>(left, 1 << 30));
    if (cancelled && sliceMs > 0) wait = std::min(wait, sliceMs);
    if (m_armedMs != 0 && m_armedMs <= wait + 1 && m_armedMs >= wait / 2) return 0;
    timeval value{};
    value.tv_sec = static_cast<time_t>(wait / 1000u);
    value.tv_usec = static_cast<suseconds_t>((wait % 1000u) * 1000u);
    if (setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value) != 0) return errno;
    m_armedMs = wait;
    return 0;
}
