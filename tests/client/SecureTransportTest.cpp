// The client over TLS and DTLS: against the TLS library's own test server
// (so our sessions are checked against a third party, not only against
// ourselves), and against the simulator for the failures that server cannot
// show; every failure a clear error in words, none a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "client/VelnClient.h"
#include "transcript/ExchangeReport.h"
#include "gateway/GatewaySimulator.h"
#include "platform/Clock.h"
#include "support/PipedChild.h"
#include "support/TestCertificates.h"

namespace {

using namespace std::chrono_literals;

constexpr int kCloseTime = 600000;
const std::string kKeyHex = "5e1d7c3b9a08f2e46d1c0b3a2f9e8d7c";
const std::string kOtherKeyHex = "00112233445566778899aabbccddeeff";
const std::string kIdentity = "gateway-7";
// The session initiate of a fresh client (transaction id 2, 600000 ms).
const std::string kSessionRequest("\x01\x00\x00\x00\x00\x02\x00\x0D\x01\x00\x09\x27\xC0", 13);
const std::string kSessionReply("\x01\x01\x00\x00\x00\x02\x00\x0D\x01\x00\x09\x27\xC0", 13);

std::vector<uint8_t> KeyBytes(const std::string& hex)
{
    std::vector<uint8_t> key;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) key.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return key;
}

std::shared_ptr<const SecureCredentials> Psk(const std::string& identity, const std::string& hex)
{
    auto credentials = std::make_shared<SecureCredentials>();
    credentials->pskIdentity = identity;
    const std::vector<uint8_t> key = KeyBytes(hex);
    credentials->pskKey.assign(key.begin(), key.end());
    return credentials;
}

VelnClientOptions Options(GatewayTransport transport, std::shared_ptr<const SecureCredentials> credentials,
                          uint32_t timeoutMs = 5000)
{
    VelnClientOptions options;
    options.sendTimeoutMs = timeoutMs;
    options.receiveTimeoutMs = timeoutMs;
    options.sessionCloseWaitMs = 0;
    options.channel.transport = transport;
    options.channel.connectTimeoutMs = timeoutMs;
    options.channel.credentials = std::move(credentials);
    return options;
}

// The key in any form a text could show it.
void ExpectNoKey(const std::string& text)
{
    std::string upper = kKeyHex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<uint8_t> raw = KeyBytes(kKeyHex);
    EXPECT_EQ(text.find(kKeyHex), std::string::npos);
    EXPECT_EQ(text.find(upper), std::string::npos);
    EXPECT_EQ(text.find(std::string(raw.begin(), raw.end())), std::string::npos);
    EXPECT_EQ(text.find("5E 1D 7C 3B"), std::string::npos);
}

struct InteropCase {
    const char* name;
    const char* versionOption; // of s_server
    GatewayTransport transport;
    const char* protocol;      // as the client names it
};

void PrintTo(const InteropCase& c, std::ostream* out)
{
    *out << c.name;
}

class ServerInteropTest : public ::testing::TestWithParam<InteropCase> {};

// The session initiate reaches the test server as our client sent it, the
// server's reply comes back as the session's response, and both ends name
// the same cipher suite.
TEST_P(ServerInteropTest, TheSessionStartsWithTheLibrarysOwnServer)
{
    PipedChild server({UDPT_OPENSSL_BINARY, "s_server", "-nocert", "-psk", kKeyHex, "-psk_identity", kIdentity,
                       "-accept", "127.0.0.1:0", GetParam().versionOption});
    ASSERT_TRUE(server.Started());
    static const std::regex accept(R"(ACCEPT 127\.0\.0\.1:(\d+)\n)");
    std::smatch found;
    ASSERT_TRUE(server.ReadUntil([&](const std::string& text) { return std::regex_search(text, found, accept); }))
        << server.Output();
    const int port = std::stoi(found[1].str());

    CVelnClient client(Options(GetParam().transport, Psk(kIdentity, kKeyHex)));
    CExchangeReport report;
    std::future<bool> connected =
        std::async(std::launch::async, [&] { return client.Connect("127.0.0.1", port, kCloseTime, &report); });
    ASSERT_TRUE(server.ReadUntilContains(kSessionRequest)) << server.Output();
    ASSERT_TRUE(server.Write(kSessionReply));
    ASSERT_EQ(connected.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(connected.get()) << report.GetRequestText() << "\n" << report.GetResponseText();
    EXPECT_NE(report.GetResponseText().find("Data: 01 00 09 27 C0 "), std::string::npos) << report.GetResponseText();

    static const std::regex cipher(R"(CIPHER is ([A-Z0-9_-]+))");
    std::smatch named;
    ASSERT_TRUE(std::regex_search(server.Output(), named, cipher)) << server.Output();
    EXPECT_EQ(client.GetSecurityText(), std::string(GetParam().protocol) + " " + named[1].str());
    std::cout << "[ cipher   ] " << GetParam().name << ": " << client.GetSecurityText() << "\n";
    ExpectNoKey(report.GetRequestText() + report.GetResponseText());
}

INSTANTIATE_TEST_SUITE_P(Protocols, ServerInteropTest,
                         ::testing::Values(InteropCase{"Tls12", "-tls1_2", GatewayTransport::Tls, "TLSv1.2"},
                                           InteropCase{"Tls13", "-tls1_3", GatewayTransport::Tls, "TLSv1.3"},
                                           InteropCase{"Dtls12", "-dtls1_2", GatewayTransport::Dtls, "DTLSv1.2"}),
                         [](const ::testing::TestParamInfo<InteropCase>& info) { return std::string(info.param.name); });

// A gateway that cannot make the session the client asks for.
struct MismatchCase {
    const char* name;
    GatewayTransport clientTransport;
    std::shared_ptr<const SecureCredentials> clientCredentials;
    bool gatewayTcp, gatewayTls, gatewayDtls;
    std::string expected; // a part of the report's texts
};

void PrintTo(const MismatchCase& c, std::ostream* out)
{
    *out << c.name;
}

class MismatchTest : public ::testing::TestWithParam<MismatchCase> {};

TEST_P(MismatchTest, EndsTheConnectWithItsReasonInWordsWithinTheTimeOut)
{
    const MismatchCase& c = GetParam();
    GatewaySimConfig config;
    config.port = 0;
    config.tcp = c.gatewayTcp;
    config.tls = c.gatewayTls;
    config.dtls = c.gatewayDtls;
    if (c.gatewayTls || c.gatewayDtls) config.credentials = Psk(kIdentity, kKeyHex);
    GatewaySimulator simulator(config);
    simulator.Start();

    constexpr uint32_t kTimeoutMs = 1500;
    CVelnClient client(Options(c.clientTransport, c.clientCredentials, kTimeoutMs));
    CExchangeReport report;
    const int64_t started = SystemClock().MonotonicMilliseconds();
    EXPECT_FALSE(client.Connect("127.0.0.1", simulator.Port(), kCloseTime, &report));
    const int64_t took = SystemClock().MonotonicMilliseconds() - started;
    EXPECT_LT(took, 2 * kTimeoutMs + 1000);
    EXPECT_FALSE(client.IsConnected());
    const std::string texts = report.GetRequestText() + "\r\n" + report.GetResponseText();
    EXPECT_NE(texts.find(c.expected), std::string::npos) << texts;
    // A handshake's failure follows the request's rendering, stamped when
    // the send began, so the stamps run forward.
    const std::string& request = report.GetRequestText();
    const std::size_t words = request.find("handshake");
    if (words != std::string::npos) {
        EXPECT_LT(request.find("Request:"), words) << request;
        EXPECT_LT(request.find("Request:"), request.find("Send HART Request failed.")) << request;
    }
    ExpectNoKey(texts);
}

INSTANTIATE_TEST_SUITE_P(
    Gateways, MismatchTest,
    ::testing::Values(
        MismatchCase{"TlsWrongKey", GatewayTransport::Tls, Psk(kIdentity, kOtherKeyHex), false, true, false,
                     "failed: the gateway refused our handshake's parameters (with a pre-shared key: most likely the "
                     "keys differ) (its alert: illegal parameter)."},
        MismatchCase{"TlsWrongIdentity", GatewayTransport::Tls, Psk("gateway-8", kKeyHex), false, true, false,
                     "failed: the gateway found no cipher suite and key in common with us (a wrong identity?) (its "
                     "alert: handshake failure)."},
        MismatchCase{"DtlsWrongKey", GatewayTransport::Dtls, Psk(kIdentity, kOtherKeyHex), false, false, true,
                     "failed: the gateway answered but did not finish the handshake within the connect time-out (do "
                     "the pre-shared keys differ?)."},
        MismatchCase{"DtlsWrongIdentity", GatewayTransport::Dtls, Psk("gateway-8", kKeyHex), false, false, true,
                     "failed: the gateway does not know the pre-shared key's identity (its alert: unknown PSK "
                     "identity)."},
        MismatchCase{"TlsToAPlainTcpGateway", GatewayTransport::Tls, Psk(kIdentity, kKeyHex), true, false, false,
                     "the peer closed the connection during the handshake (does its port speak TLS?)"},
        MismatchCase{"DtlsToAPlainUdpGateway", GatewayTransport::Dtls, Psk(kIdentity, kKeyHex), false, false, false,
                     "no answer within the connect time-out (does the gateway's port speak DTLS?)"},
        MismatchCase{"PlainTcpToATlsGateway", GatewayTransport::Tcp, nullptr, false, true, false,
                     "Get HART Response failed. Error: 104."},
        MismatchCase{"PlainUdpToADtlsGateway", GatewayTransport::Udp, nullptr, false, false, true,
                     "Get HART Response failed. Error: 11."}),
    [](const ::testing::TestParamInfo<MismatchCase>& info) { return std::string(info.param.name); });

// Certificates, made for the test by the TLS library's own tool: a CA, the
// gateway's certificate for 127.0.0.1, one for another address, one that has
// expired, and a CA the gateway's certificates do not come from.
class CertificateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_folder = std::filesystem::temp_directory_path() / ("udpt_certs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_folder);
        MakeTestCertificates(s_folder, UDPT_OPENSSL_BINARY);
    }
    static void TearDownTestSuite()
    {
        std::error_code ignored;
        std::filesystem::remove_all(s_folder, ignored);
    }
    static std::string Path(const std::string& name) { return (s_folder / name).string(); }

    static std::filesystem::path s_folder;
};
std::filesystem::path CertificateTest::s_folder;

TEST_F(CertificateTest, TheGatewaysCertificateIsCheckedAndARefusalSaysWhy)
{
    struct Case {
        const char* name;
        std::string gatewayCert;
        std::string caFile;
        std::string expected; // the handshake's words; "" when it connects
    };
    const Case cases[] = {
        {"its own address", "gateway", "ca.pem", ""},
        {"another address", "elsewhere", "ca.pem", "the gateway's certificate was refused: IP address mismatch."},
        {"expired", "expired", "ca.pem", "the gateway's certificate was refused: certificate has expired."},
        {"another CA", "gateway", "stranger.pem",
         "the gateway's certificate was refused: unable to get local issuer certificate."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto gateway = std::make_shared<SecureCredentials>();
        gateway->certFile = Path(c.gatewayCert + ".pem");
        gateway->keyFile = Path(c.gatewayCert + ".key");
        ASSERT_TRUE(std::filesystem::exists(gateway->certFile));
        GatewaySimConfig config;
        config.port = 0;
        config.tls = true;
        config.credentials = gateway;
        GatewaySimulator simulator(config);
        simulator.Start();

        auto client = std::make_shared<SecureCredentials>();
        client->caFile = Path(c.caFile);
        CVelnClient velnClient(Options(GatewayTransport::Tls, client, 2000));
        CExchangeReport report;
        const bool connected = velnClient.Connect("127.0.0.1", simulator.StreamPort(), kCloseTime, &report);
        EXPECT_EQ(connected, c.expected.empty()) << report.GetRequestText() << report.GetResponseText();
        if (connected) {
            EXPECT_EQ(velnClient.GetSecurityText(), "TLSv1.3 TLS_AES_128_GCM_SHA256");
        } else {
            EXPECT_NE(report.GetRequestText().find("TLS handshake with 127.0.0.1:"), std::string::npos);
            EXPECT_NE(report.GetRequestText().find(c.expected), std::string::npos) << report.GetRequestText();
        }
    }
}

// A session on a pre-shared key alone reads no CAs: with the system's CAs
// made to trust the gateway's certificate (the library reads them from
// SSL_CERT_FILE), such a client still refuses a gateway that answers with
// that certificate in place of the key, and says so; a client without a key
// takes it.
TEST_F(CertificateTest, APreSharedKeyAloneTrustsNoCertificate)
{
    ASSERT_EQ(::setenv("SSL_CERT_FILE", Path("ca.pem").c_str(), 1), 0);
    auto gateway = std::make_shared<SecureCredentials>();
    gateway->certFile = Path("gateway.pem");
    gateway->keyFile = Path("gateway.key");
    GatewaySimConfig config;
    config.port = 0;
    config.tls = true;
    config.credentials = gateway;
    GatewaySimulator simulator(config);
    simulator.Start();

    {
        CVelnClient velnClient(Options(GatewayTransport::Tls, Psk(kIdentity, kKeyHex), 2000));
        CExchangeReport report;
        EXPECT_FALSE(velnClient.Connect("127.0.0.1", simulator.StreamPort(), kCloseTime, &report));
        EXPECT_NE(report.GetRequestText().find("the gateway answered with a certificate, not with our pre-shared key"),
                  std::string::npos)
            << report.GetRequestText();
    }
    CVelnClient velnClient(Options(GatewayTransport::Tls, std::make_shared<SecureCredentials>(), 2000));
    CExchangeReport report;
    EXPECT_TRUE(velnClient.Connect("127.0.0.1", simulator.StreamPort(), kCloseTime, &report))
        << report.GetRequestText() << report.GetResponseText();
    ::unsetenv("SSL_CERT_FILE");
}

// The simulator's DTLS port serves peers side by side, told apart by their
// ports: two clients' exchanges interleave, and a peer that stays silent past
// its session's inactivity close time is dropped while the other goes on.
TEST(SimulatorDtlsPort, ServesPeersSideBySideAndDropsASilentOne)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    GatewaySimConfig config;
    config.port = 0;
    config.dtls = true;
    config.credentials = Psk(kIdentity, kKeyHex);
    config.verbose = true;
    config.logSink = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
    };
    GatewaySimulator sim(config);
    sim.Start();
    auto logged = [&](const std::string& part) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };

    constexpr int kShortCloseTime = 300;
    CVelnClient silent(Options(GatewayTransport::Dtls, Psk(kIdentity, kKeyHex)));
    CVelnClient busy(Options(GatewayTransport::Dtls, Psk(kIdentity, kKeyHex)));
    CExchangeReport report;
    ASSERT_TRUE(silent.Connect("127.0.0.1", sim.Port(), kShortCloseTime, &report)) << report.GetResponseText();
    ASSERT_TRUE(busy.Connect("127.0.0.1", sim.Port(), kCloseTime, &report)) << report.GetResponseText();
    const uint8_t frame[] = {0x02, 0x80, 0x00, 0x00, 0x82};
    for (int round = 0; round < 3; ++round) {
        for (CVelnClient* client : {&silent, &busy}) {
            CExchangeReport exchange;
            EXPECT_NE(client->Exchange(frame, sizeof frame, &exchange), nullptr) << exchange.GetResponseText();
        }
    }

    // The silent peer goes; the other is served on.
    for (int wait = 0; wait < 100 && logged(" silent for 300 ms") == 0; ++wait) SystemClock().Sleep(50);
    EXPECT_EQ(logged(" silent for 300 ms"), 1);
    CExchangeReport exchange;
    EXPECT_NE(busy.Exchange(frame, sizeof frame, &exchange), nullptr) << exchange.GetResponseText();
    EXPECT_EQ(logged("drop "), 0);
}

} // namespace
