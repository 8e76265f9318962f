// Hands any datagram to the gateway simulator: it must answer with at most
// one bounded reply or stay silent, never read outside the datagram, and its
// reply must decode (or be refused) as the client decodes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "gateway/SimReplies.h"
#include "messages/HartMessage.h"
#include "text/TextError.h"

namespace {

// The first input byte picks the switches and one fault, so the fuzzer
// reaches the fault paths too.
GatewaySimConfig ConfigFor(uint8_t selector)
{
    GatewaySimConfig config;
    config.devices = {
        SimDevice{0x260A, 0x000101, 7, "PT-101"},
        SimDevice{0x260B, 0x000102, 5, "TT-102"},
        SimDevice{0x260C, 0x000103, 6, "LT-103"},
    };
    config.longCmd0Reply = (selector & 0x01) != 0;
    config.revisionIdentity = (selector & 0x01) != 0;
    config.values = (selector & 0x02) != 0 ? SimValueMode::Moving : SimValueMode::Fixed;
    config.maxSessions = 1;
    config.entriesPerReply = (selector & 0x02) != 0 ? 60 : 2;
    if ((selector & 0x04) != 0) config.reportedDeviceCount = 0xFFFF;
    // The three kinds of gateway, the I/O system's channels with them.
    config.kind = static_cast<SimGatewayKind>((selector >> 1) % 3);
    config.channels = 1u + (selector & 0x07);
    const unsigned fault = selector >> 4;
    if (fault <= static_cast<unsigned>(SimFault::CutSubDeviceReply)) {
        SimFaultRule rule{static_cast<SimFault>(fault), std::nullopt, std::nullopt, 0x21, 0};
        if ((selector & 0x08) != 0) rule.deviceId = 0x000102;
        config.faults.push_back(rule);
    }
    return config;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const GatewaySimConfig config = ConfigFor(data[0]);
    // The datagram on the heap at its exact length, so a read past it is caught.
    const std::vector<uint8_t> datagram(data + 1, data + size);

    // The same switches pick the moment and whether a session slot is free.
    const SimRequestContext context{static_cast<int64_t>(data[0]) * 123457, (data[0] & 0x04) == 0};
    const SimHandling handling = HandleSimRequest(config, datagram.data(), datagram.size(), context);
    if (handling.replies.size() > 1 || handling.delayMs != 0) std::abort();
    for (const std::vector<uint8_t>& reply : handling.replies) {
        if (reply.size() > 600) std::abort();
        try {
            CHartResponse response(reply.data(), static_cast<int>(reply.size()), "");
            (void)response.GetResponseCode();
        } catch (const CTextError&) {
        }
    }
    (void)ParseSimHartRequest(datagram.data(), datagram.size());
    return 0;
}
