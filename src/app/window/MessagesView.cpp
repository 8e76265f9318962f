#include "app/window/MessagesView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTimerEvent>

#include <algorithm>

namespace {

// The space around the text, as a plain text edit's document keeps it.
constexpr qreal kMargin = 4;
// How often a drag held past the top or the bottom scrolls a line.
constexpr int kDragScrollMs = 50;
// The lines laid out beyond those in view that stay kept.
constexpr int kKeptLayouts = 256;

// U+FDD0 and U+FDD1 are a text document's frame marks: a document ends a
// line at them as at a line end.
bool EndsLine(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
           c == 0xFDD0 || c == 0xFDD1;
}

}  // namespace

struct CMessagesView::LaidOut {
    QTextLayout layout;
    qreal height = 0;
};

CMessagesView::CMessagesView(QWidget* parent) : QAbstractScrollArea(parent), m_starts{0}
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setRange(0, 0);
    UpdateLayoutFont();
}

// Text in a script that needs no shaping (Latin among them) is laid out
// without it: kerning and ligatures are its only loss, and shaping is most
// of what laying out a line costs.
void CMessagesView::UpdateLayoutFont()
{
    m_layoutFont = font();
    m_layoutFont.setStyleStrategy(QFont::StyleStrategy(m_layoutFont.styleStrategy() | QFont::PreferNoShaping));
    m_layouts.clear();
}

CMessagesView::~CMessagesView() = default;

void CMessagesView::Append(const QString& text)
{
    if (text.isEmpty()) return;
    ForgetLayouts(LineCount() - 1);
    const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype at = m_text.size();
    m_text.resize(at + size);
    char16_t* out = reinterpret_cast<char16_t*>(m_text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (!EndsLine(c)) {
            out[at++] = c;
            continue;
        }
        if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n') ++i;
        out[at++] = u'\n';
        m_starts.push_back(at);
    }
    m_text.truncate(at);
    UpdateScrollRange();
    viewport()->update();
}

void CMessagesView::Truncate(qsizetype length)
{
    if (length >= m_text.size()) return;
    length = std::max<qsizetype>(length, 0);
    m_text.truncate(length);
    while (m_starts.size() > 1 && m_starts.back() > length) m_starts.pop_back();
    ForgetLayouts(LineCount() - 1);
    m_anchor = std::min(m_anchor, length);
    m_cursor = std::min(m_cursor, length);
    UpdateScrollRange();
    viewport()->update();
}

void CMessagesView::Clear()
{
    Truncate(0);
}

qsizetype CMessagesView::LineEnd(int line) const
{
    return line + 1 < LineCount() ? LineStart(line + 1) - 1 : m_text.size();
}

int CMessagesView::LineOf(qsizetype offset) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return static_cast<int>(after - m_starts.begin()) - 1;
}

void CMessagesView::ForgetLayouts(int fromLine)
{
    m_layouts.erase(m_layouts.lower_bound(fromLine), m_layouts.end());
}

// Lays the line out as a plain text edit does a block: rows as wide as the
// viewport less the margins and a cursor's width, each with its leading.
const CMessagesView::LaidOut& CMessagesView::Layout(int line) const
{
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin - 1);
    if (width != m_layoutWidth) {
        m_layouts.clear();
        m_layoutWidth = width;
    }
    std::unique_ptr<LaidOut>& slot = m_layouts[line];
    if (slot) return *slot;
    slot = std::make_unique<LaidOut>();
    QTextLayout& layout = slot->layout;
    const qsizetype start = LineStart(line);
    layout.setText(m_text.mid(start, LineEnd(line) - start));
    layout.setFont(m_layoutFont);
    QTextOption option;
    option.setWrapMode(wordWrapMode());
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(0, height));
        height += row.height();
    }
    layout.endLayout();
    slot->height = height;
    return *slot;
}

// The scroll bar's last value is the first of the lines that fit on the last
// page, which are laid out for it (they are the ones painted there): at the
// end the view shows them from the top, as a plain text edit does.
void CMessagesView::UpdateScrollRange()
{
    const qreal room = viewport()->height() - 2 * kMargin;
    const int lines = LineCount();
    qreal used = 0;
    int fitting = 0;
    while (fitting < lines) {
        used += Layout(lines - 1 - fitting).height;
        if (used > room) break;
        ++fitting;
    }
    const bool fits = fitting == lines;
    m_endFromBottom = fitting == 0;
    QScrollBar* bar = verticalScrollBar();
    const qreal rowHeight = std::max<qreal>(1, QFontMetricsF(font()).lineSpacing());
    bar->setPageStep(std::max(1, static_cast<int>(room / rowHeight)));
    bar->setRange(0, fits ? 0 : lines - std::max(fitting, 1));
}

void CMessagesView::ScrollToEnd()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

std::vector<CMessagesView::Placed> CMessagesView::Placement() const
{
    std::vector<Placed> placed;
    const qreal height = viewport()->height();
    const QScrollBar* bar = verticalScrollBar();
    const int lines = LineCount();
    if (m_endFromBottom && bar->value() >= bar->maximum()) {
        // The last line is taller than the view: at the end its last row
        // stands at the bottom.
        qreal bottom = height - kMargin;
        for (int line = lines - 1; line >= 0 && bottom > 0; --line) {
            bottom -= Layout(line).height;
            placed.push_back({line, bottom});
        }
        std::reverse(placed.begin(), placed.end());
        return placed;
    }
    qreal top = kMargin;
    for (int line = std::min(bar->value(), lines - 1); line < lines && top < height; ++line) {
        placed.push_back({line, top});
        top += Layout(line).height;
    }
    return placed;
}

qsizetype CMessagesView::OffsetAt(QPointF point) const
{
    const std::vector<Placed> placed = Placement();
    if (placed.empty()) return 0;
    // Above the first line in view is its first row, below the last its last.
    auto it = placed.begin();
    while (it + 1 != placed.end() && point.y() >= it->top + Layout(it->line).height) ++it;
    const QTextLayout& layout = Layout(it->line).layout;
    const qreal y = point.y() - it->top;
    int row = 0;
    while (row + 1 < layout.lineCount() && y >= layout.lineAt(row).y() + layout.lineAt(row).height()) ++row;
    return LineStart(it->line) + layout.lineAt(row).xToCursor(point.x() - kMargin);
}

QPoint CMessagesView::PointOf(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    const int line = LineOf(offset);
    for (const Placed& place : Placement()) {
        if (place.line != line) continue;
        const QTextLayout& layout = Layout(line).layout;
        const int at = static_cast<int>(offset - LineStart(line));
        const QTextLine row = layout.lineForTextPosition(at);
        if (!row.isValid()) break;
        return QPointF(kMargin + row.cursorToX(at), place.top + row.y() + row.height() / 2).toPoint();
    }
    return QPoint(-1, -1);
}

QString CMessagesView::Readable(qsizetype from, qsizetype to) const
{
    QString text = m_text.mid(from, to - from);
    text.replace(QChar::Nbsp, u' ');
    return text;
}

QString CMessagesView::toPlainText() const
{
    return Readable(0, m_text.size());
}

QString CMessagesView::SelectedText() const
{
    return Readable(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor));
}

QString CMessagesView::ShownText() const
{
    const qreal height = viewport()->height();
    qsizetype first = -1;
    qsizetype last = -1;
    for (const Placed& place : Placement()) {
        const QTextLayout& layout = Layout(place.line).layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine row = layout.lineAt(i);
            const qreal top = place.top + row.y();
            if (top < 0 || top + row.height() > height) continue;
            const qsizetype start = LineStart(place.line) + row.textStart();
            if (first < 0) first = start;
            last = start + row.textLength();
        }
    }
    return first < 0 ? QString() : Readable(first, last);
}

void CMessagesView::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    SetClipboardSelection();
    viewport()->update();
}

void CMessagesView::copy() const
{
    if (m_anchor != m_cursor) QApplication::clipboard()->setText(SelectedText());
}

void CMessagesView::SetClipboardSelection() const
{
    QClipboard* clipboard = QApplication::clipboard();
    if (m_anchor != m_cursor && clipboard->supportsSelection())
        clipboard->setText(SelectedText(), QClipboard::Selection);
}

void CMessagesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QPalette::ColorGroup group =
        !isEnabled() ? QPalette::Disabled : isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    painter.setPen(palette().color(group, QPalette::Text));
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    const std::vector<Placed> placed = Placement();
    for (const Placed& place : placed) {
        const qsizetype start = LineStart(place.line);
        const qsizetype end = LineEnd(place.line);
        QList<QTextLayout::FormatRange> selection;
        // A selection past the line's end takes in its line end, which the
        // layout draws as the row's rest.
        if (from < to && from <= end && to > start) {
            QTextLayout::FormatRange range;
            range.start = static_cast<int>(std::max(from, start) - start);
            range.length = static_cast<int>(std::min(to, end + 1) - start) - range.start;
            range.format.setBackground(palette().brush(group, QPalette::Highlight));
            range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
            selection.append(range);
        }
        Layout(place.line).layout.draw(&painter, QPointF(kMargin, place.top), selection);
    }
    // Keeps the layouts near the view and of the last page.
    if (static_cast<int>(m_layouts.size()) > 2 * kKeptLayouts && !placed.empty()) {
        const int low = placed.front().line - kKeptLayouts / 2;
        const int high = placed.back().line + kKeptLayouts / 2;
        const int tail = LineCount() - kKeptLayouts / 2;
        for (auto it = m_layouts.begin(); it != m_layouts.end();)
            it = (it->first < low || it->first > high) && it->first < tail ? m_layouts.erase(it) : std::next(it);
    }
}

void CMessagesView::resizeEvent(QResizeEvent* event)
{
    QScrollBar* bar = verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum();
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRange();
    if (atEnd) ScrollToEnd();
}

void CMessagesView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateLayoutFont();
        UpdateScrollRange();
    }
}

void CMessagesView::scrollContentsBy(int, int)
{
    viewport()->update();
}

// Copy and Select All, the document's first and last line; the paging and
// arrow keys scroll as in any scroll area, and the rest (Esc among them)
// goes on to the window.
void CMessagesView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        verticalScrollBar()->setValue(0);
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        ScrollToEnd();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CMessagesView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_cursor = OffsetAt(event->position());
    if (!(event->modifiers() & Qt::ShiftModifier)) m_anchor = m_cursor;
    m_selecting = true;
    viewport()->update();
}

void CMessagesView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_selecting) return;
    m_dragAt = event->position();
    // Held past the top or the bottom, the text scrolls a line a tick.
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() > viewport()->height();
    if (outside && !m_dragScroll.isActive()) {
        m_dragScroll.start(kDragScrollMs, this);
        DragScroll();
    } else if (!outside) {
        m_dragScroll.stop();
    }
    m_cursor = OffsetAt(m_dragAt);
    viewport()->update();
}

void CMessagesView::DragScroll()
{
    QScrollBar* bar = verticalScrollBar();
    if (m_dragAt.y() < 0) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    if (m_dragAt.y() > viewport()->height()) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    m_cursor = OffsetAt(m_dragAt);
    viewport()->update();
}

void CMessagesView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_dragScroll.timerId())
        DragScroll();
    else
        QAbstractScrollArea::timerEvent(event);
}

void CMessagesView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) return;
    m_selecting = false;
    m_dragScroll.stop();
    SetClipboardSelection();
}

// A double click selects the word under it (or the run of spaces or
// punctuation there).
void CMessagesView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const qsizetype offset = OffsetAt(event->position());
    const int line = LineOf(offset);
    const qsizetype start = LineStart(line);
    const QString text = m_text.mid(start, LineEnd(line) - start);
    if (text.isEmpty()) return;
    const qsizetype at = std::min(offset - start, text.size() - 1);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(at + 1);
    const qsizetype wordStart = words.toPreviousBoundary();
    words.setPosition(at);
    const qsizetype wordEnd = words.toNextBoundary();
    m_anchor = start + std::max<qsizetype>(wordStart, 0);
    m_cursor = start + (wordEnd < 0 ? text.size() : wordEnd);
    SetClipboardSelection();
    viewport()->update();
}

// The menu a read-only text edit gives, in its words.
void CMessagesView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "&Copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(m_anchor != m_cursor);
    connect(copyAction, &QAction::triggered, this, [this] { copy(); });
    menu.addSeparator();
    QAction* selectAllAction = menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Select All"));
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setObjectName(QStringLiteral("select-all"));
    selectAllAction->setEnabled(!m_text.isEmpty());
    connect(selectAllAction, &QAction::triggered, this, [this] { selectAll(); });
    menu.exec(event->globalPos());
}
