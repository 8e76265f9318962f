// A gateway on the IPv6 loopback ::1: a console run's GWIPADDR line reaches
// it with the address in brackets or without, its capture holds IPv6
// packets, --gateway names it in brackets before its port, and the dialog's
// Gateway field connects to it as to an IPv4 one.
#include <gtest/gtest.h>

#include <string>

#include "app/ConsoleAppFixture.h"
#include "app/ExitStatus.h"
#include "gateway/GatewaySimulator.h"
#include "platform/IpEndpoint.h"
#include "platform/PcapFormat.h"
#include "platform/UdpSocket.h"

namespace {

// Whether this machine can bind the IPv6 loopback (a container may have no IPv6).
bool HasIpv6Loopback()
{
    int error = 0;
    std::unique_ptr<UdpSocket> socket = UdpSocket::Open(error, PeerRefusals::Ignored, AddressFamily::Ipv6);
    return socket && socket->Bind(IpEndpoint{*ParseNumericAddress("::1"), 0}) == 0;
}

class Ipv6GatewayTest : public ConsoleAppFixture {
protected:
    void SetUp() override
    {
        if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
        StartFolder();
        GatewaySimConfig config;
        config.address = "::1";
        config.devices = {SimDevice{0x260A, 0x000101, 7, "PT-101"}};
        StartSimulator(config);
    }
};

} // namespace

TEST_F(Ipv6GatewayTest, AConsoleRunReachesAGatewayOnTheIpv6Loopback)
{
    for (const char* address : {"[::1]", "::1"}) {
        SCOPED_TRACE(address);
        const std::string capture = (folder / "run.pcap").string();
        const std::string file = WriteRequestFile(
            {std::string("GWIPADDR=") + address + "," + std::to_string(sim->Port()), "82,A6,0A,00,01,01,00,00"});
        ASSERT_EQ(RunConsole({"--capture", capture, file}), kExitRunOk) << output << errors;
        // The session's start and the device's Cmd 0 reply.
        EXPECT_NE(output.find("Data: 86 A6 0A 00 01 01 00"), std::string::npos) << output;
        EXPECT_EQ(errors, "") << errors;
        // Every packet of the capture is an IPv6 one from or to ::1.
        const std::string bytes = ReadText(capture);
        ASSERT_GT(bytes.size(), kPcapFileHeaderLength + kPcapRecordHeaderLength);
        std::size_t packets = 0;
        for (std::size_t at = kPcapFileHeaderLength; at + kPcapRecordHeaderLength < bytes.size(); ++packets) {
            const auto byte = [&bytes](std::size_t i) { return static_cast<uint8_t>(bytes[i]); };
            const std::size_t kept = byte(at + 8) | byte(at + 9) << 8;
            EXPECT_EQ(byte(at + kPcapRecordHeaderLength) >> 4, 6) << "packet " << packets;
            EXPECT_EQ(byte(at + kPcapRecordHeaderLength + 23), 1) << "packet " << packets; // source ::1
            at += kPcapRecordHeaderLength + kept;
        }
        EXPECT_GE(packets, 4u); // the session's start and Cmd 0, each way, and the session's close
    }
}

// --gateway takes an IPv6 address in brackets before its port.
TEST_F(Ipv6GatewayTest, DiscoveryReachesTheGatewayNamedByGatewayInBrackets)
{
    ASSERT_EQ(RunConsole({"--discover", "--gateway", "[::1]:" + std::to_string(sim->Port())}), kExitRunOk)
        << output << errors;
    EXPECT_NE(output.find("PT-101"), std::string::npos) << output;
}

TEST_F(Ipv6GatewayTest, TheDialogsGatewayFieldTakesAnIpv6Address)
{
    auto dlg = MakeDialog();
    view.text[IDC_IP_ADDRESS] = "[::1]";
    view.text[IDC_PORT] = std::to_string(sim->Port());
    dlg->OnConnect();
    EXPECT_TRUE(dlg->IsConnectedFlag()) << dlg->m_strMessages;
    EXPECT_EQ(dlg->m_strMessages.find("Failed"), std::string::npos) << dlg->m_strMessages;
    EXPECT_FALSE(sim->ReceivedDatagrams().empty());
}
