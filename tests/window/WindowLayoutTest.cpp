// The dialog as built: its controls, their places and tab order, and the boxes
// it offers (About, file pickers).
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>

#include "app/window/DialogUnits.h"

namespace {

struct Place {
    const char* name;
    int x, y, width, height;
};

// The controls in tab order, with their places in dialog units.
constexpr Place kTabOrder[] = {
    {"IDC_IP_ADDRESS", 61, 19, 166, 14},         {"IDC_PORT", 268, 19, 56, 14},
    {"IDC_CONNECT", 33, 38, 50, 14},             {"IDC_DISCONNECT", 105, 38, 50, 14},
    {"IDC_GET_DEVICE_LIST", 214, 38, 64, 14},    {"IDC_DEVICE_TAG", 63, 78, 158, 14},
    {"IDC_CMD", 285, 77, 42, 14},                {"IDC_DATA", 63, 97, 264, 14},
    {"IDC_CMD77_WRAP", 23, 118, 151, 10},        {"IDC_SEND", 276, 116, 50, 14},
    {"IDC_REQUEST_FILE_NAME", 58, 154, 198, 14}, {"IDC_BROWSE_REQUEST_FILE", 264, 154, 50, 14},
    {"IDC_RUN", 107, 173, 50, 14},               {"IDC_STOP", 184, 173, 50, 14},
    {"IDC_LOG_FILE_NAME", 56, 213, 203, 14},     {"IDC_BROWSE_LOG_FILE", 269, 212, 50, 14},
    {"IDC_LOG_TO_FILE", 19, 235, 83, 10},        {"IDC_APPLY", 269, 234, 50, 14},
    {"IDC_CLEAR_MESSAGES", 343, 409, 96, 14},    {"IDC_TOOLS", 447, 409, 50, 14},
    {"IDOK_CLOSE", 662, 409, 50, 14},
    {"IDC_MESSAGES", 341, 16, 377, 388},
};

}  // namespace

TEST_F(WindowFixture, ControlsSitAtTheirPlacesInTemplateOrder)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Udp Talvane Client"));
    EXPECT_FALSE(window->windowIcon().isNull());
    CDialogUnits units(window->font());
    // The template's 434 and the status strip under its controls.
    EXPECT_EQ(window->size(), QSize(units.X(726), units.Y(446)));
    QWidget* strip = Find<QWidget>("IDC_STATUS_STRIP");
    EXPECT_GE(strip->geometry().top(), units.Y(424));
    EXPECT_TRUE(window->StatusText().isEmpty());

    QStringList chain;
    QWidget* first = Find<QWidget>("IDC_IP_ADDRESS");
    QWidget* widget = first;
    for (int step = 0; step < 500; ++step) {
        if (widget->objectName().startsWith(QStringLiteral("ID")) && widget->focusPolicy() != Qt::NoFocus)
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
        if (widget == first) break;
    }
    QStringList expected;
    for (const Place& place : kTabOrder) {
        expected << QString::fromLatin1(place.name);
        QWidget* control = Find<QWidget>(place.name);
        EXPECT_EQ(control->geometry(), units.Rect(place.x, place.y, place.width, place.height)) << place.name;
    }
    EXPECT_EQ(chain, expected);

    const std::pair<const char*, const char*> captions[] = {
        {"IDC_CONNECT", "Connect"},   {"IDC_DISCONNECT", "Disconnect"},  {"IDC_GET_DEVICE_LIST", "Get Device List"},
        {"IDC_SEND", "Send"},         {"IDC_RUN", "Run"},                {"IDC_STOP", "Stop"},
        {"IDC_APPLY", "Apply"},       {"IDC_CLEAR_MESSAGES", "Clear Messages"}, {"IDOK_CLOSE", "Close"},
        {"IDC_TOOLS", "&Tools"},
        {"IDC_LOG_TO_FILE", "Log Messages to File"}, {"IDC_CMD77_WRAP", "Use Command 77 wrap Request Command"},
    };
    for (auto [name, caption] : captions) EXPECT_EQ(Button(name)->text(), QString::fromLatin1(caption)) << name;
    // Enter presses no button of its own accord.
    for (QPushButton* button : window->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
    }
    EXPECT_TRUE(Pane()->isReadOnly());
    EXPECT_EQ(Pane()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(Pane()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(Pane()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Edit("IDC_DATA")->maxLength(), 254);
}

TEST_F(WindowFixture, FieldsShowTheInitialValuesAndIpAddressHasTheFocus)
{
    EXPECT_EQ(Edit("IDC_PORT")->text(), QStringLiteral("20004"));
    EXPECT_EQ(Edit("IDC_CMD")->text(), QStringLiteral("0"));
    EXPECT_TRUE(Edit("IDC_IP_ADDRESS")->hasFocus());
    EXPECT_EQ(Tags()->count(), 0);
    EXPECT_EQ(Tags()->currentIndex(), -1);
}

TEST_F(WindowFixture, DataFieldTakesAtMost254TypedCharacters)
{
    Type("IDC_DATA", QString(300, QLatin1Char('A')));
    EXPECT_EQ(Edit("IDC_DATA")->text().size(), 254);
}

TEST_F(WindowFixture, F1AndTheContextMenuShowTheAboutBox)
{
    QTest::keyClick(Edit("IDC_IP_ADDRESS"), Qt::Key_F1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, QStringLiteral("about"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("About UdpTalvane"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("UdpTalvane Version 1.0"));

    QStringList items;
    window->SetMenuRunner([&items](QMenu& menu, const QPoint&) -> QAction* {
        QAction* about = nullptr;
        for (QAction* action : menu.actions()) {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QStringLiteral("&About UdpTalvane...")) about = action;
        }
        return about;
    });
    QPoint background(5, window->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, background, window->mapToGlobal(background));
    QApplication::sendEvent(window.get(), &event);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Decode responses"), QStringLiteral("Capture to File..."),
                                  QStringLiteral("Record to CSV..."), QStringLiteral("Record to JSON..."),
                                  QStringLiteral("Monitor Published Messages"),
                                  QStringLiteral("Devices and Trends"), QStringLiteral("Connection settings..."),
                                  QStringLiteral("-"), QStringLiteral("&About UdpTalvane...")}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].title, QStringLiteral("About UdpTalvane"));
}

TEST_F(WindowFixture, LogFilePickerProposesItsNameAndFillsTheField)
{
    Click("IDC_LOG_TO_FILE");
    Type("IDC_LOG_FILE_NAME", QString::fromStdString(PathOf("first.txt")));
    Click("IDC_APPLY");
    ASSERT_FALSE(Button("IDC_APPLY")->isEnabled());
    ASSERT_TRUE(boxes.empty());

    fileAnswer = QString::fromStdString(PathOf("chosen.txt"));
    Click("IDC_BROWSE_LOG_FILE");
    ASSERT_EQ(boxes.size(), 1u);
    const SeenBox& picker = boxes[0];
    EXPECT_EQ(picker.title, QStringLiteral("Save File As"));
    EXPECT_EQ(picker.nameFilters, QStringList{QStringLiteral("TXT(*.txt)")});
    EXPECT_EQ(picker.defaultSuffix, QStringLiteral("txt"));
    EXPECT_EQ(picker.acceptMode, QFileDialog::AcceptSave);
    EXPECT_TRUE(picker.confirmsOverwrite);
    EXPECT_TRUE(picker.proposedFile.endsWith(QStringLiteral("/HartMsgLogs.txt"))) << picker.proposedFile.toStdString();
    EXPECT_EQ(Edit("IDC_LOG_FILE_NAME")->text(), *fileAnswer);
    EXPECT_EQ(Dlg().m_strLogFileName, PathOf("chosen.txt"));
    // The changed name enables Apply; the log is not switched yet.
    EXPECT_TRUE(Button("IDC_APPLY")->isEnabled());
    EXPECT_FALSE(std::filesystem::exists(PathOf("chosen.txt")));
}

TEST_F(WindowFixture, RequestFilePickerAsksForAnExistingFile)
{
    fileAnswer = std::nullopt;
    Click("IDC_BROWSE_REQUEST_FILE");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Open Requests File"));
    EXPECT_EQ(boxes[0].fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(boxes[0].acceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(boxes[0].nameFilters, QStringList{QStringLiteral("TXT(*.txt)")});
    EXPECT_TRUE(Edit("IDC_REQUEST_FILE_NAME")->text().isEmpty());  // cancelled

    fileAnswer = QString::fromStdString(WriteFile("requests.txt", "Sleep=1\r\n"));
    Click("IDC_BROWSE_REQUEST_FILE");
    EXPECT_EQ(Edit("IDC_REQUEST_FILE_NAME")->text(), *fileAnswer);
}
