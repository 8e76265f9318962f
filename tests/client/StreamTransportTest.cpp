// The client over TCP, TLS and DTLS against the simulator's ports: the same
// session, the same faults (a reply too long, none within the time-out, one
// late but within it) and the same report lines as over UDP.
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
std::shared_ptr<const SecureCredentials> TestKey()
{
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = "stream-test";
    for (uint8_t i = 0; i < 16; ++i) credentials->pskKey.push_back(static_cast<uint8_t>(0x5b ^ (i * 29)));
    return credentials;
}

// With cancelReply, the time-out is a minute and the reply wait of the
// request is cancelled at its third look (its start and two slices).
Outcome RunSession(GatewayTransport transport, const std::vector<SimFaultRule>& faults, bool cancelReply = false)
{
    GatewaySimConfig config;
    config.port = 0;
    config.tcp = transport == GatewayTransport::Tcp;
    config.tls = transport == GatewayTransport::Tls;
    config.dtls = transport == GatewayTransport::Dtls;
    if (IsSecured(transport)) config.credentials = TestKey();
    config.faults = faults;
    GatewaySimulator simulator(config);
    simulator.Start();
    VelnClientOptions options;
    options.clock = &TestClock();
    options.sendTimeoutMs = kTimeoutMs;
    options.receiveTimeoutMs = cancelReply ? 60000 : kTimeoutMs;
    options.sessionCloseWaitMs = 0;
    bool requestSent = false;
    int replyLooks = 0;
    if (cancelReply) {
        options.waitHook = [&](const ClientWait& wait) {
            return requestSent && wait.kind == ClientWait::Kind::Reply && ++replyLooks >= 3;
        };
    }
    options.channel.transport = transport;
    if (IsSecured(transport)) options.channel.credentials = config.credentials;
    CVelnClient client(options);
    Outcome outcome;
    CExchangeReport report(TestClock());
    const uint16_t port = transport == GatewayTransport::Tls ? simulator.StreamPort() : simulator.Port();
    outcome.connected = client.Connect("127.0.0.1", port, kCloseTime, &report);
    std::string reply;
    if (outcome.connected) {
        requestSent = true;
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

TEST_P(StreamTransportTest, EachTransportGivesTheLinesOfUdp)
{
    const Outcome udp = RunSession(GatewayTransport::Udp, GetParam().faults);
    EXPECT_EQ(udp.connected, GetParam().connects);
    for (const GatewayTransport transport : {GatewayTransport::Tcp, GatewayTransport::Tls, GatewayTransport::Dtls}) {
        SCOPED_TRACE(static_cast<int>(transport));
        const Outcome other = RunSession(transport, GetParam().faults);
        EXPECT_EQ(other.connected, udp.connected);
        EXPECT_EQ(other.requestText, udp.requestText);
        EXPECT_EQ(other.responseText, udp.responseText);
        EXPECT_NE(other.responseText.find(GetParam().responsePart), std::string::npos) << other.responseText;
    }
}

// A reply wait the user cancels ends within its slices over each transport
// (no wait in the system outlasts one), with the lines of UDP.
TEST(StreamTransportCancelTest, ACancelledReplyWaitEndsWithTheLinesOfUdp)
{
    const std::vector<SimFaultRule> silent = {SimFaultRule{SimFault::NoReply, {}, 0, 0, 0}}; // Cmd 0 only
    const Outcome udp = RunSession(GatewayTransport::Udp, silent, true);
    ASSERT_TRUE(udp.connected) << udp.responseText;
    EXPECT_NE(udp.responseText.find("Get HART Response cancelled by the user."), std::string::npos) << udp.responseText;
    for (const GatewayTransport transport : {GatewayTransport::Tcp, GatewayTransport::Tls, GatewayTransport::Dtls}) {
        SCOPED_TRACE(static_cast<int>(transport));
        const Outcome other = RunSession(transport, silent, true);
        EXPECT_EQ(other.requestText, udp.requestText);
        EXPECT_EQ(other.responseText, udp.responseText);
    }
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
