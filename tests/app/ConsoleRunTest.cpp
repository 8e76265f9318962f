// The console run: the keyboard's one reader over a pipe, and whole console
// runs of the application against the gateway simulator on loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "app/ClientApp.h"
#include "app/CommandLine.h"
#include "app/ConsoleKeyboard.h"
#include "gateway/GatewaySimulator.h"
#include "log/Timestamp.h"
#include "messages/HartMessage.h"
#include "platform/ConsoleKeys.h"
#include "support/CapturedStdout.h"
#include "support/FileSizeLimit.h"
#include "support/FixedClock.h"
#include "support/Ipv4UdpPacket.h"
#include "support/PcapReader.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kDeadline = 5s;

// Waits until condition() holds or the deadline passes; gives whether it held.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = kDeadline)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A pipe whose read end stands in for the keyboard.
class KeyPipe {
public:
    KeyPipe()
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            m_read = ends[0];
            m_write = ends[1];
        }
    }
    ~KeyPipe()
    {
        CloseWriter();
        if (m_read >= 0) ::close(m_read);
    }
    KeyPipe(const KeyPipe&) = delete;
    KeyPipe& operator=(const KeyPipe&) = delete;

    int ReadEnd() const { return m_read; }
    void Type(const std::string& keys) const
    {
        ASSERT_EQ(::write(m_write, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // The end of input.
    void CloseWriter()
    {
        if (m_write >= 0) ::close(m_write);
        m_write = -1;
    }

private:
    int m_read = -1;
    int m_write = -1;
};

// A temporary folder for one test.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("udpt_console_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// --- the keyboard's one reader

// The watcher on a thread of its own, the test in the worker's place.
class KeyboardTest : public ::testing::Test {
protected:
    void StartWatching()
    {
        m_watcher = std::thread([this] {
            keyboard.WatchForStopKey([this] { return finished.load(); }, [this] { ++stops; });
        });
    }
    // The worker's final key, asked for as the console worker asks; a key
    // that never comes ends the input after the deadline (and so reads as none).
    std::optional<char> WorkerKey()
    {
        auto key = std::async(std::launch::async, [this] { return keyboard.PromptForKey(""); });
        if (key.wait_for(kDeadline) != std::future_status::ready) {
            ADD_FAILURE() << "no key reached the worker";
            keys.CloseWriter();
        }
        return key.get();
    }
    void TearDown() override
    {
        finished = true;
        keys.CloseWriter();
        if (m_watcher.joinable()) m_watcher.join();
    }

    KeyPipe keys;
    CConsoleKeyboard keyboard{std::make_unique<CConsoleKeys>(keys.ReadEnd())};
    std::atomic<bool> finished{false};
    std::atomic<int> stops{0};

private:
    std::thread m_watcher;
};

TEST_F(KeyboardTest, QStopsAndEndOfInputIsTheFinalKey)
{
    keys.Type("q");
    keys.CloseWriter();
    StartWatching();
    ASSERT_TRUE(WaitFor([this] { return stops.load() == 1; }));
    EXPECT_EQ(WorkerKey(), std::nullopt);
    finished = true;
}

TEST_F(KeyboardTest, EndOfInputAloneIsTheFinalKey)
{
    keys.CloseWriter();
    StartWatching();
    EXPECT_EQ(WorkerKey(), std::nullopt);
    finished = true;
    EXPECT_EQ(stops.load(), 0);
}

TEST_F(KeyboardTest, TheKeyAfterQIsLeftForTheWorker)
{
    keys.Type("qx");
    StartWatching();
    ASSERT_TRUE(WaitFor([this] { return stops.load() == 1; }));
    // Time for a watcher that wrongly reads on to take the x.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(WorkerKey(), std::optional<char>('x'));
    finished = true;
}

TEST_F(KeyboardTest, OtherKeysAreIgnoredAndOnlyTheFirstQStops)
{
    keys.Type("abQqQ");
    StartWatching();
    ASSERT_TRUE(WaitFor([this] { return stops.load() == 1; }));
    std::this_thread::sleep_for(100ms);
    // After the first Q nothing more was read: the next key is the worker's.
    EXPECT_EQ(WorkerKey(), std::optional<char>('q'));
    EXPECT_EQ(stops.load(), 1);
    finished = true;
}

TEST_F(KeyboardTest, AKeyTypedAfterThePromptGoesToTheWorker)
{
    TempFolder folder;
    CapturedStdout output(folder / "stdout.txt");
    StartWatching();
    auto key = std::async(std::launch::async, [this] { return keyboard.PromptForKey("?"); });
    // Once the prompt shows, the next key is the worker's, even a Q.
    ASSERT_TRUE(WaitFor([&] { return ReadFile(folder / "stdout.txt") == "?"; }));
    keys.Type("q");
    ASSERT_EQ(key.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(key.get(), std::optional<char>('q'));
    finished = true;
    EXPECT_EQ(stops.load(), 0);
}

TEST_F(KeyboardTest, AWaitingWorkerIsLetGoWhenTheWatchEnds)
{
    finished = true;
    StartWatching();
    EXPECT_EQ(WorkerKey(), std::nullopt);
}

TEST(ConsoleKeyboardTest, ReadsItsOwnKeyWhenNobodyWatches)
{
    KeyPipe keys;
    CConsoleKeyboard keyboard(std::make_unique<CConsoleKeys>(keys.ReadEnd()));
    keys.Type("zy");
    EXPECT_EQ(keyboard.PromptAndReadKey(""), std::optional<char>('z'));
    keys.CloseWriter();
    EXPECT_EQ(keyboard.PromptAndReadKey(""), std::optional<char>('y'));
    EXPECT_EQ(keyboard.PromptAndReadKey(""), std::nullopt);
}

// --- whole console runs

const LocalTime kNow = FixedClock::kDefaultTime;

std::string Stamped(const std::string& text)
{
    return FormatTimestamp(kNow, text) + "\r\n\r\n";
}

class ConsoleRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GatewaySimConfig config;
        config.port = 0;
        sim = std::make_unique<GatewaySimulator>(config);
        sim->Start();
    }
    void TearDown() override
    {
        sim->Stop();
    }

    std::string WriteRequestFile(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        std::filesystem::path path = folder / "requests.txt";
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string GatewayLine() const { return "GWIPADDR=127.0.0.1," + std::to_string(sim->Port()); }

    // Starts the application in console mode with the arguments after the
    // program's name, its keys from the pipe and its output captured.
    void Start(std::vector<std::string> arguments, uint32_t receiveTimeoutMs = 300)
    {
        m_arguments = std::move(arguments);
        m_arguments.insert(m_arguments.begin(), "udptalvane");
        m_output = std::make_unique<CapturedStdout>(folder / "stdout.txt");
        m_run = std::async(std::launch::async, [this, receiveTimeoutMs] {
            ClientAppOptions options;
            options.keyDescriptor = keyDescriptor >= 0 ? keyDescriptor : keys.ReadEnd();
            runThread = std::this_thread::get_id();
            if (recordWaitThreads) {
                options.dialog.client.waitHook = [this](const ClientWait&) {
                    std::lock_guard<std::mutex> guard(waitThreadsLock);
                    waitThreads.insert(std::this_thread::get_id());
                    return false;
                };
            }
            options.dialog.client.sendTimeoutMs = 300;
            options.dialog.client.receiveTimeoutMs = receiveTimeoutMs;
            options.dialog.clock = &clock;
            CClientApp app(std::move(options));
            std::vector<char*> argv;
            for (std::string& argument : m_arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            app.InitInstance(static_cast<int>(m_arguments.size()), argv.data());
            return app.ExitInstance();
        });
    }

    // Waits for the end of the run (ending the input when it takes too
    // long), checks its exit status, and gives the console output.
    std::string Finish(int exitStatus = kExitRunOk)
    {
        if (m_run.wait_for(kDeadline) != std::future_status::ready) {
            ADD_FAILURE() << "the console run did not end";
            keys.CloseWriter();
            m_run.wait();
        }
        EXPECT_EQ(m_run.get(), exitStatus);
        return m_output->Take();
    }

    TempFolder folder;
    KeyPipe keys;
    // Keys from here in place of the pipe, when set.
    int keyDescriptor = -1;
    // Which threads the run's waits were told on, when asked for.
    bool recordWaitThreads = false;
    std::mutex waitThreadsLock;
    std::set<std::thread::id> waitThreads;
    std::thread::id runThread;
    FixedClock clock;
    std::unique_ptr<GatewaySimulator> sim;

private:
    std::vector<std::string> m_arguments;
    std::unique_ptr<CapturedStdout> m_output;
    std::future<int> m_run;
};

TEST_F(ConsoleRunTest, QStopsALoopAndTheNextKeyEndsTheRun)
{
    const std::string request = "82,A6,FF,00,00,01,00,00"; // Cmd 0 to the gateway, long address
    Start({"-f", WriteRequestFile({GatewayLine(), "Loop", request, "Sleep=5"})});

    // Passes follow each other until Q.
    ASSERT_TRUE(WaitFor([this] { return sim->ReceivedFrames().size() >= 3; }));
    keys.Type("qx");
    std::string output = Finish();

    std::size_t framesAtEnd = sim->ReceivedFrames().size();
    EXPECT_NE(output.find(Stamped("Looping Request commands....")), std::string::npos);
    const std::string prompt = "Enter any key to exit...";
    ASSERT_GE(output.size(), prompt.size());
    EXPECT_EQ(output.substr(output.size() - prompt.size()), prompt);
    EXPECT_EQ(output.find(prompt), output.size() - prompt.size());
    // Nothing is sent once the run is over.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(sim->ReceivedFrames().size(), framesAtEnd);
}

TEST_F(ConsoleRunTest, AFileWithoutLoopRunsOnceAndEndsAtTheEndOfInput)
{
    Start({WriteRequestFile({GatewayLine(), "02 80 00 00"})});
    keys.CloseWriter();
    std::string output = Finish();

    EXPECT_EQ(sim->ReceivedFrames().size(), 1u);
    const std::string end = Stamped("Disconnected the Gateway socket connection.") + "Enter any key to exit...";
    ASSERT_GE(output.size(), end.size());
    EXPECT_EQ(output.substr(output.size() - end.size()), end);
}

// A file saved with a UTF-8 byte-order mark (as some editors save) plays
// from its first line: the mark is not part of GWIPADDR.
TEST_F(ConsoleRunTest, AFileThatBeginsWithAByteOrderMarkPlaysItsFirstLine)
{
    const std::string path = WriteRequestFile({GatewayLine(), "02 80 00 00"});
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBF" << text;
    Start({path});
    keys.CloseWriter();
    std::string output = Finish();

    EXPECT_EQ(sim->ReceivedFrames().size(), 1u);
    EXPECT_EQ(output.find("Invalid"), std::string::npos) << output;
    EXPECT_NE(output.find(Stamped("Disconnected the Gateway socket connection.")), std::string::npos) << output;
}

struct ConsoleTextCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output;
    int exitStatus;
};

void PrintTo(const ConsoleTextCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConsoleTextTest : public ConsoleRunTest, public ::testing::WithParamInterface<ConsoleTextCase> {};

TEST_P(ConsoleTextTest, PrintsTheTextThenThePromptAndTakesOneKey)
{
    Start(GetParam().arguments);
    // A key, then the end of input: whichever thread reads the key, the run ends.
    keys.Type("k");
    keys.CloseWriter();
    EXPECT_EQ(Finish(GetParam().exitStatus), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleTextTest,
    ::testing::Values(
        ConsoleTextCase{"NoFileName",
                        {"-f"},
                        "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\nEnter any key to exit...",
                        kExitCommandLine},
        ConsoleTextCase{"EmptyArgument",
                        {""},
                        "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\nEnter any key to exit...",
                        kExitCommandLine},
        ConsoleTextCase{"MissingFile",
                        {"-f", "no such dir/requests.txt"},
                        Stamped("Cannot open the Request Commands File:no such dir/requests.txt.") +
                            "Enter any key to exit...",
                        kExitRunFailed},
        ConsoleTextCase{"BlankFileName",
                        {"  "},
                        "Invalid argument. Request Commands File Name is empty.Enter any key to exit...",
                        kExitRunFailed},
        ConsoleTextCase{"PassesWithoutANumber",
                        {"-f", "requests.txt", "--passes", "many"},
                        "Invalid command line: --passes needs a number of passes (0 or more), not 'many'.\r\n"
                        "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\nEnter any key to exit...",
                        kExitCommandLine},
        ConsoleTextCase{"CaptureWithoutAFile",
                        {"-f", "requests.txt", "--capture"},
                        "Invalid command line: --capture needs a value.\r\n"
                        "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\nEnter any key to exit...",
                        kExitCommandLine},
        ConsoleTextCase{"DecodeWithAValue",
                        {"--decode=on", "requests.txt"},
                        "Invalid command line: --decode takes no value.\r\n"
                        "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\nEnter any key to exit...",
                        kExitCommandLine}),
    [](const ::testing::TestParamInfo<ConsoleTextCase>& info) { return std::string(info.param.name); });

// --- the options of our own

TEST_F(ConsoleRunTest, HelpAndVersionPrintTheirTextAndEndWithoutAKey)
{
    // No key is typed and the input stays open: a run that waited would not end.
    Start({"--help", "-f", WriteRequestFile({GatewayLine(), "02 80 00 00"})});
    EXPECT_EQ(Finish(), CommandLineHelpText());
    Start({"--version"});
    EXPECT_EQ(Finish(), "UdpTalvane 1.0\n");
    EXPECT_TRUE(sim->ReceivedDatagrams().empty());
}

class ConsolePassesTest : public ConsoleRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConsolePassesTest, StopsALoopAfterThatManyLoopPasses)
{
    const int passes = GetParam();
    const std::string request = "82,A6,FF,00,00,01,00,00"; // Cmd 0 to the gateway, long address
    Start({"--passes", std::to_string(passes), "-f", WriteRequestFile({GatewayLine(), "Loop", request, "Sleep=5"})});
    // At the end of the input the final key is there at once.
    keys.CloseWriter();
    std::string output = Finish();

    // The first pass sends the request once, each loop pass once more.
    EXPECT_EQ(sim->ReceivedFrames().size(), static_cast<std::size_t>(1 + passes));
    std::size_t looping = 0;
    const std::string mark = Stamped("Looping Request commands....");
    for (auto at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) ++looping;
    EXPECT_EQ(looping, static_cast<std::size_t>(passes));
    const std::string end = Stamped("Sleep: 5 ms.") + "Enter any key to exit...";
    ASSERT_GE(output.size(), end.size());
    EXPECT_EQ(output.substr(output.size() - end.size()), end);
}

INSTANTIATE_TEST_SUITE_P(Passes, ConsolePassesTest, ::testing::Values(0, 1, 3));

TEST_F(ConsoleRunTest, DecodeExplainsEveryHartResponseButNotTheSessionResponse)
{
    Start({"--decode", WriteRequestFile({GatewayLine(), "02 80 00 00", "82,A6,FF,00,00,01,00,00"})});
    keys.CloseWriter();
    std::string output = Finish();

    // The entries, each ended by an empty line.
    std::vector<std::string> entries;
    for (std::size_t start = 0, end; (end = output.find("\r\n\r\n", start)) != std::string::npos; start = end + 4)
        entries.push_back(output.substr(start, end - start));
    const std::string response = FormatTimestamp(kNow, "Response: HartMessage Header: Ver: 1, MsgType: 1, MsgId: ");
    std::size_t hartResponses = 0;
    std::size_t decoded = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].rfind("Decoded: ", 0) == 0) {
            ++decoded;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(entries[i - 1].rfind(response + "3,", 0), 0u) << entries[i - 1];
            EXPECT_EQ(entries[i].rfind("Decoded: Cmd 0 ", 0), 0u) << entries[i];
        }
        if (entries[i].rfind(response + "3,", 0) == 0) ++hartResponses;
        if (entries[i].rfind(response + "0,", 0) == 0 && i + 1 < entries.size()) {
            EXPECT_NE(entries[i + 1].rfind("Decoded: ", 0), 0u);
        }
    }
    EXPECT_EQ(hartResponses, 2u);
    EXPECT_EQ(decoded, 2u);
}

TEST_F(ConsoleRunTest, CaptureWritesEveryDatagramOfTheRun)
{
    const std::string capture = (folder / "run.pcap").string();
    Start({"--capture", capture, "-f", WriteRequestFile({GatewayLine(), "02 80 00 00"})});
    keys.CloseWriter();
    Finish();
    // The session's request and response, the request line's and its
    // response, and the run's end: the session close and its answer.
    const std::vector<CapturedPacket> packets = ReadCapturePackets(capture);
    ASSERT_EQ(packets.size(), 6u);
    for (std::size_t at : {4u, 5u}) {
        const std::vector<uint8_t> message = ParseIpv4UdpPacket(packets[at].bytes).payload;
        ASSERT_EQ(message.size(), 8u); // a header, no data
        EXPECT_EQ(message[2], kMsgIdSessionClose);
    }
    EXPECT_EQ(sim->SessionCount(), 0u);
}

// --stats: the exchanges of the run by outcome, said before the final key;
// the session's own requests (its initiate and close) are no exchanges.
TEST_F(ConsoleRunTest, StatsSayTheRunsExchangesByOutcomeBeforeTheFinalKey)
{
    Start({"--stats", "-f", WriteRequestFile({GatewayLine(), "02 80 00 00", "02 80 00 00"})});
    keys.CloseWriter();
    const std::string output = Finish();
    const std::string end = Stamped("Disconnected the Gateway socket connection.") +
                            "Exchanges: 2 sent, 2 answered, 0 dropped, 0 failed.\r\n\r\nEnter any key to exit...";
    ASSERT_GE(output.size(), end.size()) << output;
    EXPECT_EQ(output.substr(output.size() - end.size()), end) << output;
}

TEST_F(ConsoleRunTest, ACaptureFileThatCannotBeCreatedEndsTheRunBeforeItStarts)
{
    Start({"--capture=" + (folder / "no such dir" / "run.pcap").string(), WriteRequestFile({GatewayLine()})});
    keys.CloseWriter();
    std::string output = Finish(kExitRunFailed);

    const std::string start = FormatTimestamp(kNow, "Cannot create the capture file ");
    const std::string end = ".\r\n\r\nEnter any key to exit...";
    EXPECT_EQ(output.rfind(start, 0), 0u) << output;
    ASSERT_GE(output.size(), end.size());
    EXPECT_EQ(output.substr(output.size() - end.size()), end);
    EXPECT_EQ(output.find("\r\n\r\n"), output.size() - end.size() + 1);
    EXPECT_TRUE(sim->ReceivedDatagrams().empty());
}

} // namespace

// The run's log file stops taking entries (it is at its size cap): the
// console gets one line that says why, the echo goes on, nothing more reaches
// the file, and the run ends as after a file error.
TEST_F(ConsoleRunTest, AFailingLogWriteEndsTheRunWithStatusOne)
{
    const std::filesystem::path log = folder / "full.log";
    std::ofstream(log, std::ios::binary) << std::string(1 << 16, 'x');
    const std::string request = "82,A6,FF,00,00,01,00,00";
    const std::string file = WriteRequestFile({"LogFileName=" + log.string(), GatewayLine(), "Loop", request});
    std::string output;
    {
        FileSizeLimit limit(std::filesystem::file_size(log));
        ASSERT_TRUE(limit.Active());
        keys.CloseWriter(); // the end of input is the final key
        Start({"--passes=3", file});
        output = Finish(kExitRunFailed);
    }

    const std::string stopped = Stamped("Logging stopped: cannot write to " + log.string() + ": File too large.");
    EXPECT_NE(output.find(Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                                  std::to_string(sim->Port()) + ".") +
                          stopped),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find(stopped), output.rfind(stopped));
    EXPECT_EQ(output.find("Looping Request commands...."), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(log), 1u << 16);
}

namespace {

std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::size_t SessionClosesReceived(const GatewaySimulator& sim)
{
    std::size_t count = 0;
    for (const std::vector<uint8_t>& datagram : sim.ReceivedDatagrams())
        if (datagram.size() >= 3 && datagram[2] == kMsgIdSessionClose) ++count;
    return count;
}

const std::string kGatewayCmd0Line = "82,A6,FF,00,00,01,00,00"; // Cmd 0 to the gateway, long address
const SimFaultRule kGatewayNoReply{SimFault::NoReply, 0x000001, std::nullopt, 0, 0};

// A loop whose exchanges start failing (the gateway stops answering): the
// run goes on to its stop, and its exit status says that exchanges failed.
TEST_F(ConsoleRunTest, ALoopWhoseExchangesFailedEndsWithStatusThree)
{
    Start({"-f", WriteRequestFile({GatewayLine(), "Loop", kGatewayCmd0Line, "Sleep=5"})});
    EXPECT_TRUE(WaitFor([this] { return sim->ReceivedFrames().size() >= 2; }));
    sim->SetFaults({kGatewayNoReply});
    const std::size_t framesBefore = sim->ReceivedFrames().size();
    // Once the unanswered request has gone out, Q ends the run after its
    // pass (the run ends in any case, so nothing is left running).
    EXPECT_TRUE(WaitFor([&] { return sim->ReceivedFrames().size() > framesBefore; }));
    keys.Type("qx");
    std::string output = Finish(kExitExchangesFailed);
    EXPECT_EQ(CountOf(output, "Get HART Response failed. Error: 11."), 1u) << output;
}

// The first SIGTERM cuts the wait for a reply that never comes short, as
// Esc does in the window; the run's closing steps run (the session close
// reaches the gateway, the log file ends whole) and no key is awaited. The
// exit status is 128 + the signal (the program itself then ends by it).
TEST_F(ConsoleRunTest, ASignalEndsTheRunAtOnceWithItsClosingSteps)
{
    sim->SetFaults({kGatewayNoReply});
    const std::filesystem::path log = folder / "run.log";
    // Only the signal ends the wait: the time-out is longer than the test waits.
    Start({"-f", WriteRequestFile({GatewayLine(), "LogFileName=" + log.string(), kGatewayCmd0Line, "Sleep=1"})},
          60000);
    // The request waits for its reply (the signal catch is in place before any exchange).
    ASSERT_TRUE(WaitFor([this] { return sim->ReceivedFrames().size() == 1; }));
    ASSERT_EQ(::raise(SIGTERM), 0);
    std::string output = Finish(128 + SIGTERM);

    EXPECT_EQ(CountOf(output, "Get HART Response cancelled by the user.."), 1u) << output;
    const std::string end = Stamped("Failed sending Request.") + Stamped("Disconnected the Gateway socket connection.") +
                            Stamped("Stop logging and closing the Log File.");
    ASSERT_GE(output.size(), end.size());
    EXPECT_EQ(output.substr(output.size() - end.size()), end) << output;
    EXPECT_EQ(output.find("Enter any key to exit..."), std::string::npos);
    // The simulator takes the close on its own thread.
    EXPECT_TRUE(WaitFor([this] { return SessionClosesReceived(*sim) >= 1 && sim->SessionCount() == 0; }));
    EXPECT_EQ(SessionClosesReceived(*sim), 1u);
    EXPECT_EQ(sim->SessionCount(), 0u);
    const std::string logged = ReadFile(log);
    ASSERT_GE(logged.size(), end.size());
    EXPECT_EQ(logged.substr(logged.size() - end.size()), end);
    EXPECT_EQ(sim->ReceivedFrames().size(), 1u);
}

// A signal while the worker waits for its final key ends that wait too.
TEST_F(ConsoleRunTest, ASignalAtThePromptEndsTheRunWithoutAKey)
{
    Start({"-f", WriteRequestFile({"Sleep=1"})});
    const std::string prompt = "Enter any key to exit...";
    ASSERT_TRUE(WaitFor([&] {
        const std::string shown = ReadFile(folder / "stdout.txt");
        return shown.size() >= prompt.size() && shown.compare(shown.size() - prompt.size(), prompt.size(), prompt) == 0;
    }));
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_EQ(Finish(128 + SIGHUP), Stamped("Sleep: 1 ms.") + prompt);
}

// With its input from the null device no key can come: the run is played
// on the thread that started it, with no watch, and ends as with the end of
// the input, after the prompt; a signal still cuts a wait short.
TEST_F(ConsoleRunTest, WithItsInputFromTheNullDeviceTheStartingThreadPlaysTheRun)
{
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    keyDescriptor = null;
    recordWaitThreads = true;
    Start({"-f", WriteRequestFile({GatewayLine(), "Loop", kGatewayCmd0Line}), "--passes", "2"});
    std::string output = Finish();
    EXPECT_EQ(CountOf(output, "Looping Request commands...."), 2u) << output;
    const std::string prompt = "Enter any key to exit...";
    ASSERT_GE(output.size(), prompt.size());
    EXPECT_EQ(output.substr(output.size() - prompt.size()), prompt);
    EXPECT_EQ(sim->ReceivedFrames().size(), 3u);
    {
        std::lock_guard<std::mutex> guard(waitThreadsLock);
        EXPECT_EQ(waitThreads, std::set<std::thread::id>{runThread});
    }

    sim->SetFaults({kGatewayNoReply});
    Start({"-f", WriteRequestFile({GatewayLine(), kGatewayCmd0Line, "Sleep=1"})}, 60000);
    ASSERT_TRUE(WaitFor([this] { return sim->ReceivedFrames().size() == 4; }));
    ASSERT_EQ(::raise(SIGTERM), 0);
    output = Finish(128 + SIGTERM);
    EXPECT_EQ(CountOf(output, "Get HART Response cancelled by the user.."), 1u) << output;
    EXPECT_EQ(output.find(prompt), std::string::npos);
    ::close(null);
}

} // namespace
