// The collector end to end: the real udptalvane-collector program against
// real gateway simulator programs on free loopback ports, a real mosquitto,
// and a real scrape of its metrics over HTTP. Every wait has a deadline; a
// child that overstays is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/HttpGet.h"
#include "support/MqttBroker.h"
#include "support/PipedChild.h"

namespace {

using namespace std::chrono_literals;

// The session close and the session initiate, as the simulator prints what
// it received: version 1, a request, message id 1 (or 0).
const std::regex kSessionClose(R"(\nrx \S+ 01 00 01 00 )");

std::size_t Count(const std::string& text, const std::regex& pattern)
{
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), std::sregex_iterator()));
}

std::size_t Count(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A simulator program on a port of 127.0.0.1 (0: a free one), printing
// every datagram.
class Simulator {
public:
    explicit Simulator(int port = 0, std::vector<std::string> more = {})
    {
        std::vector<std::string> arguments{UDPT_GATEWAY_BINARY, "--address", "127.0.0.1",
                                           "--port", std::to_string(port), "--verbose"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        m_child = std::make_unique<PipedChild>(arguments);
        const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
        std::smatch found;
        m_child->ReadUntil([&](const std::string& text) { return std::regex_search(text, found, listening); }, 5s);
        if (!found.empty()) m_port = std::stoi(found[1]);
    }
    int Port() const { return m_port; }
    PipedChild& Child() { return *m_child; }
    std::size_t SessionCloses()
    {
        m_child->ReadUntil([](const std::string&) { return false; }, 50ms);
        return Count(m_child->Output(), kSessionClose);
    }

private:
    std::unique_ptr<PipedChild> m_child;
    int m_port = 0;
};

// Holds a gateway's one session from a socket of the test's own, so the
// gateway refuses everyone else.
class SessionHolder {
public:
    explicit SessionHolder(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Session initiate: version 1, request, message id 0, status 0,
        // transaction id 1, 13 bytes; master type 1, inactivity 600000 ms.
        const uint8_t initiate[] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x00, 0x09, 0x27, 0xC0};
        ::sendto(m_fd, initiate, sizeof initiate, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        uint8_t reply[64];
        timeval wait{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        m_held = ::recv(m_fd, reply, sizeof reply, 0) >= 8 && reply[3] == 0;
    }
    ~SessionHolder() { ::close(m_fd); }
    SessionHolder(const SessionHolder&) = delete;
    SessionHolder& operator=(const SessionHolder&) = delete;
    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

class CollectorE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() /
                   ("collector-e2e-" + std::to_string(std::random_device{}()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "csv");
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    static std::string GatewayTable(const std::string& name, int port, const std::string& period = "200ms")
    {
        return "[[gateway]]\nname = \"" + name + "\"\naddress = \"127.0.0.1\"\nport = " + std::to_string(port) +
               "\ntimeout = \"1s\"\n[[gateway.scan]]\nperiod = \"" + period + "\"\ncommands = [3, 48]\n";
    }
    std::string WriteConfig(const std::string& text)
    {
        const std::filesystem::path path = m_folder / "collector.toml";
        std::ofstream(path) << text;
        return path.string();
    }
    std::unique_ptr<PipedChild> StartCollector(const std::string& config)
    {
        auto collector = std::make_unique<PipedChild>(std::vector<std::string>{UDPT_COLLECTOR_BINARY, config});
        const std::regex served(R"(<5>metrics served on port (\d+))");
        std::smatch found;
        collector->ReadUntil([&](const std::string& text) { return std::regex_search(text, found, served); }, 5s);
        m_metricsPort = found.empty() ? 0 : std::stoi(found[1]);
        return collector;
    }
    std::string Scrape() const { return HttpBody(HttpGetLoopback(m_metricsPort, "/metrics")); }
    // Waits until a scrape holds the text.
    bool ScrapeHolds(const std::string& text, std::chrono::milliseconds limit = 10s) const
    {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
            if (Scrape().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    static int Terminate(PipedChild& child, int signalNumber, std::chrono::seconds limit = 10s)
    {
        child.Signal(signalNumber);
        return child.WaitForExit(limit);
    }

    std::filesystem::path m_folder;
    int m_metricsPort = 0;
};

// Three gateways: one lost and started again on its port mid-run, one whose
// only session is taken; MQTT to a broker stopped and started again; the
// metrics scraped. Each loss is said once, and the collector comes back to
// every gateway by itself.
TEST_F(CollectorE2ETest, WatchesThreeGatewaysThroughALostGatewayARefusalAndABrokerRestart)
{
    if (!MqttBroker::Installed()) GTEST_SKIP() << "mosquitto is not installed (scripts/setup.sh)";
    MqttBroker broker(m_folder);
    ASSERT_TRUE(broker.Start());
    Simulator steady(0, {"--static-values"});
    auto lost = std::make_unique<Simulator>();
    Simulator full(0, {"--max-sessions", "1"});
    ASSERT_TRUE(steady.Port() && lost->Port() && full.Port());
    const int lostPort = lost->Port();
    SessionHolder holder(full.Port());
    ASSERT_TRUE(holder.Held());

    const std::string config = WriteConfig(
        "[collector]\nmetrics_listen = \"127.0.0.1:0\"\ncsv_folder = \"" + (m_folder / "csv").string() +
        "\"\nmqtt = \"" + broker.Url() + "\"\nmqtt_prefix = \"plant\"\n" + GatewayTable("steady", steady.Port()) +
        GatewayTable("lost", lostPort) + GatewayTable("full", full.Port()));
    auto collector = StartCollector(config);
    ASSERT_GT(m_metricsPort, 0) << collector->Output();
    ASSERT_TRUE(collector->ReadUntil(
        [](const std::string& text) {
            return Count(text, "<5>gateway steady: session open") == 1 && Count(text, "<5>gateway lost: session open") == 1 &&
                   Count(text, "<4>gateway full: no session") == 1;
        },
        10s))
        << collector->Output();
    // Each device's values, scraped, as the simulator gives them (fixed:
    // 50 kPa plus 0.25 kPa times the low 4 bits of the device ID).
    EXPECT_TRUE(ScrapeHolds("udptalvane_process_value{gateway=\"steady\",long_address=\"260A000101\",tag=\"PT-101\",unit=\"kPa\",variable=\"PV\"} 50.25\n"))
        << Scrape();
    EXPECT_TRUE(ScrapeHolds("udptalvane_process_value{gateway=\"steady\",long_address=\"260B000102\",tag=\"TT-102\",unit=\"kPa\",variable=\"PV\"} 50.5\n"))
        << Scrape();
    EXPECT_TRUE(ScrapeHolds("udptalvane_session_open{gateway=\"steady\"} 1"));
    EXPECT_TRUE(ScrapeHolds("udptalvane_device_health{gateway=\"lost\",long_address=\"260A000101\",tag=\"PT-101\"} 0"));
    EXPECT_EQ(Scrape().find("udptalvane_session_open{gateway=\"full\"} 1"), std::string::npos);
    EXPECT_TRUE(ScrapeHolds("udptalvane_mqtt_queue_depth{gateway=\"steady\"}")) << Scrape();

    // The broker away and back: the values reach it again.
    broker.Stop();
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(broker.Start());
    auto subscription = broker.Subscribe("plant");
    // (The existing topics: the gateway's level is its address and port.)
    EXPECT_TRUE(subscription->WaitFor("plant/127.0.0.1_" + std::to_string(steady.Port()) + "/260A000101/PV", 10000))
        << collector->Output();

    // A gateway lost, then back on its port.
    lost.reset();
    EXPECT_TRUE(collector->ReadUntilContains("<4>gateway lost: the session was lost", 10s)) << collector->Output();
    lost = std::make_unique<Simulator>(lostPort);
    ASSERT_EQ(lost->Port(), lostPort);
    EXPECT_TRUE(collector->ReadUntil(
        [](const std::string& text) { return Count(text, "<5>gateway lost: session open") == 2; }, 20s))
        << collector->Output();
    // The refusing gateway is said once, never once per try.
    EXPECT_EQ(Count(collector->Output(), "gateway full: no session"), 1u) << collector->Output();

    // SIGTERM: every session closed, the gateway told.
    EXPECT_EQ(Terminate(*collector, SIGTERM), 0) << collector->Output();
    EXPECT_GE(steady.SessionCloses(), 1u);
    EXPECT_GE(lost->SessionCloses(), 1u);
    EXPECT_TRUE(std::filesystem::file_size(m_folder / "csv" / "steady.csv") > 0);
}

// SIGHUP re-reads the file: a changed file keeps the unchanged gateway's
// session and starts the new one; a bad file is refused in words and the
// configuration in use is kept.
TEST_F(CollectorE2ETest, SighupTakesAChangedFileAndRefusesABadOne)
{
    Simulator first;
    Simulator second;
    ASSERT_TRUE(first.Port() && second.Port());
    const std::string head = "[collector]\nmetrics_listen = \"127.0.0.1:0\"\n";
    const std::string config = WriteConfig(head + GatewayTable("first", first.Port()));
    auto collector = StartCollector(config);
    ASSERT_TRUE(collector->ReadUntilContains("<5>gateway first: session open", 10s)) << collector->Output();

    WriteConfig(head + GatewayTable("first", first.Port()) + GatewayTable("second", second.Port()));
    collector->Signal(SIGHUP);
    EXPECT_TRUE(collector->ReadUntilContains("<5>2 gateways: 1 started, 0 stopped, 1 kept", 10s))
        << collector->Output();
    EXPECT_TRUE(collector->ReadUntilContains("<5>gateway second: session open", 10s)) << collector->Output();
    EXPECT_EQ(first.SessionCloses(), 0u) << "the unchanged gateway keeps its session";

    WriteConfig(head + GatewayTable("first", first.Port()) + "[[gateway]]\nport = 1\n");
    collector->Signal(SIGHUP);
    EXPECT_TRUE(collector->ReadUntilContains(
        "<3>" + config + ":11: a gateway needs its \"address\"; the configuration in use is kept", 10s))
        << collector->Output();
    EXPECT_TRUE(ScrapeHolds("udptalvane_session_open{gateway=\"second\"} 1"));

    EXPECT_EQ(Terminate(*collector, SIGTERM), 0) << collector->Output();
    EXPECT_EQ(first.SessionCloses(), 1u);
    EXPECT_EQ(second.SessionCloses(), 1u);
}

// An I/O system's sub-devices, found by its own commands and polled four at
// a time (one per loop): every one's value reaches the metrics.
TEST_F(CollectorE2ETest, PollsAnIoSystemsSubDevicesSeveralAtATime)
{
    Simulator io(0, {"--kind", "io-system", "--channels", "4", "--loop-timing"});
    ASSERT_TRUE(io.Port());
    std::string table = GatewayTable("io", io.Port());
    table.insert(table.find("[[gateway.scan]]"), "parallel = 4\n");
    auto collector = StartCollector(WriteConfig("[collector]\nmetrics_listen = \"127.0.0.1:0\"\n" + table));
    ASSERT_TRUE(collector->ReadUntilContains("<5>gateway io: session open", 10s)) << collector->Output();
    for (const char* device : {"260A000101", "260B000102", "260C000103"}) {
        EXPECT_TRUE(ScrapeHolds("udptalvane_process_value{gateway=\"io\",long_address=\"" + std::string(device)))
            << device << "\n" << Scrape();
    }
    EXPECT_EQ(Terminate(*collector, SIGTERM), 0) << collector->Output();
    EXPECT_EQ(io.SessionCloses(), 1u);
}

TEST_F(CollectorE2ETest, ABadConfigurationIsRefusedAtStartWithTheFileTheLineAndTheWords)
{
    const std::string config = WriteConfig("[[gateway]]\naddress = \"127.0.0.1\"\ncolour = \"blue\"\n");
    PipedChild collector({UDPT_COLLECTOR_BINARY, config});
    EXPECT_EQ(collector.WaitForExit(10s), 2);
    EXPECT_EQ(collector.Output(), "<3>" + config + ":3: unknown key \"colour\" in [[gateway]]; not started\n");
}

} // namespace
