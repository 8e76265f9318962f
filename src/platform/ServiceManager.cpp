#include "platform/ServiceManager.h"

#include <ctime>

#include <systemd/sd-daemon.h>

namespace {

void Notify(const char* state)
{
    // A manager that is away is no failure of the service.
    static_cast<void>(sd_notify(0, state));
}

} // namespace

void NotifyServiceReady()
{
    Notify("READY=1");
}

void NotifyServiceReloading()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t usec = static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    static_cast<void>(sd_notifyf(0, "RELOADING=1\nMONOTONIC_USEC=%llu", static_cast<unsigned long long>(usec)));
}

void NotifyServiceStopping()
{
    Notify("STOPPING=1");
}

void NotifyServiceWatchdog()
{
    Notify("WATCHDOG=1");
}

void NotifyServiceStatus(const std::string& status)
{
    static_cast<void>(sd_notifyf(0, "STATUS=%s", status.c_str()));
}

uint64_t ServiceWatchdogUsec()
{
    uint64_t usec = 0;
    return sd_watchdog_enabled(0, &usec) > 0 ? usec : 0;
}
