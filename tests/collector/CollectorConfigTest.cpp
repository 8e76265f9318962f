#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "collector/CollectorConfig.h"

namespace {

constexpr const char* kFile = "collector.toml";

CollectorConfigError Refusal(const std::string& text)
{
    try {
        ParseCollectorConfig(text, kFile);
    } catch (const CollectorConfigError& error) {
        return error;
    }
    ADD_FAILURE() << "taken: " << text;
    return CollectorConfigError(kFile, 0, "");
}

TEST(CollectorConfigTest, ReadsGatewaysScansAndOutputs)
{
    const CollectorConfig config = ParseCollectorConfig(R"(
[collector]
metrics_listen = "127.0.0.1:9464"
mqtt = "mqtt://127.0.0.1:1883"
csv_folder = "csv"
json_folder = "json"

[[gateway]]
name = "north"
address = "192.0.2.10"
transport = "udp"
discovery = "io-system"
devices = ["0x2601000ABC", "PT-101"]
config_check = "1h"

[[gateway.scan]]
period = "1s"
commands = [3]

[[gateway.scan]]
period = "10s"
commands = [48, 9]

[[gateway]]
address = "192.0.2.11"
port = 20010
)",
                                                        kFile);
    ASSERT_EQ(config.gateways.size(), 2u);
    EXPECT_EQ(config.metricsListen, "127.0.0.1:9464");
    EXPECT_EQ(config.mqttBroker, "mqtt://127.0.0.1:1883");
    EXPECT_EQ(config.csvFolder, "csv");
    const CollectorGateway& north = config.gateways[0];
    EXPECT_EQ(north.name, "north");
    EXPECT_EQ(north.port, 20004);
    EXPECT_EQ(north.discovery, DiscoveryWay::IoSystem);
    ASSERT_EQ(north.devices.size(), 2u);
    EXPECT_EQ(north.devices[0].expandedDeviceType, 0x2601);
    EXPECT_EQ(north.devices[0].deviceId, 0x000ABCu);
    EXPECT_EQ(north.devices[1].tag, "PT-101");
    ASSERT_EQ(north.scans.size(), 2u);
    EXPECT_EQ(north.scans[0].periodMs, 1000u);
    EXPECT_EQ(north.scans[1].commands, (std::vector<uint16_t>{48, 9}));
    EXPECT_EQ(north.configCheckMs, 3600u * 1000);
    EXPECT_EQ(north.line, 8u);
    EXPECT_EQ(config.jsonFolder, "json");
    // Defaults: named by its address, every device, Cmd 3 and 48 every 10 s.
    const CollectorGateway& south = config.gateways[1];
    EXPECT_EQ(south.name, "192.0.2.11:20010");
    EXPECT_TRUE(south.devices.empty());
    ASSERT_EQ(south.scans.size(), 1u);
    EXPECT_EQ(south.scans[0].commands, (std::vector<uint16_t>{3, 48}));
}

TEST(CollectorConfigTest, RefusesABadFileWithItsLineAndWords)
{
    struct Case {
        const char* text;
        unsigned line;
        const char* words;
    };
    const Case cases[] = {
        {"[[gateway]]\naddress = \"a\"\nperiod = \"1s\"\n", 3, "unknown key \"period\" in [[gateway]]"},
        {"[[gateway]]\naddress = 7\n", 2, "\"address\" must be a text"},
        {"[[gateway]]\nport = 20004\n", 1, "a gateway needs its \"address\""},
        {"[[gateway]]\naddress = \"a\"\nport = 70000\n", 3, "\"port\" must be from 1 to 65535"},
        {"[[gateway]]\naddress = \"a\"\n[[gateway.scan]]\nperiod = \"0s\"\n", 4,
         "\"period\" is not a period above 0 and up to 30 days (\"0s\"; write it as 500ms, 10s, 5m, 1h or 1d)"},
        {"[[gateway]]\naddress = \"a\"\n[[gateway.scan]]\nperiod = 5\n", 4,
         "\"period\" must be a period in quotes, such as \"10s\""},
        {"[[gateway]]\naddress = \"a\"\ntransport = \"tls\"\n", 1, "the secured gateway \"a:20004\" needs its \"key_file\""},
        {"[[gateway]]\naddress = \"a\"\n[[gateway]]\naddress = \"a\"\n", 3, "two gateways are named \"a:20004\""},
        {"[collector]\nmqtt = \"mqtt://127.0.0.1\"\n", 0, "no [[gateway]] is listed"},
        {"[collector]\nmqtt = \"x\"\n", 2, "\"mqtt\" must be a broker's address, mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"},
        {"[[gateway]]\naddress = \"a\"\n[[gateway.scan]]\nperiod = \"1s\"\ncommands = [31]\n", 5,
         "a command must be a number from 0 to 65535 (not 31, which carries the others)"},
    };
    for (const Case& c : cases) {
        const CollectorConfigError error = Refusal(c.text);
        EXPECT_EQ(error.Line(), c.line) << c.text;
        EXPECT_EQ(error.Words(), c.words) << c.text;
        EXPECT_EQ(error.File(), kFile);
    }
    // A syntax error names its line too.
    const CollectorConfigError syntax = Refusal("[[gateway]]\naddress = \"a\n");
    EXPECT_EQ(syntax.Line(), 2u);
    EXPECT_EQ(std::string(syntax.what()).rfind("collector.toml:2: ", 0), 0u) << syntax.what();
}

TEST(CollectorConfigTest, PeriodsHaveAUnitAndStayWithinThirtyDays)
{
    EXPECT_EQ(ParseCollectorPeriod("250ms"), 250u);
    EXPECT_EQ(ParseCollectorPeriod("10s"), 10000u);
    EXPECT_EQ(ParseCollectorPeriod("5m"), 300000u);
    EXPECT_EQ(ParseCollectorPeriod("30d"), 30u * 24 * 3600 * 1000);
    for (const char* bad : {"", "0s", "10", "s", "1.5s", "-1s", "31d", "1 s", "99999999999999999999s"}) {
        EXPECT_FALSE(ParseCollectorPeriod(bad).has_value()) << bad;
    }
}

using std::filesystem::perms;
constexpr perms kPrivate = perms::owner_read | perms::owner_write;
constexpr perms kShared = kPrivate | perms::group_read | perms::others_read;

class KeyFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("collector-config-" + std::to_string(std::random_device{}()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& text, std::filesystem::perms mode)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path) << text;
        std::filesystem::permissions(path, mode);
        return path;
    }

    std::filesystem::path m_dir;
};

TEST_F(KeyFileTest, AKeyOthersCanReadIsRefusedAndAPrivateOneIsRead)
{
    const std::string key = Write("gw.key", "00112233445566778899aabbccddeeff\n", kShared);
    const std::string text = "[[gateway]]\nname = \"gw\"\naddress = \"a\"\ntransport = \"dtls\"\n"
                             "psk_identity = \"client\"\nkey_file = \"" + key + "\"\n";
    const std::string config = Write("collector.toml", text, kPrivate);
    try {
        LoadCollectorConfig(config);
        ADD_FAILURE() << "a key file others can read was taken";
    } catch (const CollectorConfigError& error) {
        EXPECT_EQ(error.Line(), 1u);
        EXPECT_NE(error.Words().find("gateway \"gw\": "), std::string::npos) << error.Words();
        EXPECT_EQ(error.Words().find("0011"), std::string::npos) << "the key is never in words";
    }
    std::filesystem::permissions(key, kPrivate);
    const CollectorConfig loaded = LoadCollectorConfig(config);
    ASSERT_NE(loaded.gateways[0].credentials, nullptr);
    EXPECT_EQ(loaded.gateways[0].credentials->pskKey.size(), 16u);
    EXPECT_EQ(loaded.gateways[0].credentials->pskIdentity, "client");
}

} // namespace
