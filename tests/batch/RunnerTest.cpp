// The request-file runner against the gateway simulator: the first pass, the
// loop passes, Stop, and what the pane, the log and the controls show.
#include "batch/RunnerFixture.h"

#include <optional>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/FifoFeeder.h"
#include "support/FileSizeLimit.h"
#include "text/TextError.h"

namespace {

using Frame = std::vector<uint8_t>;

const Frame kGatewayIdentity = {0x02, 0x80, 0x00, 0x00, 0x82};
const Frame kDeviceCmd3 = {0x82, 0xA6, 0x4E, 0x0B, 0x12, 0x34, 0x03, 0x00, 0x44};

class RunnerTest : public RunnerFixture {
protected:
    std::vector<SimDevice> Devices() const override { return {{0x264E, 0x0B1234, 7, "DEVICE01"}}; }

    // A window-mode dialog, initialised as the window does it, with the
    // request file typed into its name box.
    std::unique_ptr<CClientDlg> MakeWindowDialog(const std::string& requestFile)
    {
        auto dlg = MakeDialog(&view);
        dlg->OnInitDialog();
        view.text[IDC_REQUEST_FILE_NAME] = requestFile;
        return dlg;
    }

    void ExpectControlsAfterRun() const
    {
        EXPECT_FALSE(view.IsControlEnabled(IDC_STOP));
        for (int id : {IDC_CONNECT, IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_LOG_TO_FILE})
            EXPECT_TRUE(view.IsControlEnabled(id)) << id;
        EXPECT_FALSE(view.HasTimer(IDT_RUN_STEP));
        EXPECT_FALSE(view.waitCursor);
    }

    std::vector<std::string> LoopExample() const
    {
        return {GatewayLine(), "02 80 00 00", "Loop", "82,A6,4E,0B,12,34,03,00", "Sleep=1000"};
    }

    RecordingView view;
};

TEST_F(RunnerTest, LoopExampleRepeatsOnlyTheLinesAfterLoop)
{
    auto dlg = MakeWindowDialog(WriteRequestFile("loop.txt", LoopExample()));
    dlg->OnRun();

    EXPECT_EQ(m_sim->ReceivedFrames(), (std::vector<Frame>{kGatewayIdentity, kDeviceCmd3}));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000}));
    EXPECT_TRUE(dlg->IsRunning());
    EXPECT_EQ(dlg->RunLoopCommands(), "82,A6,4E,0B,12,34,03,00\r\nSleep=1000\r\n");
    ASSERT_TRUE(view.HasTimer(IDT_RUN_STEP));
    EXPECT_EQ(view.timers[IDT_RUN_STEP], 500u);
    EXPECT_TRUE(view.IsControlEnabled(IDC_STOP));
    EXPECT_FALSE(view.IsControlEnabled(IDC_RUN));

    for (int pass = 0; pass < 2; ++pass) dlg->OnTimer(IDT_RUN_STEP);
    EXPECT_EQ(m_sim->ReceivedFrames(), (std::vector<Frame>{kGatewayIdentity, kDeviceCmd3, kDeviceCmd3, kDeviceCmd3}));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000, 1000}));
    EXPECT_EQ(CountOf(dlg->m_strMessages, Stamped("Looping Request commands....")), 2u);
    EXPECT_TRUE(view.HasTimer(IDT_RUN_STEP));

    // Stop: the pending timer ends the run.
    dlg->OnStop();
    EXPECT_FALSE(dlg->IsRunning());
    EXPECT_TRUE(view.HasTimer(IDT_RUN_STEP));
    dlg->OnTimer(IDT_RUN_STEP);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), 4u);
    EXPECT_FALSE(dlg->IsSessionOpen());
    std::string ending = Stamped("Disconnected the Gateway socket connection.");
    EXPECT_EQ(dlg->m_strMessages.substr(dlg->m_strMessages.size() - ending.size()), ending);
    EXPECT_EQ(view.text[IDC_MESSAGES], dlg->m_strMessages);
    ExpectControlsAfterRun();
}

TEST_F(RunnerTest, ConsoleModeLoopsWithoutTouchingTheView)
{
    auto dlg = MakeDialog(&view, true);
    dlg->m_strRequestFileName = "  " + WriteRequestFile("loop.txt", LoopExample()) + " ";
    ASSERT_TRUE(dlg->RunRequestFile());
    for (int pass = 0; pass < 3 && dlg->IsRunning(); ++pass) dlg->RunLoopPass();
    EXPECT_EQ(m_sim->ReceivedFrames().size(), 5u);
    EXPECT_EQ(sleeps.size(), 4u);

    dlg->StopRunner();
    EXPECT_FALSE(dlg->IsRunning());
    EXPECT_EQ(dlg->RunLoopCommands(), "");
    dlg->RunLoopPass();
    EXPECT_FALSE(dlg->IsSessionOpen());
    EXPECT_EQ(m_sim->ReceivedFrames().size(), 5u);
    EXPECT_EQ(view.writes, 0);
    EXPECT_TRUE(view.timers.empty());
    EXPECT_EQ(dlg->m_strMessages, "");
}

// First passes that end the run; each file starts with the gateway line.
struct FirstPassCase {
    const char* name;
    std::string body;
    bool result;
    std::size_t frames;
    std::string paneText; // a program text the pane shows
};

void PrintTo(const FirstPassCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunnerFirstPassTest : public RunnerTest, public ::testing::WithParamInterface<FirstPassCase> {};

TEST_P(RunnerFirstPassTest, EndsTheRunAndClosesTheSession)
{
    const FirstPassCase& c = GetParam();
    auto dlg = MakeDialog(&view);
    dlg->m_strRequestFileName = WriteBytes("run.txt", GatewayLine() + "\r\n" + c.body);
    EXPECT_EQ(dlg->RunRequestFile(), c.result);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), c.frames);
    EXPECT_FALSE(dlg->IsRunning());
    EXPECT_EQ(dlg->RunLoopCommands(), "");
    EXPECT_FALSE(dlg->IsSessionOpen());
    EXPECT_EQ(CountOf(dlg->m_strMessages, Stamped(c.paneText)), 1u) << dlg->m_strMessages;
    std::string ending = Stamped("Disconnected the Gateway socket connection.");
    EXPECT_EQ(dlg->m_strMessages.substr(dlg->m_strMessages.size() - ending.size()), ending);
    EXPECT_TRUE(view.timers.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, RunnerFirstPassTest,
    ::testing::Values(
        FirstPassCase{"FailAfterLoop", "Loop\r\n02 80 00 00\r\nzz\r\n02 80 00 00", false, 1,
                      "Invalid request field: zz."},
        FirstPassCase{"FailStopsTheFile", "Sleep\r\n02 80 00 00", false, 0, "Error: Invalid Sleep Cmd: 'Sleep'."},
        FirstPassCase{"LoopWithNothingAfterIt", "02 80 00 00\r\n# only a comment\r\n\r\nLoop\r\n", true, 1,
                      "Disconnected the Gateway socket connection."},
        FirstPassCase{"SecondLoopChangesNothing", "Loop\r\nLoop", true, 0,
                      "Disconnected the Gateway socket connection."},
        // After the gateway line's CR LF, an LF still ends its line.
        FirstPassCase{"LfInACrLfFileEndsItsLine", "02 80 00 00\n02 80 00 00", true, 2,
                      "Disconnected the Gateway socket connection."},
        FirstPassCase{"NulEndsTheText", std::string("02 80 00 00\r\n") + '\0' + "zz\r\n", true, 1,
                      "Disconnected the Gateway socket connection."}),
    [](const ::testing::TestParamInfo<FirstPassCase>& info) { return std::string(info.param.name); });

// A file saved with LF line ends (no CR LF at all) runs line by line.
TEST_F(RunnerTest, AFileWithLfLineEndsOnlyRunsLineByLine)
{
    const std::string logPath = PathOf("lf.log");
    auto dlg = MakeDialog(&view);
    dlg->m_strRequestFileName = WriteBytes("lf.txt", "# identity\n" + GatewayLine() + "\nLogFileName=" + logPath +
                                                         "\n02 80 00 00\n82,A6,4E,0B,12,34,03,00\n");
    EXPECT_TRUE(dlg->RunRequestFile());
    EXPECT_EQ(m_sim->ReceivedFrames(), (std::vector<Frame>{kGatewayIdentity, kDeviceCmd3}));
    EXPECT_FALSE(dlg->IsSessionOpen());
    EXPECT_EQ(CountOf(ReadBytes(logPath), Stamped("Stop logging and closing the Log File.")), 1u);
}

TEST_F(RunnerTest, FileLogKeepsTheRunAndTheWindowsPaneShowsItToo)
{
    std::string logPath = PathOf("run log.txt");
    auto dlg = MakeWindowDialog(WriteRequestFile(
        "loop.txt", {GatewayLine(), "LogFileName= " + logPath + " ", "Loop", "02 80 00 00", "Sleep=5"}));
    dlg->OnRun();
    std::string opened = Stamped("Requests and Responses will be in '" + logPath + "' file.");
    const std::size_t at = dlg->m_strMessages.find(opened);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(dlg->m_strMessages.substr(at + opened.size()), ReadBytes(logPath));

    dlg->OnTimer(IDT_RUN_STEP);
    dlg->OnStop();
    dlg->OnTimer(IDT_RUN_STEP);

    std::string closing = Stamped("Stop logging messages and closing the Log File.");
    std::string log = ReadBytes(logPath);
    // After its note of the file, the pane shows what the file got, byte for byte.
    EXPECT_EQ(dlg->m_strMessages.substr(at + opened.size()), log);
    EXPECT_EQ(CountOf(log, Stamped("Looping Request commands....")), 1u);
    EXPECT_NE(log.find(Stamped("Disconnected the Gateway socket connection.") + closing), std::string::npos);
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
    EXPECT_FALSE(dlg->IsLogging());
    EXPECT_FALSE(dlg->IsLogActive());
    EXPECT_FALSE(view.IsControlEnabled(IDC_APPLY));
    ExpectControlsAfterRun();
}

TEST_F(RunnerTest, RunWithoutLoopClosesTheUsersLogAndReenablesApply)
{
    std::string userLog = PathOf("user.txt");
    std::string runLog = PathOf("run.txt");
    auto dlg = MakeWindowDialog(
        WriteRequestFile("once.txt", {GatewayLine(), "LogFileName=" + runLog, "02 80 00 00", "# end"}));
    view.logToFile = true;
    view.text[IDC_LOG_FILE_NAME] = userLog;
    dlg->OnApply();
    ASSERT_TRUE(dlg->IsLogActive());
    ASSERT_FALSE(view.IsControlEnabled(IDC_APPLY));

    dlg->OnRun();
    std::string opened = Stamped("Requests and Responses will be in '" + runLog + "' file.");
    const std::size_t at = dlg->m_strMessages.find(opened);
    ASSERT_NE(at, std::string::npos);
    // The user's log was on: the run's file got the note too, and the pane all of it.
    EXPECT_EQ(dlg->m_strMessages.substr(at), ReadBytes(runLog));
    std::string connecting = "Connecting and initialing Session to Gateway, IpAddr: 127.0.0.1, Port: " +
                             std::to_string(m_sim->Port()) + ".";
    EXPECT_NE(ReadBytes(userLog).find(Stamped(connecting)), std::string::npos);
    std::string log = ReadBytes(runLog);
    EXPECT_EQ(log.find(opened), 0u);
    std::string closing = Stamped("Disconnected the Gateway socket connection.") +
                          Stamped("Stop logging and closing the Log File.");
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), 1u);

    EXPECT_TRUE(view.IsControlEnabled(IDC_APPLY));
    EXPECT_FALSE(dlg->IsLogActive());
    EXPECT_FALSE(dlg->IsLogging());
    dlg->AddMessage("after the run", true);
    EXPECT_EQ(ReadBytes(runLog), log);
    ExpectControlsAfterRun();
}

TEST_F(RunnerTest, DestructorClosesTheFilesOwnLogWithItsText)
{
    std::string logPath = PathOf("run.txt");
    auto dlg = MakeWindowDialog(WriteRequestFile("loop.txt", {"LogFileName=" + logPath, "Loop", "Sleep=1"}));
    dlg->OnRun();
    ASSERT_TRUE(dlg->IsRunning());
    dlg->Shutdown();
    dlg.reset();
    std::string closing = Stamped("Stop logging messages and closing the Log File.");
    std::string log = ReadBytes(logPath);
    ASSERT_GE(log.size(), closing.size());
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
}

TEST_F(RunnerTest, MissingFileLeavesTheDialogAsBefore)
{
    std::string missing = PathOf("missing.txt");
    auto dlg = MakeWindowDialog(missing);
    dlg->OnRun();
    EXPECT_EQ(dlg->m_strMessages, Stamped("Cannot open the Request Commands File:" + missing + "."));
    EXPECT_EQ(view.text[IDC_MESSAGES], dlg->m_strMessages);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_FALSE(dlg->IsRunning());
    ExpectControlsAfterRun();

    // A folder cannot be opened as a file either.
    auto console = MakeDialog(nullptr, true);
    console->m_strRequestFileName = PathOf("");
    EXPECT_FALSE(console->RunRequestFile());
}

TEST_F(RunnerTest, EmptyFileNameIsRefused)
{
    auto dlg = MakeWindowDialog(" \t ");
    dlg->OnRun();
    EXPECT_EQ(view.warnings, (std::vector<std::string>{"Request Commands File Name is empty."}));
    EXPECT_EQ(view.focus, (std::vector<int>{IDC_REQUEST_FILE_NAME}));
    EXPECT_TRUE(view.IsControlEnabled(IDC_RUN));
    EXPECT_EQ(view.waitCursorOns, 0);

    auto console = MakeDialog(nullptr, true);
    console->m_strRequestFileName = "  ";
    try {
        console->RunRequestFile();
        ADD_FAILURE() << "no error raised";
    } catch (const CTextError& error) {
        EXPECT_STREQ(error.GetText(), "Invalid argument. Request Commands File Name is empty.");
    }
}

TEST_F(RunnerTest, RunDisconnectsTheDialogsOwnSessionFirst)
{
    auto dlg = MakeWindowDialog(WriteRequestFile("empty.txt", {"# nothing to do", ""}));
    view.text[IDC_IP_ADDRESS] = "127.0.0.1";
    view.text[IDC_PORT] = std::to_string(m_sim->Port());
    dlg->OnConnect();
    ASSERT_TRUE(dlg->IsSessionOpen());
    dlg->OnRun();
    EXPECT_FALSE(dlg->IsSessionOpen());
    EXPECT_FALSE(dlg->IsConnectedFlag());
    std::string ending = Stamped("Disconnected the Gateway socket connection.");
    EXPECT_EQ(dlg->m_strMessages.substr(dlg->m_strMessages.size() - ending.size()), ending);
    ExpectControlsAfterRun();
}

}  // namespace

// A CR LF file with LF lines appended (as "echo >>" adds them) runs every
// line: the Sleep line is a Sleep line, and the request after it is sent.
TEST_F(RunnerTest, MixedLineEndsRunEveryLine)
{
    auto dlg = MakeDialog(&view);
    dlg->m_strRequestFileName =
        WriteBytes("mixed.txt", GatewayLine() + "\r\n02 80 00 00\r\nSleep=100\n82,A6,4E,0B,12,34,03,00\n");
    EXPECT_TRUE(dlg->RunRequestFile());
    EXPECT_EQ(m_sim->ReceivedFrames(), (std::vector<Frame>{kGatewayIdentity, kDeviceCmd3}));
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{100}));
    EXPECT_EQ(CountOf(dlg->m_strMessages, Stamped("Sleep: 100 ms.")), 1u) << dlg->m_strMessages;
}

// A line far longer than any command fails at once, its text showing its
// first 512 bytes and its length; a comment line that long is skipped.
TEST_F(RunnerTest, ALineLongerThan64KiBFailsAtOnceShowingItsHead)
{
    const std::string line(100000, '2');
    auto dlg = MakeDialog(&view);
    dlg->m_strRequestFileName = WriteBytes("long.txt", GatewayLine() + "\r\n#" + line + "\r\n02 80 00 00\r\n" + line +
                                                           "\r\n02 80 00 00\r\n");
    EXPECT_FALSE(dlg->RunRequestFile());
    EXPECT_EQ(m_sim->ReceivedFrames(), (std::vector<Frame>{kGatewayIdentity}));
    EXPECT_EQ(CountOf(dlg->m_strMessages,
                      Stamped("Invalid request: " + line.substr(0, 512) + "... (100000 bytes).")),
              1u);
    EXPECT_LT(dlg->m_strMessages.size(), 2000u);
}

// A file beyond the most bytes allowed, and a FIFO without a writer whose
// wait is stopped, are files the run cannot open: nothing runs, and the
// reason is there in words.
TEST_F(RunnerTest, AFileTooLargeOrAFifoStoppedWhileItWaitsIsAFileThatCannotBeOpened)
{
    RequestFileReadOptions bounded;
    bounded.maxFileSize = 64;
    auto dlg = MakeDialog(&view, false, bounded);
    const std::string large = WriteBytes("large.txt", GatewayLine() + "\r\n" + std::string(64, '#'));
    dlg->m_strRequestFileName = large;
    EXPECT_FALSE(dlg->RunRequestFile());
    EXPECT_EQ(dlg->m_strMessages, Stamped("Cannot open the Request Commands File:" + large + "."));
    EXPECT_EQ(dlg->RunProblemText(),
              "The request file " + large + " holds more than 64 bytes, the most a run reads (--max-file-size).\n");
    EXPECT_TRUE(m_sim->ReceivedFrames().empty());

    // Console mode: Q stops the runner from the main thread while the worker
    // waits for the FIFO's writer.
    const std::string fifo = PathOf("fifo");
    ASSERT_TRUE(MakeFifo(fifo));
    std::atomic<bool> waiting{false};
    RequestFileReadOptions watched;
    watched.waitHook = [&](const RequestFileWait& wait) {
        if (!wait.ended) waiting = true;
        return false;
    };
    auto console = MakeDialog(nullptr, true, watched);
    std::thread keys([&] {
        for (int i = 0; i < 2000 && !waiting; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        console->StopRunner();
    });
    console->m_strRequestFileName = fifo;
    EXPECT_FALSE(console->RunRequestFile());
    keys.join();
    EXPECT_TRUE(waiting);
    EXPECT_EQ(console->RunProblemText(),
              "The run was stopped while the request file " + fifo + " waited for a writer.\n");
    EXPECT_FALSE(console->RunEndedByFileError());

    // The next run is not stopped by the stop of the one before.
    FifoFeeder feeder(fifo, "Sleep=7\n", 8);
    EXPECT_TRUE(console->RunRequestFile());
    EXPECT_EQ(console->RunProblemText(), "");
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{7}));
}

// A file that opens but cannot be read (reading /proc/self/mem at offset 0
// fails with EIO): the error is reported, the run ends without its closing
// steps, and the dialog remembers that an error ended it.
TEST_F(RunnerTest, ReadErrorIsReportedAndRemembered)
{
    auto dlg = MakeDialog(nullptr, true);
    dlg->m_strRequestFileName = "/proc/self/mem";
    EXPECT_TRUE(dlg->RunRequestFile());
    EXPECT_TRUE(dlg->RunEndedByFileError());
    EXPECT_FALSE(dlg->IsRunning());

    dlg->m_strRequestFileName = WriteRequestFile("empty.txt", {"# nothing"});
    EXPECT_TRUE(dlg->RunRequestFile());
    EXPECT_FALSE(dlg->RunEndedByFileError());
}

// A log file whose writes fail from some point on: it is filled to its size
// cap, which stays in force while the object lives.
struct FullLogFile {
    explicit FullLogFile(const std::string& path) : limit(std::filesystem::file_size(path)) {}
    FileSizeLimit limit;
};

// The run's own log file stops taking entries in the first pass or in a loop
// pass: logging stops with one line in the pane, and the run ends as after a
// file error, with the controls as after a run.
TEST_F(RunnerTest, AFailingLogWriteEndsTheRunAsAFileError)
{
    for (bool inFirstPass : {true, false}) {
        SCOPED_TRACE(inFirstPass ? "first pass" : "loop pass");
        const std::string log = WriteBytes(inFirstPass ? "first.log" : "loop.log", std::string(4096, 'x'));
        RecordingView window;
        auto dlg = MakeDialog(&window);
        dlg->OnInitDialog();
        window.text[IDC_REQUEST_FILE_NAME] =
            WriteRequestFile("log.txt", {"LogFileName=" + log, GatewayLine(), "Loop", "82,A6,4E,0B,12,34,03,00"});

        std::optional<FullLogFile> full;
        if (inFirstPass) full.emplace(log);
        dlg->OnRun();
        if (!inFirstPass) {
            ASSERT_TRUE(dlg->IsRunning());
            full.emplace(log);
            dlg->OnTimer(IDT_RUN_STEP);
        }
        const std::uintmax_t size = std::filesystem::file_size(log);
        EXPECT_FALSE(dlg->IsRunning());
        EXPECT_TRUE(dlg->RunEndedByFileError());
        if (window.HasTimer(IDT_RUN_STEP)) dlg->OnTimer(IDT_RUN_STEP);

        const std::string stopped =
            Stamped("Logging stopped: cannot write to " + log + ": File too large.");
        EXPECT_EQ(CountOf(dlg->m_strMessages, stopped), 1u) << dlg->m_strMessages;
        EXPECT_EQ(std::filesystem::file_size(log), size);
        EXPECT_FALSE(dlg->IsLogActive());
        EXPECT_FALSE(window.logToFile);
        EXPECT_TRUE(window.IsControlEnabled(IDC_APPLY));
        EXPECT_FALSE(window.IsControlEnabled(IDC_STOP));
        for (int id : {IDC_CONNECT, IDC_REQUEST_FILE_NAME, IDC_BROWSE_REQUEST_FILE, IDC_RUN, IDC_LOG_TO_FILE})
            EXPECT_TRUE(window.IsControlEnabled(id)) << id;
        EXPECT_FALSE(window.HasTimer(IDT_RUN_STEP));
        EXPECT_FALSE(window.waitCursor);
    }
}

namespace {

// The sessions a run opens end with the gateway told: its one session slot
// serves a reconnecting gateway line, and nothing is held after the run.
class RunnerSessionTest : public RunnerTest {
protected:
    unsigned MaxSessions() const override { return 1; }
};

TEST_F(RunnerSessionTest, AGatewayLineReconnectsToAOneSessionGatewayAndTheRunsEndFreesIt)
{
    auto dlg = MakeDialog(&view);
    dlg->m_strRequestFileName =
        WriteRequestFile("twice.txt", {GatewayLine(), "02 80 00 00", GatewayLine(), "02 80 00 00"});
    EXPECT_TRUE(dlg->RunRequestFile()) << dlg->m_strMessages;
    EXPECT_EQ(m_sim->ReceivedFrames(), (std::vector<Frame>{kGatewayIdentity, kGatewayIdentity}));
    EXPECT_EQ(m_sim->SessionCount(), 0u);
}

// A loop stopped in the window ends its session at the run's end; one
// stopped in console mode (the worker makes no further pass) at the
// dialog's end.
TEST_F(RunnerSessionTest, ALoopEndedByStopFreesTheSessionInBothModes)
{
    for (const bool consoleMode : {false, true}) {
        SCOPED_TRACE(consoleMode ? "console" : "window");
        view = RecordingView();
        std::unique_ptr<CClientDlg> dlg;
        if (consoleMode) {
            dlg = MakeDialog(&view, true);
            dlg->m_strRequestFileName = WriteRequestFile("loop.txt", LoopExample());
            ASSERT_TRUE(dlg->RunRequestFile());
            dlg->RunLoopPass();
            dlg->StopRunner();
            EXPECT_EQ(m_sim->SessionCount(), 1u);
        } else {
            dlg = MakeWindowDialog(WriteRequestFile("loop.txt", LoopExample()));
            dlg->OnRun();
            dlg->OnTimer(IDT_RUN_STEP);
            dlg->OnStop();
            dlg->OnTimer(IDT_RUN_STEP);
            EXPECT_EQ(m_sim->SessionCount(), 0u);
        }
        dlg.reset();
        EXPECT_EQ(m_sim->SessionCount(), 0u);
    }
}

} // namespace

// A run counts its passes, the exchanges of its request lines and those that
// failed; while it has a session of its own, the dialog's gateway controls
// are off, and after it Connect is on again.
TEST_F(RunnerTest, ARunCountsItsPassesExchangesAndFailuresAndKeepsTheGatewayControlsOffOnItsSession)
{
    auto dlg = MakeWindowDialog(WriteRequestFile("loop.txt", LoopExample()));
    const CRequestRunner::RunCounts& counts = dlg->RunCounts();
    auto expectCounts = [&](unsigned passes, unsigned exchanges, unsigned failed, const char* step) {
        EXPECT_EQ(counts.passes, passes) << step;
        EXPECT_EQ(counts.exchanges, exchanges) << step;
        EXPECT_EQ(counts.failed, failed) << step;
    };
    const int gatewayControls[] = {IDC_CONNECT, IDC_DISCONNECT, IDC_GET_DEVICE_LIST, IDC_SEND};

    dlg->OnRun();
    ASSERT_TRUE(dlg->IsRunning()) << dlg->m_strMessages;
    expectCounts(1, 2, 0, "first pass");
    for (int id : gatewayControls) EXPECT_FALSE(view.IsControlEnabled(id)) << id;
    dlg->RunLoopPass();
    expectCounts(2, 3, 0, "a loop pass");

    // The device stops answering: the pass's one exchange fails.
    m_sim->SetFaults({SimFaultRule{SimFault::NoReply, 0x0B1234, {}, 0, 0}});
    dlg->RunLoopPass();
    expectCounts(3, 4, 1, "a pass without a reply");
    for (int id : gatewayControls) EXPECT_FALSE(view.IsControlEnabled(id)) << id;

    dlg->StopRunner();
    dlg->RunLoopPass();
    EXPECT_FALSE(dlg->IsRunning());
    expectCounts(3, 4, 1, "the run's end");
    EXPECT_TRUE(view.IsControlEnabled(IDC_CONNECT));
    for (int id : {IDC_DISCONNECT, IDC_GET_DEVICE_LIST, IDC_SEND}) EXPECT_FALSE(view.IsControlEnabled(id)) << id;

    // The next run counts afresh; one that cannot open its file, none.
    view.text[IDC_REQUEST_FILE_NAME] = PathOf("missing.txt");
    dlg->OnRun();
    expectCounts(0, 0, 0, "a file that cannot be opened");
}
