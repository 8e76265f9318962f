#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/VelnClient.h"
#include "transcript/ExchangeReport.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartFrame.h"
#include "messages/HartMessage.h"
#include "platform/Clock.h"
#include "platform/NameResolution.h"
#include "platform/UdpSocket.h"
#include "support/FixedClock.h"
#include "text/TextError.h"

namespace {

constexpr int kCloseTime = 600000;
const LocalTime kFixedTime{2026, 3, 14, 9, 26, 53, 589};

// The clock of every client and report here.
const FixedClock& TestClock()
{
    static const FixedClock clock(kFixedTime);
    return clock;
}
const std::string kStamp = "03/14/2026 09:26:53:589";

// A device behind the simulated gateway, the target of per-device faults.
const SimDevice kDevice{0x1234, 0x0ABCDE, 7, "DEV00001"};

std::string Stamped(const std::string& text)
{
    return kStamp + " " + text + ".";
}

std::string Lines(std::initializer_list<std::string> lines)
{
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

uint16_t TranIdOf(const std::vector<uint8_t>& datagram)
{
    return datagram.size() < 6 ? 0xFFFF : static_cast<uint16_t>(datagram[4] << 8 | datagram[5]);
}

// The rendering of a sent session request, as the report shows it.
std::string SessionRequestText(uint16_t tranId)
{
    std::unique_ptr<CHartRequest> request = CreateInitSessionRequest(tranId, kCloseTime, 1);
    request->SetPrefix(kStamp + " Request: ");
    return request->ToString();
}

std::string PduRequestText(uint16_t tranId, const std::vector<uint8_t>& frame)
{
    std::unique_ptr<CHartRequest> request =
        CreatePduRequest(tranId, frame.data(), static_cast<int>(frame.size()));
    request->SetPrefix(kStamp + " Request: ");
    return request->ToString();
}

std::string ResponseText(const std::vector<uint8_t>& datagram)
{
    return CHartResponse(datagram.data(), static_cast<int>(datagram.size()), kStamp + " Response:").ToString();
}

// What the simulator answers to the session request of a transaction id.
std::vector<uint8_t> SimSessionReply(const GatewaySimConfig& config, uint16_t tranId)
{
    std::unique_ptr<CHartRequest> request = CreateInitSessionRequest(tranId, kCloseTime, 1);
    std::vector<uint8_t> wire(kMaxEncodedMessage);
    wire.resize(request->Encode(wire.data()));
    std::vector<std::vector<uint8_t>> replies = GatewaySimulator::HandleDatagram(config, wire.data(), wire.size());
    return replies.empty() ? std::vector<uint8_t>() : replies.front();
}

std::vector<uint8_t> SessionReply(uint16_t tranId, uint8_t status = 0)
{
    return {1, 1, 0, status, static_cast<uint8_t>(tranId >> 8), static_cast<uint8_t>(tranId), 0, 8};
}

std::vector<uint8_t> DeviceFrame()
{
    return BuildRequestFrame(kDevice.expandedDeviceType, kDevice.deviceId, 0, nullptr, 0);
}

std::vector<uint8_t> GatewayFrame()
{
    return {kShortCmd0Frame.begin(), kShortCmd0Frame.end()};
}

VelnClientOptions FastOptions(uint32_t receiveTimeoutMs = 300)
{
    VelnClientOptions options;
    options.clock = &TestClock();
    options.sendTimeoutMs = 1000;
    options.receiveTimeoutMs = receiveTimeoutMs;
    return options;
}

// Waits (bounded) until the simulator has recorded count datagrams.
std::vector<std::vector<uint8_t>> AwaitDatagrams(const GatewaySimulator& sim, std::size_t count)
{
    std::vector<std::vector<uint8_t>> received = sim.ReceivedDatagrams();
    for (int attempt = 0; attempt < 200 && received.size() < count; ++attempt) {
        SystemClock().Sleep(5);
        received = sim.ReceivedDatagrams();
    }
    return received;
}

// A scripted stand-in for a gateway, for replies the simulator cannot give
// (an empty datagram, strays from another address).
class TestPeer {
public:
    explicit TestPeer(const std::string& address = "127.0.0.1")
    {
        int error = 0;
        m_socket = UdpSocket::Open(error);
        if (!m_socket) throw std::runtime_error("socket");
        if (m_socket->SetReceiveTimeout(3000) != 0 ||
            m_socket->Bind(IpEndpoint{*ParseDottedIpv4(address), 0}) != 0) {
            throw std::runtime_error("bind " + address);
        }
    }
    uint16_t Port() const { return m_socket->LocalEndpoint()->port; }
    // One request: its bytes and where it came from; none on time-out.
    std::optional<std::pair<std::vector<uint8_t>, IpEndpoint>> Receive()
    {
        std::vector<uint8_t> bytes(600);
        ReceivedDatagram received;
        if (m_socket->ReceiveFrom(bytes.data(), bytes.size(), std::nullopt, received) != 0) return std::nullopt;
        bytes.resize(received.length);
        return std::make_pair(bytes, received.source);
    }
    void Send(const IpEndpoint& to, const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(m_socket->SendTo(to, bytes.data(), bytes.size()), 0);
    }

private:
    std::unique_ptr<UdpSocket> m_socket;
};

class VelnClientTest : public ::testing::Test {
protected:
    static GatewaySimConfig SimConfig(std::vector<SimFaultRule> faults = {})
    {
        GatewaySimConfig config;
        config.port = 0;
        config.devices = {kDevice};
        config.faults = std::move(faults);
        return config;
    }
};

TEST_F(VelnClientTest, TransactionIdsStartAt2AndWrapAfter9999OverTheClientsLife)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session)) << session.GetResponseText();

    std::vector<uint8_t> frame = GatewayFrame();
    CExchangeReport first(TestClock());
    EXPECT_NE(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &first), nullptr);
    uint16_t id = 0;
    for (int step = 0; step < 10000 && id != 9999; ++step) id = client.NextTranId();
    ASSERT_EQ(id, 9999);
    CExchangeReport wrapped(TestClock());
    EXPECT_NE(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &wrapped), nullptr);
    EXPECT_EQ(wrapped.GetRequestText(), PduRequestText(0, frame));

    // A new session does not restart the counter.
    client.CloseSocket();
    CExchangeReport again(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &again));

    std::vector<std::vector<uint8_t>> sent = AwaitDatagrams(sim, 4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(TranIdOf(sent[0]), 2);
    EXPECT_EQ(TranIdOf(sent[1]), 3);
    EXPECT_EQ(TranIdOf(sent[2]), 0);
    EXPECT_EQ(TranIdOf(sent[3]), 1);
    EXPECT_EQ(sent[0][2], kMsgIdSessionInitiate);
    EXPECT_EQ(sent[1][2], kMsgIdHartPdu);
}

TEST_F(VelnClientTest, SessionReportHoldsRequestAndResponseRenderings)
{
    GatewaySimConfig config = SimConfig();
    GatewaySimulator sim(config);
    sim.Start();
    VelnClientOptions options = FastOptions();
    FixedClock clock(kFixedTime);
    clock.tick = 4242;
    options.clock = &clock;
    CVelnClient client(options);
    EXPECT_EQ(client.GetLastReplyTick(), 0u);

    CExchangeReport report(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report));
    EXPECT_TRUE(client.IsConnected());
    EXPECT_EQ(report.GetSessionStatus(), 0);
    EXPECT_EQ(report.GetRequestText(), SessionRequestText(2));
    EXPECT_EQ(report.GetResponseText(), ResponseText(SimSessionReply(config, 2)));
    EXPECT_EQ(client.GetLastReplyTick(), 4242u);

    // A user that never asks for the tick has no reply read it.
    options.replyTicks = false;
    CVelnClient untimed(options);
    ASSERT_TRUE(untimed.Connect("127.0.0.1", sim.Port(), kCloseTime, &report));
    EXPECT_EQ(untimed.GetLastReplyTick(), 0u);
    EXPECT_EQ(untimed.GetLastReplyTime(), client.GetLastReplyTime());
}

TEST_F(VelnClientTest, ReplyFromAnotherPortBecomesTheDestination)
{
    GatewaySimConfig config = SimConfig();
    config.replyFromOtherPort = true;
    GatewaySimulator sim(config);
    sim.Start();
    ASSERT_NE(sim.OtherPort(), sim.Port());

    CVelnClient client(FastOptions());
    CExchangeReport report(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report)) << report.GetResponseText();
    EXPECT_EQ(client.GetPort(), sim.OtherPort());

    std::vector<uint8_t> frame = GatewayFrame();
    CExchangeReport exchange(TestClock());
    EXPECT_NE(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &exchange), nullptr)
        << exchange.GetResponseText();
    EXPECT_EQ(client.GetPort(), sim.OtherPort());
    EXPECT_EQ(AwaitDatagrams(sim, 2).size(), 2u);
}

TEST_F(VelnClientTest, APortAboveItsRangeIsRefusedNotWrappedOntoAnother)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport report(TestClock());
    // 65536 + port would reach the simulator if the port were cut to 16 bits.
    EXPECT_THROW(client.Connect("127.0.0.1", 65536 + sim.Port(), kCloseTime, &report), CTextError);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(report.GetRequestText(), "");
    // The highest port is taken (whatever answers there).
    CExchangeReport highest(TestClock());
    EXPECT_NO_THROW(client.Connect("127.0.0.1", kMaxPort, kCloseTime, &highest));
}

TEST_F(VelnClientTest, AddressIsTrimmedOrResolvedToDottedText)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    for (const char* address : {" 127.0.0.1 ", "\t\r\n\v\f127.0.0.1 \t\r\n\v\f", "localhost", " localhost\r\n"}) {
        SCOPED_TRACE(address);
        CVelnClient client(FastOptions());
        CExchangeReport report(TestClock());
        EXPECT_TRUE(client.Connect(address, sim.Port(), kCloseTime, &report));
        EXPECT_EQ(client.GetAddress(), "127.0.0.1");
    }
}

TEST_F(VelnClientTest, EmptyAddressOrPortOutOfRangeThrowsAndChangesNothing)
{
    struct Case {
        const char* address;
        int port;
    };
    for (const Case& bad : {Case{"", 20004}, Case{" \t\r\n\v\f", 20004}, Case{"127.0.0.1", 0}, Case{"127.0.0.1", -1},
                            Case{"127.0.0.1", 65536}, Case{"127.0.0.1", 99999}}) {
        SCOPED_TRACE(bad.address);
        CVelnClient client(FastOptions());
        CExchangeReport report(TestClock());
        try {
            client.Connect(bad.address, bad.port, kCloseTime, &report);
            ADD_FAILURE() << "no error";
        } catch (const CTextError& error) {
            EXPECT_STREQ(error.GetText(), "Invalid argument in CVelnClient.Connect.");
        }
        EXPECT_EQ(report.GetRequestText(), "");
        EXPECT_EQ(report.GetResponseText(), "");
        EXPECT_EQ(client.GetAddress(), "");
        EXPECT_EQ(client.GetPort(), 0);
    }
}

TEST_F(VelnClientTest, UnresolvableNameIsAnInvalidIpAddress)
{
    CVelnClient client(FastOptions());
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("no such host", 20004, kCloseTime, &report));
    EXPECT_EQ(report.GetRequestText(), Stamped("Invalid Ip Address."));
    EXPECT_EQ(report.GetResponseText(), "");
    EXPECT_EQ(client.NextTranId(), 2); // no request was made
}

TEST_F(VelnClientTest, SecondConnectOnlyReportsTheOpenSocket)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport first(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &first));

    CExchangeReport second(TestClock());
    EXPECT_TRUE(client.Connect("127.0.0.2", 1, kCloseTime, &second));
    EXPECT_EQ(second.GetRequestText(), Stamped("A Veln socket is opened."));
    EXPECT_EQ(second.GetResponseText(), "");
    EXPECT_EQ(client.GetAddress(), "127.0.0.1");
    EXPECT_EQ(client.GetPort(), sim.Port());
    EXPECT_EQ(AwaitDatagrams(sim, 1).size(), 1u);
}

TEST_F(VelnClientTest, RefusedSessionShowsTheReplyAndCloses)
{
    GatewaySimConfig config = SimConfig({SimFaultRule{SimFault::RefuseSession, {}, {}, 0x08, 0}});
    GatewaySimulator sim(config);
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(report.GetSessionStatus(), 0x08);
    EXPECT_EQ(report.GetRequestText(), SessionRequestText(2));
    EXPECT_EQ(report.GetResponseText(), ResponseText(SimSessionReply(config, 2)));

    // Closed: a later exchange finds no socket.
    std::vector<uint8_t> frame = GatewayFrame();
    CExchangeReport after(TestClock());
    EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &after), nullptr);
    EXPECT_EQ(after.GetRequestText(), Lines({Stamped("Socket is closed. Send HART Request failed."),
                                             PduRequestText(3, frame),
                                             Stamped("Failed sending Hart Request. Close the Veln socket.")}));
    EXPECT_EQ(after.GetResponseText(), "");
}

TEST_F(VelnClientTest, SessionReplyOfAnotherTypeGivesThreeLinesAndCloses)
{
    GatewaySimConfig config = SimConfig({SimFaultRule{SimFault::WrongMsgType, {}, {}, 0, 0}});
    GatewaySimulator sim(config);
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(report.GetSessionStatus(), 0x80);
    EXPECT_EQ(report.GetResponseText(),
              Lines({Stamped("InitSession failed. Receive an invalid response msg type."),
                     ResponseText(SimSessionReply(config, 2)), Stamped("Close the Veln socket.")}));
}

TEST_F(VelnClientTest, RefusedSessionDecodingGivesItsTextAndCloses)
{
    struct Case {
        SimFault fault;
        const char* text;
    };
    for (const Case& refused : {Case{SimFault::WrongVersion, "Unsupported Response Message Version: 2."},
                                Case{SimFault::BadMsgId, "Unsupported Response Message Id: 5."},
                                Case{SimFault::Short, "CHartResponse Error: Invalid arguments."}}) {
        SCOPED_TRACE(refused.text);
        GatewaySimulator sim(SimConfig({SimFaultRule{refused.fault, {}, {}, 0, 0}}));
        sim.Start();
        CVelnClient client(FastOptions());
        CExchangeReport report(TestClock());
        EXPECT_FALSE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report));
        EXPECT_EQ(report.GetResponseText(), Lines({Stamped(refused.text), Stamped("Close the Veln socket.")}));
    }
}

TEST_F(VelnClientTest, SessionReceiveFailuresCarryTheErrorNumber)
{
    struct Case {
        SimFault fault;
        int error;
    };
    for (const Case& failure : {Case{SimFault::NoReply, EAGAIN}, Case{SimFault::Oversized, EMSGSIZE}}) {
        SCOPED_TRACE(failure.error);
        GatewaySimulator sim(SimConfig({SimFaultRule{failure.fault, {}, {}, 0, 0}}));
        sim.Start();
        VelnClientOptions options = FastOptions(200);
        FixedClock clock(kFixedTime);
        clock.tick = 7;
        options.clock = &clock;
        CVelnClient client(options);
        CExchangeReport report(TestClock());
        EXPECT_FALSE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_EQ(report.GetRequestText(), SessionRequestText(2));
        EXPECT_EQ(report.GetResponseText(),
                  Lines({Stamped("Get HART Response failed. Error: " + std::to_string(failure.error) + "."),
                         Stamped("Initiate Session failed getting response from Gateway. Close the Veln socket.")}));
        EXPECT_EQ(client.GetLastReplyTick(), 0u);
    }
}

TEST_F(VelnClientTest, ClosedGatewayPortIsRefusedAtOnce)
{
    uint16_t closedPort = 0;
    {
        TestPeer gone;
        closedPort = gone.Port();
    }
    // A long time-out: only the refusal can end the wait with 111 instead of 11.
    CVelnClient client(FastOptions(10000));
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("127.0.0.1", closedPort, kCloseTime, &report));
    EXPECT_EQ(report.GetResponseText(),
              Lines({Stamped("Get HART Response failed. Error: 111."),
                     Stamped("Initiate Session failed getting response from Gateway. Close the Veln socket.")}));
}

TEST_F(VelnClientTest, FailedSendShowsErrorLineThenRendering)
{
    // The broadcast address: the system refuses to send to it from a socket
    // that has not asked for broadcasts.
    CVelnClient client(FastOptions());
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("255.255.255.255", 20004, kCloseTime, &report));
    EXPECT_EQ(report.GetRequestText(),
              Lines({Stamped("Send HART Request failed. Error: " + std::to_string(EACCES) + "."),
                     SessionRequestText(2),
                     Stamped("Initiate Session failed sending request. Close the Veln socket.")}));
    EXPECT_EQ(report.GetResponseText(), "");
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetPort(), 20004);
}

TEST_F(VelnClientTest, EmptyReplyFailsWithErrorZero)
{
    TestPeer peer;
    std::thread gateway([&] {
        auto request = peer.Receive();
        if (request) peer.Send(request->second, {});
    });
    CVelnClient client(FastOptions(2000));
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &report));
    gateway.join();
    EXPECT_EQ(report.GetResponseText(),
              Lines({Stamped("Get HART Response failed. Error: 0."),
                     Stamped("Initiate Session failed getting response from Gateway. Close the Veln socket.")}));
}

TEST_F(VelnClientTest, DatagramsFromOtherAddressesAreIgnored)
{
    TestPeer peer;
    TestPeer stranger("127.0.0.2");
    std::thread gateway([&] {
        auto request = peer.Receive();
        if (!request) return;
        uint16_t tranId = TranIdOf(request->first);
        // A refusing reply and an oversized one from elsewhere, then the real reply.
        stranger.Send(request->second, SessionReply(tranId, 0x08));
        stranger.Send(request->second, std::vector<uint8_t>(600, 0x01));
        SystemClock().Sleep(20);
        peer.Send(request->second, SessionReply(tranId));
    });
    CVelnClient client(FastOptions(2000));
    CExchangeReport report(TestClock());
    EXPECT_TRUE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &report)) << report.GetResponseText();
    gateway.join();
    EXPECT_EQ(report.GetResponseText(), ResponseText(SessionReply(2)));
    EXPECT_EQ(client.GetPort(), peer.Port());
}

TEST_F(VelnClientTest, StrayDatagramsDoNotExtendTheReceiveTimeOut)
{
    TestPeer peer;
    TestPeer stranger("127.0.0.2");
    std::thread gateway([&] {
        auto request = peer.Receive();
        if (!request) return;
        uint16_t tranId = TranIdOf(request->first);
        // Strays every 50 ms; the real reply only after 600 ms, well past the
        // 250 ms the client waits in total.
        for (int stray = 0; stray < 12; ++stray) {
            stranger.Send(request->second, SessionReply(tranId));
            SystemClock().Sleep(50);
        }
        peer.Send(request->second, SessionReply(tranId));
    });
    CVelnClient client(FastOptions(250));
    CExchangeReport report(TestClock());
    EXPECT_FALSE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &report));
    gateway.join();
    EXPECT_EQ(report.GetResponseText(),
              Lines({Stamped("Get HART Response failed. Error: 11."),
                     Stamped("Initiate Session failed getting response from Gateway. Close the Veln socket.")}));
}

TEST_F(VelnClientTest, HartRequestTimeOutClosesTheSocket)
{
    GatewaySimulator sim(SimConfig({SimFaultRule{SimFault::NoReply, kDevice.deviceId, {}, 0, 0}}));
    sim.Start();
    CVelnClient client(FastOptions(200));
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session)) << session.GetResponseText();

    std::vector<uint8_t> frame = DeviceFrame();
    CExchangeReport report(TestClock());
    EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report), nullptr);
    EXPECT_EQ(report.GetRequestText(), PduRequestText(3, frame));
    EXPECT_EQ(report.GetResponseText(), Lines({Stamped("Get HART Response failed. Error: 11."),
                                               Stamped("Failed getting Hart Response.  Close the Veln socket.")}));
    EXPECT_FALSE(client.IsConnected());
}

TEST_F(VelnClientTest, RefusedHartReplyKeepsTheSessionOpen)
{
    GatewaySimulator sim(SimConfig({SimFaultRule{SimFault::WrongVersion, kDevice.deviceId, {}, 0, 0}}));
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session)) << session.GetResponseText();

    std::vector<uint8_t> frame = DeviceFrame();
    CExchangeReport report(TestClock());
    EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report), nullptr);
    EXPECT_EQ(report.GetRequestText(), PduRequestText(3, frame));
    EXPECT_EQ(report.GetResponseText(), Stamped("Unsupported Response Message Version: 2."));
    EXPECT_TRUE(client.IsConnected());

    std::vector<uint8_t> gatewayFrame = GatewayFrame();
    CExchangeReport next(TestClock());
    std::unique_ptr<CHartResponse> response =
        client.SendHartRequest(gatewayFrame.data(), static_cast<int>(gatewayFrame.size()), &next);
    ASSERT_NE(response, nullptr) << next.GetResponseText();
    EXPECT_EQ(next.GetResponseText(), ""); // the caller renders the response
    // No text of the client's: the caller words it, stamped with its arrival.
    EXPECT_EQ(response->GetPrefix(), "");
    EXPECT_GT(client.GetLastReplyTime(), 0);
    EXPECT_EQ(response->GetTranId(), 4);
}

} // namespace

// A gateway with two session slots takes any number of sessions one after
// another when each is closed; with only the socket closed, the third is
// refused with the all-sessions-in-use status.
TEST_F(VelnClientTest, ClosedSessionsFreeTheGatewaysSlots)
{
    for (const bool closeSession : {true, false}) {
        SCOPED_TRACE(closeSession ? "CloseSession" : "CloseSocket");
        GatewaySimConfig config = SimConfig();
        config.maxSessions = 2;
        // Where each session initiate came from: a socket closed without a
        // session close may give its port to the next one (the system picks
        // a free port), and the gateway then takes it as the same client.
        std::mutex lock;
        std::vector<std::string> initiates;
        config.verbose = true;
        config.logSink = [&](const std::string& line) {
            const std::size_t space = line.find(' ', 3);
            if (line.rfind("rx ", 0) != 0 || space == std::string::npos) return;
            if (line.compare(space, 12, " 01 00 00 00") != 0) return;
            std::lock_guard<std::mutex> hold(lock);
            initiates.push_back(line.substr(3, space - 3));
        };
        GatewaySimulator sim(config);
        sim.Start();
        CVelnClient client(FastOptions());
        int accepted = 0;
        uint8_t lastStatus = 0;
        for (int cycle = 0; cycle < 5; ++cycle) {
            CExchangeReport report(TestClock());
            if (client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report)) ++accepted;
            lastStatus = report.GetSessionStatus();
            if (closeSession) {
                client.CloseSession();
            } else {
                client.CloseSocket();
            }
            EXPECT_FALSE(client.IsConnected());
        }
        // The gateway's two slots as its clients' endpoints fill them.
        std::set<std::string> held;
        int expected = 0;
        uint8_t expectedLast = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            ASSERT_EQ(initiates.size(), 5u);
            for (const std::string& from : initiates) {
                const bool taken = held.count(from) > 0 || held.size() < 2;
                if (taken) held.insert(from);
                expected += taken ? 1 : 0;
                expectedLast = taken ? 0 : kSimAllSessionsInUse;
                if (closeSession) held.clear();
            }
        }
        EXPECT_EQ(accepted, expected);
        // Closed sessions free their slots; closed sockets, five of them from
        // five ports, leave the first two held and the others refused.
        if (closeSession) {
            EXPECT_EQ(accepted, 5);
        } else if (std::set<std::string>(initiates.begin(), initiates.end()).size() == 5) {
            EXPECT_EQ(accepted, 2);
        }
        EXPECT_EQ(lastStatus, expectedLast);
        EXPECT_EQ(sim.SessionCount(), held.size());
    }
}

// The close carries the next transaction id, message id 0x01 and no data;
// the counter goes on from it.
TEST_F(VelnClientTest, SessionCloseTakesTheNextTransactionId)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    CVelnClient client(FastOptions());
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session));
    client.CloseSession();
    CExchangeReport again(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &again));
    const std::vector<std::vector<uint8_t>> sent = AwaitDatagrams(sim, 3);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x08}));
    EXPECT_EQ(TranIdOf(sent[2]), 4);
}

// Without an answer the wait runs out and the socket closes all the same;
// nothing is reported, the last reply's tick stays. Without a session
// nothing is sent.
TEST_F(VelnClientTest, UnansweredSessionCloseStillClosesQuietly)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    FixedClock clock(kFixedTime);
    clock.tick = 100;
    VelnClientOptions options = FastOptions();
    options.clock = &clock;
    options.sessionCloseWaitMs = 20;
    CVelnClient client(options);
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session));
    clock.tick = 200;
    sim.SetFaults({SimFaultRule{SimFault::NoReply, std::nullopt, std::nullopt, 0, 0}});
    client.CloseSession();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetLastReplyTick(), 100u);
    EXPECT_EQ(AwaitDatagrams(sim, 2).size(), 2u);
    EXPECT_EQ(sim.SessionCount(), 0u);

    client.CloseSession(); // closed already: nothing goes out
    CExchangeReport refused(TestClock());
    sim.SetFaults({SimFaultRule{SimFault::RefuseSession, std::nullopt, std::nullopt, 0, 0}});
    EXPECT_FALSE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &refused));
    client.CloseSession(); // a refused session is no session
    SystemClock().Sleep(20);
    EXPECT_EQ(sim.ReceivedDatagrams().size(), 3u);
}

namespace {

// A wait hook that records what it is told and cancels the reply wait from
// its cancelAt-th call of that wait on (never when 0).
struct RecordingWaitHook {
    std::vector<ClientWait> calls;
    int cancelAt = 0;
    int replyCalls = 0;
    bool cancelSends = false; // every send wait is cancelled
    ClientWaitHook Hook()
    {
        return [this](const ClientWait& wait) {
            calls.push_back(wait);
            if (wait.kind == ClientWait::Kind::Reply) ++replyCalls;
            if (cancelSends && wait.kind == ClientWait::Kind::Send) return true;
            return cancelAt > 0 && wait.kind == ClientWait::Kind::Reply && replyCalls >= cancelAt;
        };
    }
    std::vector<ClientWait::Kind> Kinds() const
    {
        std::vector<ClientWait::Kind> kinds;
        for (const ClientWait& wait : calls) kinds.push_back(wait.kind);
        return kinds;
    }
};

// A client with the hook, connected to the simulator; the hook has heard of
// none of the connect's waits.
std::unique_ptr<CVelnClient> ConnectedWithHook(const GatewaySimulator& sim, RecordingWaitHook& hook)
{
    VelnClientOptions options = FastOptions();
    options.waitHook = hook.Hook();
    auto client = std::make_unique<CVelnClient>(options);
    CExchangeReport session(TestClock());
    EXPECT_TRUE(client->Connect("127.0.0.1", sim.Port(), kCloseTime, &session)) << session.GetResponseText();
    hook.calls.clear();
    return client;
}

TEST_F(VelnClientTest, ACancelledReplyWaitEndsAsATimeOutWouldWithItsOwnLine)
{
    GatewaySimulator sim(SimConfig({SimFaultRule{SimFault::NoReply, kDevice.deviceId, {}, 0, 0}}));
    sim.Start();
    RecordingWaitHook hook;
    VelnClientOptions options = FastOptions(60000); // only the cancel ends the wait
    options.waitHook = hook.Hook();
    CVelnClient client(options);
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session)) << session.GetResponseText();
    // Every wait of the session was told of, and told when it ended.
    ASSERT_GE(hook.calls.size(), 4u);
    EXPECT_EQ(hook.calls.front().kind, ClientWait::Kind::Send);
    EXPECT_EQ(hook.calls.back().kind, ClientWait::Kind::Ended);

    hook.calls.clear();
    hook.replyCalls = 0;
    hook.cancelAt = 3; // the start of the wait and two slices
    std::vector<uint8_t> frame = DeviceFrame();
    CExchangeReport report(TestClock());
    EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report), nullptr);
    EXPECT_EQ(report.GetRequestText(), PduRequestText(3, frame));
    EXPECT_EQ(report.GetResponseText(), Lines({Stamped("Get HART Response cancelled by the user."),
                                               Stamped("Failed getting Hart Response.  Close the Veln socket.")}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(hook.replyCalls, 3);
    ASSERT_FALSE(hook.calls.empty());
    const ClientWait& reply = hook.calls[hook.calls.size() - 2];
    EXPECT_EQ(reply.kind, ClientWait::Kind::Reply);
    EXPECT_EQ(reply.address, "127.0.0.1");
    EXPECT_EQ(reply.port, sim.Port());
    EXPECT_EQ(reply.timeoutMs, 60000u);
    EXPECT_EQ(hook.calls.back().kind, ClientWait::Kind::Ended);
}

// An exchange's waits as the hook hears of them: the send's, then the
// reply's in its place (no end between the two), then one end; a send that
// is cancelled before it goes ends its own wait.
TEST_F(VelnClientTest, AnExchangeTellsItsSendThenItsReplyWaitThenOneEnd)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    RecordingWaitHook hook;
    std::unique_ptr<CVelnClient> client = ConnectedWithHook(sim, hook);
    ASSERT_TRUE(client->IsConnected());
    std::vector<uint8_t> frame = DeviceFrame();
    CExchangeReport report(TestClock());
    ASSERT_NE(client->SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report), nullptr);
    EXPECT_EQ(hook.Kinds(), (std::vector<ClientWait::Kind>{ClientWait::Kind::Send, ClientWait::Kind::Reply,
                                                           ClientWait::Kind::Ended}));

    hook.calls.clear();
    hook.cancelSends = true;
    CExchangeReport cancelled(TestClock());
    EXPECT_EQ(client->SendHartRequest(frame.data(), static_cast<int>(frame.size()), &cancelled), nullptr);
    EXPECT_NE(cancelled.GetRequestText().find("Send HART Request cancelled by the user."), std::string::npos)
        << cancelled.GetRequestText();
    const std::vector<ClientWait::Kind> kinds = hook.Kinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), ClientWait::Kind::Send);
    EXPECT_EQ(kinds.back(), ClientWait::Kind::Ended);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ClientWait::Kind::Reply), 0);
}

// The session close's waits are nobody's: the wait hook is not told of
// them (so the window shows none) and cannot cancel them; the close still
// goes out and is answered.
TEST_F(VelnClientTest, TheSessionCloseWaitsWithoutTheWaitHook)
{
    GatewaySimulator sim(SimConfig());
    sim.Start();
    RecordingWaitHook hook;
    std::unique_ptr<CVelnClient> client = ConnectedWithHook(sim, hook);
    ASSERT_TRUE(client->IsConnected());
    hook.replyCalls = 0;
    hook.cancelAt = 1; // a reply wait it is told of is cancelled at once
    client->CloseSession();
    EXPECT_TRUE(hook.calls.empty());
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(AwaitDatagrams(sim, 2).size(), 2u);
    EXPECT_EQ(sim.SessionCount(), 0u);
}

TEST_F(VelnClientTest, ASlicedWaitStillTimesOutFromItsStart)
{
    GatewaySimulator sim(SimConfig({SimFaultRule{SimFault::NoReply, kDevice.deviceId, {}, 0, 0}}));
    sim.Start();
    RecordingWaitHook hook;
    VelnClientOptions options = FastOptions(100);
    options.waitHook = hook.Hook();
    CVelnClient client(options);
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session));
    hook.replyCalls = 0;
    std::vector<uint8_t> frame = DeviceFrame();
    CExchangeReport report(TestClock());
    EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report), nullptr);
    EXPECT_EQ(report.GetResponseText(), Lines({Stamped("Get HART Response failed. Error: 11."),
                                               Stamped("Failed getting Hart Response.  Close the Veln socket.")}));
    // Told at the start and after each slice of 20 ms of the 100 ms.
    EXPECT_GE(hook.replyCalls, 2);
}

} // namespace

namespace {

// A reply to a HART PDU with no frame: enough for the client, which does not
// judge what a response carries.
std::vector<uint8_t> PduReply(uint16_t tranId, uint8_t msgId = kMsgIdHartPdu)
{
    return {1, 1, msgId, 0, static_cast<uint8_t>(tranId >> 8), static_cast<uint8_t>(tranId), 0, 8};
}

// A reply to a HART PDU with a short-address frame (Cmd 0, response code and
// device status 0) whose check byte is wrong when told so.
std::vector<uint8_t> PduReplyWithFrame(uint16_t tranId, bool rightCheckByte = true)
{
    std::vector<uint8_t> reply = PduReply(tranId);
    std::vector<uint8_t> frame = {0x06, 0x80, 0x00, 0x02, 0x00, 0x00};
    frame.push_back(static_cast<uint8_t>(XorCheckByte(frame.data(), frame.size()) ^ (rightCheckByte ? 0 : 0x5A)));
    reply.insert(reply.end(), frame.begin(), frame.end());
    reply[7] = static_cast<uint8_t>(reply.size());
    return reply;
}

// What becomes of a datagram that comes before the gateway's reply.
enum class Fate {
    Taken,          // it is the reply (decoded, or its refusal in the report)
    DroppedForId,   // dropped for its transaction id (DropReason::TransactionId)
    DroppedAsStray, // dropped as not the reply from another port
    DroppedAsLater, // the reply from another port, dropped once the request's port answered
};

// A gateway played by a test peer: it accepts the session, then answers the
// PDU request with what it or another socket of the gateway's address (the
// forger) sends first, and then with the real reply.
struct ForgedReplyCase {
    const char* name;
    // What comes first, made from the request's transaction id.
    std::vector<uint8_t> (*forged)(uint16_t tranId);
    Fate fromGatewaysPort;
    Fate fromAnotherPort;
    std::string responseText; // the report's response side when taken
};

struct DroppedReplies {
    std::vector<DroppedReply> told;
    DroppedReplyHook Hook()
    {
        return [this](const DroppedReply& dropped) { told.push_back(dropped); };
    }
};

} // namespace

// From the request's port, a datagram that reads as the response but carries
// another transaction id is dropped like a stray, and anything else that does
// not read as such a response is handled as it always was. From another port
// of the gateway's address only the awaited reply in every respect could be
// taken, and with the session open even that waits for the request's port:
// every datagram here is dropped there, the gateway's own reply taken and its
// port kept.
TEST_F(VelnClientTest, OnlyTheAwaitedReplyIsTakenAndAnotherPortNeverStealsTheSession)
{
    const ForgedReplyCase cases[] = {
        {"another transaction id", [](uint16_t tranId) { return PduReply(static_cast<uint16_t>(tranId + 1)); },
         Fate::DroppedForId, Fate::DroppedAsStray, ""},
        {"transaction id 0 and a frame with a wrong check byte",
         [](uint16_t) { return PduReplyWithFrame(0, false); }, Fate::DroppedForId, Fate::DroppedAsStray, ""},
        {"the awaited transaction id and a frame with a wrong check byte",
         [](uint16_t tranId) { return PduReplyWithFrame(tranId, false); }, Fate::Taken, Fate::DroppedAsStray, ""},
        {"version 2", [](uint16_t tranId) {
             std::vector<uint8_t> reply = PduReply(tranId);
             reply[0] = 2;
             return reply;
         },
         Fate::Taken, Fate::DroppedAsStray, Stamped("Unsupported Response Message Version: 2.")},
        {"3 bytes", [](uint16_t) { return std::vector<uint8_t>{0x01, 0x01, 0x03}; }, Fate::Taken,
         Fate::DroppedAsStray, Stamped("CHartResponse Error: Invalid arguments.")},
        {"message id 5", [](uint16_t tranId) { return PduReply(tranId, 5); }, Fate::Taken, Fate::DroppedAsStray,
         Stamped("Unsupported Response Message Id: 5.")},
        // Read as always from the request's port: taken and decoded, whatever its transaction id.
        {"another message id", [](uint16_t tranId) { return PduReply(static_cast<uint16_t>(tranId + 1), 0); },
         Fate::Taken, Fate::DroppedAsStray, ""},
        {"a byte count beyond the datagram", [](uint16_t tranId) {
             std::vector<uint8_t> reply = PduReply(tranId);
             reply[7] = 9;
             return reply;
         },
         Fate::Taken, Fate::DroppedAsStray, ""},
        // A forgery that guessed right: it waits for the request's port, which answers.
        {"the awaited reply", [](uint16_t tranId) { return PduReplyWithFrame(tranId); }, Fate::Taken,
         Fate::DroppedAsLater, ""},
    };
    for (const ForgedReplyCase& c : cases) {
        for (const bool fromGatewaysPort : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (fromGatewaysPort ? ", from the gateway's port" : ", from another port"));
            const Fate fate = fromGatewaysPort ? c.fromGatewaysPort : c.fromAnotherPort;
            TestPeer peer;
            TestPeer forger;
            std::thread gateway([&] {
                auto session = peer.Receive();
                if (!session) return;
                peer.Send(session->second, SessionReply(TranIdOf(session->first)));
                auto request = peer.Receive();
                if (!request) return;
                const uint16_t tranId = TranIdOf(request->first);
                (fromGatewaysPort ? peer : forger).Send(request->second, c.forged(tranId));
                SystemClock().Sleep(20);
                peer.Send(request->second, PduReply(tranId));
            });
            DroppedReplies dropped;
            VelnClientOptions options = FastOptions(2000);
            options.replyDropped = dropped.Hook();
            std::vector<int> moved;
            options.portMoved = [&moved](int port) { moved.push_back(port); };
            CVelnClient client(options);
            CExchangeReport session(TestClock());
            ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &session)) << session.GetResponseText();
            std::vector<uint8_t> frame = GatewayFrame();
            CExchangeReport report(TestClock());
            const CHartResponse* response = client.Exchange(frame.data(), static_cast<int>(frame.size()), &report);
            gateway.join();

            // Whatever came, the session stays with the gateway's port.
            EXPECT_EQ(client.GetPort(), peer.Port());
            EXPECT_TRUE(moved.empty());
            EXPECT_TRUE(client.IsConnected());
            EXPECT_EQ(client.GetDroppedReplyCount(), fate == Fate::DroppedForId ? 1u : 0u);
            EXPECT_EQ(client.GetDroppedStrayCount(), fate == Fate::DroppedAsStray || fate == Fate::DroppedAsLater);
            if (fate == Fate::Taken) {
                EXPECT_TRUE(dropped.told.empty());
                EXPECT_EQ(report.GetResponseText(), c.responseText);
                if (c.responseText.empty()) {
                    EXPECT_NE(response, nullptr);
                }
                continue;
            }
            EXPECT_EQ(report.GetResponseText(), "");
            ASSERT_NE(response, nullptr);
            EXPECT_EQ(response->GetTranId(), 3);
            EXPECT_EQ(response->GetDataLength(), 0);
            ASSERT_EQ(dropped.told.size(), 1u);
            const DropReason reason = fate == Fate::DroppedForId     ? DropReason::TransactionId
                                      : fate == Fate::DroppedAsStray ? DropReason::NotTheReply
                                                                     : DropReason::OtherPortWhileOpen;
            EXPECT_EQ(dropped.told[0].reason, reason);
            EXPECT_EQ(dropped.told[0].source.address, *ParseDottedIpv4("127.0.0.1"));
            EXPECT_EQ(dropped.told[0].source.port, fromGatewaysPort ? peer.Port() : forger.Port());
            EXPECT_EQ(dropped.told[0].awaitedTranId, 3);
            EXPECT_EQ(dropped.told[0].awaitedPort, peer.Port());
            EXPECT_EQ(dropped.told[0].count, 1u);
        }
    }
}

// A gateway whose replies come from another port once the session is open:
// the first such reply is taken when the request's port stays silent until
// the deadline, said once through portMoved, and the next request goes to
// the new port, whose reply is then taken at once.
TEST_F(VelnClientTest, AGatewayThatMovesToAnotherPortMidSessionIsFollowedOnceItsOldPortStaysSilent)
{
    TestPeer peer;
    TestPeer moved;
    std::thread gateway([&] {
        auto session = peer.Receive();
        if (!session) return;
        peer.Send(session->second, SessionReply(TranIdOf(session->first)));
        auto first = peer.Receive();
        if (!first) return;
        moved.Send(first->second, PduReplyWithFrame(TranIdOf(first->first)));
        auto second = moved.Receive();
        if (!second) return;
        moved.Send(second->second, PduReplyWithFrame(TranIdOf(second->first)));
    });
    std::vector<int> told;
    VelnClientOptions options = FastOptions(300);
    options.portMoved = [&told](int port) { told.push_back(port); };
    CVelnClient client(options);
    CExchangeReport session(TestClock());
    ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &session)) << session.GetResponseText();
    std::vector<uint8_t> frame = GatewayFrame();
    for (const uint16_t tranId : {3, 4}) {
        SCOPED_TRACE(tranId);
        CExchangeReport report(TestClock());
        const CHartResponse* response = client.Exchange(frame.data(), static_cast<int>(frame.size()), &report);
        ASSERT_NE(response, nullptr) << report.GetResponseText();
        EXPECT_EQ(response->GetTranId(), tranId);
        EXPECT_EQ(client.GetPort(), moved.Port());
    }
    gateway.join();
    EXPECT_EQ(told, std::vector<int>{moved.Port()});
    EXPECT_EQ(client.GetDroppedStrayCount(), 0u);
}

// Before the session is open, a datagram from another port that is not the
// session's reply does not name the port: the gateway's own reply opens the
// session and its port stays the destination.
TEST_F(VelnClientTest, AStrayBeforeTheSessionReplyDoesNotNameThePort)
{
    TestPeer peer;
    TestPeer forger;
    std::thread gateway([&] {
        auto session = peer.Receive();
        if (!session) return;
        forger.Send(session->second, {0x01, 0x01, 0x03});
        forger.Send(session->second, SessionReply(static_cast<uint16_t>(TranIdOf(session->first) + 1)));
        SystemClock().Sleep(20);
        peer.Send(session->second, SessionReply(TranIdOf(session->first)));
    });
    CVelnClient client(FastOptions(2000));
    CExchangeReport session(TestClock());
    EXPECT_TRUE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &session)) << session.GetResponseText();
    gateway.join();
    EXPECT_EQ(client.GetPort(), peer.Port());
    EXPECT_EQ(client.GetDroppedStrayCount(), 2u);
}

// The reply that comes late, to a request whose wait ran out, is not the
// answer to the request after it.
TEST_F(VelnClientTest, ALateReplyToAnEarlierRequestIsNotTakenForTheCurrentOne)
{
    for (const bool anyTransactionId : {false, true}) {
        SCOPED_TRACE(anyTransactionId ? "any transaction id" : "the request's transaction id");
        TestPeer peer;
        std::thread gateway([&] {
            auto session = peer.Receive();
            if (!session) return;
            peer.Send(session->second, SessionReply(TranIdOf(session->first)));
            auto unanswered = peer.Receive();
            auto current = peer.Receive();
            if (!unanswered || !current) return;
            peer.Send(current->second, PduReply(TranIdOf(unanswered->first)));
            peer.Send(current->second, PduReply(TranIdOf(current->first)));
        });
        VelnClientOptions options = FastOptions(300);
        options.anyTransactionId = anyTransactionId;
        CVelnClient client(options);
        CExchangeReport session(TestClock());
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &session)) << session.GetResponseText();

        // The two halves of an exchange, so the socket stays open after the
        // first wait runs out.
        std::vector<uint8_t> buffer(512);
        int length = 0;
        CExchangeReport first(TestClock());
        CHartRequest timedOut(kMsgIdHartPdu, client.NextTranId());
        ASSERT_TRUE(client.SendRequest(timedOut, &first));
        EXPECT_FALSE(client.ReceiveResponse(buffer.data(), length, &first));
        EXPECT_EQ(first.GetResponseText(), Stamped("Get HART Response failed. Error: 11."));

        CExchangeReport second(TestClock());
        CHartRequest current(kMsgIdHartPdu, client.NextTranId());
        ASSERT_TRUE(client.SendRequest(current, &second));
        ASSERT_TRUE(client.ReceiveResponse(buffer.data(), length, &second)) << second.GetResponseText();
        gateway.join();
        buffer.resize(static_cast<std::size_t>(length));
        EXPECT_EQ(TranIdOf(buffer), anyTransactionId ? timedOut.GetTranId() : current.GetTranId());
        EXPECT_EQ(client.GetDroppedReplyCount(), anyTransactionId ? 0u : 1u);
    }
}

// A gateway that answers every request with another transaction id: no
// session opens (the wait runs out), unless any transaction id is taken.
TEST_F(VelnClientTest, AnyTransactionIdTakesTheRepliesOfAGatewayThatDoesNotEchoThem)
{
    GatewaySimulator sim(SimConfig({SimFaultRule{SimFault::WrongTranId, {}, {}, 0, 0}}));
    sim.Start();
    for (const bool anyTransactionId : {false, true}) {
        SCOPED_TRACE(anyTransactionId ? "any transaction id" : "the request's transaction id");
        // Set by the setting (the window's check box), as the command line
        // sets it through the options.
        CVelnClient client(FastOptions(200));
        client.SetAnyTransactionId(anyTransactionId);
        CExchangeReport report(TestClock());
        EXPECT_EQ(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &report), anyTransactionId);
        if (!anyTransactionId) {
            EXPECT_EQ(report.GetResponseText(), Lines({Stamped("Get HART Response failed. Error: 11."),
                                                       Stamped("Initiate Session failed getting response from "
                                                               "Gateway. Close the Veln socket.")}));
            EXPECT_EQ(client.GetDroppedReplyCount(), 1u);
            continue;
        }
        std::vector<uint8_t> frame = DeviceFrame();
        CExchangeReport exchange(TestClock());
        const CHartResponse* response = client.Exchange(frame.data(), static_cast<int>(frame.size()), &exchange);
        ASSERT_NE(response, nullptr) << exchange.GetResponseText();
        EXPECT_EQ(response->GetTranId(), 4);
        EXPECT_EQ(client.GetDroppedReplyCount(), 0u);
    }
}

// A failed exchange ends its session with the gateway told, before the
// socket goes: a gateway of one session slot takes the next session at
// once, after a time-out and after a cancelled wait alike. The report says
// what it said before; the close takes the next transaction id.
TEST_F(VelnClientTest, AFailedExchangeFreesTheGatewaysOneSessionSlot)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "timed out");
        GatewaySimConfig config = SimConfig({SimFaultRule{SimFault::NoReply, kDevice.deviceId, {}, 0, 0}});
        config.maxSessions = 1;
        GatewaySimulator sim(config);
        sim.Start();
        RecordingWaitHook hook;
        VelnClientOptions options = FastOptions(cancel ? 60000 : 100);
        options.waitHook = hook.Hook();
        CVelnClient client(options);
        CExchangeReport session(TestClock());
        ASSERT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &session)) << session.GetResponseText();

        hook.replyCalls = 0;
        hook.cancelAt = cancel ? 2 : 0;
        std::vector<uint8_t> frame = DeviceFrame();
        CExchangeReport report(TestClock());
        EXPECT_EQ(client.SendHartRequest(frame.data(), static_cast<int>(frame.size()), &report), nullptr);
        EXPECT_EQ(report.GetRequestText(), PduRequestText(3, frame));
        const std::string failure =
            cancel ? "Get HART Response cancelled by the user." : "Get HART Response failed. Error: 11.";
        EXPECT_EQ(report.GetResponseText(),
                  Lines({Stamped(failure), Stamped("Failed getting Hart Response.  Close the Veln socket.")}));
        EXPECT_FALSE(client.IsConnected());
        const std::vector<std::vector<uint8_t>> sent = AwaitDatagrams(sim, 3);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[2], (std::vector<uint8_t>{0x01, 0x00, 0x01, 0x00, 0x00, 0x04, 0x00, 0x08}));
        // The simulator records the close before it ends the session.
        for (int i = 0; i < 200 && sim.SessionCount() != 0; ++i) SystemClock().Sleep(5);
        EXPECT_EQ(sim.SessionCount(), 0u);

        hook.cancelAt = 0;
        CExchangeReport again(TestClock());
        EXPECT_TRUE(client.Connect("127.0.0.1", sim.Port(), kCloseTime, &again)) << again.GetResponseText();
        EXPECT_EQ(again.GetSessionStatus(), 0);
    }
}


namespace {

// A published message (type 2) of the gateway: message id 3 (or another),
// with a transaction id of its own, and a burst frame.
std::vector<uint8_t> PublishedDatagram(uint16_t tranId, uint8_t msgId = 3)
{
    return {1, 2, msgId, 0, static_cast<uint8_t>(tranId >> 8), static_cast<uint8_t>(tranId), 0, 24,
            0x81, 0x66, 0x0A, 0x00, 0x01, 0x01, 0x01, 0x07, 0x00, 0x00, 0x0C, 0x42, 0x48, 0x00, 0x00, 0xED};
}

struct PublishedMessages {
    std::vector<std::pair<std::vector<uint8_t>, bool>> told; // the bytes, while a reply was awaited
    PublishedMessageHook Hook()
    {
        return [this](const ::PublishedMessage& published) {
            told.emplace_back(std::vector<uint8_t>(published.bytes, published.bytes + published.length),
                              published.whileAwaitingReply);
        };
    }
};

} // namespace

// A message of type 2 is never the reply, whatever its message id and
// transaction id (the request's own too), with or without
// --any-transaction-id: it is taken aside, the hook told, and the wait goes
// on for the real reply within its deadline. Those that come between
// requests are read by ReadPublished.
TEST_F(VelnClientTest, APublishedMessageIsNeverTakenAsTheReply)
{
    for (const bool anyTransactionId : {false, true}) {
        SCOPED_TRACE(anyTransactionId ? "any transaction id" : "transaction ids checked");
        TestPeer peer;
        std::thread gateway([&] {
            auto session = peer.Receive();
            if (!session) return;
            peer.Send(session->second, SessionReply(TranIdOf(session->first)));
            auto request = peer.Receive();
            if (!request) return;
            const uint16_t tranId = TranIdOf(request->first);
            peer.Send(request->second, PublishedDatagram(tranId));
            peer.Send(request->second, PublishedDatagram(900, 0));
            peer.Send(request->second, PduReply(tranId));
            SystemClock().Sleep(20);
            peer.Send(request->second, PublishedDatagram(901));
            peer.Send(request->second, PublishedDatagram(902));
        });
        PublishedMessages published;
        VelnClientOptions options = FastOptions(2000);
        options.anyTransactionId = anyTransactionId;
        options.messagePublished = published.Hook();
        CVelnClient client(options);
        CExchangeReport session(TestClock());
        ASSERT_TRUE(client.Connect("127.0.0.1", peer.Port(), kCloseTime, &session)) << session.GetResponseText();
        std::vector<uint8_t> frame = GatewayFrame();
        CExchangeReport report(TestClock());
        const CHartResponse* response = client.Exchange(frame.data(), static_cast<int>(frame.size()), &report);
        ASSERT_NE(response, nullptr) << report.GetResponseText();
        EXPECT_EQ(response->GetTranId(), 3);
        EXPECT_EQ(response->GetMsgType(), 1);
        EXPECT_EQ(report.GetResponseText(), "");
        ASSERT_EQ(published.told.size(), 2u);
        EXPECT_EQ(published.told[0].first, PublishedDatagram(3));
        EXPECT_TRUE(published.told[0].second);
        EXPECT_EQ(published.told[1].first, PublishedDatagram(900, 0));

        gateway.join();
        EXPECT_EQ(client.ReadPublished(200), 2u);
        ASSERT_EQ(published.told.size(), 4u);
        EXPECT_EQ(published.told[3].first, PublishedDatagram(902));
        EXPECT_FALSE(published.told[3].second);
        EXPECT_EQ(client.GetPublishedCount(), 4u);
        EXPECT_EQ(client.GetDroppedReplyCount(), 0u);
        EXPECT_EQ(client.ReadPublished(0), 0u);
        EXPECT_TRUE(client.IsConnected());
    }
}
