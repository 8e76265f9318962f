// Saves a picture of the window after a discovery and one Send against the
// simulator's default devices (those a user's simulator gives), for the
// documentation: set UDPT_WINDOW_SCREENSHOT to the PNG file to write (run it
// on a display server, for example Xvfb with QT_QPA_PLATFORM=xcb, to get the
// real fonts). Skipped otherwise.
#include "WindowFixture.h"

#include <QPixmap>

#include "gateway/SimOptions.h"

TEST_F(WindowFixture, ScreenshotAfterADiscovery)
{
    const QString path = qEnvironmentVariable("UDPT_WINDOW_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "UDPT_WINDOW_SCREENSHOT is not set";
    m_sim->Stop();
    GatewaySimConfig config;
    config.port = 0;
    config.devices = DefaultSimDevices();
    m_sim = std::make_unique<GatewaySimulator>(config);
    m_sim->Start();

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
