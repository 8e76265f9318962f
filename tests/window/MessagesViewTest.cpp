// The messages pane's widget on its own: its text against a plain text edit
// given the same insertions, its selection and copy, and its scrolling over
// wrapped lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <QTimer>

#include <string>

#include "app/window/MessagesView.h"

namespace {

class MessagesViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(420, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // Appends to the view and the same at the end of the reference edit.
    void Append(const QString& text)
    {
        view.Append(text);
        QTextCursor cursor(reference.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }
    void Truncate(int length)
    {
        view.Truncate(length);
        QTextCursor cursor(reference.document());
        cursor.setPosition(length);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    void ExpectAsReference(const char* step) const
    {
        EXPECT_EQ(view.toPlainText(), reference.toPlainText()) << step;
        EXPECT_EQ(view.LineCount(), reference.toPlainText().count(u'\n') + 1) << step;
        EXPECT_EQ(view.Length() + 1, reference.document()->characterCount()) << step;
    }
    static QString Words(int count, const QString& last)
    {
        QString text;
        for (int i = 0; i < count; ++i) text += QStringLiteral("word%1 ").arg(i);
        return text + last;
    }
    // A drag with the left button from one place of the text to another.
    void Drag(qsizetype from, qsizetype to)
    {
        const QPoint start = view.PointOf(from) + QPoint(1, 0);
        const QPoint end = view.PointOf(to) + QPoint(1, 0);
        ASSERT_GE(start.y(), 0);
        ASSERT_GE(end.y(), 0);
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(view.viewport(), end);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, end);
    }

    CMessagesView view;
    QPlainTextEdit reference;
};

TEST_F(MessagesViewTest, TextFollowsAppendsCutsAndAStartOverAsAPlainTextEditDoes)
{
    // Every kind of line end, one split between two appends, blank lines,
    // Latin-1 letters, a no-break space, a tab and a line separator.
    const QString pieces[] = {
        QStringLiteral("Request:  header\r\nTranId: 1\r\nData: 01 02"),
        QStringLiteral("\r\n\r\n"),
        QStringLiteral("bare\nline\rends\r"),
        QStringLiteral("\nafter a split CR LF"),
        QString::fromLatin1("caf\xe9 \xa0no-break\tand tab"),
        QStringLiteral("one") + QChar(QChar::LineSeparator) + QStringLiteral("two") + QChar(QChar::ParagraphSeparator),
        QString(),
        QStringLiteral("\r\n"),
    };
    for (int i = 0; i < 600; ++i) Append(pieces[i % 8] + QString::number(i));
    ExpectAsReference("after many appends");

    // The report under way: added, then replaced at its place.
    const int place = static_cast<int>(view.Length());
    Append(QStringLiteral("under way\r\nsecond line"));
    Truncate(place);
    ExpectAsReference("after a cut");
    Append(QStringLiteral("replaced\r\n"));
    ExpectAsReference("after the replacement");
    Truncate(place - 5);
    ExpectAsReference("after a cut inside a line");

    view.Clear();
    reference.clear();
    ExpectAsReference("cleared");
    Append(QStringLiteral("after clearing\r\n\r\n"));
    ExpectAsReference("after the start over");
    EXPECT_EQ(view.toPlainText(), QStringLiteral("after clearing\n\n"));
}

TEST_F(MessagesViewTest, SelectAllCopiesTheTextByCallAndByKey)
{
    for (int i = 0; i < 200; ++i) view.Append(QStringLiteral("line %1\r\nsecond\xa0part\r\n\r\n").arg(i));
    QApplication::clipboard()->clear();
    view.copy();
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty()) << "nothing selected, nothing copied";

    view.selectAll();
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), view.toPlainText());
    EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("line 0\nsecond part\n\nline 1\n")));

    QApplication::clipboard()->clear();
    view.Append(QStringLiteral("one more"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), view.toPlainText());
}

// The pane's context menu, as a read-only text edit gives it: Copy (only
// with a selection) and Select All.
TEST_F(MessagesViewTest, TheContextMenuSelectsAllAndCopies)
{
    view.Append(QStringLiteral("first\r\n\r\nsecond\r\n"));
    QApplication::clipboard()->clear();
    // Opens the menu, and chooses the action named once it shows; gives the
    // menu's actions as "text enabled".
    auto choose = [this](const char* name) {
        QStringList seen;
        QTimer::singleShot(0, [&seen, name] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                seen << action->text() + (action->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
                if (action->objectName() == QLatin1String(name)) chosen = action;
            }
            menu->close();
            if (chosen) chosen->trigger();
        });
        const QPoint at = view.viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QApplication::sendEvent(view.viewport(), &event);
        return seen;
    };
    EXPECT_EQ(choose("select-all"), QStringList({QStringLiteral("&Copy off"), QStringLiteral("Select All on")}));
    EXPECT_EQ(view.SelectedText(), view.toPlainText());
    EXPECT_EQ(choose("edit-copy"), QStringList({QStringLiteral("&Copy on"), QStringLiteral("Select All on")}));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("first\n\nsecond\n"));
}

TEST_F(MessagesViewTest, ADragSelectsTheCharactersBetweenItsEnds)
{
    view.Append(QStringLiteral("first line of text\r\nsecond line\r\n\r\nfourth line, the last\r\n"));
    const QString text = view.toPlainText();
    const qsizetype from = text.indexOf(QStringLiteral("line of"));
    const qsizetype to = text.indexOf(QStringLiteral("the last"));
    Drag(from, to);
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line of text\nsecond line\n\nfourth line, "));

    // Backwards, within one line.
    Drag(to, to - 6);
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line, "));

    // A double click takes the word it is on.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                       view.PointOf(text.indexOf(QStringLiteral("ourth"))));
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("fourth"));

    // Held below the view, a drag scrolls on and takes in the lines it
    // scrolls past.
    view.Clear();
    for (int i = 0; i < 200; ++i) view.Append(QStringLiteral("row %1\r\n").arg(i));
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(0);
    const QPoint below(10, view.viewport()->height() + 20);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.PointOf(0));
    QTest::mouseMove(view.viewport(), below);
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() >= 3; }, 5000));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    const int scrolled = bar->value();
    EXPECT_TRUE(view.SelectedText().startsWith(QStringLiteral("row 0\nrow 1\n")));
    EXPECT_GE(view.SelectedText().count(u'\n'), bar->pageStep() + scrolled - 1);
}

TEST_F(MessagesViewTest, TheEndShowsTheLastRowsOfALongWrappedLine)
{
    for (int i = 0; i < 80; ++i) view.Append(QStringLiteral("short line %1\r\n").arg(i));
    // Many screens of rows, and no line end after it.
    view.Append(Words(2000, QStringLiteral("THE-END")));
    view.ScrollToEnd();
    QScrollBar* bar = view.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    QString shown = view.ShownText();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("word1999 THE-END"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("word0 "))) << "the line's start is screens above";
    EXPECT_GT(shown.size(), 300) << "the view is full of the line's rows";

    // Narrower, the rows wrap anew and the end stays in view.
    view.resize(250, 300);
    QApplication::processEvents();
    EXPECT_TRUE(view.ShownText().endsWith(QStringLiteral("THE-END")));

    // The first line and back, by key; Esc goes on to the window.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(view.ShownText().startsWith(QStringLiteral("short line 0\nshort line 1\n")));
    QTest::keyClick(&view, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    EXPECT_TRUE(view.ShownText().startsWith(QStringLiteral("short line %1\n").arg(bar->pageStep())));
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(bar->value(), bar->pageStep() + 1);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(view.ShownText().endsWith(QStringLiteral("THE-END")));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    EXPECT_FALSE(escape.isAccepted());
}

}  // namespace
