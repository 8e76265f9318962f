// udptalvane-gateway: a simulated gateway on a UDP port, until SIGINT or SIGTERM.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "gateway/SimOptions.h"
#include "messages/TextError.h"

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

extern "C" void OnStopSignal(int)
{
    g_stopSignal = 1;
}

constexpr auto kStopPoll = std::chrono::milliseconds(100);

} // namespace

int main(int argc, char** argv)
{
    // Past a file size limit a write fails (EFBIG) instead of killing the
    // simulator.
    std::signal(SIGXFSZ, SIG_IGN);

    SimOptions options;
    try {
        options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), ReadSimTextFile);
    } catch (const CTextError& error) {
        std::fprintf(stderr, "udptalvane-gateway: %s\nTry udptalvane-gateway --help.\n", error.GetText());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("udptalvane-gateway (UdpTalvane) " UDPT_VERSION "\n", stdout);
        return 0;
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    // The program keeps no record of what it received: its memory stays
    // bounded however long it runs.
    options.config.recordLimit = 0;
    GatewaySimulator simulator(options.config);
    try {
        simulator.Start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "udptalvane-gateway: %s\n", error.what());
        return 1;
    }
    std::printf("udptalvane-gateway listening on %s:%u\n", options.config.address.c_str(),
                static_cast<unsigned>(simulator.Port()));
    if (simulator.StreamPort() != 0) {
        std::printf("udptalvane-gateway listening on %s %s:%u\n", options.config.tls ? "TLS" : "TCP",
                    options.config.address.c_str(), static_cast<unsigned>(simulator.StreamPort()));
    }
    if (options.config.replyFromOtherPort) {
        std::printf("udptalvane-gateway replying from %s:%u\n", options.config.address.c_str(),
                    static_cast<unsigned>(simulator.OtherPort()));
    }
    std::fflush(stdout);

    while (g_stopSignal == 0) std::this_thread::sleep_for(kStopPoll);
    simulator.Stop();
    return 0;
}
