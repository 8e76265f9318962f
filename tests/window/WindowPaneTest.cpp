// The refresh of the messages pane: appended while the text grows, rewritten
// after it was emptied, scrolled to its last line.
#include "WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>

namespace {

QString Shown(const std::string& messages)
{
    return QString::fromStdString(messages).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

}  // namespace

TEST_F(WindowFixture, PaneFollowsTheMessagesAndShowsTheLastLine)
{
    for (int i = 0; i < 300; ++i) {
        Dlg().AddMessage("message " + std::to_string(i) + " with some words to wrap in the pane when it is long", i % 2);
        if (i % 7 == 0) Dlg().RefreshPane();
    }
    Dlg().RefreshPane();
    EXPECT_EQ(PaneText(), Shown(Dlg().m_strMessages));
    QScrollBar* bar = Pane()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // The last message is on screen, and the blank line after it.
    EXPECT_TRUE(Pane()->ShownText().endsWith(
        QStringLiteral("message 299 with some words to wrap in the pane when it is long\n\n")));

    // Emptied, then refilled with a text that is no continuation: rewritten.
    Click("IDC_CLEAR_MESSAGES");
    EXPECT_TRUE(PaneText().isEmpty());
    Dlg().AddMessage("after clearing", false);
    Dlg().RefreshPane();
    EXPECT_EQ(PaneText(), QStringLiteral("after clearing\n\n"));

    Dlg().m_strMessages = "replaced\r\n\r\n";
    Dlg().RefreshPane();
    EXPECT_EQ(PaneText(), QStringLiteral("replaced\n\n"));
}

TEST_F(WindowFixture, PaneTextAndCopyKeepTheLinesOfManyLineMessages)
{
    // Messages of several lines, blank lines inside and at the edges, and a
    // line ended by a bare '\n', refreshed in batches of uneven size.
    const std::string kinds[] = {"Request:  header\r\nTranId: 1\r\nData: 01 02",
                                 "one line",
                                 "\r\nafter a blank\r\n\r\nand another\r\n",
                                 "bare\nline end\r\nthen crlf"};
    for (int i = 0; i < 400; ++i) {
        Dlg().AddMessage(kinds[i % 4] + " " + std::to_string(i), i % 3 == 0);
        if (i % 11 == 0) Dlg().RefreshPane();
    }
    Dlg().RefreshPane();
    const QString expected = Shown(Dlg().m_strMessages);
    EXPECT_EQ(PaneText(), expected);
    Pane()->selectAll();
    Pane()->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    Click("IDC_CLEAR_MESSAGES");
    Dlg().AddMessage(kinds[0], false);
    Dlg().RefreshPane();
    EXPECT_EQ(PaneText(), QStringLiteral("Request:  header\nTranId: 1\nData: 01 02\n\n"));
}

TEST_F(WindowFixture, ReadingTheFieldsKeepsThePaneText)
{
    Dlg().AddMessage("kept", false);
    Dlg().RefreshPane();
    Click("IDC_LOG_TO_FILE");  // reads the fields
    EXPECT_EQ(Dlg().m_strMessages, "kept\r\n\r\n");
}
