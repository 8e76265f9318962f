#include "platform/ServiceSignals.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <pthread.h>

namespace {

sigset_t ServiceSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

} // namespace

CServiceSignals::CServiceSignals()
{
    const sigset_t set = ServiceSignalSet();
    static_cast<void>(pthread_sigmask(SIG_BLOCK, &set, nullptr));
}

CServiceSignals::~CServiceSignals()
{
    const sigset_t set = ServiceSignalSet();
    static_cast<void>(pthread_sigmask(SIG_UNBLOCK, &set, nullptr));
}

int CServiceSignals::Wait(uint32_t timeoutMs)
{
    const sigset_t set = ServiceSignalSet();
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(timeoutMs / 1000);
    timeout.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    for (;;) {
        const int taken = sigtimedwait(&set, nullptr, &timeout);
        if (taken > 0) return taken;
        // Interrupted by another signal: wait again (the time left is not
        // counted again; a wait may last a little longer, never shorter).
        if (errno != EINTR) return 0;
    }
}
