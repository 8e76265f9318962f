// The status strip while the window waits for nothing: a run's counts, a
// log file that is not written, a CSV recording, one thing at a time; and the
// Gateway group while a run has a session of its own.
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>

#include "messages/HartFrame.h"
#include "text/Format.h"

namespace {

// A request line for the command to the device, without its check byte.
std::string RequestLine(uint16_t deviceType, uint32_t deviceId, uint8_t command)
{
    std::vector<uint8_t> frame = BuildRequestFrame(deviceType, deviceId, command, nullptr, 0);
    std::string line;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) line += FormatText(i ? ",%02X" : "%02X", frame[i]);
    return line;
}

// What the strip says of a run: its passes, exchanges and failed exchanges.
struct StripCounts {
    QString what; // "Logging to x.log", "Running x.txt"
    int passes = -1;
    int exchanges = -1;
    int failed = -1;
};

std::optional<StripCounts> ReadCounts(const QString& text)
{
    static const QRegularExpression counts(
        QStringLiteral("^(.+): pass (\\d+), (\\d+) exchanges?, (\\d+) failed(?:  \u00B7  .+)?$"));
    const QRegularExpressionMatch match = counts.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return StripCounts{match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(),
                       match.captured(4).toInt()};
}

const WindowFixture::States kGatewayGroupOff = {
    {"IDC_CONNECT", false}, {"IDC_DISCONNECT", false}, {"IDC_GET_DEVICE_LIST", false}, {"IDC_SEND", false}};
const WindowFixture::States kGatewayGroupAfterRun = {
    {"IDC_CONNECT", true}, {"IDC_DISCONNECT", false}, {"IDC_GET_DEVICE_LIST", false}, {"IDC_SEND", false}};

}  // namespace

class WindowStatusStripTest : public WindowFixture {
protected:
    // A file that opens its own session (and, when logName is not empty,
    // its own log), reads the gateway's identity once, then loops over
    // Cmd 3 of both devices: 3 exchanges in its first pass, 2 in each other.
    std::string LoopFile(const std::string& logName)
    {
        std::string text = FormatText("GWIPADDR=127.0.0.1,%d\r\n", int(m_sim->Port()));
        if (!logName.empty()) text += "LogFileName=" + PathOf(logName) + "\r\n";
        text += RequestLine(0x26FF, 0x000001, 0) + "\r\nLoop\r\n";
        text += RequestLine(0x1234, 0x0A0B0C, 3) + "\r\n" + RequestLine(0x2345, 0x010203, 3) + "\r\n";
        return WriteFile("loop.txt", text);
    }
    void Run(const std::string& path)
    {
        Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
        Click("IDC_RUN");
        ASSERT_TRUE(Dlg().IsRunning());
    }
    void StopAndWaitForTheEnd()
    {
        Click("IDC_STOP");
        ASSERT_TRUE(WaitFor([this] { return Button("IDC_RUN")->isEnabled(); }));
    }
    // Waits until the strip tells counts that hold; gives the last it told.
    std::optional<StripCounts> WaitForCounts(const std::function<bool(const StripCounts&)>& holds)
    {
        std::optional<StripCounts> counts;
        WaitFor([&] {
            counts = ReadCounts(window->StatusText());
            return counts && holds(*counts);
        });
        return counts;
    }
    // Starts a CSV recording into the file from the context menu, as a user would.
    void RecordCsvTo(const std::string& path)
    {
        window->SetMenuRunner([](QMenu& menu, const QPoint&) -> QAction* {
            for (QAction* action : menu.actions())
                if (action->text() == QStringLiteral("Record to CSV...")) return action;
            return nullptr;
        });
        fileAnswer = QString::fromStdString(path);
        QPoint background(5, window->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background, window->mapToGlobal(background));
        QApplication::sendEvent(window.get(), &event);
        ASSERT_TRUE(Dlg().IsOutputOpen(OutputKind::Csv));
    }
};

TEST_F(WindowStatusStripTest, WhileAFileLoopsTheStripCountsItsPassesExchangesAndFailures)
{
    const struct {
        const char* name;
        std::string logName;
        QString what;
    } cases[] = {
        {"with its own log", "loop-read-pv.log", QStringLiteral("Logging to loop-read-pv.log")},
        {"without a log", "", QStringLiteral("Running loop.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow();
        m_sim->SetFaults({});
        ConnectToSimulator();
        ASSERT_NO_FATAL_FAILURE(Run(LoopFile(c.logName)));
        // Run closed the dialog's session; the run's own is not the
        // dialog's to use or close.
        ExpectStates(kGatewayGroupOff, "the run has its own session");

        std::optional<StripCounts> counts = WaitForCounts([](const StripCounts& told) { return told.passes >= 3; });
        ASSERT_TRUE(counts) << window->StatusText().toStdString();
        EXPECT_EQ(counts->what, c.what);
        EXPECT_EQ(counts->exchanges, 2 * counts->passes + 1);
        EXPECT_EQ(counts->failed, 0);
        ExpectStates(kGatewayGroupOff, "between passes");

        // TT-202 stops answering: its exchanges fail, and so may those after.
        const int passesBefore = counts->passes;
        m_sim->SetFaults({SimFaultRule{SimFault::NoReply, 0x010203, {}, 0, 0}});
        counts = WaitForCounts([](const StripCounts& told) { return told.failed >= 1; });
        ASSERT_TRUE(counts) << window->StatusText().toStdString();
        EXPECT_GT(counts->passes, passesBefore);
        EXPECT_EQ(counts->exchanges, 2 * counts->passes + 1);
        EXPECT_LE(counts->failed, counts->exchanges - 2 * passesBefore - 1);

        ASSERT_NO_FATAL_FAILURE(StopAndWaitForTheEnd());
        // No counts once the run is over (at most the words for its last failure).
        EXPECT_FALSE(ReadCounts(window->StatusText())) << window->StatusText().toStdString();
        ExpectStates(kGatewayGroupAfterRun, "the run ended");
    }
}

TEST_F(WindowStatusStripTest, AFailedApplyOfTheLogFileSaysNotLoggingUntilLoggingStarts)
{
    const QString notLogging = QStringLiteral("Not logging: the log file's folder does not exist");
    Click("IDC_LOG_TO_FILE");
    Type("IDC_LOG_FILE_NAME", QString::fromStdString(PathOf("no such folder/messages.txt")));
    Click("IDC_APPLY");
    ASSERT_EQ(Warnings().size(), 1u);
    // The box stays ticked and Apply on; the strip says what the tick does not.
    EXPECT_TRUE(Find<QCheckBox>("IDC_LOG_TO_FILE")->isChecked());
    EXPECT_TRUE(Button("IDC_APPLY")->isEnabled());
    // First the words for the failure, until the next action; then what the
    // tick does not do.
    EXPECT_EQ(window->StatusText(), QStringLiteral("the log file's folder does not exist"));
    Click("IDC_CLEAR_MESSAGES");
    EXPECT_EQ(window->StatusText(), notLogging);

    // One thing at a time: the log that is not written comes before a
    // recording and a run's counts; once the log is written, those show.
    ASSERT_NO_FATAL_FAILURE(RecordCsvTo(PathOf("plant.csv")));
    EXPECT_EQ(window->StatusText(), notLogging);
    ASSERT_NO_FATAL_FAILURE(Run(LoopFile("")));
    QTest::qWait(600);
    EXPECT_EQ(window->StatusText(), notLogging);
    ASSERT_NO_FATAL_FAILURE(StopAndWaitForTheEnd());
    EXPECT_EQ(window->StatusText(), notLogging);

    Type("IDC_LOG_FILE_NAME", QString::fromStdString(PathOf("messages.txt")));
    Click("IDC_APPLY");
    EXPECT_EQ(Warnings().size(), 1u);
    EXPECT_TRUE(Dlg().IsLogActive());
    EXPECT_EQ(window->StatusText(), QStringLiteral("Recording to plant.csv"));
    ASSERT_NO_FATAL_FAILURE(Run(LoopFile("")));
    std::optional<StripCounts> counts = WaitForCounts([](const StripCounts& told) { return told.passes >= 2; });
    ASSERT_TRUE(counts) << window->StatusText().toStdString();
    EXPECT_EQ(counts->what, QStringLiteral("Recording to plant.csv  \u00B7  Running loop.txt"));
    ASSERT_NO_FATAL_FAILURE(StopAndWaitForTheEnd());
    EXPECT_EQ(window->StatusText(), QStringLiteral("Recording to plant.csv"));
}

TEST_F(WindowStatusStripTest, TheFirstReplyDroppedForItsTransactionIdIsSaidUntilTheNextAction)
{
    // Every reply carries another transaction id than its request's.
    m_sim->SetFaults({SimFaultRule{SimFault::WrongTranId, {}, {}, 0, 0}});
    ConnectToSimulator();
    EXPECT_FALSE(Dlg().IsConnectedFlag());
    EXPECT_EQ(Dlg().State().droppedReplies, 1u);
    const QString said = window->StatusText();
    static const QRegularExpression dropped(QStringLiteral(
        "^Dropped a reply from 127\\.0\\.0\\.1:(\\d+) with transaction id (\\d+) while awaiting transaction id (\\d+) "
        "\\(a late, repeated or forged reply\\); if the gateway does not echo transaction ids, "
        "tick \"Take any transaction id\" in Connection settings\\.$"));
    const QRegularExpressionMatch match = dropped.match(said);
    ASSERT_TRUE(match.hasMatch()) << said.toStdString();
    EXPECT_EQ(match.captured(1).toInt(), int(m_sim->Port()));
    EXPECT_EQ(match.captured(2).toInt(), match.captured(3).toInt() + 1);

    // The next action: the words go; the next dropped reply is not said.
    Click("IDC_CLEAR_MESSAGES");
    EXPECT_FALSE(window->StatusText().startsWith(QStringLiteral("Dropped"))) << window->StatusText().toStdString();
    Click("IDC_CONNECT");
    EXPECT_EQ(Dlg().State().droppedReplies, 2u);
    EXPECT_FALSE(window->StatusText().isEmpty());
    EXPECT_FALSE(window->StatusText().startsWith(QStringLiteral("Dropped"))) << window->StatusText().toStdString();
}
