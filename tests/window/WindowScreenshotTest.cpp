// Saves a picture of the window after a discovery and one Send, for the
// documentation: set UDPT_WINDOW_SCREENSHOT to the PNG file to write (run it
// on a real display server to get the real fonts). Skipped otherwise.
#include "WindowFixture.h"

#include <QPixmap>

TEST_F(WindowFixture, ScreenshotAfterADiscovery)
{
    const QString path = qEnvironmentVariable("UDPT_WINDOW_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "UDPT_WINDOW_SCREENSHOT is not set";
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
