// The simulator's TLS and DTLS ports against the TLS library's own client,
// so the gateway side of our sessions is checked by a third party too.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "gateway/GatewaySimulator.h"
#include "support/PipedChild.h"

namespace {

const std::string kKeyHex = "a4c1e07d5b3f9e2861d0c7b4a3958f6e";
const std::string kIdentity = "sim-gateway";
const std::string kSessionRequest("\x01\x00\x00\x00\x00\x02\x00\x0D\x01\x00\x09\x27\xC0", 13);
const std::string kSessionReply("\x01\x01\x00\x00\x00\x02\x00\x0D\x01\x00\x09\x27\xC0", 13);

struct ClientCase {
    const char* name;
    const char* versionOption; // of s_client
    bool dtls;
    const char* cipher;        // what the session agrees on (the client's first choice among ours)
};

void PrintTo(const ClientCase& c, std::ostream* out)
{
    *out << c.name;
}

class SimSecuredPortsTest : public ::testing::TestWithParam<ClientCase> {};

TEST_P(SimSecuredPortsTest, TheLibrarysOwnClientGetsTheSessionReply)
{
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = kIdentity;
    for (std::size_t i = 0; i < kKeyHex.size(); i += 2)
        credentials->pskKey.push_back(static_cast<uint8_t>(std::stoi(kKeyHex.substr(i, 2), nullptr, 16)));
    GatewaySimConfig config;
    config.port = 0;
    config.tls = !GetParam().dtls;
    config.dtls = GetParam().dtls;
    config.credentials = credentials;
    GatewaySimulator simulator(config);
    simulator.Start();
    const uint16_t port = GetParam().dtls ? simulator.Port() : simulator.StreamPort();
    ASSERT_NE(port, 0);

    PipedChild client({UDPT_OPENSSL_BINARY, "s_client", "-psk", kKeyHex, "-psk_identity", kIdentity, "-connect",
                       "127.0.0.1:" + std::to_string(port), GetParam().versionOption, "-ign_eof"});
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(client.Write(kSessionRequest));
    EXPECT_TRUE(client.ReadUntilContains(kSessionReply)) << client.Output();
    EXPECT_NE(client.Output().find(std::string("Cipher is ") + GetParam().cipher), std::string::npos)
        << client.Output();
    // The request reached the simulator as the client sent it.
    const std::vector<std::vector<uint8_t>> received = simulator.ReceivedDatagrams();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(std::string(received[0].begin(), received[0].end()), kSessionRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, SimSecuredPortsTest,
    ::testing::Values(ClientCase{"Tls12", "-tls1_2", false, "PSK-AES256-GCM-SHA384"},
                      ClientCase{"Tls13", "-tls1_3", false, "TLS_CHACHA20_POLY1305_SHA256"},
                      ClientCase{"Dtls12", "-dtls1_2", true, "PSK-AES256-GCM-SHA384"}),
    [](const ::testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

} // namespace
