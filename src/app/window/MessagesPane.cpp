#include "app/window/MessagesPane.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cstring>

#include "app/window/WindowText.h"

namespace {

// How much of the shown text's start and end is compared to tell that the
// dialog's text still begins with it.
constexpr std::size_t kMessagesProbe = 64;

bool IsLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The pane's text for message text. Each block of the pane's document costs
// its own insertion and layout, so the lines of one message (a line with
// text on either side) are one block, broken by line separators; the blank
// line that ends a message, and the lines around it, stay blocks of their
// own. The pane's plain text, and so what is copied from it, reads the
// separators as line ends again.
QString PaneText(const std::string& text)
{
    QString pane = FromMessageText(text);
    const qsizetype size = pane.size();
    QChar* out = pane.data();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = out[i];
        if (!IsLineEnd(c) || i == 0 || IsLineEnd(out[kept - 1])) {
            out[kept++] = c;
            continue;
        }
        const qsizetype next = c == u'\r' && i + 1 < size && out[i + 1] == u'\n' ? i + 2 : i + 1;
        if (next < size && !IsLineEnd(out[next])) {
            out[kept++] = QChar::LineSeparator;
            i = next - 1;
        } else {
            out[kept++] = c;
        }
    }
    pane.truncate(kept);
    return pane;
}

}  // namespace

bool CMessagesPane::ExtendsShown(const std::string& messages) const
{
    // The dialog's text only grows between two writes, or starts again from
    // empty (Clear Messages writes at once); the shown text's first and last
    // bytes tell the two apart without comparing it whole.
    const std::size_t shown = m_shownMessages.size();
    if (messages.size() < shown) return false;
    const std::size_t probe = std::min(shown, kMessagesProbe);
    return std::memcmp(messages.data(), m_shownMessages.data(), probe) == 0 &&
           std::memcmp(messages.data() + shown - probe, m_shownMessages.data() + shown - probe, probe) == 0;
}

void CMessagesPane::Write(const std::string& messages)
{
    ShowInProgress(std::string());
    if (ExtendsShown(messages)) {
        const std::size_t shown = m_shownMessages.size();
        if (messages.size() == shown) return;
        QTextCursor cursor(m_pane.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(PaneText(messages.substr(shown)));
        m_shownMessages.append(messages, shown, std::string::npos);
        return;
    }
    m_pane.setPlainText(PaneText(messages));
    m_shownMessages = messages;
}

void CMessagesPane::Follow(const std::string& messages, const std::string& inProgress)
{
    if (inProgress == m_shownInProgress && messages.size() == m_shownMessages.size() && ExtendsShown(messages))
        return;
    Write(messages);
    ShowInProgress(inProgress);
    ScrollToEnd();
}

void CMessagesPane::ScrollToEnd()
{
    QScrollBar* bar = m_pane.verticalScrollBar();
    QWidget* viewport = m_pane.viewport();
    // A pane that scrolls while it can repaint measures its way from the old
    // top line to the new one, laying out the lines between (up to three
    // screens of them): those it shows after a short move, but after one
    // past a screen never. Then the whole pane is painted anew anyway, so it
    // is moved with its painting off, which takes the new top line at once.
    if (bar->maximum() - bar->value() <= bar->pageStep() || !viewport->updatesEnabled()) {
        bar->setValue(bar->maximum());
        return;
    }
    viewport->setUpdatesEnabled(false);
    bar->setValue(bar->maximum());
    viewport->setUpdatesEnabled(true);  // and repaints
}

void CMessagesPane::ShowInProgress(const std::string& text)
{
    if (text == m_shownInProgress) return;
    QTextCursor cursor(m_pane.document());
    if (m_inProgressStart >= 0) {
        cursor.setPosition(m_inProgressStart);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    m_inProgressStart = text.empty() ? -1 : cursor.position();
    if (!text.empty()) cursor.insertText(PaneText(text));
    m_shownInProgress = text;
}
