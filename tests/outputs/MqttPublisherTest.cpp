// The publisher against a real broker: values and identities retained on
// their topics, the status online and then offline; a broker stopped and
// started while values keep coming, which the publisher connects to again by
// itself; a broker that never answers, which never holds up a value and
// loses only what the bounded queue cannot keep, counted and said.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "outputs/MqttPublisher.h"
#include "support/MqttBroker.h"

namespace {

using Clock = std::chrono::steady_clock;

class MqttPublisherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MqttBroker::Installed())
            GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed (scripts/setup.sh installs them): "
                            "the broker tests are skipped";
        folder = std::filesystem::temp_directory_path() /
                 ("mqtt-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
        device.longAddress = HartLongAddress{0x26, 0x0A, 0x00, 0x01, 0x01};
        device.tag = "PT/+#";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    MqttPublisherSettings Settings(int port, const std::string& prefix)
    {
        MqttPublisherSettings settings;
        settings.connection.host = "127.0.0.1";
        settings.connection.port = port;
        settings.connection.clientId = prefix + "-client";
        settings.topicPrefix = prefix;
        settings.retryMs = 50;
        return settings;
    }

    std::unique_ptr<CMqttPublisher> MakePublisher(MqttPublisherSettings settings)
    {
        return std::make_unique<CMqttPublisher>(std::move(settings), [] { return std::string("127.0.0.1_20004"); },
                                                [this](const std::string& note) { notes.push_back(note); });
    }

    ProcessValue Pv(float value)
    {
        ProcessValue pv;
        pv.command = 1;
        pv.variable = "PV";
        pv.value = value;
        pv.unitName = "kPa";
        return pv;
    }

    // Polls the broker's retained messages (at most 5 times a second) until
    // each text is in one of them.
    bool RetainedHolds(const MqttBroker& broker, const std::string& filter, const std::vector<std::string>& texts)
    {
        for (int i = 0; i < 5; ++i) {
            const std::vector<std::string> held = broker.Retained(filter);
            std::size_t found = 0;
            for (const std::string& text : texts) {
                for (const std::string& line : held) {
                    if (line.find(text) == std::string::npos) continue;
                    ++found;
                    break;
                }
            }
            if (found == texts.size()) return true;
        }
        return false;
    }

    std::filesystem::path folder;
    DeviceRecord device;
    std::vector<std::string> notes;
};

TEST_F(MqttPublisherTest, ValuesAndIdentitiesAreRetainedAndABrokerBackAgainIsConnectedToByItself)
{
    MqttBroker broker(folder);
    ASSERT_TRUE(broker.Start());
    auto publisher = MakePublisher(Settings(broker.Port(), "p1"));
    publisher->OnDeviceUpdated(device, 0);
    publisher->OnDeviceUpdated(device, 0); // nothing new: told once
    for (int i = 1; i <= 5; ++i) publisher->OnProcessValue(Pv(static_cast<float>(i)), device);
    // The tag's '/', '+' and '#' stay in the payload; the topic is the address.
    EXPECT_TRUE(RetainedHolds(broker, "p1/#",
                              {"1 p1/127.0.0.1_20004/260A000101/PV {\"schema\":1,\"type\":\"value\"",
                               "\"value\":5.0,", "1 p1/127.0.0.1_20004/260A000101/identity {",
                               "\"tag\":\"PT/+#\"", "1 p1/p1-client/status online"}));

    broker.Stop();
    // While the broker is away every value is taken at once.
    const auto start = Clock::now();
    for (int i = 6; i <= 10; ++i) publisher->OnProcessValue(Pv(static_cast<float>(i)), device);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(RetainedHolds(broker, "p1/#", {"\"value\":10.0,"}));
    publisher->Finish();
    EXPECT_TRUE(RetainedHolds(broker, "p1/#", {"1 p1/p1-client/status offline"}));
    EXPECT_EQ(publisher->Dropped(), 0u);
    EXPECT_TRUE(notes.empty()) << notes.front();
}

TEST_F(MqttPublisherTest, ABrokerThatNeverAnswersHoldsNothingUpAndWhatIsLostIsCountedAndSaid)
{
    // A listener that takes connections and never says a word.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &size), 0);

    MqttPublisherSettings settings = Settings(ntohs(address.sin_port), "p2");
    settings.queueLimit = 10;
    settings.flushMs = 300;
    auto publisher = MakePublisher(settings);
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) publisher->OnProcessValue(Pv(static_cast<float>(i)), device);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(publisher->Dropped(), 90u);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "MQTT: the broker does not take the values as fast as they come; the oldest of the 10 held "
                        "are dropped from now on.");
    const auto finishing = Clock::now();
    publisher->Finish();
    EXPECT_LT(Clock::now() - finishing, std::chrono::milliseconds(1000));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "MQTT: 100 of 100 values did not reach the broker (90 dropped while it could not take them, "
                        "10 still held at the end).");
    ::close(silent);
}

} // namespace
