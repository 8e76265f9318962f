// A looping console run that publishes to a real broker: every value of the
// run arrives, each with its retained flag, on its device's topic, and the
// run's status goes online and then offline; a wrong --mqtt is a wrong
// option.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleAppFixture.h"
#include "gateway/GatewaySimulator.h"
#include "support/MqttBroker.h"

namespace {

class MqttRunTest : public ConsoleAppFixture {
protected:
    void SetUp() override
    {
        if (!MqttBroker::Installed())
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed (scripts/setup.sh installs them): "
                            "the broker tests are skipped";
        GatewaySimConfig config;
        config.devices = {{0x260A, 0x000101, 7, "PT-101"}, {0x260B, 0x000102, 7, "TT-102"}};
        StartSimulator(config);
        StartFolder();
    }
};

TEST_F(MqttRunTest, EveryValueOfALoopingRunArrivesRetainedOnItsDevicesTopic)
{
    MqttBroker broker(folder);
    ASSERT_TRUE(broker.Start());
    auto live = broker.Subscribe("plant");
    const std::string requests = WriteRequestFile({
        "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
        "Loop",
        "82,A6,0A,00,01,01,01,00", // Cmd 1
        "82,A6,0B,00,01,02,03,00", // Cmd 3
        "Sleep=1",
    });
    ASSERT_EQ(RunConsole({"--passes=2", "--mqtt", broker.Url(), "--mqtt-topic-prefix=plant", "--mqtt-client-id",
                          "run-1", requests}),
              kExitRunOk)
        << output;
    ASSERT_TRUE(live->WaitFor("plant/run-1/status offline"));
    live->End();

    const std::string gateway = "plant/127.0.0.1_" + std::to_string(sim->Port()) + "/";
    const std::regex value("^([01]) " + gateway + "(260A000101|260B000102)/(PV|SV|TV|QV|loop_current) \\{.*$");
    std::size_t values = 0;
    std::vector<std::string> status;
    for (const std::string& line : live->Lines()) {
        if (line.find(" plant/ready ") != std::string::npos) continue;
        if (line.find("/status ") != std::string::npos) status.push_back(line);
        std::smatch match;
        if (!std::regex_match(line, match, value)) continue;
        EXPECT_EQ(match[1], "1") << line;
        ++values;
    }
    // Three passes of Cmd 1 (PV) and Cmd 3 (loop current, PV, SV, TV, QV).
    EXPECT_EQ(values, 3u * 6u);
    EXPECT_EQ(status, (std::vector<std::string>{"1 plant/run-1/status online", "1 plant/run-1/status offline"}));
    EXPECT_EQ(output.find("MQTT"), std::string::npos) << output;
}

TEST(MqttCommandLineTest, MqttTakesABrokerAddressAndItsOptionsAValue)
{
    EXPECT_EQ(ParseCommandLine({"--mqtt", "mqtt://broker:1884", "r.txt"}).m_strMqttUrl, "mqtt://broker:1884");
    EXPECT_EQ(ParseCommandLine({"--mqtt=mqtts://broker", "r.txt"}).m_strError, "");
    EXPECT_EQ(ParseCommandLine({"--mqtt", "tcp://broker"}).m_strError,
              "--mqtt needs a broker as mqtt://HOST[:PORT] or mqtts://HOST[:PORT], not 'tcp://broker'");
    EXPECT_EQ(ParseCommandLine({"--mqtt", "mqtt://broker:0"}).m_strError.substr(0, 6), "--mqtt");
    EXPECT_EQ(ParseCommandLine({"--mqtt-topic-prefix="}).m_strError,
              "--mqtt-topic-prefix needs a value that is not empty");
    EXPECT_EQ(ParseCommandLine({"--mqtt-client-id", "c", "r.txt"}).m_strMqttClientId, "c");
}

} // namespace
