// udptalvane-collector: watches the gateways of its configuration around the
// clock. A service of systemd (Type=notify, with a watchdog) or a program run
// by hand; its messages go to standard error in journald's "<N>" form.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "collector/Collector.h"
#include "collector/CollectorConfig.h"
#include "collector/CollectorLog.h"
#include "platform/MemoryArenas.h"
#include "platform/ServiceManager.h"
#include "platform/ServiceSignals.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: udptalvane-collector [--check] CONFIG\n"
    "Watches the gateways that the TOML file CONFIG lists (udptalvane-collector(1)).\n"
    "  --check   read CONFIG, say whether it is taken, and end\n";

} // namespace

int main(int argc, char** argv)
{
    CCollectorLog log;
    bool checkOnly = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--check") {
            checkOnly = true;
        } else if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        } else if (path.empty() && !argument.empty() && argument[0] != '-') {
            path = argument;
        } else {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // Before any thread: every thread started later leaves these signals to
    // the main thread's wait, and the gateways' threads share two arenas of
    // memory (their allocations are small and few).
    CServiceSignals signals;
    static_cast<void>(LimitMemoryArenas(2));
    std::unique_ptr<CCollector> collector;
    try {
        const CollectorConfig config = LoadCollectorConfig(path);
        if (checkOnly) {
            log.Say(LogPriority::Notice, path + ": taken, " + std::to_string(config.gateways.size()) + " gateways");
            return kExitOk;
        }
        collector = std::make_unique<CCollector>(config, log);
    } catch (const CollectorConfigError& error) {
        log.Say(LogPriority::Error, std::string(error.what()) + "; not started");
        return kExitUsage;
    } catch (const std::exception& error) {
        log.Say(LogPriority::Error, std::string(error.what()) + "; not started");
        return kExitFailed;
    }
    if (collector->MetricsPort() > 0) {
        log.Say(LogPriority::Notice, "metrics served on port " + std::to_string(collector->MetricsPort()));
    }
    NotifyServiceReady();
    NotifyServiceStatus(collector->StatusLine());

    // The watchdog is told at half its interval; without one, the status
    // line is brought up to date every few seconds.
    const uint64_t watchdogUsec = ServiceWatchdogUsec();
    const uint32_t tickMs = watchdogUsec > 0 ? static_cast<uint32_t>(std::max<uint64_t>(watchdogUsec / 2000, 100)) : 5000;
    for (;;) {
        const int taken = signals.Wait(tickMs);
        if (watchdogUsec > 0) NotifyServiceWatchdog();
        if (taken == 0) {
            NotifyServiceStatus(collector->StatusLine());
            continue;
        }
        if (taken == SIGHUP) {
            NotifyServiceReloading();
            try {
                collector->Apply(LoadCollectorConfig(path));
            } catch (const std::exception& error) {
                log.Say(LogPriority::Error, std::string(error.what()) + "; the configuration in use is kept");
            }
            NotifyServiceReady();
            NotifyServiceStatus(collector->StatusLine());
            continue;
        }
        break;
    }
    NotifyServiceStopping();
    log.Say(LogPriority::Notice, "stopping: every session is closed");
    collector.reset();
    return kExitOk;
}
