// Request lines under way together (--parallel): against a gateway whose four
// loops run side by side, every reply goes to its own request and each line's
// texts and events come whole, in the file's order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bytes/ByteOrder.h"
#include "support/FixedClock.h"
#include "support/RecordingHost.h"
#include "gateway/GatewaySimulator.h"
#include "gateway/SimBursts.h"

namespace {

// A host that keeps each exchange's texts (what came between the outermost
// BeginExchangeTexts and EndExchangeTexts) and every event the session told.
class GroupingHost : public RecordingHost, public ISessionObserver {
public:
    using RecordingHost::RecordingHost;

    // Every text, also while the run's own log has them (the pane then has none).
    void AddMessage(std::string text, bool timestamp) override
    {
        texts += timestamp ? StampText(session.Clock(), text) : text;
        texts += "\r\n";
        RecordingHost::AddMessage(std::move(text), timestamp);
    }
    void BeginExchangeTexts() override
    {
        if (m_depth++ == 0) m_groupStart = texts.size();
    }
    void EndExchangeTexts() noexcept override
    {
        if (--m_depth == 0) groups.push_back(texts.substr(m_groupStart));
    }
    void OnSessionEvent(const SessionEvent& event) override
    {
        // The datagrams and outcomes: the client's steps come as texts.
        if (static_cast<int>(event.kind) > static_cast<int>(SessionEventKind::MessagePublished)) return;
        Told told{event.kind, 0, false};
        if (event.bytes != nullptr && event.length >= 6) told.tranId = GetBigEndian16(event.bytes + 4);
        if (event.response != nullptr) {
            told.tranId = event.response->GetTranId();
            told.answered = true;
        }
        events.push_back(told);
    }

    struct Told {
        SessionEventKind kind;
        uint16_t tranId;
        bool answered;
    };
    std::string texts;
    std::vector<std::string> groups;
    std::vector<Told> events;

private:
    int m_depth = 0;
    std::size_t m_groupStart = 0;
};

// A simulator clock twenty times faster than the real one, so the loops'
// times pass quickly.
void RunFast(GatewaySimConfig& config)
{
    constexpr double kRate = 20.0;
    const auto start = std::chrono::steady_clock::now();
    config.clockMs = [start] {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        return static_cast<int64_t>(kRate * std::chrono::duration<double, std::milli>(elapsed).count());
    };
    config.clockRate = kRate;
}

constexpr std::size_t kDevices = 8;

// Device i (from 0) of the gateway: expanded type 260A, ID 000101 + i.
std::string DeviceAddressHex(std::size_t i)
{
    static const char* const kDigits = "0123456789ABCDEF";
    const unsigned low = 0x01 + static_cast<unsigned>(i);
    return std::string("A6 0A 00 01 ") + kDigits[(low >> 4) & 0xF] + kDigits[low & 0xF];
}

// The commands of the lines: replies of different lengths, so that replies
// come back in another order than their requests went out.
constexpr unsigned kCommands[kDevices] = {3, 1, 0, 13, 2, 3, 1, 0};

std::string CommandHex(unsigned command)
{
    static const char* const kDigits = "0123456789ABCDEF";
    return std::string{kDigits[command >> 4], kDigits[command & 0xF]};
}

// The text with the gateway's port, which differs from run to run, left out.
std::string WithoutPort(std::string text, uint16_t port)
{
    const std::string number = "Port: " + std::to_string(port);
    for (std::size_t at = text.find(number); at != std::string::npos; at = text.find(number, at))
        text.erase(at + 6, number.size() - 6);
    return text;
}

class RunnerParallelTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        std::random_device random;
        m_dir = std::filesystem::temp_directory_path() /
                ("udpt_parallel_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    // A four-loop gateway with loop timing and the devices on loops 0 to 3.
    std::unique_ptr<GatewaySimulator> StartGateway(std::vector<SimFaultRule> faults = {},
                                                   std::vector<SimBurst> bursts = {}) const
    {
        GatewaySimConfig config;
        config.port = 0;
        config.faults = std::move(faults);
        config.bursts = std::move(bursts);
        config.publishToAll = !config.bursts.empty();
        for (std::size_t i = 0; i < kDevices; ++i)
            config.devices.push_back(SimDevice{0x260A, static_cast<uint32_t>(0x000101 + i), 7,
                                               "PT-" + std::to_string(101 + i)});
        config.loopTiming = true;
        config.channels = 4;
        RunFast(config);
        auto sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
        return sim;
    }

    // The file: the gateway, a log, every device's line, a Sleep line, and
    // every device's line again.
    std::string WriteFile(uint16_t port) const
    {
        std::string text = "GWIPADDR=127.0.0.1," + std::to_string(port) + "\r\n";
        text += "LogFileName=" + (m_dir / "run.log").string() + "\r\n";
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t i = 0; i < kDevices; ++i) {
                std::string line = "82,";
                for (char c : DeviceAddressHex(i)) line += c == ' ' ? ',' : c;
                text += line + "," + CommandHex(kCommands[i]) + ",00\r\n";
            }
            if (pass == 0) text += "Sleep=1\r\n";
        }
        const std::filesystem::path path = m_dir / "requests.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // Runs the file with parallel requests under way; gives the host.
    std::unique_ptr<GroupingHost> Run(unsigned parallel, std::string& log)
    {
        const std::unique_ptr<GatewaySimulator> sim = StartGateway();
        port = sim->Port();
        GatewaySessionOptions options;
        options.client.sendTimeoutMs = 5000;
        options.client.receiveTimeoutMs = 5000;
        options.clock = &m_clock;
        auto host = std::make_unique<GroupingHost>(std::move(options), [](uint32_t) {});
        host->session.AddObserver(*host);
        host->runner.SetParallel(parallel);
        EXPECT_TRUE(host->runner.RunRequestFile(WriteFile(sim->Port())));
        host->session.RemoveObserver(*host);
        EXPECT_EQ(host->session.Client().GetDroppedReplyCount(), 0u);
        sim->Stop();
        std::ifstream file(m_dir / "run.log", std::ios::binary);
        log.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        log = WithoutPort(log, port);
        host->texts = WithoutPort(host->texts, port);
        std::filesystem::remove(m_dir / "run.log");
        return host;
    }

    FixedClock m_clock;
    std::filesystem::path m_dir;
    uint16_t port = 0;
};

// The value after "TranId: " in text from at on.
std::string TranIdAfter(const std::string& text, std::size_t at)
{
    const std::size_t found = text.find("TranId: ", at);
    if (found == std::string::npos) return {};
    return text.substr(found + 8, text.find(',', found) - found - 8);
}

TEST_P(RunnerParallelTest, EveryReplyGoesToItsOwnRequestAndEachLineComesWholeInFileOrder)
{
    std::string serialLog;
    const std::unique_ptr<GroupingHost> serial = Run(1, serialLog);
    std::string log;
    const std::unique_ptr<GroupingHost> parallel = Run(GetParam(), log);

    // Each line's texts together, in the file's order: its request, then the
    // reply with the same transaction id from the device it asked, to the
    // command it asked.
    ASSERT_EQ(parallel->groups.size(), 2 * kDevices);
    for (std::size_t line = 0; line < parallel->groups.size(); ++line) {
        const std::string& group = parallel->groups[line];
        const std::size_t device = line % kDevices;
        const std::size_t request = group.find("Request:");
        const std::size_t response = group.find("Response:");
        ASSERT_NE(request, std::string::npos) << group;
        ASSERT_NE(response, std::string::npos) << group;
        EXPECT_LT(request, response);
        EXPECT_EQ(group.find("Request:", request + 1), std::string::npos) << group;
        EXPECT_EQ(TranIdAfter(group, request), TranIdAfter(group, response)) << group;
        const std::string command = " " + CommandHex(kCommands[device]) + " ";
        EXPECT_NE(group.find("Data: 82 " + DeviceAddressHex(device) + command), std::string::npos) << group;
        EXPECT_NE(group.find("Data: 86 " + DeviceAddressHex(device) + command, response), std::string::npos) << group;
    }
    // On a fixed clock the texts are the one-at-a-time run's, byte for byte,
    // in the pane and in the log.
    EXPECT_TRUE(parallel->texts == serial->texts) << parallel->texts;
    EXPECT_TRUE(log == serialLog) << log;
    EXPECT_FALSE(log.empty());

    // Each exchange's events in their order, the exchanges in the file's:
    // its request sent, its reply received, then its end with that reply.
    std::vector<GroupingHost::Told> exchange;
    std::size_t ended = 0;
    for (const GroupingHost::Told& told : parallel->events) {
        if (told.kind == SessionEventKind::Opened) {
            exchange.clear(); // the session's own start
            continue;
        }
        if (told.kind != SessionEventKind::ExchangeEnded) {
            exchange.push_back(told);
            continue;
        }
        ASSERT_EQ(exchange.size(), 2u);
        EXPECT_EQ(exchange[0].kind, SessionEventKind::RequestSent);
        EXPECT_EQ(exchange[1].kind, SessionEventKind::ReplyReceived);
        EXPECT_EQ(exchange[0].tranId, exchange[1].tranId);
        EXPECT_TRUE(told.answered);
        EXPECT_EQ(told.tranId, exchange[0].tranId);
        exchange.clear();
        ++ended;
    }
    EXPECT_EQ(ended, 2 * kDevices);
}

INSTANTIATE_TEST_SUITE_P(Windows, RunnerParallelTest, ::testing::Values(2u, 4u, 8u));

} // namespace

namespace {

class RunnerParallelFailureTest : public RunnerParallelTest {};

// Published messages between the replies are never taken for one: every
// line still gets its own reply.
TEST_F(RunnerParallelFailureTest, PublishedMessagesBetweenTheRepliesAreNoReplies)
{
    const std::unique_ptr<GatewaySimulator> sim =
        StartGateway({}, {ParseSimBurst("000101:1:20"), ParseSimBurst("000106:3:30")});
    GatewaySessionOptions options;
    options.client.sendTimeoutMs = 5000;
    options.client.receiveTimeoutMs = 5000;
    options.clock = &m_clock;
    GroupingHost host(std::move(options), [](uint32_t) {});
    host.runner.SetParallel(4);
    EXPECT_TRUE(host.runner.RunRequestFile(WriteFile(sim->Port())));
    EXPECT_EQ(host.runner.FailedExchanges(), 0u);
    // The published messages read between the lines are shown on their own.
    std::vector<std::string> lines;
    for (const std::string& group : host.groups)
        if (group.find("Request:") != std::string::npos) lines.push_back(group);
    ASSERT_EQ(lines.size(), 2 * kDevices);
    for (std::size_t line = 0; line < lines.size(); ++line) {
        const std::string& group = lines[line];
        EXPECT_EQ(group.find("Published:"), std::string::npos) << group;
        const std::size_t response = group.find("Response:");
        ASSERT_NE(response, std::string::npos) << group;
        EXPECT_EQ(TranIdAfter(group, group.find("Request:")), TranIdAfter(group, response)) << group;
        EXPECT_NE(group.find("Data: 86 " + DeviceAddressHex(line % kDevices), response), std::string::npos) << group;
    }
    sim->Stop();
}

// The third device does not answer: its line fails when its deadline passes
// and the session ends, as with one request at a time; the lines under way
// beside it fail as on a closed socket, each still shown whole in its place,
// and nothing more is sent.
TEST_F(RunnerParallelFailureTest, ALineThatFailsEndsTheFirstPassAndWhatWasUnderWayIsShown)
{
    const std::unique_ptr<GatewaySimulator> sim =
        StartGateway({SimFaultRule{SimFault::NoReply, 0x000103, std::nullopt, 0, 0}});
    GatewaySessionOptions options;
    options.client.sendTimeoutMs = 300;
    options.client.receiveTimeoutMs = 300;
    options.clock = &m_clock;
    GroupingHost host(std::move(options), [](uint32_t) {});
    host.session.AddObserver(host);
    host.runner.SetParallel(4);
    EXPECT_FALSE(host.runner.RunRequestFile(WriteFile(sim->Port())));
    host.session.RemoveObserver(host);
    EXPECT_FALSE(host.session.IsConnected());

    // Lines 1 and 2 answered; line 3 timed out; the lines sent beside it
    // (how many came back before its deadline depends on the machine's
    // speed) each shown whole after it, in order, answered or failed with
    // the session; nothing sent after the failure was known.
    ASSERT_GE(host.groups.size(), 3u);
    ASSERT_LE(host.groups.size(), kDevices);
    std::size_t failed = 0;
    for (std::size_t line = 0; line < host.groups.size(); ++line) {
        const std::string& group = host.groups[line];
        EXPECT_NE(group.find("Data: 82 " + DeviceAddressHex(line)), std::string::npos) << group;
        EXPECT_EQ(group.find("Request:", group.find("Request:") + 1), std::string::npos) << group;
        const bool answered = group.find("Response:") != std::string::npos;
        const bool lost = group.find("Failed getting Hart Response.") != std::string::npos;
        EXPECT_NE(answered, lost) << group;
        if (line < 2) {
            EXPECT_TRUE(answered) << group;
        }
        if (line == 2) {
            EXPECT_TRUE(lost) << group;
        }
        if (lost) ++failed;
    }
    EXPECT_EQ(host.runner.FailedExchanges(), failed);
    std::size_t sent = 0;
    for (const std::vector<uint8_t>& frame : sim->ReceivedFrames())
        if (frame.size() > 6 && frame[0] == 0x82) ++sent;
    EXPECT_EQ(sent, host.groups.size());
    // The session's end is told once, with the exchange that ended it.
    std::size_t closed = 0;
    std::size_t endedBefore = 0;
    for (const GroupingHost::Told& told : host.events) {
        if (told.kind == SessionEventKind::ExchangeEnded && closed == 0) ++endedBefore;
        if (told.kind == SessionEventKind::Closed) ++closed;
    }
    EXPECT_EQ(closed, 1u);
    EXPECT_EQ(endedBefore, 3u);
    sim->Stop();
}

} // namespace
