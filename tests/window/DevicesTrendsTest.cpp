// The window "Devices and Trends": the device rows after a discovery, the
// trend while a request file loops, Pause, and its exports.
#include "WindowFixture.h"

#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTabWidget>
#include <QTableWidget>

#include "app/window/DeviceTable.h"
#include "app/window/TrendColors.h"
#include "app/window/DevicesTrendsWindow.h"
#include "app/window/TrendView.h"
#include "messages/Format.h"
#include "gateway/SimOptions.h"
#include "messages/HartFrame.h"

class DevicesTrendsTest : public WindowFixture {
protected:
    CDevicesTrendsWindow& Trends() { return window->DevicesAndTrends(); }
    QTableWidget& Table() { return Trends().Devices(); }
    CTrendView& Trend() { return Trends().Trend(); }
    QString Cell(int row, int column) { return Table().item(row, column) ? Table().item(row, column)->text() : QString(); }

    // Plays a file that reads PT-101's dynamic variables (Cmd 3) in a loop.
    void RunCmd3Loop()
    {
        std::vector<uint8_t> frame = BuildRequestFrame(0x1234, 0x0A0B0C, 3, nullptr, 0);
        std::string line;
        for (std::size_t i = 0; i + 1 < frame.size(); ++i) line += FormatText(i ? ",%02X" : "%02X", frame[i]);
        const std::string path = WriteFile(
            "loop.txt", FormatText("GWIPADDR=127.0.0.1,%d\r\nLoop\r\n", int(m_sim->Port())) + line + "\r\n");
        Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));
        Click("IDC_RUN");
        ASSERT_TRUE(Dlg().IsRunning());
    }
    // Shows the Trend tab and loops Cmd 3 until pvs PVs are recorded and drawn.
    void RecordCmd3Values(std::size_t pvs)
    {
        window->ShowDevicesAndTrends();
        Trends().Tabs().setCurrentIndex(1);
        RunCmd3Loop();
        ASSERT_TRUE(WaitFor([&] { return PvCount() >= pvs && Trend().Redraws() >= 1; }));
        Click("IDC_STOP");
        ASSERT_TRUE(WaitFor([this] { return !Dlg().IsRunning(); }));
    }
    // The index of PT-101's PV series (Cmd 3 gives the loop current first).
    std::size_t PvIndex()
    {
        for (std::size_t i = 0; i < Trend().SeriesCount(); ++i)
            if (Trend().SeriesName(i).endsWith(QStringLiteral(" PV (kPa)"))) return i;
        return Trend().SeriesCount();
    }
    std::size_t PvCount()
    {
        for (std::size_t i = 0; i < Trend().SeriesCount(); ++i)
            if (Trend().SeriesName(i).endsWith(QStringLiteral(" PV (kPa)")))
                return Trend().Store().Find(Trend().Store().Keys()[i])->Count();
        return 0;
    }
    QChart& Chart() { return *Trend().findChild<QChartView*>(QStringLiteral("IDC_TREND_CHART"))->chart(); }
    // Clicks the legend's marker of each series whose name ends so.
    void ClickMarkers(const QStringList& endings)
    {
        for (QLegendMarker* marker : Chart().legend()->markers())
            for (const QString& ending : endings)
                if (marker->label().endsWith(ending)) emit marker->clicked();
    }
};

TEST_F(DevicesTrendsTest, CtrlTOpensTheWindowAndTheDevicesTabShowsTheDiscovery)
{
    EXPECT_FALSE(Trends().isVisible());
    QTest::keyClick(Edit("IDC_IP_ADDRESS"), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Trends()));
    EXPECT_EQ(Trends().windowTitle(), QStringLiteral("Devices and Trends"));
    EXPECT_EQ(Trends().Tabs().tabText(0), QStringLiteral("Devices"));
    EXPECT_EQ(Trends().Tabs().tabText(1), QStringLiteral("Trend"));
    EXPECT_EQ(Table().rowCount(), 0);

    ConnectAndDiscover();
    // The rows follow from the window's event loop.
    ASSERT_TRUE(WaitFor([this] { return Table().rowCount() == 3; }));
    // The gateway has a long tag and no short one.
    EXPECT_EQ(Cell(0, CDeviceTable::Tag), QStringLiteral("VELNGW01")) << Cell(0, CDeviceTable::Tag).toStdString();
    struct Row {
        const char* tag;
        const char* deviceType;
        const char* deviceId;
    };
    const Row rows[] = {{"PT-101", "0x1234", "0x0A0B0C"}, {"TT-202", "0x2345", "0x010203"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Cell(i + 1, CDeviceTable::Tag), QString::fromLatin1(rows[i].tag));
        EXPECT_EQ(Cell(i + 1, CDeviceTable::DeviceType), QString::fromLatin1(rows[i].deviceType));
        EXPECT_EQ(Cell(i + 1, CDeviceTable::DeviceId), QString::fromLatin1(rows[i].deviceId));
        EXPECT_EQ(Cell(i + 1, CDeviceTable::HartRevision), QStringLiteral("7"));
        EXPECT_FALSE(Cell(i + 1, CDeviceTable::Status).isEmpty());
        EXPECT_TRUE(Cell(i + 1, CDeviceTable::LastPv).isEmpty());
    }

    // A Send of Cmd 1 fills the device's last PV and its time.
    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("1"));
    Click("IDC_SEND");
    EXPECT_TRUE(WaitFor([this] { return Cell(1, CDeviceTable::LastPv).endsWith(QStringLiteral(" kPa")); }))
        << Cell(1, CDeviceTable::LastPv).toStdString();
    EXPECT_FALSE(Cell(1, CDeviceTable::PvTime).isEmpty());
}

TEST_F(DevicesTrendsTest, TheTrendGainsPointsWhileAFileLoopsAndPauseFreezesTheView)
{
    window->ShowDevicesAndTrends();
    Trends().Tabs().setCurrentIndex(1);
    RunCmd3Loop();
    ASSERT_TRUE(WaitFor([this] { return PvCount() >= 5 && Trend().Redraws() >= 2; }));
    // Cmd 3: the loop current and the four variables, each a series.
    EXPECT_EQ(Trend().SeriesCount(), 5u);
    EXPECT_FALSE(Trend().DrawnPoints(PvIndex()).isEmpty());
    const std::size_t before = PvCount();
    ASSERT_TRUE(WaitFor([&] { return PvCount() > before + 3; }));

    QTest::mouseClick(Trends().findChild<QAbstractButton*>(QStringLiteral("IDC_TREND_PAUSE")), Qt::LeftButton);
    ASSERT_TRUE(Trend().IsPaused());
    const unsigned redraws = Trend().Redraws();
    const QList<QPointF> frozen = Trend().DrawnPoints(PvIndex());
    const std::size_t paused = PvCount();
    ASSERT_TRUE(WaitFor([&] { return PvCount() > paused + 5; }));
    QTest::qWait(100);
    EXPECT_EQ(Trend().Redraws(), redraws);
    EXPECT_EQ(Trend().DrawnPoints(PvIndex()), frozen);

    QTest::mouseClick(Trends().findChild<QAbstractButton*>(QStringLiteral("IDC_TREND_PAUSE")), Qt::LeftButton);
    EXPECT_FALSE(Trend().IsPaused());
    EXPECT_TRUE(WaitFor([&] { return Trend().Redraws() > redraws; }));
    Click("IDC_STOP");
    EXPECT_TRUE(WaitFor([this] { return !Dlg().IsRunning(); }));
}

TEST_F(DevicesTrendsTest, EachSeriesHasItsOwnColourInItsLegendMarkerToo)
{
    window->ShowDevicesAndTrends();
    Trends().Tabs().setCurrentIndex(1);
    const std::size_t count = kTrendColorCount + 1;
    for (std::size_t i = 0; i < count; ++i) {
        DeviceRecord device;
        device.id = i;
        ProcessValue value;
        value.variable = "PV";
        value.unitName = "kPa";
        value.time = 1'767'225'600'000;
        Trend().AddValue(value, device);
    }
    Trend().Redraw();
    const QList<QAbstractSeries*> lines = Chart().series();
    ASSERT_EQ(lines.size(), qsizetype(count));
    std::vector<QRgb> colors;
    for (QAbstractSeries* line : lines) colors.push_back(static_cast<QLineSeries*>(line)->color().rgb());
    for (std::size_t i = 0; i < kTrendColorCount; ++i)
        for (std::size_t j = i + 1; j < kTrendColorCount; ++j) EXPECT_NE(colors[i], colors[j]) << i << " " << j;
    // Then they go round; a hidden and shown again series keeps its colour.
    EXPECT_EQ(colors[kTrendColorCount], colors[0]);
    ClickMarkers({Trend().SeriesName(1)});
    ClickMarkers({Trend().SeriesName(1)});
    Trend().Redraw();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(static_cast<QLineSeries*>(lines[i])->color().rgb(), colors[std::size_t(i)]) << i;
        EXPECT_EQ(Chart().legend()->markers(lines[i]).value(0)->brush().color().rgb(), colors[std::size_t(i)]) << i;
    }
}

TEST_F(DevicesTrendsTest, TheTimeAxisIsDrawnWithItsTitleAndAnAxisWithoutShownSeriesIsNot)
{
    ASSERT_NO_FATAL_FAILURE(RecordCmd3Values(2));
    auto shownTexts = [this] {
        QStringList texts;
        for (QGraphicsItem* item : Chart().scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                texts << text->toPlainText();
        return texts;
    };
    EXPECT_TRUE(shownTexts().contains(QStringLiteral("Time"))) << shownTexts().join(',').toStdString();
    // QV is the only series in %: hidden at first, so is its axis; shown,
    // the axis comes; hidden again, it goes.
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("%"))) << shownTexts().join(',').toStdString();
    ClickMarkers({QStringLiteral(" QV (%)")});
    Trend().Redraw();
    // The chart lays an axis out that comes back from its event loop.
    EXPECT_TRUE(WaitFor([&] { return shownTexts().contains(QStringLiteral("%")); }))
        << shownTexts().join(',').toStdString();
    ClickMarkers({QStringLiteral(" QV (%)")});
    Trend().Redraw();
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("%"))) << shownTexts().join(',').toStdString();
}

TEST_F(DevicesTrendsTest, ExportPngWritesAPictureAndExportCsvTheRetainedData)
{
    ASSERT_NO_FATAL_FAILURE(RecordCmd3Values(3));

    fileAnswer = QString::fromStdString(PathOf("trend.png"));
    QTest::mouseClick(Trends().findChild<QAbstractButton*>(QStringLiteral("IDC_TREND_EXPORT_PNG")), Qt::LeftButton);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().nameFilters, QStringList{QStringLiteral("PNG(*.png)")});
    QImage picture(QString::fromStdString(PathOf("trend.png")));
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 100);

    fileAnswer = QString::fromStdString(PathOf("trend.csv"));
    QTest::mouseClick(Trends().findChild<QAbstractButton*>(QStringLiteral("IDC_TREND_EXPORT_CSV")), Qt::LeftButton);
    std::ifstream csv(PathOf("trend.csv"));
    std::string comment, header, row;
    std::getline(csv, comment);
    std::getline(csv, header);
    std::getline(csv, row);
    EXPECT_EQ(comment.rfind("# The trend's retained data, decimated", 0), 0u) << comment;
    EXPECT_EQ(header, "time,device,variable,unit,first,last,minimum,maximum\r");
    // The first series, Cmd 3's loop current, of the device by its long address.
    EXPECT_NE(row.find(",12340A0B0C,loop current,mA,"), std::string::npos) << row;

    // A file that cannot be written is a warning.
    fileAnswer = QString::fromStdString(PathOf("no such folder/trend.csv"));
    QTest::mouseClick(Trends().findChild<QAbstractButton*>(QStringLiteral("IDC_TREND_EXPORT_CSV")), Qt::LeftButton);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].indexOf(QStringLiteral("no such folder")), -1) << Warnings()[0].toStdString();
}

// Saves a picture of the Trend tab after a minute of examples/loop-read-pv.txt
// against the simulator's default devices with moving values, as the
// program's own simulator gives them, for the documentation: set
// UDPT_TREND_SCREENSHOT to the PNG file to write (on a display server, such
// as Xvfb with QT_QPA_PLATFORM=xcb, for the real fonts). Skipped otherwise.
TEST_F(DevicesTrendsTest, ScreenshotOfTheTrendAfterAMinuteOfTheLoopExample)
{
    const QString path = qEnvironmentVariable("UDPT_TREND_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "UDPT_TREND_SCREENSHOT is not set";
    m_sim->Stop();
    GatewaySimConfig config;
    config.port = 0;
    config.devices = DefaultSimDevices();
    config.values = SimValueMode::Moving;
    m_sim = std::make_unique<GatewaySimulator>(config);
    m_sim->Start();
    replyTimeoutMs = 2000;
    sleep = nullptr;
    OpenWindow();

    std::ifstream example(UDPT_EXAMPLES_DIR "/loop-read-pv.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    const std::string gateway = "GWIPADDR=127.0.0.1,20004";
    ASSERT_NE(text.find(gateway), std::string::npos);
    text.replace(text.find(gateway), gateway.size(), FormatText("GWIPADDR=127.0.0.1,%d", int(m_sim->Port())));
    const std::string log = "LogFileName=loop-read-pv.log";
    text.replace(text.find(log), log.size(), "LogFileName=" + PathOf("loop-read-pv.log"));
    Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(WriteFile("loop-read-pv.txt", text)));
    window->ShowDevicesAndTrends();
    Trends().resize(1000, 560);
    Trends().Tabs().setCurrentIndex(1);
    Click("IDC_RUN");
    ASSERT_TRUE(Dlg().IsRunning());
    // The simulator drives a device's loop current, PV, TV and QV from one
    // curve: they lie on top of each other. The picture shows what the
    // trend shows by default: each device's PV, the other variables
    // unticked in the legend.
    ASSERT_TRUE(WaitFor([this] { return Trend().SeriesCount() == 10 && Trend().Redraws() >= 1; }, 10000));
    QTest::qWait(60000);
    Click("IDC_STOP");
    ASSERT_TRUE(WaitFor([this] { return !Dlg().IsRunning(); }, 10000));
    QTest::qWait(100);
    ASSERT_TRUE(Trends().grab().save(path, "PNG", 0));
}
