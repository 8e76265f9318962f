// The ways out of the dialog, and the keys that are none: Enter in a field
// and Esc close nothing; Close and the close box ask while anything is under
// way, and every way out shuts the session down.
#include "WindowFixture.h"

#include <QCloseEvent>
#include <QTimer>

#include "text/Format.h"

namespace {

// The keys pressed in each field.
const Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};

}  // namespace

class WindowCloseTest : public WindowFixture {
protected:
    // A file that opens a session and loops over a request to the gateway,
    // sleeping the time given between the passes' requests.
    std::string LoopingFile(int sleepMs)
    {
        std::string text = FormatText("GWIPADDR=127.0.0.1,%d\r\nLoop\r\n", int(m_sim->Port())) + GatewayCmd0Line() +
                           "\r\n";
        if (sleepMs > 0) text += FormatText("Sleep=%d\r\n", sleepMs);
        return WriteFile("loop.txt", text);
    }
    void StartLoopingRun(int sleepMs)
    {
        Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(LoopingFile(sleepMs)));
        Click("IDC_RUN");
        ASSERT_TRUE(Warnings().empty());
    }
    // The ways a user closes the window.
    enum class Way { CloseBox, CloseButton };
    void Close(Way way)
    {
        if (way == Way::CloseBox)
            window->close();
        else
            Click("IDOK_CLOSE");
    }
};

// Enter and Esc, in every field, with nothing waiting: the window stays,
// with its session. Enter sends from the Data field and the command number
// (when Send is on), and connects from the address and the port (when
// Connect is on).
TEST_F(WindowCloseTest, EnterInEachFieldAndEscCloseNothing)
{
    struct Case {
        const char* field;
        bool connected;    // a session is open before the key
        int requestsSent;  // what Enter sends (Esc never sends)
        bool connects;     // Enter connects
    };
    const Case cases[] = {
        {"IDC_IP_ADDRESS", false, 0, true},     {"IDC_PORT", false, 0, true},
        {"IDC_IP_ADDRESS", true, 0, false},     {"IDC_PORT", true, 0, false},
        {"IDC_DATA", true, 1, false},           {"IDC_CMD", true, 1, false},
        {"IDC_DATA", false, 0, false},          {"IDC_CMD", false, 0, false},
        {"IDC_REQUEST_FILE_NAME", true, 0, false}, {"IDC_DEVICE_TAG", true, 0, false},
        {"IDC_MESSAGES", true, 0, false},       {"IDC_CLEAR_MESSAGES", true, 0, false},
        {"IDC_RUN", true, 0, false},            {"IDOK_CLOSE", true, 0, false},
    };
    for (const Case& c : cases) {
        for (Qt::Key key : kKeys) {
            const bool enter = key != Qt::Key_Escape;
            SCOPED_TRACE(std::string(c.field) + (c.connected ? ", connected, " : ", not connected, ") +
                         (key == Qt::Key_Return ? "Return" : key == Qt::Key_Enter ? "Enter" : "Esc"));
            RestartSimulator(GatewaySimConfig{});
            OpenWindow();
            boxes.clear();
            Type("IDC_IP_ADDRESS", QStringLiteral("127.0.0.1"));
            Type("IDC_PORT", QString::number(m_sim->Port()));
            if (c.connected) {
                Click("IDC_CONNECT");
                ASSERT_TRUE(Dlg().IsConnectedFlag());
                Click("IDC_GET_DEVICE_LIST");
                Tags()->setCurrentIndex(0);
            }
            const std::size_t framesBefore = m_sim->ReceivedFrames().size();
            QWidget* field = Find<QWidget>(c.field);
            field->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), field);
            QTest::keyClick(field, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(Dlg().IsConnectedFlag(), c.connected || (enter && c.connects));
            EXPECT_EQ(Dlg().IsSessionOpen(), c.connected || (enter && c.connects));
            EXPECT_EQ(m_sim->ReceivedFrames().size() - framesBefore, enter ? std::size_t(c.requestsSent) : 0u);
            EXPECT_EQ(SessionClosesSent(), 0u);
        }
    }
}

// Close and the close box: with nothing under way the window closes at once;
// with a session open it asks once, stays on no, and on yes closes after
// the gateway was told the session ends.
TEST_F(WindowCloseTest, ClosingWithASessionOpenAsksOnceAndEveryWayOutShutsDown)
{
    struct Case {
        Way way;
        const char* name;
        bool connected;
        QMessageBox::StandardButton answer;
        int result;
    };
    const Case cases[] = {
        {Way::CloseBox, "close box, nothing open", false, QMessageBox::No, QDialog::Rejected},
        {Way::CloseButton, "Close, nothing open", false, QMessageBox::No, QDialog::Accepted},
        {Way::CloseBox, "close box, no", true, QMessageBox::No, -1},
        {Way::CloseButton, "Close, no", true, QMessageBox::No, -1},
        {Way::CloseBox, "close box, yes", true, QMessageBox::Yes, QDialog::Rejected},
        {Way::CloseButton, "Close, yes", true, QMessageBox::Yes, QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWindow();
        boxes.clear();
        window->setResult(-1);
        closeAnswer = c.answer;
        if (c.connected) {
            ConnectToSimulator();
            ASSERT_TRUE(Dlg().IsConnectedFlag());
        }
        const std::size_t closesBefore = SessionClosesSent();
        Close(c.way);

        ASSERT_EQ(Questions().size(), c.connected ? 1u : 0u);
        if (c.connected) {
            EXPECT_EQ(Questions()[0],
                      QStringLiteral("The session with the gateway is open. Close it and close the window?"));
            EXPECT_EQ(boxes[0].buttons, QMessageBox::Yes | QMessageBox::No);
        }
        const bool closed = c.result != -1;
        EXPECT_EQ(window->isVisible(), !closed);
        EXPECT_EQ(window->result(), c.result);
        EXPECT_EQ(Dlg().IsSessionOpen(), c.connected && !closed);
        EXPECT_EQ(SessionClosesSent() - closesBefore, c.connected && closed ? 1u : 0u);
        if (c.connected && closed) {
            EXPECT_EQ(m_sim->SessionCount(), 0u);
        }
    }
    EXPECT_TRUE(Warnings().empty());
}

// While a file loops (in the pause between its passes, and while a Sleep
// line waits) a close asks; on no the run goes on, on yes it ends with the
// session closed on the gateway and the window closed.
TEST_F(WindowCloseTest, ClosingDuringARunAsksAndTheGatewaySeesTheSessionClose)
{
    struct Case {
        const char* name;
        Way way;
        int sleepMs;  // the file's Sleep between the passes' requests
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"close box between passes, no", Way::CloseBox, 0, QMessageBox::No},
        {"close box between passes, yes", Way::CloseBox, 0, QMessageBox::Yes},
        {"Close during a Sleep, yes", Way::CloseButton, 400, QMessageBox::Yes},
        {"close box during a Sleep, no", Way::CloseBox, 400, QMessageBox::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sleep = c.sleepMs > 0 ? std::function<void(uint32_t)>() : [](uint32_t) {};
        OpenWindow();
        boxes.clear();
        window->setResult(-1);
        closeAnswer = c.answer;
        ASSERT_NO_FATAL_FAILURE(StartLoopingRun(c.sleepMs));
        ASSERT_TRUE(Dlg().IsRunning());
        const std::size_t closesBefore = SessionClosesSent();
        if (c.sleepMs > 0) {
            // From inside the Sleep line's wait, once it is seen.
            bool asked = false;
            bool inSleep = false;
            auto* poll = new QTimer(window.get());
            int polls = 0;
            QObject::connect(poll, &QTimer::timeout, poll, [&] {
                inSleep = window->StatusText().startsWith(QStringLiteral("Sleeping for"));
                if (asked || !(inSleep || ++polls > 1000)) return;
                asked = true;
                poll->stop();
                Close(c.way);
            });
            poll->start(5);
            ASSERT_TRUE(WaitFor([&] { return asked && (!window->isVisible() || !Questions().empty()); }, 8000));
            EXPECT_TRUE(inSleep);
            poll->deleteLater();
        } else {
            Close(c.way);
        }
        ASSERT_TRUE(WaitFor([this] { return !Questions().empty(); }, 5000));
        EXPECT_EQ(Questions().size(), 1u);
        EXPECT_EQ(Questions()[0], QStringLiteral("A request file is running. Stop it, close the session with the "
                                                 "gateway and close the window?"));
        if (c.answer == QMessageBox::Yes) {
            ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }, 5000));
            EXPECT_FALSE(Dlg().IsRunning());
            EXPECT_FALSE(Dlg().IsSessionOpen());
            EXPECT_EQ(SessionClosesSent() - closesBefore, 1u);
            EXPECT_EQ(m_sim->SessionCount(), 0u);
        } else {
            // The run goes on: another pass comes.
            const int passes = Count(QString::fromStdString(Dlg().m_strMessages),
                                     QStringLiteral("Looping Request commands...."));
            ASSERT_TRUE(WaitFor([&] {
                return Count(QString::fromStdString(Dlg().m_strMessages),
                             QStringLiteral("Looping Request commands....")) > passes;
            }));
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(Dlg().IsRunning());
            EXPECT_EQ(SessionClosesSent(), closesBefore);
            EXPECT_EQ(Questions().size(), 1u);
            Click("IDC_STOP");
        }
        EXPECT_FALSE(Dlg().m_strMessages.find("cancelled by the user") != std::string::npos);
    }
    EXPECT_TRUE(Warnings().empty());
}
