// Request files and the log file driven from the window: Run, Stop, the step
// timer, and Apply.
#include "WindowFixture.h"

#include <QTimer>

#include "messages/HartFrame.h"
#include "support/FifoFeeder.h"
#include "text/Format.h"

TEST_F(WindowFixture, RunLoopsUntilStopAndTheNextTimerRestoresTheControls)
{
    ConnectAndDiscover();
    const std::string path = WriteFile("loop.txt", FormatText("GWIPADDR=127.0.0.1,%d\r\n", int(m_sim->Port())) +
                                                       GatewayCmd0Line() + "\r\nLoop\r\n" + GatewayCmd0Line() + "\r\n");
    Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
    Click("IDC_RUN");
    ASSERT_TRUE(Warnings().empty());
    ASSERT_TRUE(Dlg().IsRunning());
    // Run disconnected the dialog's own session first; a loop remains. The
    // run has a session of its own: Connect is off too until the run ends.
    ExpectStates({{"IDC_CONNECT", false}, {"IDC_DISCONNECT", false}, {"IDC_GET_DEVICE_LIST", false},
                  {"IDC_SEND", false}, {"IDC_REQUEST_FILE_NAME", false}, {"IDC_BROWSE_REQUEST_FILE", false},
                  {"IDC_RUN", false}, {"IDC_LOG_TO_FILE", false}, {"IDC_STOP", true}},
                 "run pressed, loop remains");
    EXPECT_EQ(Tags()->count(), 0);

    // The step timer runs the loop passes.
    ASSERT_TRUE(WaitFor([this] {
        // A loop pass adds its messages without refreshing the pane.
        return Count(QString::fromStdString(Dlg().m_strMessages), QStringLiteral("Looping Request commands....")) >= 2;
    }));
    Click("IDC_STOP");
    EXPECT_FALSE(Dlg().IsRunning());
    EXPECT_FALSE(Button("IDC_RUN")->isEnabled());  // until the pending timer fires
    ASSERT_TRUE(WaitFor([this] { return Button("IDC_RUN")->isEnabled(); }));
    ExpectStates({{"IDC_CONNECT", true}, {"IDC_REQUEST_FILE_NAME", true}, {"IDC_BROWSE_REQUEST_FILE", true},
                  {"IDC_RUN", true}, {"IDC_LOG_TO_FILE", true}, {"IDC_STOP", false}, {"IDC_APPLY", false}},
                 "run ends");
    EXPECT_TRUE(PaneText().endsWith(QStringLiteral("Disconnected the Gateway socket connection.\n\n")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFixture, StepTimerWaitsWhileAHandlerShowsABox)
{
    const std::string path = WriteFile("loop.txt", "Loop\r\nSleep=1\r\n");
    Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
    Click("IDC_RUN");
    ASSERT_TRUE(Dlg().IsRunning());
    auto passes = [this] {
        return Count(QString::fromStdString(Dlg().m_strMessages), QStringLiteral("Looping Request commands...."));
    };
    int passesDuringBox = -1;
    whileWarningShown = [&] {
        const int before = passes();
        QTest::qWait(800);  // the 500 ms step timer fires meanwhile
        passesDuringBox = passes() - before;
    };
    Type("IDC_IP_ADDRESS", QString());
    Click("IDC_CONNECT");  // "Ip Address is empty."
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(passesDuringBox, 0);
    // Once the handler is over, the pass that waited runs.
    EXPECT_TRUE(WaitFor([&] { return passes() >= 1; }, 2000));
    whileWarningShown = nullptr;
    Click("IDC_STOP");
    EXPECT_TRUE(WaitFor([this] { return Button("IDC_RUN")->isEnabled(); }));
}

TEST_F(WindowFixture, RunWithoutAFileNameWarns)
{
    Click("IDC_RUN");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], QStringLiteral("Request Commands File Name is empty."));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("IDC_REQUEST_FILE_NAME"));
}

TEST_F(WindowFixture, ApplyWithAndWithoutALogFileName)
{
    Click("IDC_LOG_TO_FILE");
    ExpectStates({{"IDC_LOG_FILE_NAME", true}, {"IDC_BROWSE_LOG_FILE", true}, {"IDC_APPLY", true}}, "ticked");

    Type("IDC_LOG_FILE_NAME", QStringLiteral("   "));
    Click("IDC_APPLY");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0], QStringLiteral("Log file name is empty."));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("IDC_LOG_FILE_NAME"));
    EXPECT_TRUE(Button("IDC_APPLY")->isEnabled());
    EXPECT_FALSE(Dlg().IsLogActive());

    const std::string path = PathOf("messages.txt");
    Type("IDC_LOG_FILE_NAME", QString::fromStdString(path));
    Click("IDC_APPLY");
    EXPECT_EQ(Warnings().size(), 1u);
    EXPECT_FALSE(Button("IDC_APPLY")->isEnabled());
    EXPECT_TRUE(Dlg().IsLogActive());
    ConnectToSimulator();
    EXPECT_GT(std::filesystem::file_size(path), 0u);

    Click("IDC_LOG_TO_FILE");
    ExpectStates({{"IDC_LOG_FILE_NAME", false}, {"IDC_BROWSE_LOG_FILE", false}, {"IDC_APPLY", true}}, "unticked");
    Click("IDC_APPLY");
    EXPECT_FALSE(Button("IDC_APPLY")->isEnabled());
    EXPECT_FALSE(Dlg().IsLogActive());
}

TEST_F(WindowFixture, LogFileNameChangesEnableApplyOnlyWhenTheTextChanges)
{
    Click("IDC_LOG_TO_FILE");
    Type("IDC_LOG_FILE_NAME", QString::fromStdString(PathOf("a.txt")));
    Click("IDC_APPLY");
    ASSERT_FALSE(Button("IDC_APPLY")->isEnabled());
    // A refresh writes the fields again; the unchanged name fires nothing.
    Click("IDC_CLEAR_MESSAGES");
    EXPECT_FALSE(Button("IDC_APPLY")->isEnabled());
    QTest::keyClick(Edit("IDC_LOG_FILE_NAME"), Qt::Key_X);
    EXPECT_TRUE(Button("IDC_APPLY")->isEnabled());
}

// Run given a FIFO that no one writes: the window waits as it does for the
// gateway, telling what it waits for, and Esc ends the wait; the run ends as
// with a file that cannot be opened, and the controls are as after a run.
TEST_F(WindowFixture, RunOfAFifoWithoutAWriterWaitsUntilEsc)
{
    const std::string path = PathOf("fifo");
    ASSERT_TRUE(MakeFifo(path));
    Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
    QString status;
    auto* poll = new QTimer(window.get());
    int polls = 0;
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (++polls < 2000 && !window->StatusText().startsWith(QStringLiteral("Waiting for the request file"))) return;
        poll->stop();
        status = window->StatusText();
        QTest::keyClick(Pane(), Qt::Key_Escape);
    });
    poll->start(5);
    Click("IDC_RUN");

    EXPECT_EQ(status, QString::fromStdString("Waiting for the request file " + path + " to be written. Esc cancels."));
    EXPECT_TRUE(PaneText().endsWith(QString::fromStdString("Cannot open the Request Commands File:" + path + ".\n\n")))
        << PaneText().toStdString();
    EXPECT_TRUE(window->StatusText().isEmpty());
    ExpectStates({{"IDC_RUN", true}, {"IDC_REQUEST_FILE_NAME", true}, {"IDC_STOP", false}}, "after Esc");
    EXPECT_FALSE(Dlg().IsRunning());
}
