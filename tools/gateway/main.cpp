// udptalvane-gateway: a simulated gateway on a UDP port, until SIGINT or SIGTERM.
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "gateway/SimOptions.h"
#include "platform/IpEndpoint.h"
#include "text/TextError.h"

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

    // SIGINT and SIGTERM are taken by this thread alone, when it waits for
    // them below: blocked before any thread starts (every thread inherits
    // the mask), so none is ever delivered to a handler in whichever thread
    // the system picks, and none that comes early is lost.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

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
    // An IPv6 address in brackets before its port.
    const std::string address =
        FormatAddressForPort(ParseNumericAddress(options.config.address).value_or(IpAddress(0)));
    // The UDP port's line names DTLS when that is what it speaks.
    std::printf("udptalvane-gateway listening on %s%s:%u\n", options.config.dtls ? "DTLS " : "", address.c_str(),
                static_cast<unsigned>(simulator.Port()));
    if (simulator.StreamPort() != 0) {
        std::printf("udptalvane-gateway listening on %s %s:%u\n", options.config.tls ? "TLS" : "TCP",
                    address.c_str(), static_cast<unsigned>(simulator.StreamPort()));
    }
    if (options.config.replyFromOtherPort) {
        std::printf("udptalvane-gateway replying from %s:%u\n", address.c_str(),
                    static_cast<unsigned>(simulator.OtherPort()));
    }
    std::fflush(stdout);

    int taken = 0;
    while (sigwait(&stopSignals, &taken) != 0) {
    }
    simulator.Stop();
    return 0;
}
