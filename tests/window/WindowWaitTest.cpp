// The window while a handler waits for the gateway: painted and updated,
// telling what it waits for, taking only Esc, Stop and the close box.
#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include "messages/HartCommands.h"
#include "messages/HartFrame.h"
#include "text/Format.h"

namespace {

constexpr uint32_t kLongTimeoutMs = 20000;
constexpr int kDelayMs = 4000;  // longer than any test waits for it, shorter than the time-out

// The simulator's devices of the fixture: the second one is asked in the tests.
constexpr uint16_t kDeviceType = 0x2345;
constexpr uint32_t kDeviceId = 0x010203;

// A request line for command 1 of the fixture's second device, without its check byte.
std::string DeviceCmd1Line()
{
    std::vector<uint8_t> frame = BuildRequestFrame(kDeviceType, kDeviceId, 1, nullptr, 0);
    std::string line;
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) line += FormatText(i ? ",%02X" : "%02X", frame[i]);
    return line;
}

SimFaultRule DelayOf(uint32_t deviceId, std::optional<int> command, int delayMs)
{
    return SimFaultRule{SimFault::Delay, deviceId, command, 0, delayMs};
}

}  // namespace

class WindowWaitTest : public WindowFixture {
protected:
    enum class Handler { Send, GetDeviceList, Run };

    void SetUp() override
    {
        WindowFixture::SetUp();
        replyTimeoutMs = kLongTimeoutMs;
        OpenWindow();
    }

    // Runs the action once, from inside the wait for the delayed reply of
    // the fixture's second device, once the pane shows the request (checked
    // every few ms, for at most 10 s; then it runs anyway).
    void DuringWait(std::function<void()> action)
    {
        auto* poll = new QTimer(window.get());
        auto done = std::make_shared<bool>(false);
        auto started = std::make_shared<int>(0);
        m_framesBefore = m_sim->ReceivedFrames().size();
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, action, done, started] {
            if (*done) return poll->stop();
            // The request to the device is in the pane (under way, or passed
            // on once the reply was awaited for a while), its reply not yet.
            if (++*started < 2000 && !(window->StatusText().startsWith(QStringLiteral("Waiting for")) &&
                                       LastRequestWasToTheDevice() &&
                                       Count(PaneText(), QStringLiteral("Request: ")) >
                                           Count(PaneText(), QStringLiteral("Response:"))))
                return;
            *done = true;
            poll->stop();
            action();
        });
        poll->start(5);
    }

    // Connects (and for Send discovers) at once, then makes the exchange the
    // handler will wait in a delayed one.
    void Prepare(Handler handler, int delayMs = kDelayMs)
    {
        switch (handler) {
        case Handler::Send:
            ConnectAndDiscover();
            ASSERT_EQ(Tags()->count(), 3);
            Tags()->setCurrentIndex(2);
            Type("IDC_CMD", QStringLiteral("1"));
            m_sim->SetFaults({DelayOf(kDeviceId, 1, delayMs)});
            break;
        case Handler::GetDeviceList:
            ConnectToSimulator();
            m_sim->SetFaults({DelayOf(kDeviceId, {}, delayMs)});
            break;
        case Handler::Run: {
            m_sim->SetFaults({DelayOf(kDeviceId, 1, delayMs)});
            const std::string path = WriteFile(
                "wait.txt", FormatText("GWIPADDR=127.0.0.1,%d\r\n", int(m_sim->Port())) + DeviceCmd1Line() + "\r\n");
            Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
            break;
        }
        }
    }
    void Press(Handler handler)
    {
        Click(handler == Handler::Send ? "IDC_SEND" : handler == Handler::GetDeviceList ? "IDC_GET_DEVICE_LIST" : "IDC_RUN");
    }

    // The fixture's devices behind a gateway with a loop's timing and
    // delayed responses, repeated by the window; discovered, and Cmd 1 of
    // the second device ready to send.
    void PrepareDelayedSend()
    {
        GatewaySimConfig config;
        config.devices = {SimDevice{0x1234, 0x0A0B0C, 7, "PT-101"}, SimDevice{kDeviceType, kDeviceId, 7, "TT-202"}};
        config.loopTiming = true;
        config.delayedResponses = true;
        RestartSimulator(config);
        SessionBehaviour behaviour = Dlg().Behaviour();
        behaviour.retryBusy = true;
        Dlg().SetBehaviour(behaviour);
        ConnectAndDiscover();
        ASSERT_EQ(Tags()->count(), 3);
        Tags()->setCurrentIndex(2);
        Type("IDC_CMD", QStringLiteral("1"));
    }

    std::size_t m_framesBefore = 0;
    QString Messages() const { return QString::fromStdString(Dlg().m_strMessages); }
    bool LastRequestWasToTheDevice() const
    {
        const std::vector<std::vector<uint8_t>> frames = m_sim->ReceivedFrames();
        if (frames.size() <= m_framesBefore || frames.back().size() < 6) return false;
        const std::vector<uint8_t>& frame = frames.back();
        return (uint32_t(frame[3]) << 16 | uint32_t(frame[4]) << 8 | frame[5]) == kDeviceId;
    }
};

TEST_F(WindowWaitTest, EscEndsTheWaitWithTheCancelLineAndAClickMeanwhileIsDropped)
{
    const struct {
        Handler handler;
        const char* name;
    } cases[] = {{Handler::Send, "Send"}, {Handler::GetDeviceList, "Get Device List"}, {Handler::Run, "Run"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow();
        m_sim->SetFaults({});
        QString status;
        int requestsShown = -1;
        int requestsResponded = -1;
        bool sendEnabled = true;
        Prepare(c.handler);
        DuringWait([&] {
            status = window->StatusText();
            // The request just sent is in the pane, its reply not yet.
            requestsShown = Count(PaneText(), QStringLiteral("Request: "));
            requestsResponded = Count(PaneText(), QStringLiteral("Response:"));
            sendEnabled = Button("IDC_SEND")->isEnabled();
            Click("IDC_CLEAR_MESSAGES");
            QTest::keyClick(Pane(), Qt::Key_Escape);
        });
        Press(c.handler);

        EXPECT_EQ(status, QStringLiteral("Waiting for 127.0.0.1:%1 to reply (up to 20 s). Esc cancels.")
                              .arg(m_sim->Port()));
        // Every request shown has its reply but the one awaited.
        EXPECT_EQ(requestsShown, requestsResponded + 1);
        if (c.handler == Handler::Send) {
            EXPECT_FALSE(sendEnabled);  // its own step around the exchange
        }
        const QString messages = Messages();
        EXPECT_EQ(Count(messages, QStringLiteral(" Get HART Response cancelled by the user..")), 1) << messages.toStdString();
        EXPECT_LT(messages.indexOf(QStringLiteral("cancelled by the user")),
                  messages.indexOf(QStringLiteral("Failed getting Hart Response.  Close the Veln socket..")));
        EXPECT_TRUE(messages.contains(QStringLiteral("Connecting")) || c.handler != Handler::Run);
        // The Clear Messages click was dropped; the pane shows all of it.
        EXPECT_EQ(PaneText(), QString(messages).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        EXPECT_TRUE(PaneText().endsWith(QStringLiteral("Disconnected the Gateway socket connection.\n\n")));
        EXPECT_TRUE(window->StatusText().isEmpty());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        ExpectStates({{"IDC_CONNECT", true}, {"IDC_DISCONNECT", false}, {"IDC_SEND", false},
                      {"IDC_GET_DEVICE_LIST", false}, {"IDC_RUN", true}, {"IDC_STOP", false}},
                     "after the cancel");
        EXPECT_FALSE(Dlg().IsConnectedFlag());
        EXPECT_FALSE(Dlg().IsSessionOpen());
    }
}

TEST_F(WindowWaitTest, TheStatusStripTellsHowLongTheWaitHasLastedOnceASecondHasPassed)
{
    Prepare(Handler::Send);
    // Every text the strip shows during the wait for the device, with the
    // real time since the first one; Esc once it has told of 1.3 s or more
    // (polled every few ms, for at most 10 s).
    const QRegularExpression form(
        QStringLiteral("^Waiting for 127\\.0\\.0\\.1:%1 to reply \\(up to 20 s\\)"
                       "(?:, (\\d+)\\.(\\d) s)?\\. Esc cancels\\.$")
            .arg(m_sim->Port()));
    struct Seen {
        QString text;
        qint64 sinceFirstMs;
    };
    std::vector<Seen> seen;
    QElapsedTimer sinceFirst;
    int polls = 0;
    bool escaped = false;
    m_framesBefore = m_sim->ReceivedFrames().size();
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (escaped) return;
        const QString status = window->StatusText();
        if (status.startsWith(QStringLiteral("Waiting for")) && LastRequestWasToTheDevice()) {
            if (seen.empty()) sinceFirst.start();
            if (seen.empty() || seen.back().text != status) seen.push_back({status, sinceFirst.elapsed()});
        }
        const QRegularExpressionMatch last = seen.empty() ? QRegularExpressionMatch() : form.match(seen.back().text);
        const bool toldEnough = last.hasMatch() && last.hasCaptured(1) &&
                                last.captured(1).toInt() * 10 + last.captured(2).toInt() >= 13;
        if (toldEnough || ++polls >= 2000) {
            escaped = true;
            QTest::keyClick(Pane(), Qt::Key_Escape);
        }
    });
    poll->start(5);
    Click("IDC_SEND");
    poll->stop();

    ASSERT_FALSE(seen.empty());
    // Before a second has passed: the text without a time.
    EXPECT_EQ(seen.front().text,
              QStringLiteral("Waiting for 127.0.0.1:%1 to reply (up to 20 s). Esc cancels.").arg(m_sim->Port()));
    int lastTenths = 0;
    for (const Seen& s : seen) {
        SCOPED_TRACE(s.text.toStdString());
        const QRegularExpressionMatch match = form.match(s.text);
        ASSERT_TRUE(match.hasMatch());
        if (!match.hasCaptured(1)) {
            EXPECT_EQ(lastTenths, 0);  // no time after a time
            continue;
        }
        const int tenths = match.captured(1).toInt() * 10 + match.captured(2).toInt();
        EXPECT_GE(tenths, 10);
        EXPECT_GT(tenths, lastTenths);
        // Counted from the start of this wait: never more than has passed
        // since it was first seen (with a slice's slack), cut, not rounded up.
        EXPECT_LE(tenths * 100, s.sinceFirstMs + 100);
        lastTenths = tenths;
    }
    EXPECT_GE(lastTenths, 13);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Get HART Response cancelled by the user..")));
    EXPECT_TRUE(window->StatusText().isEmpty());
}

// A close during a wait for the gateway lets the exchange end (Esc is what
// cancels it); the question comes once it is over, and yes closes.
TEST_F(WindowWaitTest, ClosingDuringAWaitAsksOnceTheExchangeIsOverAndThenCloses)
{
    const Handler handlers[] = {Handler::Send, Handler::GetDeviceList, Handler::Run};
    for (Handler handler : handlers) {
        SCOPED_TRACE(static_cast<int>(handler));
        OpenWindow();
        boxes.clear();
        m_sim->SetFaults({});
        window->setResult(-1);
        bool closedAtOnce = true;
        std::size_t questionsDuringWait = 0;
        Prepare(handler, 300);
        DuringWait([&] {
            closedAtOnce = window->close();
            questionsDuringWait = Questions().size();
        });
        Press(handler);
        EXPECT_FALSE(closedAtOnce);
        EXPECT_EQ(questionsDuringWait, 0u);
        EXPECT_FALSE(Messages().contains(QStringLiteral("cancelled by the user")));
        ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }, 5000));
        // The delayed reply came and was shown before the window went.
        EXPECT_EQ(Count(Messages(), QStringLiteral("Response:")), Count(Messages(), QStringLiteral("Request: ")));
        EXPECT_EQ(Questions().size(), 1u);
        EXPECT_EQ(window->result(), QDialog::Rejected);
        EXPECT_FALSE(Dlg().IsSessionOpen());
        EXPECT_EQ(m_sim->SessionCount(), 0u);
    }
}

TEST_F(WindowWaitTest, AfterATimeOutTheControlsShowTheDisconnectedState)
{
    replyTimeoutMs = 300;
    OpenWindow();
    ConnectAndDiscover();
    Tags()->setCurrentIndex(2);
    m_sim->SetFaults({SimFaultRule{SimFault::NoReply, kDeviceId, {}, 0, 0}});
    Click("IDC_SEND");
    EXPECT_TRUE(Messages().contains(QStringLiteral("Get HART Response failed. Error: 11..")));
    EXPECT_TRUE(PaneText().endsWith(QStringLiteral("Disconnected the Gateway socket connection.\n\n")));
    ExpectStates({{"IDC_CONNECT", true}, {"IDC_DISCONNECT", false}, {"IDC_SEND", false},
                  {"IDC_GET_DEVICE_LIST", false}},
                 "after the time-out");
    EXPECT_EQ(Tags()->count(), 0);
    EXPECT_FALSE(Dlg().IsConnectedFlag());
}

TEST_F(WindowWaitTest, DevicesAppearOneByOneDuringADiscovery)
{
    ConnectToSimulator();
    m_sim->SetFaults({DelayOf(0x0A0B0C, {}, 150), DelayOf(kDeviceId, {}, 150)});
    std::vector<int> counts;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (counts.size() < 1000 && (counts.empty() || counts.back() != Tags()->count()))
            counts.push_back(Tags()->count());
    });
    poll->start(5);
    Click("IDC_GET_DEVICE_LIST");
    poll->stop();
    ASSERT_EQ(Tags()->count(), 3);
    // Seen during the waits: the gateway alone, then with the first device.
    EXPECT_NE(std::find(counts.begin(), counts.end(), 1), counts.end());
    EXPECT_NE(std::find(counts.begin(), counts.end(), 2), counts.end());
}

TEST_F(WindowWaitTest, StopDuringAWaitOfALoopPassLetsThePassComplete)
{
    replyTimeoutMs = 5000;
    OpenWindow();
    const std::string path = WriteFile("loop.txt", FormatText("GWIPADDR=127.0.0.1,%d\r\n", int(m_sim->Port())) +
                                                       "Loop\r\n" + DeviceCmd1Line() + "\r\n");
    Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
    Click("IDC_RUN");
    ASSERT_TRUE(Dlg().IsRunning());
    m_sim->SetFaults({DelayOf(kDeviceId, 1, 300)});
    bool runningAfterClick = false;
    DuringWait([&] {
        Click("IDC_STOP");
        // Taken, and done once the pass is over.
        runningAfterClick = Dlg().IsRunning();
    });
    ASSERT_TRUE(WaitFor([this] { return Button("IDC_RUN")->isEnabled(); }, 8000));
    EXPECT_TRUE(runningAfterClick);
    // The pass under way completed: its reply came and was shown.
    const QString messages = Messages();
    EXPECT_FALSE(messages.contains(QStringLiteral("cancelled by the user")));
    EXPECT_GE(Count(messages, QStringLiteral("Response: ")), 3);
    EXPECT_TRUE(PaneText().endsWith(QStringLiteral("Disconnected the Gateway socket connection.\n\n")));
}

// While the window repeats a request whose reply was delayed, the strip
// names the device, the code that caused the repeat, the repeat's number and
// the time since the first send; the repeats end with the device's answer.
TEST_F(WindowWaitTest, TheStatusStripTellsWhichRepeatOfADelayedRequestItWaitsFor)
{
    ASSERT_NO_FATAL_FAILURE(PrepareDelayedSend());

    const QRegularExpression form(QStringLiteral(
        "^Waiting for TT-202: (delayed response initiated \\(33\\)|delayed response running \\(34\\)), "
        "repeat (\\d+), (\\d+)\\.(\\d) s\\. Esc cancels\\.$"));
    QStringList seen;
    int polls = 0;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        const QString status = window->StatusText();
        if (++polls < 4000 && form.match(status).hasMatch() && (seen.empty() || seen.back() != status))
            seen << status;
    });
    poll->start(2);
    Click("IDC_SEND");
    poll->stop();

    ASSERT_FALSE(seen.empty());
    const QRegularExpressionMatch first = form.match(seen.front());
    EXPECT_EQ(first.captured(1), QStringLiteral("delayed response initiated (33)")) << seen.join('\n').toStdString();
    EXPECT_EQ(first.captured(2), QStringLiteral("1"));
    int lastRepeat = 0;
    int lastTenths = 0;
    for (const QString& text : seen) {
        const QRegularExpressionMatch match = form.match(text);
        const int repeat = match.captured(2).toInt();
        const int tenths = match.captured(3).toInt() * 10 + match.captured(4).toInt();
        EXPECT_GE(repeat, lastRepeat) << text.toStdString();
        EXPECT_GE(tenths, lastTenths) << text.toStdString();
        if (repeat > 1) {
            EXPECT_EQ(match.captured(1), QStringLiteral("delayed response running (34)"));
        }
        lastRepeat = repeat;
        lastTenths = tenths;
    }
    EXPECT_GE(lastRepeat, 2) << seen.join('\n').toStdString();
    // The answer came: the last response is Cmd 1's, with its payload.
    EXPECT_EQ(Count(Messages(), QStringLiteral("Response:")), Count(Messages(), QStringLiteral("Request: ")));
    EXPECT_TRUE(window->StatusText().isEmpty());
}

// Esc while the window repeats a delayed request cancels the wait for its
// answer: the cancel line, and no further repeat.
TEST_F(WindowWaitTest, EscDuringTheRepeatsOfADelayedRequestCancelsThem)
{
    ASSERT_NO_FATAL_FAILURE(PrepareDelayedSend());
    int polls = 0;
    bool escaped = false;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (escaped) return;
        if (window->StatusText().contains(QStringLiteral(", repeat 2,")) || ++polls >= 2000) {
            escaped = true;
            QTest::keyClick(Pane(), Qt::Key_Escape);
        }
    });
    poll->start(2);
    Click("IDC_SEND");
    poll->stop();
    ASSERT_TRUE(escaped);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Get HART Response cancelled by the user.."))) << Messages().toStdString();
    // The answer never came: no reply with Cmd 1's payload.
    EXPECT_FALSE(Messages().contains(QStringLiteral("Data ByteCount: 32")));
    const std::size_t frames = m_sim->ReceivedFrames().size();
    QTest::qWait(300);
    EXPECT_EQ(m_sim->ReceivedFrames().size(), frames);
    EXPECT_TRUE(window->StatusText().isEmpty());
}
