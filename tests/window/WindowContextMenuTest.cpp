// The context menu's own entries: decoding of responses, and a capture of
// the traffic into a file chosen with a save picker.
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "app/window/DevicesTrendsWindow.h"
#include "support/PcapReader.h"

namespace {

// What one opening of the context menu showed.
struct ShownEntry {
    QString text;
    bool checkable = false;
    bool checked = false;
};

}  // namespace

class WindowContextMenuTest : public WindowFixture {
protected:
    // Opens the context menu on the dialog's background and chooses the entry
    // with the text (none: the menu is closed without a choice); gives the
    // entries it showed, separators left out.
    std::vector<ShownEntry> ChooseFromMenu(const QString& choice)
    {
        std::vector<ShownEntry> shown;
        window->SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                if (action->isSeparator()) continue;
                shown.push_back({action->text(), action->isCheckable(), action->isChecked()});
                if (action->text() == choice) chosen = action;
            }
            return chosen;
        });
        QPoint background(5, window->height() - 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, background, window->mapToGlobal(background));
        QApplication::sendEvent(window.get(), &event);
        return shown;
    }
    static std::optional<ShownEntry> Entry(const std::vector<ShownEntry>& shown, const QString& text)
    {
        for (const ShownEntry& entry : shown)
            if (entry.text == text) return entry;
        return std::nullopt;
    }
};

TEST_F(WindowContextMenuTest, DecodeResponsesIsACheckableEntryOffAtStart)
{
    const QString decode = QStringLiteral("Decode responses");
    std::optional<ShownEntry> entry = Entry(ChooseFromMenu(decode), decode);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->checkable);
    EXPECT_FALSE(entry->checked);  // as shown, before the choice
    EXPECT_TRUE(Dlg().IsDecodingResponses());

    // A response now brings its explanation.
    ConnectToSimulator();
    Click("IDC_GET_DEVICE_LIST");
    EXPECT_TRUE(PaneText().contains(QStringLiteral("\nDecoded: Cmd 0 Read Unique Identifier; ")));

    entry = Entry(ChooseFromMenu(decode), decode);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->checked);
    EXPECT_FALSE(Dlg().IsDecodingResponses());
    entry = Entry(ChooseFromMenu(QString()), decode);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->checked);
}

TEST_F(WindowContextMenuTest, CaptureAsksForAFileAndTheSameEntryStopsIt)
{
    // Cancelled: no capture.
    fileAnswer = std::nullopt;
    ChooseFromMenu(QStringLiteral("Capture to File..."));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, QStringLiteral("file"));
    EXPECT_EQ(boxes[0].acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(boxes[0].nameFilters, QStringList{QStringLiteral("PCAP(*.pcap)")});
    EXPECT_EQ(boxes[0].defaultSuffix, QStringLiteral("pcap"));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Capture));

    fileAnswer = QString::fromStdString(PathOf("traffic.pcap"));
    ChooseFromMenu(QStringLiteral("Capture to File..."));
    EXPECT_TRUE(Dlg().IsOutputOpen(OutputKind::Capture));
    ConnectToSimulator();
    ASSERT_TRUE(Dlg().IsConnectedFlag());

    EXPECT_TRUE(Entry(ChooseFromMenu(QStringLiteral("Stop Capture")), QStringLiteral("Stop Capture")));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Capture));
    // The session's request and its response.
    EXPECT_EQ(ReadCapturePackets(PathOf("traffic.pcap")).size(), 2u);
    EXPECT_TRUE(Entry(ChooseFromMenu(QString()), QStringLiteral("Capture to File...")));
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(WindowContextMenuTest, ACaptureFileThatCannotBeCreatedIsAWarning)
{
    fileAnswer = QString::fromStdString(PathOf("no such folder/traffic.pcap"));
    ChooseFromMenu(QStringLiteral("Capture to File..."));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Capture));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_TRUE(Warnings()[0].startsWith(QStringLiteral("Cannot create the capture file "))) << Warnings()[0].toStdString();
}

TEST_F(WindowContextMenuTest, RecordToCsvWritesARowPerValueUntilStopRecording)
{
    fileAnswer = QString::fromStdString(PathOf("values.csv"));
    ChooseFromMenu(QStringLiteral("Record to CSV..."));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(boxes[0].nameFilters, QStringList{QStringLiteral("CSV(*.csv)")});
    EXPECT_EQ(boxes[0].defaultSuffix, QStringLiteral("csv"));
    EXPECT_TRUE(Dlg().IsOutputOpen(OutputKind::Csv));

    ConnectAndDiscover();
    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("3"));
    Click("IDC_SEND");
    EXPECT_TRUE(Entry(ChooseFromMenu(QStringLiteral("Stop Recording")), QStringLiteral("Stop Recording")));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Csv));
    Click("IDC_SEND");  // not recorded

    std::ifstream csv(PathOf("values.csv"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(csv, row);) rows.push_back(row);
    // The header, then Cmd 3's loop current and its four variables.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "time,device,command,variable,value,unit,status,published\r");
    EXPECT_NE(rows[2].find(",PT-101,3,PV,53,kPa,"), std::string::npos) << rows[2];
    EXPECT_TRUE(Entry(ChooseFromMenu(QString()), QStringLiteral("Record to CSV...")));
    EXPECT_TRUE(Warnings().empty());

    fileAnswer = QString::fromStdString(PathOf("no such folder/values.csv"));
    ChooseFromMenu(QStringLiteral("Record to CSV..."));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Csv));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].indexOf(QStringLiteral("no such folder")), -1) << Warnings()[0].toStdString();
}

TEST_F(WindowContextMenuTest, RecordToJsonWritesAnObjectALineUntilStopRecordingJson)
{
    // The entry comes right after the CSV one.
    std::vector<ShownEntry> shown = ChooseFromMenu(QString());
    auto csvAt = std::find_if(shown.begin(), shown.end(),
                              [](const ShownEntry& e) { return e.text == QStringLiteral("Record to CSV..."); });
    ASSERT_NE(csvAt, shown.end());
    ASSERT_NE(csvAt + 1, shown.end());
    EXPECT_EQ((csvAt + 1)->text, QStringLiteral("Record to JSON..."));

    fileAnswer = QString::fromStdString(PathOf("facts.json"));
    ChooseFromMenu(QStringLiteral("Record to JSON..."));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(boxes[0].nameFilters, QStringList{QStringLiteral("JSON(*.json)")});
    EXPECT_EQ(boxes[0].defaultSuffix, QStringLiteral("json"));
    EXPECT_TRUE(Dlg().IsOutputOpen(OutputKind::Json));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Csv));

    ConnectAndDiscover();
    Tags()->setCurrentIndex(1);
    Type("IDC_CMD", QStringLiteral("3"));
    Click("IDC_SEND");
    EXPECT_TRUE(Entry(ChooseFromMenu(QStringLiteral("Stop Recording JSON")), QStringLiteral("Stop Recording JSON")));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Json));
    std::ifstream file(PathOf("facts.json"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    const auto size = lines.size();
    Click("IDC_SEND"); // not recorded
    ASSERT_GE(size, 3u);
    for (const std::string& line : lines) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("\"PT-101") != std::string::npos; }));
    std::ifstream again(PathOf("facts.json"));
    std::size_t count = 0;
    for (std::string line; std::getline(again, line);) ++count;
    EXPECT_EQ(count, size);
    EXPECT_TRUE(Entry(ChooseFromMenu(QString()), QStringLiteral("Record to JSON...")));
    EXPECT_TRUE(Warnings().empty());

    fileAnswer = QString::fromStdString(PathOf("no such folder/facts.json"));
    ChooseFromMenu(QStringLiteral("Record to JSON..."));
    EXPECT_FALSE(Dlg().IsOutputOpen(OutputKind::Json));
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].indexOf(QStringLiteral("no such folder")), -1) << Warnings()[0].toStdString();
}

TEST_F(WindowContextMenuTest, DevicesAndTrendsOpensItsWindow)
{
    ChooseFromMenu(QStringLiteral("Devices and Trends"));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window->DevicesAndTrends()));
}

// The Tools button is the visible way into the same entries, opened under
// the button.
TEST_F(WindowContextMenuTest, TheToolsButtonShowsTheContextMenusEntriesUnderIt)
{
    std::vector<QString> fromMenu;
    for (const ShownEntry& entry : ChooseFromMenu(QString())) fromMenu.push_back(entry.text);
    ASSERT_FALSE(fromMenu.empty());

    std::vector<QString> fromButton;
    QPoint shownAt;
    window->SetMenuRunner([&](QMenu& menu, const QPoint& at) -> QAction* {
        shownAt = at;
        for (QAction* action : menu.actions())
            if (!action->isSeparator()) fromButton.push_back(action->text());
        return nullptr;
    });
    QAbstractButton* tools = Button("IDC_TOOLS");
    EXPECT_TRUE(tools->isVisible());
    EXPECT_TRUE(tools->isEnabled());
    Click("IDC_TOOLS");
    EXPECT_EQ(fromButton, fromMenu);
    EXPECT_EQ(shownAt, tools->mapToGlobal(QPoint(0, tools->height())));
    EXPECT_TRUE(boxes.empty());
}
