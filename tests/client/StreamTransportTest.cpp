// The client over TCP against the simulator's TCP port: the same session, the
// same faults and the same report lines as over UDP.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "transcript/ExchangeReport.h"
#include "gateway/GatewaySimulator.h"
#include "support/FixedClock.h"

namespace {

constexpr int kCloseTime = 600000;
constexpr uint32_t kTimeoutMs = 300;

const FixedClock& TestClock()
{
    static const FixedClock clock(LocalTime{2026, 3, 14, 9, 26, 53, 589});
    return clock;
}

struct Outcome {
    bool connected = false;
    std::string requestText;
    std::string responseText;
};

// Connects over the transport to a simulator with the faults, and asks the
// gateway for its identity once.
Outcome RunSession(GatewayTransport transport, const std::vector<SimFaultRule>& faults)
{
    GatewaySimConfig config;
    config.port = 0;
    config.tcp = transport == GatewayTransport::Tcp;
    config.faults = faults;
    GatewaySimulator simulator(config);
    simulator.Start();
    VelnClientOptions options;
    options.clock = &TestClock();
    options.sendTimeoutMs = kTimeoutMs;
    options.receiveTimeoutMs = kTimeoutMs;
    options.sessionCloseWaitMs = 0;
    options.channel.transport = transport;
    CVelnClient client(options);
    Outcome outcome;
    CExchangeReport report(TestClock());
    outcome.connected = client.Connect("127.0.0.1", simulator.Port(), kCloseTime, &report);
    std::string reply;
    if (outcome.connected) {
        const uint8_t identify[] = {0x02, 0x80, 0x00, 0x00, 0x82};
        std::unique_ptr<CHartResponse> response = client.SendHartRequest(identify, sizeof identify, &report);
        if (response) reply = response->ToString();
    }
    // The port differs from run to run; the lines do not name it.
    outcome.requestText = report.GetRequestText();
    outcome.responseText = report.GetResponseText() + "\r\n" + reply;
    return outcome;
}

struct FaultCase {
    const char* name;
    std::vector<SimFaultRule> faults;
    bool connects;
    const char* responsePart; // a part of the response side, both ways
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class StreamTransportTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(StreamTransportTest, TcpGivesTheLinesOfUdp)
{
    const Outcome udp = RunSession(GatewayTransport::Udp, GetParam().faults);
    const Outcome tcp = RunSession(GatewayTransport::Tcp, GetParam().faults);
    EXPECT_EQ(udp.connected, GetParam().connects);
    EXPECT_EQ(tcp.connected, udp.connected);
    EXPECT_EQ(tcp.requestText, udp.requestText);
    EXPECT_EQ(tcp.responseText, udp.responseText);
    EXPECT_NE(tcp.responseText.find(GetParam().responsePart), std::string::npos) << tcp.responseText;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, StreamTransportTest,
    ::testing::Values(
        FaultCase{"None", {}, true, "Data: 06 80 00 18 "},
        FaultCase{"RefusedSession", {SimFaultRule{SimFault::RefuseSession, {}, {}, 0, 0}}, false,
                  "Header Status (hex): 08"},
        FaultCase{"WrongVersion", {SimFaultRule{SimFault::WrongVersion, {}, {}, 0, 0}}, false,
                  "Unsupported Response Message Version: 2.."},
        FaultCase{"BadMessageId", {SimFaultRule{SimFault::BadMsgId, {}, {}, 0, 0}}, false,
                  "Unsupported Response Message Id: 5.."},
        FaultCase{"WrongMessageType", {SimFaultRule{SimFault::WrongMsgType, {}, {}, 0, 0}}, false,
                  "InitSession failed. Receive an invalid response msg type.."},
        // Above the receive limit: the oversized datagram and the oversized
        // byte count are one failure.
        FaultCase{"Oversized", {SimFaultRule{SimFault::Oversized, {}, {}, 0, 0}}, false,
                  "Get HART Response failed. Error: 90.."},
        FaultCase{"NoReply", {SimFaultRule{SimFault::NoReply, {}, {}, 0, 0}}, false,
                  "Get HART Response failed. Error: 11.."},
        FaultCase{"DelayWithinTheTimeOut", {SimFaultRule{SimFault::Delay, {}, {}, 0, 50}}, true,
                  "Data: 06 80 00 18 "}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace
