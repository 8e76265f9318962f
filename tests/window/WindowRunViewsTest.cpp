// While a request file runs: between its exchanges (a Sleep line, the pause
// between the passes) the views and the settings open from the menu, the
// Tools button and their key, while the controls the run owns stay off; the
// pane shows the run even when its file opened a log of its own.
#include "WindowFixture.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include <iterator>

#include "app/window/ConnectionSettingsDialog.h"
#include "app/window/DevicesTrendsWindow.h"
#include "text/Format.h"

namespace {

constexpr const char* kTrends = "Devices and Trends";
constexpr const char* kSettings = "Connection settings...";

std::string ReadLog(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

class WindowRunViewsTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        // The window's own Sleep: events run while a Sleep line waits.
        sleep = {};
        OpenWindow();
        window->SetMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            ++menusShown;
            for (QAction* action : menu.actions())
                if (action->text() == menuChoice) return action;
            return nullptr;
        });
    }

    // The ways into a view or the settings.
    enum class Way { CtrlT, ContextMenu, ToolsButton };
    void Open(Way way, const char* entry)
    {
        menuChoice = QString::fromLatin1(entry);
        switch (way) {
        case Way::CtrlT:
            QTest::keyClick(Edit("IDC_DATA"), Qt::Key_T, Qt::ControlModifier);
            break;
        case Way::ContextMenu: {
            QPoint background(5, window->height() - 5);
            QContextMenuEvent event(QContextMenuEvent::Mouse, background, window->mapToGlobal(background));
            QApplication::sendEvent(window.get(), &event);
            break;
        }
        case Way::ToolsButton:
            Click("IDC_TOOLS");
            break;
        }
    }
    bool TrendsShown() { return window->DevicesAndTrends().isVisible(); }
    bool SettingsShown() { return window->ConnectionSettings() && window->ConnectionSettings()->isVisible(); }
    // The views and the settings hidden, the dialog to be the active window
    // again (the platform tells of it a few events later).
    void HideAll()
    {
        window->DevicesAndTrends().hide();
        if (window->ConnectionSettings()) window->ConnectionSettings()->hide();
        window->activateWindow();
    }

    QString menuChoice;
    int menusShown = 0;
};

TEST_F(WindowRunViewsTest, TheViewsAndTheSettingsOpenBetweenARunsExchanges)
{
    const std::string logPath = PathOf("run.txt");
    const std::string path =
        WriteFile("loop.txt", FormatText("GWIPADDR=127.0.0.1,%d\r\n", int(m_sim->Port())) + "LogFileName=" + logPath +
                                  "\r\nLoop\r\n" + GatewayCmd0Line() + "\r\nSleep=150\r\n");
    Type("IDC_REQUEST_FILE_NAME", QString::fromStdString(path));

    struct Case {
        const char* name;
        Way way;
        const char* entry;
        bool inSleep;  // in a Sleep line's wait; else in the pause between the passes
    };
    const Case cases[] = {
        {"Ctrl+T in a Sleep", Way::CtrlT, kTrends, true},
        {"context menu, views, in a Sleep", Way::ContextMenu, kTrends, true},
        {"context menu, settings, in a Sleep", Way::ContextMenu, kSettings, true},
        {"Tools, views, in a Sleep", Way::ToolsButton, kTrends, true},
        {"Tools, settings, in a Sleep", Way::ToolsButton, kSettings, true},
        {"Ctrl+T between passes", Way::CtrlT, kTrends, false},
        {"Tools, settings, between passes", Way::ToolsButton, kSettings, false},
    };
    std::size_t next = 0;
    constexpr int kTries = 20;
    int tries = 0;
    std::vector<std::string> opened;
    std::vector<std::string> runOwnedOn;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, poll, [&] {
        if (next >= std::size(cases)) return poll->stop();
        const Case& c = cases[next];
        const QString status = window->StatusText();
        const bool sleeping = status.startsWith(QStringLiteral("Sleeping for"));
        const bool between = Dlg().IsRunning() && !sleeping && !status.startsWith(QStringLiteral("Waiting"));
        if (c.inSleep ? !sleeping : !between) return;
        // A key goes to the active window.
        if (c.way == Way::CtrlT && QApplication::activeWindow() != window.get()) return;
        Open(c.way, c.entry);
        const bool shown = c.entry == kTrends ? TrendsShown() : SettingsShown();
        // The state seen may end before the key or the click is taken (the
        // next exchange starts): such a try counts for nothing, and the case
        // is tried again, a bounded number of times.
        if (!shown && ++tries < kTries) {
            HideAll();
            return;
        }
        ++next;
        tries = 0;
        if (shown) opened.push_back(c.name);
        for (const char* owned : {"IDC_CONNECT", "IDC_DISCONNECT", "IDC_SEND", "IDC_GET_DEVICE_LIST", "IDC_RUN",
                                  "IDC_BROWSE_REQUEST_FILE", "IDC_LOG_TO_FILE"})
            if (Find<QWidget>(owned)->isEnabled()) runOwnedOn.push_back(std::string(c.name) + ": " + owned);
        HideAll();
    });
    poll->start(3);
    Click("IDC_RUN");
    ASSERT_TRUE(Dlg().IsRunning());
    EXPECT_TRUE(WaitFor([&] { return next >= std::size(cases); }, 10000));
    poll->stop();

    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.name);
    EXPECT_EQ(opened, expected);
    EXPECT_TRUE(runOwnedOn.empty()) << runOwnedOn.front();
    EXPECT_GE(menusShown, 5);
    EXPECT_TRUE(Warnings().empty());
    EXPECT_TRUE(Questions().empty());

    // The run went on: its file has the passes, and so has the pane.
    EXPECT_TRUE(WaitFor([this] {
        return Count(QString::fromStdString(Dlg().m_strMessages), QStringLiteral("Looping Request commands....")) >= 2;
    }));
    Click("IDC_STOP");
    ASSERT_TRUE(WaitFor([this] { return Button("IDC_RUN")->isEnabled(); }, 5000));
    const std::string log = ReadLog(logPath);
    const QString pane = QString::fromStdString(Dlg().m_strMessages);
    EXPECT_GE(Count(QString::fromStdString(log), QStringLiteral("Looping Request commands....")), 2);
    EXPECT_EQ(Count(pane, QStringLiteral("Looping Request commands....")),
              Count(QString::fromStdString(log), QStringLiteral("Looping Request commands....")));
    EXPECT_TRUE(pane.contains(QString::fromStdString(log))) << "the pane shows what the run's file got";
    EXPECT_FALSE(pane.contains(QStringLiteral("cancelled by the user")));
}
