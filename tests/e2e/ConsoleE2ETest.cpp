// The udptalvane program in console mode, end to end: the real binary under a
// pseudo-terminal and behind pipes, against the real gateway simulator program
// on a free loopback port. Every wait has a deadline; a child that overstays
// is killed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/UdpSocket.h"
#include "support/FifoFeeder.h"
#include "support/MqttBroker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define UDPT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define UDPT_TEST_SANITIZED 1
#endif
#endif

namespace {

// Under a sanitizer its runtime may run threads of its own in the program.
#ifdef UDPT_TEST_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kDeadline = 20s;
const std::string kPrompt = "Enter any key to exit...";
const std::string kEntryEnd = "\r\n\r\n";
// The program's timestamp: month/day/year hour:minute:second:milliseconds.
const std::string kStamp = R"(\d{2}/\d{2}/\d{4} \d{2}:\d{2}:\d{2}:\d{2,3} )";

// A program run with its console on a pseudo-terminal or on pipes. Its
// output is collected as it comes; the child is killed if it is still
// running when the object goes.
class ChildProcess {
public:
    // NullInput: output through a pipe as with Pipes, the input the null
    // device (as a script or a service starts the program).
    enum class Console { Terminal, Pipes, NullInput };

    // With a file size limit, the child runs under it (RLIMIT_FSIZE) with
    // SIGXFSZ at its default action, so what happens past it is the
    // program's own doing.
    // With errorsApart, standard error goes to a pipe of its own
    // (ErrorOutput) instead of where standard output goes.
    ChildProcess(std::vector<std::string> arguments, const std::filesystem::path& folder, Console console,
                 std::optional<rlim_t> fileSizeLimit = std::nullopt, bool errorsApart = false)
    {
        bool ready = console == Console::Terminal ? OpenTerminal() : OpenPipes(console == Console::NullInput);
        if (ready && errorsApart) ready = OpenErrorPipe();
        if (!ready) {
            ADD_FAILURE() << "no console for the child";
            return;
        }

        // Everything the child needs is made before the fork: after it the
        // child only makes system calls.
        std::string folderText = folder.string();
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const char* terminalName = m_terminalName.empty() ? nullptr : m_terminalName.c_str();

        m_pid = ::fork();
        if (m_pid == 0) {
            if (terminalName) {
                // A session of its own, with the terminal as its controlling
                // terminal, so that Ctrl-C there reaches it.
                ::setsid();
                int terminal = ::open(terminalName, O_RDWR);
                if (terminal < 0) ::_exit(126);
                ::dup2(terminal, 0);
                ::dup2(terminal, 1);
                ::dup2(terminal, 2);
            } else {
                ::dup2(m_childIn, 0);
                ::dup2(m_childOut, 1);
                ::dup2(m_childOut, 2);
            }
            if (m_childErrors >= 0) ::dup2(m_childErrors, 2);
            if (::chdir(folderText.c_str()) != 0) ::_exit(126);
            if (fileSizeLimit) {
                struct sigaction defaultAction {};
                defaultAction.sa_handler = SIG_DFL;
                rlimit limit{};
                if (::sigaction(SIGXFSZ, &defaultAction, nullptr) != 0 || ::getrlimit(RLIMIT_FSIZE, &limit) != 0)
                    ::_exit(126);
                limit.rlim_cur = *fileSizeLimit;
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (m_pid < 0) ADD_FAILURE() << "fork failed";
        if (!terminalName) {
            ::close(m_childIn);
            ::close(m_childOut);
            m_childIn = m_childOut = -1;
        }
        if (m_childErrors >= 0) {
            ::close(m_childErrors);
            m_childErrors = -1;
        }
    }

    ~ChildProcess()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        for (int descriptor : {m_input, m_output, m_childIn, m_childOut, m_terminalSide, m_errors, m_childErrors})
            if (descriptor >= 0) ::close(descriptor);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Keys for the program.
    void Type(std::string_view keys)
    {
        ASSERT_GE(m_input, 0);
        ASSERT_EQ(::write(m_input, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // The end of the program's input (pipes only).
    void CloseInput()
    {
        if (m_input >= 0) ::close(m_input);
        m_input = -1;
    }
    // Only while it has not been reaped: its id may be another's by then.
    void Signal(int signalNumber) const
    {
        if (!m_status) ::kill(m_pid, signalNumber);
    }
    // How many threads the program runs now (0 when that cannot be read).
    std::size_t ThreadCount() const
    {
        std::error_code error;
        std::size_t count = 0;
        for (std::filesystem::directory_iterator it("/proc/" + std::to_string(m_pid) + "/task", error), end;
             !error && it != end; it.increment(error))
            ++count;
        return error ? 0 : count;
    }

    // Collects output until done(output) holds; false when the deadline
    // passed first.
    bool ReadUntil(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit = kDeadline)
    {
        auto end = Clock::now() + limit;
        while (!done(m_collected)) {
            if (Clock::now() > end) return false;
            if (!ReadSome(10)) std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    bool ReadUntilContains(const std::string& text, std::size_t times = 1)
    {
        return ReadUntil([&](const std::string& output) { return Count(output, text) >= times; });
    }

    // Waits for the program to end, collecting its output; gives its wait
    // status, or none (and kills it) when the deadline passed.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit = kDeadline)
    {
        auto end = Clock::now() + limit;
        while (!m_status) {
            int status = 0;
            pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_status = status;
                break;
            }
            if (Clock::now() > end) {
                ADD_FAILURE() << "the program did not end; output so far:\n" << m_collected;
                ::kill(m_pid, SIGKILL);
                // Reaped: nothing signals or waits for its id again.
                if (::waitpid(m_pid, &status, 0) == m_pid) m_status = status;
                return std::nullopt;
            }
            if (!ReadSome(10)) std::this_thread::sleep_for(5ms);
        }
        while (ReadSome(0)) {
        }
        return m_status;
    }

    const std::string& Output() const { return m_collected; }
    // Standard error, when it goes apart (errorsApart).
    const std::string& ErrorOutput() const { return m_collectedErrors; }
    // The terminal's own side, to look at its mode.
    int TerminalSide() const { return m_terminalSide; }

    static std::size_t Count(const std::string& text, const std::string& part)
    {
        std::size_t count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
        return count;
    }

private:
    bool OpenTerminal()
    {
        int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0) return false;
        m_input = master;
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        const char* name = ::ptsname(master);
        if (!name) return false;
        m_terminalName = name;
        // The parent keeps the terminal's side open too, so that reading the
        // program's side never fails while the child starts or after it ends.
        m_terminalSide = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_terminalSide < 0) return false;
        termios mode{};
        if (::tcgetattr(m_terminalSide, &mode) != 0) return false;
        // The program's CR LF exactly as written: no output processing.
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        if (::tcsetattr(m_terminalSide, TCSANOW, &mode) != 0) return false;
        m_output = ::fcntl(master, F_DUPFD_CLOEXEC, 0);
        return m_output >= 0;
    }

    bool OpenPipes(bool nullInput)
    {
        int in[2] = {-1, -1}, out[2];
        if (nullInput) {
            in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (in[0] < 0) return false;
        } else if (::pipe2(in, O_CLOEXEC) != 0) {
            return false;
        }
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            if (in[1] >= 0) ::close(in[1]);
            return false;
        }
        // The child's ends are dup2'ed onto 0, 1 and 2, which clears their
        // close-on-exec flag there.
        m_childIn = in[0];
        m_input = in[1];
        m_output = out[0];
        m_childOut = out[1];
        return true;
    }

    bool OpenErrorPipe()
    {
        int errors[2];
        if (::pipe2(errors, O_CLOEXEC) != 0) return false;
        m_errors = errors[0];
        m_childErrors = errors[1];
        return true;
    }

    // Reads what is there within the time; false when nothing came.
    bool ReadSome(int timeoutMs)
    {
        if (m_output < 0 && m_errors < 0) return false;
        pollfd ready[2] = {{m_output, POLLIN, 0}, {m_errors, POLLIN, 0}};
        if (::poll(ready, 2, timeoutMs) <= 0) return false;
        bool any = false;
        for (auto [descriptor, collected] : {std::pair{&m_output, &m_collected}, std::pair{&m_errors, &m_collectedErrors}}) {
            const pollfd& state = descriptor == &m_output ? ready[0] : ready[1];
            if (*descriptor < 0 || state.revents == 0) continue;
            char buffer[4096];
            ssize_t count = ::read(*descriptor, buffer, sizeof buffer);
            if (count <= 0) {
                ::close(*descriptor);
                *descriptor = -1;
                continue;
            }
            collected->append(buffer, static_cast<std::size_t>(count));
            any = true;
        }
        return any;
    }

    pid_t m_pid = -1;
    std::optional<int> m_status;
    int m_input = -1;     // our end for the program's input
    int m_output = -1;    // our end for the program's output
    int m_childIn = -1;   // the child's ends before the fork
    int m_childOut = -1;
    int m_terminalSide = -1;
    int m_errors = -1;      // our end for the program's standard error (errorsApart)
    int m_childErrors = -1;
    std::string m_terminalName;
    std::string m_collected;
    std::string m_collectedErrors;
};

std::string Escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The entries of the console output (each ended by CR LF CR LF) and what
// follows the last of them.
std::vector<std::string> Entries(const std::string& output, std::string& rest)
{
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (auto end = output.find(kEntryEnd); end != std::string::npos; end = output.find(kEntryEnd, start)) {
        entries.push_back(output.substr(start, end - start));
        start = end + kEntryEnd.size();
    }
    rest = output.substr(start);
    return entries;
}

// Patterns of the entries of a run.
std::string Stamped(const std::string& text)
{
    return kStamp + Escaped(text);
}
std::string Rendering(const std::string& side, int msgType, int msgId, const std::string& data)
{
    std::string head = side == "Request" ? "Request:  " : "Response: ";
    return kStamp + Escaped(head + "HartMessage Header: Ver: 1, MsgType: " + std::to_string(msgType) +
                            ", MsgId: " + std::to_string(msgId) + ", Header Status (hex): 00") +
           R"(\r\nTranId: \d+, Data ByteCount: \d+\r\nData: )" + data;
}
const std::string kAnyData = "([0-9A-F]{2} )+";

void ExpectEntries(const std::vector<std::string>& entries, const std::vector<std::string>& patterns)
{
    ASSERT_EQ(entries.size(), patterns.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        EXPECT_TRUE(std::regex_match(entries[i], std::regex(patterns[i]))) << "entry " << i << ":\n"
                                                                            << entries[i] << "\npattern:\n"
                                                                            << patterns[i];
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class ConsoleE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        std::random_device random;
        m_folder = std::filesystem::temp_directory_path() /
                   ("udpt_e2e_" + std::to_string(random()) + "_" + std::to_string(random()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        if (m_gateway) {
            m_gateway->Signal(SIGTERM);
            m_gateway->WaitForExit();
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    // Starts the simulator on a free port (printing every datagram when
    // verbose); gives the port.
    int StartGateway(bool verbose = false, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> arguments{UDPT_GATEWAY_BINARY, "--address", "127.0.0.1", "--port", "0"};
        if (verbose) arguments.push_back("--verbose");
        arguments.insert(arguments.end(), options.begin(), options.end());
        m_gateway = std::make_unique<ChildProcess>(std::move(arguments), m_folder, ChildProcess::Console::Pipes);
        static const std::regex listening(R"(udptalvane-gateway listening on (?:DTLS )?127\.0\.0\.1:(\d+)\n)");
        std::smatch found;
        bool started = m_gateway->ReadUntil([&](const std::string& output) {
            return std::regex_search(output, found, listening);
        });
        EXPECT_TRUE(started) << m_gateway->Output();
        return started ? std::stoi(found[1].str()) : 0;
    }

    // A copy of an example file in the test's folder that names the port.
    std::string CopyExample(const std::string& name, int port)
    {
        std::string text = ReadBytes(std::filesystem::path(UDPT_EXAMPLES_DIR) / name);
        const std::string line = "GWIPADDR=127.0.0.1,20004\r\n";
        auto at = text.find(line);
        EXPECT_NE(at, std::string::npos) << name << " names no gateway at 127.0.0.1,20004";
        if (at != std::string::npos) text.replace(at, line.size(), "GWIPADDR=127.0.0.1," + std::to_string(port) + "\r\n");
        std::ofstream(m_folder / name, std::ios::binary) << text;
        return name;
    }

    std::unique_ptr<ChildProcess> Run(std::vector<std::string> arguments, ChildProcess::Console console,
                                      std::optional<rlim_t> fileSizeLimit = std::nullopt, bool errorsApart = false)
    {
        arguments.insert(arguments.begin(), UDPT_BINARY);
        return std::make_unique<ChildProcess>(std::move(arguments), m_folder, console, fileSizeLimit, errorsApart);
    }
    // The same, with standard error apart from standard output.
    std::unique_ptr<ChildProcess> RunWithErrorsApart(std::vector<std::string> arguments, ChildProcess::Console console)
    {
        arguments.insert(arguments.begin(), UDPT_BINARY);
        return std::make_unique<ChildProcess>(std::move(arguments), m_folder, console, std::nullopt, true);
    }

    const std::filesystem::path& Folder() const { return m_folder; }
    ChildProcess& Gateway() { return *m_gateway; }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_gateway;
};

bool ExitedWith(const std::optional<int>& status, int code)
{
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

// The key mode of the terminal is the program's own business: afterwards the
// terminal reads lines and echoes again.
void ExpectLineModeRestored(int terminal)
{
    termios mode{};
    ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
    EXPECT_NE(mode.c_lflag & ICANON, 0u);
    EXPECT_NE(mode.c_lflag & ECHO, 0u);
}

TEST_F(ConsoleE2ETest, AFileWithoutLoopRunsOnceThenAKeyEndsIt)
{
    int port = StartGateway();
    auto program = Run({"-f", CopyExample("identify-gateway.txt", port)}, ChildProcess::Console::Terminal);
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("x");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));

    std::string rest;
    std::vector<std::string> entries = Entries(program->Output(), rest);
    // The key is neither echoed nor followed by anything.
    EXPECT_EQ(rest, kPrompt);
    ExpectEntries(entries,
                  {
                      Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                              std::to_string(port) + "."),
                      Rendering("Request", 0, 0, "01 00 09 27 C0 "),
                      Rendering("Response", 1, 0, "01 00 09 27 C0 "),
                      Rendering("Request", 0, 3, "02 80 00 00 82 "),
                      Rendering("Response", 1, 3, kAnyData),
                      Rendering("Request", 0, 3, "82 A6 0A 00 01 01 00 00 2E "),
                      Rendering("Response", 1, 3, kAnyData),
                      Stamped("Disconnected the Gateway socket connection."),
                      Stamped("Stop logging and closing the Log File."),
                  });

    // The log file holds every entry from its LogFileName line on.
    std::string logged;
    for (std::size_t i = 3; i < entries.size(); ++i) logged += entries[i] + kEntryEnd;
    EXPECT_EQ(ReadBytes(Folder() / "identify-gateway.log"), logged);
    ExpectLineModeRestored(program->TerminalSide());
}

// The inventory example reads every part of the inventory from each of the
// simulator's devices.
TEST_F(ConsoleE2ETest, TheInventoryExampleKeepsEveryDeviceOfTheSimulator)
{
    int port = StartGateway();
    auto program = Run({"--inventory", "plant.csv", CopyExample("inventory.txt", port)}, ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 0)) << program->Output();
    const std::string inventory = ReadBytes(Folder() / "plant.csv");
    const std::regex row(R"(\r\n(26[0-9A-F]{8}),\d+,[^,]*,\d+,\d+,\d,\d+,\d+,([^,]+),([^,]+),[^,]+,)"
                         R"(\d{4}-\d\d-\d\d,\d+,)");
    std::vector<std::string> tags;
    for (std::sregex_iterator at(inventory.begin(), inventory.end(), row), end; at != end; ++at)
        tags.push_back((*at)[2].str());
    EXPECT_EQ(tags, (std::vector<std::string>{"PT-101", "TT-102", "LT-103"})) << inventory;
}

// A program killed while it publishes to a broker leaves its status
// "offline" there: the will, fixed before its first connection.
TEST_F(ConsoleE2ETest, TheBrokerSaysOfflineForAProgramThatWasKilled)
{
    if (!MqttBroker::Installed())
        GTEST_SKIP() << "mosquitto and mosquitto-clients are not installed (scripts/setup.sh installs them): "
                        "the broker tests are skipped";
    MqttBroker broker(Folder());
    ASSERT_TRUE(broker.Start());
    auto live = broker.Subscribe("udptalvane", "will.txt");
    int port = StartGateway();
    auto program = Run({"--mqtt", broker.Url(), "--mqtt-client-id", "killed", CopyExample("loop-read-pv.txt", port)},
                       ChildProcess::Console::Pipes);
    ASSERT_TRUE(live->WaitFor("1 udptalvane/killed/status online"));
    ASSERT_TRUE(live->WaitFor("/PV {"));
    program->Signal(SIGKILL);
    program->WaitForExit();
    EXPECT_TRUE(live->WaitFor("1 udptalvane/killed/status offline"));
}

// The identify example saved with LF line ends runs as the example does.
TEST_F(ConsoleE2ETest, AFileWithLfLineEndsRunsLikeItsCrLfOriginal)
{
    int port = StartGateway();
    const std::string name = CopyExample("identify-gateway.txt", port);
    std::string text = ReadBytes(Folder() / name);
    std::erase(text, '\r');
    std::ofstream(Folder() / "lf.txt", std::ios::binary) << text;
    auto program = Run({"lf.txt"}, ChildProcess::Console::Pipes);
    program->CloseInput();
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));
    std::string rest;
    std::vector<std::string> entries = Entries(program->Output(), rest);
    EXPECT_EQ(rest, kPrompt);
    ASSERT_EQ(entries.size(), 9u) << program->Output();
    EXPECT_TRUE(std::regex_match(entries.back(), std::regex(Stamped("Stop logging and closing the Log File."))));
    EXPECT_TRUE(std::filesystem::exists(Folder() / "identify-gateway.log"));
}

TEST_F(ConsoleE2ETest, QStopsALoopOnATerminalAndTheNextKeyEndsIt)
{
    int port = StartGateway();
    auto program = Run({CopyExample("loop-read-pv.txt", port)}, ChildProcess::Console::Terminal);
    ASSERT_TRUE(program->ReadUntilContains("Looping Request commands....", 2)) << program->Output();
    // Other keys do nothing; Q stops the loop after the pass under way.
    program->Type("aq");
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    std::size_t passes = ChildProcess::Count(program->Output(), "Looping Request commands....");
    program->Type("x");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));

    const std::string& output = program->Output();
    EXPECT_EQ(ChildProcess::Count(output, "Looping Request commands...."), passes);
    EXPECT_EQ(ChildProcess::Count(output, kPrompt), 1u);
    // After the key the dialog goes, closing the file's own log.
    std::string afterPrompt = output.substr(output.find(kPrompt) + kPrompt.size());
    EXPECT_TRUE(std::regex_match(afterPrompt, std::regex(Stamped("Stop logging messages and closing the Log File.") +
                                                         R"(\r\n\r\n)")))
        << afterPrompt;
    std::string rest;
    std::vector<std::string> entries = Entries(output.substr(0, output.find(kPrompt)), rest);
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(std::regex_match(entries.back(), std::regex(Stamped("Sleep: 500 ms.")))) << entries.back();
    ExpectLineModeRestored(program->TerminalSide());
}

TEST_F(ConsoleE2ETest, CtrlCEndsALoopAndRestoresTheTerminal)
{
    int port = StartGateway();
    auto program = Run({CopyExample("loop-read-pv.txt", port)}, ChildProcess::Console::Terminal);
    ASSERT_TRUE(program->ReadUntilContains("Looping Request commands....")) << program->Output();
    program->Type("\x03");
    auto status = program->WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT);
    ExpectLineModeRestored(program->TerminalSide());
}

struct SignalCase {
    const char* name;
    int signalNumber;
    ChildProcess::Console console;
};

void PrintTo(const SignalCase& c, std::ostream* out)
{
    *out << c.name;
}

// The session close, as the simulator prints what it received: version 1,
// a request, message id 1.
const std::string kSessionCloseReceived = R"(\nrx \S+ 01 00 01 00 )";

class EndingSignalTest : public ConsoleE2ETest, public ::testing::WithParamInterface<SignalCase> {
protected:
    std::size_t SessionClosesReceived()
    {
        const std::regex close(kSessionCloseReceived);
        const std::string& output = Gateway().Output();
        return static_cast<std::size_t>(
            std::distance(std::sregex_iterator(output.begin(), output.end(), close), std::sregex_iterator()));
    }
};

// The first SIGTERM, SIGINT or SIGHUP ends the run at once with its goodbye:
// the wait for a reply that never comes (it would last 30 s) is cut short
// and said as Esc's cancel is in the window, the run's closing steps run
// (the session close reaches the gateway, the log file ends whole), no key
// is awaited, the terminal reads lines again, and the program ends by that
// signal (exit status 128 + the signal in a shell).
TEST_P(EndingSignalTest, TheFirstSignalCutsTheWaitShortAndClosesTheSession)
{
    const SignalCase& c = GetParam();
    const int port = StartGateway(true, {"--fault", "no-reply@dev=0x000101"});
    std::ofstream(Folder() / "run.txt", std::ios::binary)
        << "GWIPADDR=127.0.0.1," << port << "\r\nLogFileName=run.log\r\n82,A6,0A,00,01,01,03,00\r\nSleep=1\r\n";
    auto program = Run({"-f", "run.txt"}, c.console);
    // The device's request is shown once its reply has been awaited a while.
    ASSERT_TRUE(program->ReadUntilContains("Request: ", 2)) << program->Output();
    const auto signalled = Clock::now();
    program->Signal(c.signalNumber);
    auto status = program->WaitForExit();
    EXPECT_LT(Clock::now() - signalled, 5s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signalNumber) << *status << program->Output();

    const std::string& output = program->Output();
    EXPECT_EQ(ChildProcess::Count(output, "Get HART Response cancelled by the user.."), 1u) << output;
    std::string rest;
    std::vector<std::string> entries = Entries(output, rest);
    EXPECT_EQ(rest, ""); // no prompt
    ASSERT_GE(entries.size(), 3u) << output;
    const std::vector<std::string> closing(entries.end() - 3, entries.end());
    ExpectEntries(closing, {Stamped("Failed sending Request."), Stamped("Disconnected the Gateway socket connection."),
                            Stamped("Stop logging and closing the Log File.")});
    std::string logged;
    for (const std::string& entry : closing) logged += entry + kEntryEnd;
    const std::string log = ReadBytes(Folder() / "run.log");
    ASSERT_GE(log.size(), logged.size());
    EXPECT_EQ(log.substr(log.size() - logged.size()), logged);
    EXPECT_TRUE(Gateway().ReadUntil([&](const std::string&) { return SessionClosesReceived() >= 1; }))
        << Gateway().Output();
    if (c.console == ChildProcess::Console::Terminal) ExpectLineModeRestored(program->TerminalSide());
}

// A loop ended by a signal closes what its file opened, as a loop that ends
// in the window does, and tells the gateway.
TEST_P(EndingSignalTest, ALoopEndedByASignalRunsItsClosingSteps)
{
    const SignalCase& c = GetParam();
    const int port = StartGateway(true);
    auto program = Run({CopyExample("loop-read-pv.txt", port)}, c.console);
    ASSERT_TRUE(program->ReadUntilContains("Looping Request commands....", 2)) << program->Output();
    program->Signal(c.signalNumber);
    auto status = program->WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signalNumber) << *status << program->Output();

    std::string rest;
    std::vector<std::string> entries = Entries(program->Output(), rest);
    EXPECT_EQ(rest, "");
    ASSERT_GE(entries.size(), 2u) << program->Output();
    ExpectEntries({entries.end() - 2, entries.end()},
                  {Stamped("Disconnected the Gateway socket connection."),
                   Stamped("Stop logging messages and closing the Log File.")});
    EXPECT_TRUE(Gateway().ReadUntil([&](const std::string&) { return SessionClosesReceived() >= 1; }))
        << Gateway().Output();
    if (c.console == ChildProcess::Console::Terminal) ExpectLineModeRestored(program->TerminalSide());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalTest,
                         ::testing::Values(SignalCase{"TermOnATerminal", SIGTERM, ChildProcess::Console::Terminal},
                                           SignalCase{"IntThroughPipes", SIGINT, ChildProcess::Console::Pipes},
                                           SignalCase{"HupThroughPipes", SIGHUP, ChildProcess::Console::Pipes},
                                           SignalCase{"TermFromTheNullDevice", SIGTERM, ChildProcess::Console::NullInput}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A run stopped by a signal in the middle of fast exchanges leaves its CSV
// and JSON recordings whole: every line ends, and every reply that was
// told is there with all its values, in both files, as many rows as values.
TEST_F(ConsoleE2ETest, ASignalMidRunLeavesTheRecordingsWholeWithEveryReplyTold)
{
    const int port = StartGateway();
    std::ofstream file(Folder() / "run.txt", std::ios::binary);
    file << "GWIPADDR=127.0.0.1," << port << "\r\nLoop\r\n";
    for (int i = 0; i < 200; ++i) file << "82,A6,0A,00,01,01,03,00\r\n";
    file.close();
    auto program = Run({"--csv", "values.csv", "--json", "run.jsonl", "-f", "run.txt"}, ChildProcess::Console::Pipes);
    ASSERT_TRUE(program->ReadUntilContains("Response: ", 50)) << program->Output();
    program->Signal(SIGTERM);
    auto status = program->WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status << program->Output();

    const std::string csv = ReadBytes(Folder() / "values.csv");
    ASSERT_GE(csv.size(), 2u);
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    std::size_t rows = 0;
    for (std::size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2)) ++rows;
    --rows; // the header

    const std::string json = ReadBytes(Folder() / "run.jsonl");
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.back(), '\n');
    const std::regex line(R"re(^\{"schema":1,"type":"(\w+)","time":"[^"]+","exchange":(\d+),.*\}$)re");
    std::map<std::string, std::size_t> valuesOf; // by exchange
    std::map<std::string, bool> answered;        // by exchange
    std::istringstream lines(json);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, line)) << text;
        if (match[1] == "value") ++valuesOf[match[2]];
        if (match[1] == "exchange") answered[match[2]] = text.find("\"response_code\":0,") != std::string::npos;
    }
    std::size_t values = 0;
    std::size_t replies = 0;
    for (const auto& [exchange, withReply] : answered) {
        if (!withReply) continue;
        ++replies;
        // Cmd 3 of the simulator's device: five values.
        EXPECT_EQ(valuesOf[exchange], 5u) << "exchange " << exchange;
    }
    for (const auto& [exchange, count] : valuesOf) values += count;
    // Fifty responses were shown before the signal: the session's opening and
    // at least 49 replies.
    EXPECT_GE(replies, 49u);
    EXPECT_EQ(values, 5 * replies);
    EXPECT_EQ(rows, values);
}

// From the null device no key can come, so nothing watches for one: the
// program has one thread fewer while it waits than with keys through a pipe
// (one against two; a sanitizer's runtime may add its own), and the run ends
// after the prompt as at the end of input.
TEST_F(ConsoleE2ETest, FromTheNullDeviceTheRunIsOneThreadAndEndsAfterThePrompt)
{
    const int port = StartGateway(true, {"--fault", "delay=400@dev=0x000101"});
    std::ofstream(Folder() / "run.txt", std::ios::binary)
        << "GWIPADDR=127.0.0.1," << port << "\r\n82,A6,0A,00,01,01,03,00\r\n";
    std::size_t threads[2] = {0, 0};
    for (const auto console : {ChildProcess::Console::NullInput, ChildProcess::Console::Pipes}) {
        auto program = Run({"-f", "run.txt"}, console);
        ASSERT_TRUE(program->ReadUntilContains("Request: ", 2)) << program->Output();
        // The request has gone out and its reply is 400 ms away.
        threads[console == ChildProcess::Console::Pipes ? 1 : 0] = program->ThreadCount();
        if (console == ChildProcess::Console::Pipes) program->CloseInput();
        auto status = program->WaitForExit();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << program->Output();
        EXPECT_EQ(ChildProcess::Count(program->Output(), "Response: "), 2u) << program->Output();
        const std::string prompt = "Enter any key to exit...";
        const std::string& output = program->Output();
        ASSERT_GE(output.size(), prompt.size());
        EXPECT_EQ(output.substr(output.size() - prompt.size()), prompt);
    }
    EXPECT_GE(threads[0], 1u);
    EXPECT_LT(threads[0], threads[1]);
    if (!kSanitized) {
        EXPECT_EQ(threads[0], 1u);
    }
}

TEST_F(ConsoleE2ETest, QStopsALoopThroughAPipeAndTheEndOfInputEndsIt)
{
    int port = StartGateway();
    auto program = Run({"-f", CopyExample("loop-read-pv.txt", port)}, ChildProcess::Console::Pipes);
    ASSERT_TRUE(program->ReadUntilContains("Looping Request commands....")) << program->Output();
    program->Type("q");
    program->CloseInput();
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));
    EXPECT_EQ(ChildProcess::Count(program->Output(), kPrompt), 1u);
}

// A Q that comes while the first pass has not reached its Loop line yet
// still stops the loop: the run ends after its first pass with the prompt,
// and the next key (a second Q here) ends the program.
void PrintTo(ChildProcess::Console console, std::ostream* out)
{
    *out << (console == ChildProcess::Console::Pipes ? "pipes" : "terminal");
}

class EarlyQTest : public ConsoleE2ETest, public ::testing::WithParamInterface<ChildProcess::Console> {};

TEST_P(EarlyQTest, AQBeforeTheLoopBeginsEndsTheRunAfterItsFirstPass)
{
    // The first pass sleeps before its Loop line, so the Q is read before it.
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "Sleep=300\r\nLoop\r\nSleep=1\r\n";
    auto program = Run({"-f", "run.txt"}, GetParam());
    // On a terminal the key mode is set before the first entry shows.
    if (GetParam() == ChildProcess::Console::Terminal) {
        ASSERT_TRUE(program->ReadUntilContains("Sleep: 300 ms.")) << program->Output();
    }
    program->Type("q");
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("q");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));

    std::string rest;
    ExpectEntries(Entries(program->Output(), rest), {Stamped("Sleep: 300 ms."), Stamped("Sleep: 1 ms.")});
    EXPECT_EQ(rest, kPrompt);
}

INSTANTIATE_TEST_SUITE_P(Consoles, EarlyQTest,
                         ::testing::Values(ChildProcess::Console::Pipes, ChildProcess::Console::Terminal),
                         [](const ::testing::TestParamInfo<ChildProcess::Console>& info) {
                             return std::string(info.param == ChildProcess::Console::Pipes ? "Pipe" : "Terminal");
                         });

// When the loop begins, someone at a terminal is told once, on standard
// error, how to stop it; a pipe is not.
class StopKeyHintTest : public ConsoleE2ETest, public ::testing::WithParamInterface<ChildProcess::Console> {};

TEST_P(StopKeyHintTest, ALoopThatBeginsSaysHowQStopsItOnATerminalOnly)
{
    const std::string hint = "Press Q to stop the loop after its current pass.";
    const bool terminal = GetParam() == ChildProcess::Console::Terminal;
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "Sleep=1\r\nLoop\r\nSleep=1\r\n";
    auto program = Run({"--passes", "2", "-f", "run.txt"}, GetParam());
    if (terminal) {
        ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
        program->Type("x");
    } else {
        program->CloseInput();
    }
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));

    const std::string& output = program->Output();
    ASSERT_EQ(ChildProcess::Count(output, hint), terminal ? 1u : 0u) << output;
    if (!terminal) return;
    // After the first pass, before the first loop pass, a line of its own.
    const std::size_t at = output.find(hint);
    EXPECT_LT(at, output.find("Looping Request commands...."));
    EXPECT_GT(at, output.find("Sleep: 1 ms."));
    EXPECT_EQ(output.substr(at + hint.size(), 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Consoles, StopKeyHintTest,
                         ::testing::Values(ChildProcess::Console::Pipes, ChildProcess::Console::Terminal),
                         [](const ::testing::TestParamInfo<ChildProcess::Console>& info) {
                             return std::string(info.param == ChildProcess::Console::Pipes ? "Pipe" : "Terminal");
                         });

TEST_F(ConsoleE2ETest, AFileThatCannotBeOpenedIsReportedThenThePrompt)
{
    // Standard output as the Parts have it; the reason in words apart.
    auto program = RunWithErrorsApart({"-f", "missing.txt"}, ChildProcess::Console::Pipes);
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("x");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_TRUE(std::regex_match(program->Output(),
                                 std::regex(Stamped("Cannot open the Request Commands File:missing.txt.") +
                                            R"(\r\n\r\n)" + Escaped(kPrompt))))
        << program->Output();
    EXPECT_EQ(program->ErrorOutput(), "udptalvane: the request file does not exist\n");
}

// A FIFO without a writer: the run waits for one, and Q ends the wait. The
// run ends as with a file that cannot be opened, the reason in words on
// standard error (here on the same pipe, after the entry).
TEST_F(ConsoleE2ETest, QWhileAFifoWaitsForItsWriterEndsTheRunAsAFileThatCannotBeOpened)
{
    ASSERT_TRUE(MakeFifo((Folder() / "fifo").string()));
    auto program = Run({"-f", "fifo"}, ChildProcess::Console::Pipes);
    program->Type("q");
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("x");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_TRUE(std::regex_match(
        program->Output(),
        std::regex(Stamped("Cannot open the Request Commands File:fifo.") + R"(\r\n\r\n)" +
                   Escaped("The run was stopped while the request file fifo waited for a writer.\n" + kPrompt))))
        << program->Output();
}

// A source that never ends (a FIFO whose writer goes on for ever) is read
// only up to the most bytes allowed; the run then ends as with a file that
// cannot be opened.
TEST_F(ConsoleE2ETest, AnEndlessFileIsReadOnlyUpToTheMostBytesAllowed)
{
    const std::string fifo = (Folder() / "endless").string();
    ASSERT_TRUE(MakeFifo(fifo));
    constexpr std::size_t kBudget = 256u << 20;
    FifoFeeder feeder(fifo, "# a comment line\r\n", kBudget);
    auto program = Run({"--max-file-size=64K", "-f", "endless"}, ChildProcess::Console::Pipes);
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("x");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 1));
    EXPECT_TRUE(std::regex_match(
        program->Output(),
        std::regex(Stamped("Cannot open the Request Commands File:endless.") + R"(\r\n\r\n)" +
                   Escaped("The request file endless holds more than 65536 bytes, the most a run reads "
                           "(--max-file-size).\n" +
                           kPrompt))))
        << program->Output();
    EXPECT_LT(feeder.Written(), kBudget);
}

// The old inventory of --inventory-compare is read as a request file is:
// bounded by --max-file-size and by the line bound, its text ended by a NUL,
// and every refusal said in words on standard error before anything is sent.
struct OldInventoryCase {
    const char* name;
    const char* path;        // in the test's folder unless absolute
    std::string text;        // written as a regular file (none: not written)
    bool endless;            // a FIFO whose writer goes on for ever
    std::vector<std::string> options;
    std::string error;       // standard error, exactly
};

void PrintTo(const OldInventoryCase& c, std::ostream* out)
{
    *out << c.name;
}

class OldInventoryTest : public ConsoleE2ETest, public ::testing::WithParamInterface<OldInventoryCase> {};

TEST_P(OldInventoryTest, IsReadBoundedAndRefusedInWords)
{
    const OldInventoryCase& c = GetParam();
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "Sleep=1\r\n";
    if (!c.text.empty()) std::ofstream(Folder() / c.path, std::ios::binary) << c.text;
    std::optional<FifoFeeder> feeder;
    constexpr std::size_t kBudget = 256u << 20;
    if (c.endless) {
        ASSERT_TRUE(MakeFifo((Folder() / c.path).string()));
        feeder.emplace((Folder() / c.path).string(), "00A60A000101,TT-101\r\n", kBudget);
    }
    std::vector<std::string> arguments = c.options;
    for (const char* argument : {"--inventory-compare", c.path, "-f", "run.txt"}) arguments.emplace_back(argument);
    auto program = RunWithErrorsApart(arguments, ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 1)) << program->Output();
    EXPECT_EQ(program->ErrorOutput(), c.error);
    EXPECT_NE(program->Output().find(c.error.substr(0, c.error.size() - 1)), std::string::npos) << program->Output();
    if (feeder) {
        EXPECT_LT(feeder->Written(), kBudget);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, OldInventoryTest,
    ::testing::Values(
        OldInventoryCase{"DevZero", "/dev/zero", "", false, {},
                         "Failed reading the inventory /dev/zero: not an inventory: it holds NUL bytes.\n"},
        OldInventoryCase{"OverTheLimit", "old.csv", "long_address,tag\r\n" + std::string(2048, 'a') + "\r\n", false,
                         {"--max-file-size", "1K"},
                         "Failed reading the inventory old.csv: it holds more than 1024 bytes, the most a run reads "
                         "(--max-file-size).\n"},
        OldInventoryCase{"EndlessFifo", "old.csv", "", true, {"--max-file-size", "64K"},
                         "Failed reading the inventory old.csv: it holds more than 65536 bytes, the most a run reads "
                         "(--max-file-size).\n"},
        OldInventoryCase{"LongLine", "old.csv", "long_address,tag\r\n" + std::string(70000, 'a') + "\r\n", false, {},
                         "Failed reading the inventory old.csv: not an inventory: a line longer than 65536 bytes.\n"}),
    [](const ::testing::TestParamInfo<OldInventoryCase>& info) { return std::string(info.param.name); });

// An old inventory that is a FIFO without a writer: nothing blocks, and Q
// or a signal ends the wait, said in words; nothing is sent.
TEST_F(ConsoleE2ETest, QOrASignalEndsTheWaitForAnOldInventoryFifo)
{
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "Sleep=1\r\n";
    ASSERT_TRUE(MakeFifo((Folder() / "old.csv").string()));
    const std::string words = "The run was stopped while the inventory old.csv waited for a writer.\n";
    {
        SCOPED_TRACE("Q");
        auto program = RunWithErrorsApart({"--inventory-compare", "old.csv", "-f", "run.txt"},
                                          ChildProcess::Console::Pipes);
        program->Type("q");
        ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
        program->Type("x");
        EXPECT_TRUE(ExitedWith(program->WaitForExit(), 1));
        EXPECT_EQ(program->ErrorOutput(), words);
        EXPECT_EQ(program->Output().find("Sleep"), std::string::npos) << program->Output();
    }
    {
        SCOPED_TRACE("SIGTERM");
        auto program = RunWithErrorsApart({"--inventory-compare", "old.csv", "-f", "run.txt"},
                                          ChildProcess::Console::Pipes);
        // Asked to end once it waits: its reader's thread is there, the
        // signal caught from before it started.
        // (A sanitizer's runtime may run a thread of its own from the start.)
        const std::size_t waiting = kSanitized ? 3 : 2;
        for (int look = 0; look < 200 && program->ThreadCount() < waiting; ++look) SystemClock().Sleep(10);
        program->Signal(SIGTERM);
        const std::optional<int> status = program->WaitForExit();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << *status << program->Output();
        EXPECT_EQ(program->ErrorOutput(), words);
    }
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    ChildProcess::Console console;
};

void PrintTo(const UsageCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConsoleUsageTest : public ConsoleE2ETest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ConsoleUsageTest, WithoutAFileNameTheUsageLineThenThePrompt)
{
    auto program = Run(GetParam().arguments, GetParam().console);
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("x");
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 2));
    EXPECT_EQ(program->Output(), "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n" + kPrompt);
    if (GetParam().console == ChildProcess::Console::Terminal) ExpectLineModeRestored(program->TerminalSide());
}

INSTANTIATE_TEST_SUITE_P(Arguments, ConsoleUsageTest,
                         ::testing::Values(UsageCase{"OptionAloneOnATerminal", {"-f"}, ChildProcess::Console::Terminal},
                                           UsageCase{"OptionAloneThroughAPipe", {"-f"}, ChildProcess::Console::Pipes},
                                           UsageCase{"EmptyArgument", {""}, ChildProcess::Console::Pipes}),
                         [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// --- the options of our own and the exit status

TEST_F(ConsoleE2ETest, DecodeAddsALineAfterEachHartResponse)
{
    int port = StartGateway();
    auto program = Run({"--decode", "-f", CopyExample("identify-gateway.txt", port)}, ChildProcess::Console::Pipes);
    program->CloseInput();
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));

    std::string rest;
    std::vector<std::string> entries = Entries(program->Output(), rest);
    EXPECT_EQ(rest, kPrompt);
    // Unstamped, one line each; the session's response gets none.
    const std::string decoded = R"(Decoded: Cmd 0 Read Unique Identifier; [^\r\n]*check byte ok)";
    ExpectEntries(entries,
                  {
                      Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                              std::to_string(port) + "."),
                      Rendering("Request", 0, 0, "01 00 09 27 C0 "),
                      Rendering("Response", 1, 0, "01 00 09 27 C0 "),
                      Rendering("Request", 0, 3, "02 80 00 00 82 "),
                      Rendering("Response", 1, 3, kAnyData),
                      decoded,
                      Rendering("Request", 0, 3, "82 A6 0A 00 01 01 00 00 2E "),
                      Rendering("Response", 1, 3, kAnyData),
                      decoded,
                      Stamped("Disconnected the Gateway socket connection."),
                      Stamped("Stop logging and closing the Log File."),
                  });
    std::string logged;
    for (std::size_t i = 3; i < entries.size(); ++i) logged += entries[i] + kEntryEnd;
    EXPECT_EQ(ReadBytes(Folder() / "identify-gateway.log"), logged);
}

// With --decode, an error given as a number is followed by its words; the
// message itself stays as it is.
TEST_F(ConsoleE2ETest, DecodeExplainsAGatewayThatIsNotRunning)
{
    // The simulator's port, once it has gone: nothing listens there.
    int port = StartGateway();
    Gateway().Signal(SIGTERM);
    Gateway().WaitForExit();
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "GWIPADDR=127.0.0.1," + std::to_string(port) + "\r\n";
    auto program = Run({"--decode", "run.txt"}, ChildProcess::Console::Pipes);
    program->CloseInput();
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 1));
    std::string rest;
    ExpectEntries(Entries(program->Output(), rest),
                  {
                      Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                              std::to_string(port) + "."),
                      Rendering("Request", 0, 0, "01 00 09 27 C0 "),
                      Stamped("Get HART Response failed. Error: 111..") + R"(\r\n)" +
                          Stamped("Initiate Session failed getting response from Gateway. Close the Veln socket.."),
                      Escaped("Explained: nothing is listening on 127.0.0.1:" + std::to_string(port) +
                              " (is the gateway running?)"),
                      Stamped("Failed connecting the Gateway, IpAddr: 127.0.0.1, Port: " + std::to_string(port) + "."),
                  });
    EXPECT_EQ(rest, kPrompt);
}

// Every test ends the simulator with a signal, many as soon as it listens:
// one sent then must end it every time, at once (a signal lost there would
// leave it running until the test's deadline).
TEST_F(ConsoleE2ETest, TheSimulatorEndsOnASignalSentAsSoonAsItListens)
{
    for (int round = 0; round < 30; ++round) {
        const int signalNumber = round % 2 == 0 ? SIGTERM : SIGINT;
        ASSERT_NE(StartGateway(), 0);
        Gateway().Signal(signalNumber);
        const auto status = Gateway().WaitForExit(5s);
        ASSERT_TRUE(ExitedWith(status, 0)) << "round " << round << ", signal " << signalNumber;
    }
}

TEST_F(ConsoleE2ETest, PassesThreeEndsALoopAfterExactlyThreePasses)
{
    int port = StartGateway(true);
    auto program = Run({"--passes", "3", "-f", CopyExample("loop-read-pv.txt", port)}, ChildProcess::Console::Pipes);
    program->CloseInput();
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));

    const std::string& output = program->Output();
    EXPECT_EQ(ChildProcess::Count(output, "Looping Request commands...."), 3u);
    EXPECT_EQ(ChildProcess::Count(output, kPrompt), 1u);
    // The session, the request before the loop, then the two loop requests
    // in the first pass and in each of the three loop passes, and the
    // session close at the end (01 00 01 00: version, request, id 1).
    const std::size_t requests = 1 + 1 + 2 * (1 + 3) + 1;
    EXPECT_TRUE(Gateway().ReadUntilContains("\nrx ", requests)) << Gateway().Output();
    // Time for a datagram too many to show.
    Gateway().ReadUntil([](const std::string&) { return false; }, 200ms);
    const std::string& gateway = Gateway().Output();
    EXPECT_EQ(ChildProcess::Count(gateway, "\nrx "), requests);
    const std::size_t last = gateway.rfind("\nrx ");
    ASSERT_NE(last, std::string::npos);
    const std::string lastLine = gateway.substr(last + 1, gateway.find('\n', last + 1) - last - 1);
    EXPECT_NE(lastLine.find(" 01 00 01 00"), std::string::npos) << lastLine;
}

// The looping example through a gateway with a loop's timing that answers
// with delayed responses: by default every pass ends with each device's
// Cmd 3 values; with --no-retry-busy, each request's first reply is its answer:
// the first pass reads none (33), later ones what the gateway made meanwhile.
TEST_F(ConsoleE2ETest, ALoopThroughDelayedResponsesReadsValuesUnlessRepeatsAreOff)
{
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry);
        const int port = StartGateway(false, {"--loop-timing", "--delayed-responses"});
        std::vector<std::string> arguments{"--passes", "2", "-f", CopyExample("loop-read-pv.txt", port)};
        if (!retry) arguments.insert(arguments.begin(), "--no-retry-busy");
        auto program = Run(arguments, ChildProcess::Console::Pipes);
        program->CloseInput();
        EXPECT_TRUE(ExitedWith(program->WaitForExit(), 0));
        const std::string& output = program->Output();
        // A Cmd 3 reply with its 24 bytes of values, per device.
        const std::size_t values = ChildProcess::Count(output, "Data: 86 A6 0A 00 01 01 03 1A 00") +
                                   ChildProcess::Count(output, "Data: 86 A6 0B 00 01 02 03 1A 00");
        const std::size_t delayed = ChildProcess::Count(output, " 03 02 21 00") + ChildProcess::Count(output, " 03 02 22 00");
        EXPECT_EQ(ChildProcess::Count(output, "Looping Request commands...."), 2u);
        if (retry) {
            EXPECT_EQ(values, 2u * 3u) << output;  // two devices, the first pass and two loop passes
            EXPECT_GE(delayed, values) << output;
        } else {
            // The first pass's replies are the delayed responses; a later
            // pass may collect a reply the gateway made meanwhile.
            EXPECT_EQ(ChildProcess::Count(output, " 03 02 21 00"), 2u) << output;
            EXPECT_LE(values, 2u * 2u) << output;
            EXPECT_EQ(values + delayed, 2u * 3u) << output;
        }
    }
}

struct FileSizeLimitCase {
    const char* name;
    std::vector<std::string> options; // before -f run.txt
    bool logFile;                     // run.txt names a log file
    std::string stopText;             // said once, stamped
    int exitStatus;
    std::string words;                // said once on standard error
};

void PrintTo(const FileSizeLimitCase& c, std::ostream* out)
{
    *out << c.name;
}

// Under a file size limit a write past it fails like any failed write: the
// file stops with its text and its words on standard error, the run ends as
// its rules say (a log that stops ends it with 1, a CSV or capture that
// stops does not end it but ends it with 3: its data is not all there), and
// the terminal reads lines again; the program is not killed by SIGXFSZ.
class FileSizeLimitTest : public ConsoleE2ETest, public ::testing::WithParamInterface<FileSizeLimitCase> {};

TEST_P(FileSizeLimitTest, AWritePastTheLimitStopsTheFileWithItsText)
{
    const FileSizeLimitCase& c = GetParam();
    constexpr rlim_t kLimit = 3000;
    const int port = StartGateway();
    // Each pass adds a log entry pair, CSV rows and captured packets, so
    // fifty passes go well past the limit.
    std::ofstream(Folder() / "run.txt", std::ios::binary)
        << "GWIPADDR=127.0.0.1," << port << "\r\n"
        << (c.logFile ? "LogFileName=run.log\r\n" : "") << "02 80 00 00\r\nLoop\r\n82,A6,0A,00,01,01,03,00\r\n";
    std::vector<std::string> arguments = c.options;
    for (const char* argument : {"--passes", "50", "-f", "run.txt"}) arguments.emplace_back(argument);
    auto program = Run(arguments, ChildProcess::Console::Terminal, kLimit);
    ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
    program->Type("x");
    auto status = program->WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_FALSE(WIFSIGNALED(*status)) << "killed by signal " << WTERMSIG(*status);
    EXPECT_TRUE(ExitedWith(status, c.exitStatus)) << program->Output();
    const std::string& output = program->Output();
    EXPECT_EQ(ChildProcess::Count(output, c.stopText), 1u) << output;
    EXPECT_TRUE(std::regex_search(output, std::regex(Stamped(c.stopText)))) << output;
    EXPECT_EQ(ChildProcess::Count(output, "udptalvane: " + c.words + "\n"), 1u) << output;
    ExpectLineModeRestored(program->TerminalSide());
}

// A script that records values hears of a CSV stopped by the file size
// limit where it looks: in words on standard error, and in the exit status.
TEST_F(ConsoleE2ETest, ACsvStoppedByAFileSizeLimitIsSaidOnStandardErrorAndExitsThree)
{
    const int port = StartGateway();
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "GWIPADDR=127.0.0.1," << port
                                                          << "\r\nLoop\r\n82,A6,0A,00,01,01,03,00\r\n";
    auto program = Run({"--csv", "values.csv", "--passes", "50", "-f", "run.txt"}, ChildProcess::Console::Pipes,
                       3000, true);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 3)) << program->Output();
    EXPECT_EQ(program->ErrorOutput(), "udptalvane: the CSV recording stopped: Failed writing the file values.csv: "
                                      "File too large; what it holds is whole, nothing more goes to it\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileSizeLimitTest,
    ::testing::Values(
        FileSizeLimitCase{"Log", {}, true, "Logging stopped: cannot write to run.log: File too large.", 1,
                          "the log stopped: cannot write to run.log: File too large; what it holds is whole, nothing "
                          "more goes to it"},
        FileSizeLimitCase{"Csv", {"--csv", "values.csv"}, false,
                          "CSV recording stopped: Failed writing the file values.csv: File too large.", 3,
                          "the CSV recording stopped: Failed writing the file values.csv: File too large; what it "
                          "holds is whole, nothing more goes to it"},
        FileSizeLimitCase{"Capture", {"--capture", "traffic.pcap"}, false,
                          "Capture stopped: Cannot write the capture file traffic.pcap: File too large.", 3,
                          "the capture stopped: Cannot write the capture file traffic.pcap: File too large; what it "
                          "holds is whole, nothing more goes to it"}),
    [](const ::testing::TestParamInfo<FileSizeLimitCase>& info) { return std::string(info.param.name); });

struct ExitStatusCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string fileText;  // of run.txt, when not empty
    bool endInput;         // the input ends at once; otherwise it stays open and no key comes
    int exitStatus;
    std::string output;    // the whole output, when not empty
};

void PrintTo(const ExitStatusCase& c, std::ostream* out)
{
    *out << c.name;
}

// The cases the tests above do not show already (a file that cannot be
// opened: 1, no file: 2, Q: 0).
class ExitStatusTest : public ConsoleE2ETest, public ::testing::WithParamInterface<ExitStatusCase> {};

TEST_P(ExitStatusTest, TellsHowTheRunEnded)
{
    const ExitStatusCase& c = GetParam();
    if (!c.fileText.empty()) std::ofstream(Folder() / "run.txt", std::ios::binary) << c.fileText;
    auto program = Run(c.arguments, ChildProcess::Console::Pipes);
    if (c.endInput) program->CloseInput();
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, c.exitStatus)) << program->Output();
    if (!c.output.empty()) {
        EXPECT_EQ(program->Output(), c.output);
    }
}

const std::string kUsage = "UdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, ExitStatusTest,
    ::testing::Values(
        ExitStatusCase{"RanToItsEnd", {"-f", "run.txt"}, "Sleep=1\r\n", true, 0, ""},
        ExitStatusCase{"PassesZeroEndsALoopAfterTheFirstPass", {"--passes=0", "run.txt"},
                       "Loop\r\nSleep=1\r\n", true, 0, ""},
        ExitStatusCase{"FirstPassLineFails", {"-f", "run.txt"}, "Sleep=1\r\nnot a frame\r\nSleep=1\r\n", true, 1, ""},
        // Opens, but reading it fails (EIO): an error ended the run.
        ExitStatusCase{"FileCannotBeRead", {"-f", "/proc/self/mem"}, "", true, 1, ""},
        ExitStatusCase{"WrongOption", {"--passes", "-f", "run.txt"}, "Sleep=1\r\n", true, 2,
                       "Invalid command line: --passes needs a number of passes (0 or more), not '-f'.\r\n" + kUsage +
                           kPrompt},
        ExitStatusCase{"UnknownOption", {"--decod", "-f", "run.txt"}, "Sleep=1\r\n", true, 2,
                       "Invalid command line: unknown option '--decod'.\r\n" + kUsage + kPrompt},
        ExitStatusCase{"UnknownOptionWithValue", {"--captur=y.pcap", "run.txt"}, "Sleep=1\r\n", true, 2,
                       "Invalid command line: unknown option '--captur'.\r\n" + kUsage + kPrompt},
        ExitStatusCase{"ShortHelp", {"-h", "run.txt"}, "Sleep=1\r\n", false, 0, ""},
        ExitStatusCase{"Version", {"--version", "-f", "run.txt"}, "Sleep=1\r\n", false, 0, "UdpTalvane 1.0\n"}),
    [](const ::testing::TestParamInfo<ExitStatusCase>& info) { return std::string(info.param.name); });

// What a run gave whose first loop Sleep got forged replies.
struct ForgedRun {
    std::optional<int> status;
    std::string output;
    std::string csv;
    std::string gateway;
    uint16_t forgerPort = 0;
    int port = 0; // the gateway's
};

// The reply to the loop's first Cmd 1 (transaction id 4), with PV 127.999992
// kPa, its check byte right or wrong.
std::vector<uint8_t> ForgedCmd1Reply(uint16_t tranId, bool rightCheckByte)
{
    return {0x01, 0x01, 0x03, 0x00, static_cast<uint8_t>(tranId >> 8), static_cast<uint8_t>(tranId), 0x00, 0x18,
            0x86, 0xA6, 0x0A, 0x00, 0x01, 0x01, 0x01, 0x07, 0x00, 0x00, 0x0C, 0x42, 0xFF, 0xFF, 0xFF,
            static_cast<uint8_t>(rightCheckByte ? 0x9D : 0x00)};
}

// A loop of one Cmd 1 and a Sleep; during the first Sleep a socket of the
// gateway's address but another port sends the client forged datagrams (by
// default two replies to Cmd 1 with transaction id 0 and a frame whose check
// byte is wrong), then closes.
class ForgedReplyTest : public ConsoleE2ETest {
protected:
    ForgedRun RunWithForgedReplies(std::vector<std::string> options,
                                   const std::vector<std::vector<uint8_t>>& forgeries = {ForgedCmd1Reply(0, false),
                                                                                          ForgedCmd1Reply(0, false)},
                                   const std::vector<std::string>& gatewayOptions = {})
    {
        ForgedRun result;
        const int port = StartGateway(true, gatewayOptions);
        result.port = port;
        std::ofstream(Folder() / "run.txt", std::ios::binary)
            << "GWIPADDR=127.0.0.1," << port << "\nLoop\n82,A6,0A,00,01,01,01,00\nSleep=700\n";
        for (const char* argument : {"--csv", "values.csv", "--passes", "2", "-f", "run.txt"})
            options.emplace_back(argument);
        auto program = Run(options, ChildProcess::Console::Pipes);
        program->CloseInput();

        // The session's reply and the first Cmd 1 reply are shown: the loop
        // sleeps. The gateway saw where the client sends from.
        EXPECT_TRUE(program->ReadUntilContains("Response: HartMessage Header", 2)) << program->Output();
        static const std::regex client(R"(rx 127\.0\.0\.1:(\d+) )");
        std::smatch found;
        EXPECT_TRUE(Gateway().ReadUntil(
            [&](const std::string& output) { return std::regex_search(output, found, client); }))
            << Gateway().Output();
        if (found.empty()) return result;
        const IpEndpoint to{kLoopback, static_cast<uint16_t>(std::stoi(found[1].str()))};
        {
            int error = 0;
            std::unique_ptr<UdpSocket> forger = UdpSocket::Open(error);
            if (!forger || forger->Bind(IpEndpoint{kLoopback, 0}) != 0) {
                ADD_FAILURE() << "no socket for the forger";
                return result;
            }
            result.forgerPort = forger->LocalEndpoint()->port;
            for (const std::vector<uint8_t>& forged : forgeries) {
                EXPECT_EQ(forger->SendTo(to, forged.data(), forged.size()), 0);
            }
        }
        result.status = program->WaitForExit();
        result.output = program->Output();
        result.csv = ReadBytes(Folder() / "values.csv");
        // Time for a datagram too many to show.
        Gateway().ReadUntil([](const std::string&) { return false; }, 200ms);
        result.gateway = Gateway().Output();
        return result;
    }

    static constexpr uint32_t kLoopback = 0x7F000001;
};

// Replies forged from the gateway's address but another port while the loop
// sleeps are dropped, with --any-transaction-id too: the next request takes
// its own reply from the gateway, every request goes to the gateway, the
// forged values reach no CSV row, and the first drop is said once on
// standard error.
TEST_F(ForgedReplyTest, RepliesForgedFromAnotherPortAreDroppedAndSaidOnce)
{
    for (const bool anyTransactionId : {false, true}) {
        SCOPED_TRACE(anyTransactionId ? "any transaction id" : "the request's transaction id");
        std::vector<std::string> options;
        if (anyTransactionId) options = {"--any-transaction-id", "--decode"};
        const ForgedRun run = RunWithForgedReplies(options);
        EXPECT_TRUE(ExitedWith(run.status, 0)) << run.output;
        const std::string dropped = "Dropped a datagram from 127.0.0.1:" + std::to_string(run.forgerPort) +
                                    " that is not the awaited reply from port ";
        EXPECT_EQ(ChildProcess::Count(run.output, "Dropped a "), 1u) << run.output;
        EXPECT_NE(run.output.find(dropped), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("TranId: 0,"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Error: 111"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("now answers from port"), std::string::npos) << run.output;
        // Cmd 1 in the first pass and in each of the two loop passes.
        EXPECT_EQ(ChildProcess::Count(run.csv, ",1,PV,"), 3u) << run.csv;
        EXPECT_EQ(run.csv.find("127.99"), std::string::npos) << run.csv;
        // The session, three Cmd 1 and the session close: all at the gateway.
        EXPECT_EQ(ChildProcess::Count(run.gateway, "\nrx "), 5u) << run.gateway;
    }
}

// The datagrams that took a session over: 3 bytes, and a reply in every
// respect (the awaited transaction id, a right check byte) from another port
// while the gateway answers too. The run goes on with the gateway: its values
// are the gateway's, its session close goes there, and a gateway of one
// session serves the next run at once.
TEST_F(ForgedReplyTest, NeitherAShortDatagramNorAWholeForgedReplyTakesTheSessionOver)
{
    const ForgedRun run = RunWithForgedReplies({"--reconnect"}, {{0x01, 0x01, 0x03}, ForgedCmd1Reply(4, true)},
                                               {"--max-sessions", "1"});
    EXPECT_TRUE(ExitedWith(run.status, 0)) << run.output;
    EXPECT_EQ(run.output.find("too short"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("now answers from port"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Dropped a datagram from 127.0.0.1:" + std::to_string(run.forgerPort)),
              std::string::npos)
        << run.output;
    EXPECT_EQ(ChildProcess::Count(run.csv, ",1,PV,"), 3u) << run.csv;
    EXPECT_EQ(run.csv.find("127.99"), std::string::npos) << run.csv;
    // The session, three Cmd 1 and the session close: all at the gateway.
    EXPECT_EQ(ChildProcess::Count(run.gateway, "\nrx "), 5u) << run.gateway;

    std::ofstream(Folder() / "next.txt", std::ios::binary)
        << "GWIPADDR=127.0.0.1," << run.port << "\n82,A6,0A,00,01,01,01,00\n";
    auto next = Run({"-f", "next.txt"}, ChildProcess::Console::Pipes);
    next->CloseInput();
    const std::optional<int> status = next->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0)) << next->Output();
    EXPECT_EQ(next->Output().find("status 15"), std::string::npos) << next->Output();
}

// --- what goes to standard error besides the run's own texts

struct ErrorLinesCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string fileText; // of run.txt
    std::string output;   // a pattern of standard output, the prompt left out
    std::string errors;   // standard error, exactly
};

void PrintTo(const ErrorLinesCase& c, std::ostream* out)
{
    *out << c.name;
}

class ErrorLinesTest : public ConsoleE2ETest, public ::testing::WithParamInterface<ErrorLinesCase> {};

// Arguments that are ignored, and files that run although they may not be
// what was meant, are said on standard error; standard output is as before.
TEST_P(ErrorLinesTest, SaysWhatIsIgnoredOrOddOnStandardError)
{
    const ErrorLinesCase& c = GetParam();
    std::ofstream(Folder() / "run.txt", std::ios::binary) << c.fileText;
    auto program = RunWithErrorsApart(c.arguments, ChildProcess::Console::Pipes);
    program->CloseInput();
    program->WaitForExit();
    EXPECT_TRUE(std::regex_match(program->Output(), std::regex(c.output + Escaped(kPrompt)))) << program->Output();
    EXPECT_EQ(program->ErrorOutput(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ErrorLinesTest,
    ::testing::Values(
        ErrorLinesCase{"SingleDashOption", {"-decode", "run.txt"}, "Sleep=1\r\n", Stamped("Sleep: 1 ms.") + "\r\n\r\n",
                       "udptalvane: ignoring '-decode' (did you mean '--decode'?)\n"},
        ErrorLinesCase{"SecondFile", {"run.txt", "b.txt"}, "Sleep=1\r\n", Stamped("Sleep: 1 ms.") + "\r\n\r\n",
                       "udptalvane: ignoring 'b.txt': one request file at a time\n"},
        ErrorLinesCase{"SingleDashOptionWithItsValue", {"-passes", "3", "run.txt"}, "Sleep=1\r\n",
                       Stamped("Cannot open the Request Commands File:3.") + "\r\n\r\n",
                       "udptalvane: ignoring '-passes' (did you mean '--passes'?), so '3' names the request file\n"
                       "udptalvane: ignoring 'run.txt': one request file at a time\n"
                       "udptalvane: the request file does not exist\n"},
        ErrorLinesCase{"NoCommandLines", {"run.txt"}, "# only a comment\r\n", "",
                       "udptalvane: the request file 'run.txt' holds no command lines\n"},
        ErrorLinesCase{"NulBytes", {"run.txt"}, std::string("Sleep=1\r\n\0\x7F" "ELF", 14),
                       Stamped("Sleep: 1 ms.") + "\r\n\r\n",
                       "udptalvane: the request file 'run.txt' holds NUL bytes: is it a request file?\n"},
        ErrorLinesCase{"ExplainedWithoutDecode", {"run.txt"}, "GWIPADDR=127.0.0.1,99999\r\n",
                       Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: 99999.") +
                           "\r\n\r\n" + Stamped("Invalid argument in CVelnClient.Connect.") + "\r\n\r\n" +
                           Stamped("Failed connecting the Gateway, IpAddr: 127.0.0.1, Port: 99999.") + "\r\n\r\n",
                       "udptalvane: the port 99999 is not one of 1 to 65535\n"}),
    [](const ::testing::TestParamInfo<ErrorLinesCase>& info) { return std::string(info.param.name); });

// A request line's echo in an error text: on a terminal its control
// characters (not tab) are shown as \xNN, so a binary file cannot drive the
// terminal; a pipe and the log file get the bytes as they are.
TEST_F(ConsoleE2ETest, ControlCharactersOfARequestLineAreShownEscapedOnATerminalOnly)
{
    const std::string field = "0280\x1B[2J\x07\t00";
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "LogFileName=run.log\r\n" << field << "\r\n";
    for (ChildProcess::Console console : {ChildProcess::Console::Terminal, ChildProcess::Console::Pipes}) {
        const bool terminal = console == ChildProcess::Console::Terminal;
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::filesystem::remove(Folder() / "run.log");
        auto program = RunWithErrorsApart({"run.txt"}, console);
        ASSERT_TRUE(program->ReadUntilContains(kPrompt)) << program->Output();
        program->Type("x");
        program->WaitForExit();
        const std::string shown = terminal ? "0280\\x1B[2J\\x07\t00" : field;
        const std::string echo = "Invalid request field: " + shown + ".";
        EXPECT_NE(program->Output().find(echo + "\r\n\r\n"), std::string::npos) << program->Output();
        EXPECT_NE(ReadBytes(Folder() / "run.log").find("Invalid request field: " + field + ".\r\n\r\n"),
                  std::string::npos);
    }
}

TEST_F(ConsoleE2ETest, HelpStartsWithTheUsageLineAndEndsAtOnce)
{
    auto program = Run({"--help"}, ChildProcess::Console::Terminal);
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));
    const std::string& output = program->Output();
    EXPECT_EQ(output.rfind("UdpTalvane CommandLine Options: -f <RequestCmdFileName>\n", 0), 0u) << output;
    for (const char* option :
         {"--decode", "--capture", "--passes", "--help", "--version", "Exit status", "Q stops the loop"})
        EXPECT_NE(output.find(option), std::string::npos) << option;
    EXPECT_EQ(output.find(kPrompt), std::string::npos);
    ExpectLineModeRestored(program->TerminalSide());
}

// One table of exit statuses: the help, the README and the man page list
// the same ones.
TEST_F(ConsoleE2ETest, TheHelpTheReadmeAndTheManPageListTheSameExitStatuses)
{
    auto program = Run({"--help"}, ChildProcess::Console::Pipes);
    auto status = program->WaitForExit();
    EXPECT_TRUE(ExitedWith(status, 0));
    const std::string help = program->Output().substr(program->Output().find("Exit status:\n"));
    const std::filesystem::path source = std::filesystem::path(UDPT_EXAMPLES_DIR).parent_path();
    const std::string readme = ReadBytes(source / "README.md");
    const std::string manual = ReadBytes(source / "docs" / "man" / "udptalvane.1");
    const std::string manualTable = manual.substr(manual.find(".SH EXIT STATUS"));
    const std::regex helpStatus(R"(\n  (128 \+ N|\d+) )"), readmeStatus(R"(\n\| (128 \+ N|\d+) \|)"),
        manualStatus(R"(\n\.TP\n\.B ("128 \+ N"|\d+)\n)");
    auto statuses = [](const std::string& text, const std::regex& pattern) {
        std::vector<std::string> found;
        for (auto at = std::sregex_iterator(text.begin(), text.end(), pattern); at != std::sregex_iterator(); ++at)
            found.push_back(std::regex_replace((*at)[1].str(), std::regex("\""), ""));
        return found;
    };
    const std::vector<std::string> expected = {"0", "1", "2", "3", "4", "128 + N"};
    EXPECT_EQ(statuses(help, helpStatus), expected) << help;
    EXPECT_EQ(statuses(readme, readmeStatus), expected);
    EXPECT_EQ(statuses(manualTable.substr(0, manualTable.find("\n.SH ")), manualStatus), expected);
}

// The same runs over every transport, with the same expected texts: what
// carries the messages changes none of them.
struct TransportCase {
    const char* name;
    std::vector<std::string> gatewayOptions; // the key file is key.hex in the test's folder
    std::vector<std::string> clientOptions;
};

void PrintTo(const TransportCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string kKeyHex = "8f3a0c51d2e74b96a1c05e7d3b28f9e4";
const TransportCase kTlsCase{"Tls",
                             {"--tls", "--psk-identity", "gateway-1", "--psk-file", "key.hex"},
                             {"--transport", "tls", "--psk-identity", "gateway-1", "--psk-file", "key.hex"}};
const TransportCase kDtlsCase{"Dtls",
                              {"--dtls", "--psk-identity", "gateway-1", "--psk-file", "key.hex"},
                              {"--transport", "dtls", "--psk-identity", "gateway-1", "--psk-file", "key.hex"}};

class TransportE2ETest : public ConsoleE2ETest, public ::testing::WithParamInterface<TransportCase> {
protected:
    void SetUp() override
    {
        ConsoleE2ETest::SetUp();
        std::ofstream(Folder() / "key.hex", std::ios::binary) << kKeyHex << "\n";
        std::filesystem::permissions(Folder() / "key.hex", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::owner_write);
    }
    int StartTransportGateway(bool verbose = false) { return StartGateway(verbose, GetParam().gatewayOptions); }
    std::vector<std::string> With(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), GetParam().clientOptions.begin(), GetParam().clientOptions.end());
        return arguments;
    }
};

TEST_P(TransportE2ETest, AFileWithoutLoopRunsOnceWithTheTextsOfUdp)
{
    int port = StartTransportGateway();
    // The simulator's first line names what its UDP port speaks.
    const bool dtls = std::string(GetParam().name) == "Dtls";
    EXPECT_EQ(Gateway().Output().rfind(dtls ? "udptalvane-gateway listening on DTLS 127.0.0.1:"
                                            : "udptalvane-gateway listening on 127.0.0.1:",
                                       0),
              0u)
        << Gateway().Output();
    auto program = Run(With({"-f", CopyExample("identify-gateway.txt", port)}), ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 0));
    std::string rest;
    std::vector<std::string> entries = Entries(program->Output(), rest);
    EXPECT_EQ(rest, kPrompt);
    ExpectEntries(entries,
                  {
                      Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                              std::to_string(port) + "."),
                      Rendering("Request", 0, 0, "01 00 09 27 C0 "),
                      Rendering("Response", 1, 0, "01 00 09 27 C0 "),
                      Rendering("Request", 0, 3, "02 80 00 00 82 "),
                      Rendering("Response", 1, 3, kAnyData),
                      Rendering("Request", 0, 3, "82 A6 0A 00 01 01 00 00 2E "),
                      Rendering("Response", 1, 3, kAnyData),
                      Stamped("Disconnected the Gateway socket connection."),
                      Stamped("Stop logging and closing the Log File."),
                  });
    std::string logged;
    for (std::size_t i = 3; i < entries.size(); ++i) logged += entries[i] + kEntryEnd;
    const std::string log = ReadBytes(Folder() / "identify-gateway.log");
    EXPECT_EQ(log, logged);
    // The key is in none of what the run wrote.
    for (const std::string* text : {&program->Output(), &log}) EXPECT_EQ(text->find(kKeyHex), std::string::npos);
}

TEST_P(TransportE2ETest, AGatewayThatIsNotRunningGivesTheRefusedPortsLines)
{
    // A port nothing listens on: the gateway's, once it is gone (killed: how
    // it would end is not what this test is about).
    int port = StartTransportGateway();
    Gateway().Signal(SIGKILL);
    Gateway().WaitForExit();
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "GWIPADDR=127.0.0.1," + std::to_string(port) + "\r\n";
    auto program = Run(With({"--decode", "run.txt"}), ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 1));
    std::string rest;
    ExpectEntries(Entries(program->Output(), rest),
                  {
                      Stamped("Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                              std::to_string(port) + "."),
                      Rendering("Request", 0, 0, "01 00 09 27 C0 "),
                      Stamped("Get HART Response failed. Error: 111..") + R"(\r\n)" +
                          Stamped("Initiate Session failed getting response from Gateway. Close the Veln socket.."),
                      Escaped("Explained: nothing is listening on 127.0.0.1:" + std::to_string(port) +
                              " (is the gateway running?)"),
                      Stamped("Failed connecting the Gateway, IpAddr: 127.0.0.1, Port: " + std::to_string(port) + "."),
                  });
    EXPECT_EQ(rest, kPrompt);
}

TEST_P(TransportE2ETest, PassesThreeSendsEveryRequestOnceAndClosesTheSession)
{
    int port = StartTransportGateway(true);
    auto program =
        Run(With({"--passes", "3", "-f", CopyExample("loop-read-pv.txt", port)}), ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 0));
    EXPECT_EQ(ChildProcess::Count(program->Output(), "Looping Request commands...."), 3u);
    const std::size_t requests = 1 + 1 + 2 * (1 + 3) + 1;
    EXPECT_TRUE(Gateway().ReadUntilContains("\nrx ", requests)) << Gateway().Output();
    Gateway().ReadUntil([](const std::string&) { return false; }, 200ms);
    const std::string& gateway = Gateway().Output();
    EXPECT_EQ(ChildProcess::Count(gateway, "\nrx "), requests);
    const std::size_t last = gateway.rfind("\nrx ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_NE(gateway.find(" 01 00 01 00", last), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, TransportE2ETest,
    ::testing::Values(TransportCase{"Udp", {}, {"--transport", "udp"}},
                      TransportCase{"Tcp", {"--tcp"}, {"--transport", "tcp"}},
                      kTlsCase,
                      kDtlsCase),
    [](const ::testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

// A client killed in the middle of its loop holds up nobody: the next
// client gets its session at once, and its run ends well.
TEST_P(TransportE2ETest, ANewClientIsServedAtOnceAfterAKilledOne)
{
    const int port = StartTransportGateway(true);
    const std::string file = CopyExample("loop-read-pv.txt", port);
    auto killed = Run(With({"-f", file}), ChildProcess::Console::Pipes);
    // The session, Cmd 0 and a loop pass's requests.
    EXPECT_TRUE(Gateway().ReadUntilContains("\nrx ", 4)) << Gateway().Output();
    killed->Signal(SIGKILL);
    killed->WaitForExit();

    auto next = Run(With({"--passes", "1", "-f", file}), ChildProcess::Console::Pipes);
    next->CloseInput();
    EXPECT_TRUE(ExitedWith(next->WaitForExit(), 0)) << next->Output();
    EXPECT_EQ(next->Output().find("failed"), std::string::npos) << next->Output();
}

// A secured run leaves the key's bytes nowhere: not on the console, in the
// log, the capture or the CSV, as hex of either case or as bytes; the
// capture holds the plain messages.
class SecuredE2ETest : public TransportE2ETest {};

TEST_P(SecuredE2ETest, TheKeyIsInNoOutputLogCaptureOrCsv)
{
    int port = StartTransportGateway();
    auto program = Run(With({"--decode", "--passes", "1", "--capture", "run.pcap", "--csv", "run.csv", "-f",
                             CopyExample("loop-read-pv.txt", port)}),
                       ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 0)) << program->Output();
    std::string upper = kKeyHex;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string bytes;
    for (std::size_t i = 0; i < kKeyHex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(kKeyHex.substr(i, 2), nullptr, 16)));
    std::vector<std::pair<std::string, std::string>> written{{"console", program->Output()}};
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
        if (entry.path().filename() != "key.hex") written.emplace_back(entry.path().filename(), ReadBytes(entry.path()));
    EXPECT_GE(written.size(), 4u); // the console, the log, the capture, the CSV (and the file played)
    for (const auto& [name, text] : written) {
        for (const std::string& form : {kKeyHex, upper, bytes, upper.substr(0, 2) + " " + upper.substr(2, 2)})
            EXPECT_EQ(text.find(form), std::string::npos) << name;
    }
    const std::string sessionRequest("\x01\x00\x00\x00\x00\x02\x00\x0D\x01\x00\x09\x27\xC0", 13);
    EXPECT_NE(ReadBytes(Folder() / "run.pcap").find(sessionRequest), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, SecuredE2ETest,
    ::testing::Values(kTlsCase,
                      kDtlsCase),
    [](const ::testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

// A key file that others can read is refused before anything is sent, as a
// wrong command line is.
TEST_F(ConsoleE2ETest, AKeyFileOthersCanReadIsRefused)
{
    std::ofstream(Folder() / "key.hex", std::ios::binary) << kKeyHex << "\n";
    std::filesystem::permissions(Folder() / "key.hex", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read);
    std::ofstream(Folder() / "run.txt", std::ios::binary) << "GWIPADDR=127.0.0.1,20004\r\n";
    auto program = Run({"--transport", "tls", "--psk-identity", "gw", "--psk-file", "key.hex", "run.txt"},
                       ChildProcess::Console::Pipes);
    program->CloseInput();
    EXPECT_TRUE(ExitedWith(program->WaitForExit(), 2));
    EXPECT_EQ(program->Output(),
              "Invalid command line: --psk-file: key.hex can be read or written by others than its owner: make it "
              "private (chmod 600 key.hex).\r\nUdpTalvane CommandLine Options: -f <RequestCmdFileName>\r\n" +
                  kPrompt);
}

} // namespace
