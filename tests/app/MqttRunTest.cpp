// A looping console run that publishes to a real broker: every value of the
// run arrives, each with its retained flag, on its device's topic, and the
// run's status goes online and then offline; a wrong --mqtt is a wrong
// option.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/ConsoleAppFixture.h"
#include "app/ConsoleRun.h"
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
    // Online retained; at the clean end offline to the listeners, and the
    // retained status cleared.
    EXPECT_EQ(status, (std::vector<std::string>{"1 plant/run-1/status online", "0 plant/run-1/status offline",
                                                 "1 plant/run-1/status "}));
    EXPECT_EQ(output.find("MQTT"), std::string::npos) << output;
    EXPECT_EQ(errors, "");
}

// A broker that is not there (nothing listens on its port, or its name does
// not resolve): said on standard error while the run goes on, once, and the
// values that never reached it make the exit status 3; nothing follows the
// prompt.
TEST_F(MqttRunTest, AnAbsentBrokerIsSaidAtOnceAndItsLostValuesEndWithThree)
{
    const std::string requests = WriteRequestFile({
        "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
        "Loop",
        "82,A6,0A,00,01,01,01,00", // Cmd 1
        "Sleep=100",
    });
    for (const std::string& url : {"mqtt://127.0.0.1:" + std::to_string(MqttBroker::FreePort()),
                                   std::string("mqtt://no-such-broker.invalid")}) {
        SCOPED_TRACE(url);
        // Said while the run goes on: the words are on standard error before
        // the run's end says what was lost.
        std::string seen;
        std::thread watch([&] {
            for (int i = 0; i < 250 && seen.find("MQTT: the broker") == std::string::npos; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                seen = ReadText(folder / "stderr.txt");
            }
        });
        const int status = RunConsole({"--passes=10", "--mqtt", url, requests});
        watch.join();
        EXPECT_EQ(status, kExitExchangesFailed) << output;
        EXPECT_NE(seen.find(" cannot be reached ("), std::string::npos) << seen;
        EXPECT_EQ(seen.find("did not reach"), std::string::npos) << seen;
        const std::string said = "udptalvane: MQTT: the broker ";
        EXPECT_EQ(errors.rfind(said, 0), 0u) << errors;
        EXPECT_EQ(errors.find(said, 1), std::string::npos) << errors;
        // (The device's identity and health are counted with its values.)
        EXPECT_NE(errors.find("udptalvane: MQTT: 13 of 13 values did not reach the broker (0 dropped while it "
                              "could not take them, 13 still held at the end).\n"),
                  std::string::npos)
            << errors;
        EXPECT_EQ(output.substr(output.size() - std::string(kExitPrompt).size()), kExitPrompt);
    }
}

// A broker that falls behind (stopped with SIGSTOP for 5 s while the run
// goes at full speed) slows the run down and loses no value.
TEST_F(MqttRunTest, ASlowBrokerSlowsTheRunAndLosesNoValue)
{
    MqttBroker broker(folder);
    ASSERT_TRUE(broker.Start());
    auto live = broker.Subscribe("plant");
    // Five values a pass, more in all than the publisher holds.
    constexpr int kPasses = 2600;
    const std::string requests = WriteRequestFile({
        "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()),
        "Loop",
        "82,A6,0A,00,01,01,03,00", // Cmd 3
    });
    std::thread pause([&] {
        // Once the run publishes, the broker stops for 5 s.
        if (!live->WaitFor("/260A000101/PV ", 10000)) return;
        broker.Pause();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        broker.Resume();
    });
    const int status = RunConsole({"--passes=" + std::to_string(kPasses - 1), "--mqtt", broker.Url(),
                                   "--mqtt-topic-prefix=plant", "--mqtt-client-id", "slow", requests});
    pause.join();
    EXPECT_EQ(status, kExitRunOk) << errors;
    ASSERT_TRUE(live->WaitFor("plant/slow/status offline", 10000));
    live->End();
    std::size_t values = 0;
    for (const std::string& line : live->Lines())
        if (line.find(" plant/127.0.0.1_") != std::string::npos && line.find("/identity ") == std::string::npos &&
            line.find("/health ") == std::string::npos)
            ++values;
    EXPECT_EQ(values, 5u * kPasses);
    EXPECT_EQ(errors.find("MQTT"), std::string::npos) << errors;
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
