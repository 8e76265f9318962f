// The publisher against a real broker: values and identities retained on
// their topics, the status online and then offline; a broker stopped and
// started while values keep coming, which the publisher connects to again by
// itself; a broker that never answers, which never holds up a value and
// loses only what the bounded queue cannot keep, counted and said.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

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

    // A publisher whose notes, from its thread too, are kept in notes.
    std::unique_ptr<CMqttPublisher> MakePublisher(MqttPublisherSettings settings)
    {
        settings.notes = [this](const std::string& note) {
            std::lock_guard<std::mutex> hold(notesLock);
            notes.push_back(note);
        };
        return std::make_unique<CMqttPublisher>(std::move(settings), [] { return std::string("127.0.0.1_20004"); },
                                                [](const std::string& note) { ADD_FAILURE() << note; });
    }
    // The notes so far (they come from the publisher's thread).
    std::vector<std::string> Notes()
    {
        std::lock_guard<std::mutex> hold(notesLock);
        return notes;
    }
    // Waits (at most 5 s) until there are count notes.
    bool WaitForNotes(std::size_t count)
    {
        for (int i = 0; i < 250 && Notes().size() < count; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Notes().size() >= count;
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

    // A value as the fact stream tells it: a reply of its own, whole.
    void Tell(CMqttPublisher& publisher, const ProcessValue& value)
    {
        publisher.OnProcessValue(value, device);
        publisher.OnFactsTold();
    }

    std::filesystem::path folder;
    DeviceRecord device;
    std::mutex notesLock;
    std::vector<std::string> notes;
};

TEST_F(MqttPublisherTest, ValuesAndIdentitiesAreRetainedAndABrokerBackAgainIsConnectedToByItself)
{
    MqttBroker broker(folder);
    ASSERT_TRUE(broker.Start());
    auto publisher = MakePublisher(Settings(broker.Port(), "p1"));
    publisher->OnDeviceUpdated(device, 0);
    publisher->OnFactsTold();
    publisher->OnDeviceUpdated(device, 0); // nothing new: told once
    for (int i = 1; i <= 5; ++i) Tell(*publisher, Pv(static_cast<float>(i)));
    // The tag's '/', '+' and '#' stay in the payload; the topic is the address.
    EXPECT_TRUE(RetainedHolds(broker, "p1/#",
                              {"1 p1/127.0.0.1_20004/260A000101/PV {\"schema\":1,\"type\":\"value\"",
                               "\"value\":5.0,", "1 p1/127.0.0.1_20004/260A000101/identity {",
                               "\"tag\":\"PT/+#\"", "1 p1/p1-client/status online"}));

    EXPECT_TRUE(Notes().empty()) << Notes().front();

    broker.Stop();
    // The outage is said once, at once; every value is taken at once.
    ASSERT_TRUE(WaitForNotes(1));
    EXPECT_EQ(Notes()[0].rfind("MQTT: the broker 127.0.0.1:" + std::to_string(broker.Port()) + " cannot be reached (", 0),
              0u)
        << Notes()[0];
    const auto start = Clock::now();
    for (int i = 6; i <= 10; ++i) Tell(*publisher, Pv(static_cast<float>(i)));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_TRUE(broker.Start());
    EXPECT_TRUE(RetainedHolds(broker, "p1/#", {"\"value\":10.0,"}));
    // Reached again: said once.
    ASSERT_TRUE(WaitForNotes(2));
    EXPECT_EQ(Notes()[1], "MQTT: the broker 127.0.0.1:" + std::to_string(broker.Port()) +
                              " is reached again; 0 values were dropped while it could not be.");
    publisher->Finish();
    // A clean end leaves no status behind on the broker.
    for (const std::string& line : broker.Retained("p1/#")) EXPECT_EQ(line.find("/status"), std::string::npos) << line;
    EXPECT_EQ(publisher->Dropped(), 0u);
    EXPECT_EQ(publisher->Lost(), 0u);
    EXPECT_EQ(Notes().size(), 2u);
}

// A broker that stops taking for a while (stopped with SIGSTOP for 5 s: its
// connection stays, nothing is acknowledged) slows the publishing down and
// loses nothing: a value that finds the queue full waits for room.
TEST_F(MqttPublisherTest, ASlowBrokerMakesTheValuesWaitAndLosesNone)
{
    MqttBroker broker(folder);
    ASSERT_TRUE(broker.Start());
    auto live = broker.Subscribe("p3");
    MqttPublisherSettings settings = Settings(broker.Port(), "p3");
    settings.queueLimit = 20;
    auto publisher = MakePublisher(settings);
    for (int i = 0; i < 250 && !publisher->IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(publisher->IsConnected());

    broker.Pause();
    std::thread resume([&] {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        broker.Resume();
    });
    constexpr int kValues = 500;
    const auto start = Clock::now();
    for (int i = 1; i <= kValues; ++i) Tell(*publisher, Pv(static_cast<float>(i)));
    const auto took = Clock::now() - start;
    resume.join();
    // The values waited for the broker (far more than the queue holds).
    EXPECT_GT(took, std::chrono::seconds(3));
    ASSERT_TRUE(live->WaitFor("\"value\":500.0,", 10000));
    publisher->Finish();
    live->End();
    EXPECT_EQ(publisher->Dropped(), 0u);
    EXPECT_EQ(publisher->Lost(), 0u);
    std::size_t values = 0;
    for (const std::string& line : live->Lines())
        if (line.find("p3/127.0.0.1_20004/260A000101/PV {") != std::string::npos) ++values;
    EXPECT_EQ(values, static_cast<std::size_t>(kValues));
    EXPECT_TRUE(Notes().empty()) << Notes().front();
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
    settings.connectWaitMs = 50;
    auto publisher = MakePublisher(settings);
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) Tell(*publisher, Pv(static_cast<float>(i)));
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(publisher->Dropped(), 90u);
    ASSERT_TRUE(WaitForNotes(1));
    EXPECT_EQ(Notes()[0], "MQTT: the broker 127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                              " cannot be reached (no MQTT answer within 50 ms: does its port speak MQTT?); the values "
                              "wait for it, at most 10, the oldest then dropped.");
    const auto finishing = Clock::now();
    publisher->Finish();
    EXPECT_LT(Clock::now() - finishing, std::chrono::milliseconds(1000));
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1], "MQTT: 100 of 100 values did not reach the broker (90 dropped while it could not take them, "
                          "10 still held at the end).");
    EXPECT_EQ(publisher->Lost(), 100u);
    ::close(silent);
}

} // namespace
