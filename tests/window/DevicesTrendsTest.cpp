// The window "Devices and Trends": the device rows after a discovery, the
// trend while a request file loops, Pause, and its exports.
#include "WindowFixture.h"

#include <QCategoryAxis>
#include <QHeaderView>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>

#include <cmath>

#include "app/window/DeviceTable.h"
#include "app/window/DevicesTrendsWindow.h"
#include "app/window/TrendColors.h"
#include "app/window/TrendView.h"
#include "gateway/SimOptions.h"
#include "messages/HartFrame.h"
#include "outputs/InventoryFile.h"
#include "text/Format.h"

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
    // Plays examples/loop-read-pv.txt for the time given after a discovery,
    // against the simulator's default devices with moving values, as the
    // program's own simulator gives them, with the window "Devices and
    // Trends" open on the tab given; then stops it.
    void PlayTheLoopExample(int tab, int forMs)
    {
        GatewaySimConfig config;
        config.devices = DefaultSimDevices();
        config.values = SimValueMode::Moving;
        RestartSimulator(config);
        replyTimeoutMs = 2000;
        sleep = nullptr;
        OpenWindow();
        // The discovery names the devices (the example's replies do not).
        ConnectAndDiscover();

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
        Trends().Tabs().setCurrentIndex(tab);
        Click("IDC_RUN");
        ASSERT_TRUE(Dlg().IsRunning());
        ASSERT_TRUE(WaitFor([this] { return Trend().SeriesCount() == 10 && Trend().Redraws() >= 1; }, 10000));
        QTest::qWait(forMs);
        Click("IDC_STOP");
        ASSERT_TRUE(WaitFor([this] { return !Dlg().IsRunning(); }, 10000));
        QTest::qWait(100);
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
        // The simulator's devices report nothing against their health.
        EXPECT_EQ(Cell(i + 1, CDeviceTable::Health), QStringLiteral("good"));
        EXPECT_TRUE(Cell(i + 1, CDeviceTable::LastPv).isEmpty());
    }

    // A Send of Cmd 1 fills the device's last PV and its time.
    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("1"));
    Click("IDC_SEND");
    EXPECT_TRUE(WaitFor([this] { return Cell(1, CDeviceTable::LastPv).endsWith(QStringLiteral(" kPa")); }))
        << Cell(1, CDeviceTable::LastPv).toStdString();
    EXPECT_FALSE(Cell(1, CDeviceTable::PvTime).isEmpty());
    // Its exchanges are counted and timed; the other device had none since.
    EXPECT_TRUE(WaitFor([this] { return Cell(1, CDeviceTable::Exchanges).toInt() > Cell(2, CDeviceTable::Exchanges).toInt(); }))
        << Cell(1, CDeviceTable::Exchanges).toStdString();
    EXPECT_TRUE(Cell(1, CDeviceTable::LastRoundTrip).endsWith(QStringLiteral(" ms")));
    EXPECT_TRUE(Cell(1, CDeviceTable::MeanRoundTrip).endsWith(QStringLiteral(" ms")));
    EXPECT_EQ(Cell(1, CDeviceTable::TimeOuts), QStringLiteral("0"));
    EXPECT_EQ(Cell(1, CDeviceTable::BusyOrDelayed), QStringLiteral("0"));
    // Nothing was published.
    EXPECT_EQ(Cell(1, CDeviceTable::Published), QStringLiteral("0"));
    EXPECT_TRUE(Cell(1, CDeviceTable::LastPublished).isEmpty());
}

TEST_F(DevicesTrendsTest, ADiscoveryWhileTheWindowIsHiddenShowsItsRowsWhenTheWindowOpens)
{
    ASSERT_FALSE(Trends().isVisible());
    ConnectAndDiscover();
    ASSERT_GE(Tags()->count(), 2);
    // Hidden, the rows wait: nothing lays out a table no one sees.
    QTest::qWait(100);
    EXPECT_EQ(Table().rowCount(), 0);

    window->ShowDevicesAndTrends();
    ASSERT_TRUE(WaitFor([this] { return Table().rowCount() == 3; }));
    EXPECT_EQ(Cell(1, CDeviceTable::Tag), QStringLiteral("PT-101"));
    EXPECT_EQ(Cell(2, CDeviceTable::Tag), QStringLiteral("TT-202"));
    const int exchanges = Cell(1, CDeviceTable::Exchanges).toInt();
    EXPECT_GT(exchanges, 0);

    // Hidden again and shown again, the rows hold what came meanwhile.
    Trends().hide();
    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("1"));
    Click("IDC_SEND");
    window->ShowDevicesAndTrends();
    EXPECT_TRUE(WaitFor([&] { return Cell(1, CDeviceTable::Exchanges).toInt() == exchanges + 1; }))
        << Cell(1, CDeviceTable::Exchanges).toStdString();
}

TEST_F(DevicesTrendsTest, OneTagColumnShowsTheLongTagElseTheShortOneAndTheColumnsFillTheWidth)
{
    window->ShowDevicesAndTrends();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Trends()));
    QStringList headers;
    for (int column = 0; column < Table().columnCount(); ++column)
        headers << Table().horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers.join(',').toStdString(),
              "Tag,Manufacturer,Device Type,Device ID,HART Revision,I/O Card,Channel,Device Status,Health,Last PV,PV Time,"
              "Wrong check bytes,"
              "Exchanges,Last RTT,Mean RTT,Time-outs,Busy/delayed,Published,Last published");

    const struct {
        bool isGateway;
        std::optional<std::string> tag;
        std::optional<std::string> longTag;
        const char* shown;
        const char* tooltip;
    } cases[] = {
        {true, std::nullopt, std::nullopt, "(gateway)", ""},
        {false, "PT101   ", "Pressure at the inlet  ", "Pressure at the inlet", "PT101"},
        {false, "TT202", std::nullopt, "TT202", ""},
        {false, "FT303", "    ", "FT303", ""},
        {false, std::nullopt, "Flow 4", "Flow 4", ""},
    };
    std::vector<DeviceRecord> devices;
    for (const auto& c : cases) {
        DeviceRecord device;
        device.isGateway = c.isGateway;
        device.tag = c.tag;
        device.longTag = c.longTag;
        devices.push_back(device);
    }
    Trends().Devices().ShowDevices(devices);
    for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
        SCOPED_TRACE(cases[row].shown);
        EXPECT_EQ(Cell(row, CDeviceTable::Tag), QString::fromLatin1(cases[row].shown));
        EXPECT_EQ(Table().item(row, CDeviceTable::Tag)->toolTip(), QString::fromLatin1(cases[row].tooltip));
    }

    // However wide the window, the columns fill the table, each at least as
    // wide as its contents.
    for (int width : {2200, 2000}) {
        Trends().resize(width, 400);
        ASSERT_TRUE(WaitFor([&] { return Table().viewport()->width() > width - 100; }));
        int total = 0;
        for (int column = 0; column < CDeviceTable::Columns; ++column) {
            total += Table().columnWidth(column);
            EXPECT_GE(Table().columnWidth(column), Table().horizontalHeader()->sectionSizeHint(column)) << column;
        }
        EXPECT_EQ(total, Table().viewport()->width()) << width;
    }
}

TEST_F(DevicesTrendsTest, TheWrongCheckBytesColumnCountsEachDevicesRepliesWithAWrongCheckByte)
{
    window->ShowDevicesAndTrends();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Trends()));
    std::vector<DeviceRecord> devices(3);
    devices[0].isGateway = true;
    devices[1].tag = "PT101";
    devices[1].wrongCheckBytes = 2;
    devices[2].tag = "TT202";
    devices[2].wrongCheckBytes = 65536;
    Trends().Devices().ShowDevices(devices);
    EXPECT_EQ(Cell(0, CDeviceTable::WrongCheckBytes), QStringLiteral("0"));
    EXPECT_EQ(Cell(1, CDeviceTable::WrongCheckBytes), QStringLiteral("2"));
    EXPECT_EQ(Cell(2, CDeviceTable::WrongCheckBytes), QStringLiteral("65536"));
    // Another bad reply: the count follows.
    devices[1].wrongCheckBytes = 3;
    Trends().Devices().ShowDevices(devices);
    EXPECT_EQ(Cell(1, CDeviceTable::WrongCheckBytes), QStringLiteral("3"));
    EXPECT_EQ(Cell(1, CDeviceTable::Tag), QStringLiteral("PT101"));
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

TEST_F(DevicesTrendsTest, EachDevicesPvIsShownTheRestUntickedAndTheLegendsChoiceIsKept)
{
    window->ShowDevicesAndTrends();
    Trends().Tabs().setCurrentIndex(1);
    constexpr int64_t start = 1'767'225'600'000 + 3'700;
    auto add = [this](std::size_t deviceId, const char* variable, const char* unit, int64_t at) {
        DeviceRecord device;
        device.id = deviceId;
        device.tag = "device " + std::to_string(deviceId);
        ProcessValue value;
        value.variable = variable;
        value.unitName = unit;
        value.value = static_cast<float>(deviceId * 10 + at / 1000);
        value.time = start + at;
        Trend().AddValue(value, device);
    };
    for (int64_t at : {0, 9'000, 21'000})
        for (std::size_t device : {0u, 1u})
            for (const char* variable : {"loop current", "PV", "SV"})
                add(device, variable, std::string(variable) == "PV" ? "kPa" : "mA", at);
    Trend().Redraw();
    auto shown = [this] {
        QStringList names;
        for (std::size_t i = 0; i < Trend().SeriesCount(); ++i)
            if (Trend().IsSeriesShown(i)) names << Trend().SeriesName(i);
        return names.join(',').toStdString();
    };
    ASSERT_EQ(Trend().SeriesCount(), 6u);
    EXPECT_EQ(shown(), "device 0 PV (kPa),device 1 PV (kPa)");
    // Every series has its marker; those not shown are dimmed.
    ASSERT_EQ(Chart().legend()->markers().size(), 6);
    for (QLegendMarker* marker : Chart().legend()->markers())
        EXPECT_EQ(marker->labelBrush().color().alphaF() == 1.0, marker->series()->isVisible())
            << marker->label().toStdString();

    // Ticked: device 0's SV shows, and so does its SV in a unit that comes
    // later; device 1's SV in that unit stays unticked, as it was.
    ClickMarkers({QStringLiteral("device 0 SV (mA)")});
    ClickMarkers({QStringLiteral("device 1 PV (kPa)")});
    add(0, "SV", "A", 22'000);
    add(1, "SV", "A", 22'000);
    Trend().Redraw();
    EXPECT_EQ(shown(), "device 0 PV (kPa),device 0 SV (mA),device 0 SV (A)");

    // Ticks on round values: each value axis steps by 1, 2 or 5 times a
    // power of ten from 0, the time axis by whole seconds.
    for (QAbstractAxis* axis : Chart().axes(Qt::Vertical)) {
        auto* values = qobject_cast<QValueAxis*>(axis);
        ASSERT_NE(values, nullptr);
        EXPECT_EQ(values->tickType(), QValueAxis::TicksDynamic);
        EXPECT_EQ(values->tickAnchor(), 0);
        const double mantissa = values->tickInterval() / std::pow(10.0, std::floor(std::log10(values->tickInterval())));
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9)
            << values->tickInterval();
    }
    QList<QAbstractAxis*> horizontal = Chart().axes(Qt::Horizontal);
    ASSERT_EQ(horizontal.size(), 1);
    auto* time = qobject_cast<QCategoryAxis*>(horizontal[0]);
    ASSERT_NE(time, nullptr);
    const QStringList labels = time->categoriesLabels();
    EXPECT_GE(labels.size(), 2);
    for (const QString& label : labels) {
        const auto at = static_cast<int64_t>(time->endValue(label));
        EXPECT_EQ(at % 1000, 0) << label.toStdString();
        EXPECT_GE(at, start);
        EXPECT_LE(at, start + 22'001);
        EXPECT_EQ(label, QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("HH:mm:ss")));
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

TEST_F(DevicesTrendsTest, ExportInventoryWritesTheDevicesKnownAsCsvOrJsonByTheName)
{
    ConnectAndDiscover();
    window->ShowDevicesAndTrends();
    QAbstractButton* exportButton =
        Trends().findChild<QAbstractButton*>(QStringLiteral("IDC_DEVICES_EXPORT_INVENTORY"));
    ASSERT_NE(exportButton, nullptr);
    EXPECT_EQ(exportButton->text(), QStringLiteral("Export Inventory..."));

    for (const char* name : {"inventory.csv", "inventory.json"}) {
        SCOPED_TRACE(name);
        fileAnswer = QString::fromStdString(PathOf(name));
        QTest::mouseClick(exportButton, Qt::LeftButton);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().kind, QStringLiteral("file"));
        EXPECT_EQ(boxes.back().acceptMode, QFileDialog::AcceptSave);
        EXPECT_EQ(boxes.back().nameFilters, (QStringList{QStringLiteral("CSV(*.csv)"), QStringLiteral("JSON(*.json)")}));
        std::vector<InventoryEntry> entries = ReadInventoryFile(PathOf(name));
        std::vector<std::string> tags; // the discovery reads the long tags
        for (const InventoryEntry& entry : entries) tags.push_back(entry.Field("long_tag"));
        EXPECT_NE(std::find(tags.begin(), tags.end(), "PT-101"), tags.end());
        EXPECT_NE(std::find(tags.begin(), tags.end(), "TT-202"), tags.end());
    }
    std::ifstream json(PathOf("inventory.json"));
    std::string first;
    json >> first;
    EXPECT_TRUE(!first.empty() && (first[0] == '{' || first[0] == '[')) << first;

    // Cancelled: nothing written, no warning.
    fileAnswer = std::nullopt;
    QTest::mouseClick(exportButton, Qt::LeftButton);
    EXPECT_TRUE(Warnings().empty());

    // A file that cannot be written is a warning naming it.
    fileAnswer = QString::fromStdString(PathOf("no such folder/inventory.csv"));
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].indexOf(QStringLiteral("no such folder")), -1) << Warnings()[0].toStdString();
    EXPECT_TRUE(Warnings()[0].endsWith('.'));
}

// Saves a picture of the Trend tab after a minute of examples/loop-read-pv.txt
// for the documentation: set UDPT_TREND_SCREENSHOT to the PNG file to write
// (on a display server, such as Xvfb with QT_QPA_PLATFORM=xcb, for the real
// fonts). Skipped otherwise.
TEST_F(DevicesTrendsTest, ScreenshotOfTheTrendAfterAMinuteOfTheLoopExample)
{
    const QString path = qEnvironmentVariable("UDPT_TREND_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "UDPT_TREND_SCREENSHOT is not set";
    // The simulator drives a device's loop current, PV, TV and QV from one
    // curve: they lie on top of each other. The picture shows what the
    // trend shows by default: each device's PV, the other variables
    // unticked in the legend.
    ASSERT_NO_FATAL_FAILURE(PlayTheLoopExample(1, 60000));
    ASSERT_TRUE(Trends().grab().save(path, "PNG", 0));
}

// The same for the Devices tab after a few passes of the example: set
// UDPT_DEVICES_SCREENSHOT to the PNG file to write. Skipped otherwise.
TEST_F(DevicesTrendsTest, ScreenshotOfTheDevicesTabAfterTheLoopExample)
{
    const QString path = qEnvironmentVariable("UDPT_DEVICES_SCREENSHOT");
    if (path.isEmpty()) GTEST_SKIP() << "UDPT_DEVICES_SCREENSHOT is not set";
    ASSERT_NO_FATAL_FAILURE(PlayTheLoopExample(0, 3000));
    // Wide enough for every column.
    Trends().resize(1400, 360);
    QTest::qWait(100);
    ASSERT_TRUE(Trends().grab().save(path, "PNG", 0));
}

// An I/O system's sub-devices on the Devices tab with their card and channel,
// and the Cmd 77 box live for a sub-device (set UDPT_IO_SYSTEM_SCREENSHOT to
// a PNG file to save a picture of the tab).
TEST_F(DevicesTrendsTest, IoSystemSubDevicesShowTheirCardAndChannel)
{
    GatewaySimConfig config;
    config.kind = SimGatewayKind::IoSystem;
    config.channels = 8;
    for (int i = 0; i < 8; ++i) {
        config.devices.push_back(SimDevice{static_cast<uint16_t>(0x260A + i % 3), static_cast<uint32_t>(0x000201 + i),
                                           7, FormatText("%s-%03d", i % 2 ? "TT" : "PT", 201 + i)});
    }
    RestartSimulator(config);
    ConnectAndDiscover();
    ASSERT_EQ(Tags()->count(), 9);
    auto* wrap = Find<QCheckBox>("IDC_CMD77_WRAP");
    EXPECT_FALSE(wrap->isEnabled());
    Tags()->setCurrentIndex(6);
    EXPECT_TRUE(wrap->isEnabled());
    Tags()->setCurrentIndex(0);
    EXPECT_FALSE(wrap->isEnabled());

    window->ShowDevicesAndTrends();
    ASSERT_TRUE(WaitFor([this] { return Table().rowCount() == 9; }));
    EXPECT_EQ(Cell(0, CDeviceTable::IoCard), QString());
    for (int row = 1; row < 9; ++row) {
        EXPECT_EQ(Cell(row, CDeviceTable::IoCard), QString::number((row - 1) / 4)) << row;
        EXPECT_EQ(Cell(row, CDeviceTable::IoChannel), QString::number((row - 1) % 4)) << row;
    }
    EXPECT_EQ(Table().horizontalHeaderItem(CDeviceTable::IoCard)->text(), QStringLiteral("I/O Card"));

    const QString path = qEnvironmentVariable("UDPT_IO_SYSTEM_SCREENSHOT");
    if (path.isEmpty()) return;
    Trends().resize(1400, 360);
    QTest::qWait(100);
    ASSERT_TRUE(Trends().grab().save(path, "PNG", 0));
}
