#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QTextOption>

#include <map>
#include <memory>
#include <vector>

class QTextLayout;

// The widget of the messages pane: a read-only text of lines, added to at its
// end and cut back to a place, wrapped at the widget's width. Adding text
// costs its characters: a line is laid out (wrapped and shaped) only when it
// is painted or is on the last page, which sets the scroll range. The
// vertical scroll bar counts lines; at its end the last page's lines show
// whole (of a last line taller than the view, its last rows). The text is
// selected with the mouse (a word by a double click) or Select All, and is
// copied with its line ends as '\n'.
class CMessagesView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit CMessagesView(QWidget* parent = nullptr);
    ~CMessagesView() override;

    // Adds the text at the end; CR LF, CR, LF and the line and paragraph
    // separators each end a line.
    void Append(const QString& text);
    // Cuts the text back to its first length characters (a line end counts
    // one); a length past the end is the end.
    void Truncate(qsizetype length);
    void Clear();
    // The characters held, a line end counting one.
    qsizetype Length() const { return m_text.size(); }
    int LineCount() const { return static_cast<int>(m_starts.size()); }
    void ScrollToEnd();

    // The text, each line end a '\n' (as a plain text edit gives it: a
    // no-break space reads as a space).
    QString toPlainText() const;
    bool isReadOnly() const { return true; }
    QTextOption::WrapMode wordWrapMode() const { return QTextOption::WrapAtWordBoundaryOrAnywhere; }
    void selectAll();
    // Puts the selected text on the clipboard; nothing when none is selected.
    void copy() const;
    QString SelectedText() const;
    // The text of the rows wholly in view, from the first one's start to the
    // last one's end.
    QString ShownText() const;
    // Where in the viewport the place before the character at offset is (the
    // middle of its row's height); (-1, -1) when its line is not in view.
    QPoint PointOf(qsizetype offset) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct LaidOut;
    // A line in view and the viewport y of its top.
    struct Placed {
        int line;
        qreal top;
    };

    qsizetype LineStart(int line) const { return m_starts[static_cast<std::size_t>(line)]; }
    qsizetype LineEnd(int line) const;
    int LineOf(qsizetype offset) const;
    const LaidOut& Layout(int line) const;
    // Drops the layouts of the lines from the one given on, and of all
    // lines when the width changed.
    void ForgetLayouts(int fromLine);
    void UpdateLayoutFont();
    void UpdateScrollRange();
    std::vector<Placed> Placement() const;
    qsizetype OffsetAt(QPointF point) const;
    void SetClipboardSelection() const;
    void DragScroll();
    QString Readable(qsizetype from, qsizetype to) const;

    QString m_text;                   // the lines, each line end one '\n'
    std::vector<qsizetype> m_starts;  // where each line starts in m_text
    qsizetype m_anchor = 0;           // the selection: from anchor to cursor
    qsizetype m_cursor = 0;
    bool m_selecting = false;
    QPointF m_dragAt;  // where the drag is, while the left button is down
    QBasicTimer m_dragScroll;
    bool m_endFromBottom = false;  // the last line alone is taller than the view
    mutable std::map<int, std::unique_ptr<LaidOut>> m_layouts;
    mutable qreal m_layoutWidth = -1;
    QFont m_layoutFont;  // the widget's, laid out without shaping where none is needed
};
