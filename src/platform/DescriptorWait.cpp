#include "platform/DescriptorWait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

int WaitForDescriptor(int descriptor, short events, int64_t deadlineMs, const IClock& clock, uint32_t sliceMs,
                      const WaitCancelled& cancelled)
{
    for (;;) {
        if (cancelled && cancelled()) return ECANCELED;
        const int64_t left = deadlineMs - clock.MonotonicMilliseconds();
        if (left <= 0) return EAGAIN;
        int wait = static_cast<int>(std::min<int64_t>(left, 1 << 30));
        if (cancelled && sliceMs > 0) wait = std::min(wait, static_cast<int>(sliceMs));
        pollfd entry{descriptor, events, 0};
        const int count = poll(&entry, 1, wait);
        if (count < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (count > 0) return 0;
    }
}
