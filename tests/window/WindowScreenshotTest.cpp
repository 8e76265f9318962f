// Saves a picture of the window after a discovery and one Send against the
// simulator's default devices (those a user's simulator gives), for the
// documentation: set UDPT_WINDOW_SCREENSHOT to the PNG file to write (run it
// on a display server, for example Xvfb with QT_QPA_PLATFORM=xcb, to get the
// real fonts). Skipped otherwise.
#include "WindowFixture.h"

#include <QPixmap>
#include <QRegularExpression>
#include <QTimer>

#include "app/window/DevicesTrendsWindow.h"
#include "gateway/SimOptions.h"
#include "text/Format.h"

TEST_F(WindowFixture, ScreenshotAfterADiscovery)
{
    const QString path = qEnvironmentVariable("UDPT_WINDOW_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "UDPT_WINDOW_SCREENSHOT is not set";
    GatewaySimConfig config;
    config.devices = DefaultSimDevices();
    RestartSimulator(config);

    ConnectAndDiscover();
    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("13"));
    Click("IDC_SEND");
    Click("IDC_LOG_TO_FILE");
    Type("IDC_LOG_FILE_NAME", QStringLiteral("HartMsgLogs.txt"));
    Type("IDC_REQUEST_FILE_NAME", QStringLiteral("requests.txt"));
    QTest::qWait(50);
    // The strongest compression keeps the file small.
    ASSERT_TRUE(window->grab().save(path, "PNG", 0));
}

// Two pictures of a discovery of 16 devices through a gateway with a real
// loop's timing (one loop, every device exchange about half a second) that
// answers with delayed responses, repeated by the window: the window while it
// waits for a repeat, and the Devices tab once the discovery is over. Set
// UDPT_DISCOVERY_SCREENSHOTS to the folder to write them to (it takes about
// half a minute). Skipped otherwise.
TEST_F(WindowFixture, ScreenshotsOfASixteenDeviceDiscoveryThroughALoopTimedGateway)
{
    const QString folder = qEnvironmentVariable("UDPT_DISCOVERY_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "UDPT_DISCOVERY_SCREENSHOTS is not set";
    GatewaySimConfig config;
    for (int i = 0; i < 16; ++i) {
        const std::string tag = FormatText("%s-%03d", i % 2 ? "TT" : "PT", 101 + i);
        config.devices.push_back(SimDevice{static_cast<uint16_t>(0x260A + i % 3), static_cast<uint32_t>(0x000101 + i),
                                           static_cast<uint8_t>(5 + i % 3), tag});
    }
    config.loopTiming = true;
    config.delayedResponses = true;
    RestartSimulator(config);
    SessionBehaviour behaviour = Dlg().Behaviour();
    behaviour.retryBusy = true;
    Dlg().SetBehaviour(behaviour);

    // The window is taken once the strip tells of the second repeat of a
    // question to the eleventh device (polled every few ms, for at most a minute).
    const QRegularExpression secondRepeat(QStringLiteral("^Waiting for (.*): delayed response running \\(34\\), repeat 2,"));
    QStringList asked;
    bool taken = false;
    int polls = 0;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (taken || ++polls > 12000) return;
        const QRegularExpressionMatch match = secondRepeat.match(window->StatusText());
        if (match.hasMatch() && !asked.contains(match.captured(1))) asked << match.captured(1);
        if (asked.size() == 11) taken = window->grab().save(folder + QStringLiteral("/discovery-window.png"), "PNG", 0);
    });
    poll->start(5);
    ConnectAndDiscover();
    poll->stop();
    EXPECT_TRUE(taken);
    ASSERT_EQ(Tags()->count(), 17);

    window->ShowDevicesAndTrends();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window->DevicesAndTrends()));
    window->DevicesAndTrends().resize(1400, 680);
    QTest::qWait(600);
    ASSERT_TRUE(window->DevicesAndTrends().grab().save(folder + QStringLiteral("/discovery-devices.png"), "PNG", 0));
}
