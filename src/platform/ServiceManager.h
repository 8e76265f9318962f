#pragma once

#include <cstdint>
#include <string>

// What the service manager (systemd) is told of a service it started with
// Type=notify: ready, reloading its configuration, stopping, alive (the
// watchdog) and a status line. Outside such a start (no NOTIFY_SOCKET) each
// call does nothing, so the program runs the same from a terminal.

void NotifyServiceReady();
// Reloading, with the monotonic stamp the manager asks for; Ready follows.
void NotifyServiceReloading();
void NotifyServiceStopping();
void NotifyServiceWatchdog();
void NotifyServiceStatus(const std::string& status);

// How often the manager wants to hear that the service is alive, in
// microseconds (its WatchdogSec=); 0 when it watches nothing.
uint64_t ServiceWatchdogUsec();
