/*
 * Shows a read-only, scrollable log of lines. The lines are stored with a parallel table of start
 * offsets, so any offset in the text, read as all lines joined by one '\n', converts to a (line,
 * column) Pos and back. Painting, hit-testing and the scroll range each lay lines out afresh with
 * QTextLayout, wrapped to the viewport width. The vertical scroll bar counts whole logical lines,
 * so its value is the index of the top line. The selection is an anchor and a cursor Pos, which
 * the mouse, keyboard, context menu and accessibility interface all read and set. A factory
 * registered once exposes the lines to screen readers as one text.
 */
#include "core/ui/ActivityLogView.h"
#include "core/ui/PlainAccessibleText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>

namespace {

// Room around the text, as a plain-text box leaves it.
constexpr qreal kMargin = 4;

// These are the same characters addSplit cuts lines at; a "\r\n" pair counts as a single break
// there.
bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

// Word characters for double-click selection: letters, digits, underscore and combining marks, so
// a letter written with a mark stays inside its word.
bool inWord(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isMark();
}

// What a screen reader reads: the lines as one read-only text, with the selection.
class ActivityLogAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit ActivityLogAccessible(ActivityLogView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? all() : QAccessibleWidget::text(t);
    }

    // The two offsets can come in either order when the anchor lies after the cursor; min and max
    // give start <= end. Selection index 0 is the only one that exists.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !view()->hasSelection())
            return;
        const auto [a, c] = view()->selectionOffsets();
        *start = int(std::min(a, c));
        *end = int(std::max(a, c));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    // This replaces rather than adds, since the view has a single selection.
    void addSelection(int start, int end) override { view()->setSelectionOffsets(start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            view()->setSelectionOffsets(0, 0);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            view()->setSelectionOffsets(start, end);
    }
    // The accessible cursor is the moving end of the selection, which is the cursor Pos given as
    // an offset.
    int cursorPosition() const override { return int(view()->selectionOffsets().second); }
    void setCursorPosition(int position) override { view()->setSelectionOffsets(position, position); }
    // Both ends are clamped into the text and end is kept at or after start. For example, start 5
    // and end 2 on a 10-character text read text(5, 5), which is empty.
    QString text(int start, int end) const override
    {
        const qsizetype length = view()->textLength();
        const qsizetype from = std::clamp<qsizetype>(start, 0, length);
        return view()->text(from, std::clamp<qsizetype>(end, from, length));
    }
    int characterCount() const override { return int(view()->textLength()); }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return nearby(&QAccessibleTextInterface::textBeforeOffset, offset, type, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return nearby(&QAccessibleTextInterface::textAfterOffset, offset, type, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *start, int *end) const override
    {
        return nearby(&QAccessibleTextInterface::textAtOffset, offset, type, start, end);
    }
    // No geometry is reported: no character rectangles, no offset at a point and no scrolling.
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    using Finder = QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int *, int *) const;

    ActivityLogView *view() const { return static_cast<ActivityLogView *>(widget()); }
    QString all() const { return view()->text(0, view()->textLength()); }

    // Qt's own character, word, sentence and line rules, run on the lines around the offset rather
    // than on the whole log: every rule breaks at a line break, so the answer is the same unless
    // it reaches the edge of those lines, and then more lines are taken. The text is read as if a
    // line break stood before and after it (Qt's rules never return at the very start or end of a
    // text); what they find there is cut off.
    QString nearby(Finder find, int offset, QAccessible::TextBoundaryType type, int *start, int *end) const
    {
        const ActivityLogView *v = view();
        const qsizetype length = v->textLength();
        const qsizetype lines = v->lines().size();
        *start = *end = -1;
        // Offset -1 stands for the end of the text. Any offset outside -1..length, or an empty
        // log, finds nothing and leaves start and end at -1.
        if (lines == 0 || offset < -1 || offset > length)
            return {};
        // NoBoundary means the whole text, but only for textAtOffset; textBeforeOffset and
        // textAfterOffset find nothing.
        if (type == QAccessible::NoBoundary) {
            if (find != &QAccessibleTextInterface::textAtOffset)
                return {};
            *start = 0;
            *end = int(length);
            return all();
        }
        // The line holding the offset is the centre of the window of lines searched.
        const qsizetype at = offset == -1 ? length : offset;
        const qsizetype line = v->lineAt(at);
        // The window grows by 1, 2, 4, ... lines on each side until the answer no longer touches a
        // side that has more lines. Once the window reaches both ends of the log, moreBefore and
        // moreAfter are false and atEdge cannot hold, so the loop always ends.
        for (qsizetype span = 1;; span *= 2) {
            const qsizetype first = std::max<qsizetype>(0, line - span);
            const qsizetype last = std::min(lines - 1, line + span);
            const bool moreBefore = first > 0;
            const bool moreAfter = last < lines - 1;
            // From the line break before the first line to the one after the last; `from` is
            // where the part starts in the log's text, one before it for the break put first.
            const qsizetype from = moreBefore ? v->lineStart(first) - 1 : -1;
            // lineStart(last + 1) as an exclusive end keeps the real break after the last line in
            // the part.
            const qsizetype to = moreAfter ? v->lineStart(last + 1) : length;
            QString text = v->text(std::max<qsizetype>(0, from), to);
            if (!moreBefore)
                text.prepend(QLatin1Char('\n'));
            if (!moreAfter)
                text.append(QLatin1Char('\n'));
            const PlainAccessibleText part(std::move(text));
            int s = -1;
            int e = -1;
            (part.*find)(int(at - from), type, &s, &e);
            // A hit starting at the part's first character may reach into earlier lines, and one
            // ending at the part's end may reach into later ones; either case widens the window
            // and asks again.
            const bool atEdge =
                (s <= 0 && moreBefore) || (s < 0 && moreAfter) || (e >= part.characterCount() && moreAfter);
            if (atEdge)
                continue;
            if (s < 0)
                return {};
            // Part offsets go back to log offsets by adding from, and clamping drops the added
            // breaks. For example, a range 0..3 found with from -1 becomes 0..2.
            const qsizetype foundStart = std::clamp<qsizetype>(s + from, 0, length);
            const qsizetype foundEnd = std::clamp<qsizetype>(e + from, 0, length);
            if (foundStart >= foundEnd && e > s)
                return {}; // only the breaks put around the text
            *start = int(foundStart);
            *end = int(foundEnd);
            return v->text(foundStart, foundEnd);
        }
    }
};

// Qt asks this factory for each object that needs an accessible interface. Only ActivityLogView
// widgets get one here; nullptr lets Qt try its other factories.
QAccessibleInterface *accessibleLog(const QString &className, QObject *object)
{
    if (className == QLatin1String("ActivityLogView") && object && object->isWidgetType())
        return new ActivityLogAccessible(static_cast<ActivityLogView *>(object));
    return nullptr;
}

} // namespace

ActivityLogView::ActivityLogView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // There is no horizontal bar because lines wrap to the viewport width instead.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A single step is one line, because the bar's value is a line index.
    verticalScrollBar()->setSingleStep(1);
    // The factory is installed once per process, when the first view is built, through a
    // function-local static.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleLog);
        return true;
    }();
    Q_UNUSED(installed);
}

// Cuts at each break and always appends the piece after the last one. So "a\r\nb\n" gives "a",
// "b", "", and an empty text gives one empty line.
void ActivityLogView::addSplit(QStringList &into, const QString &text)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!breaksLine(text.at(i)))
            continue;
        into << text.mid(start, i - start);
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    into << text.mid(start);
}

void ActivityLogView::setLines(const QStringList &lines)
{
    m_lines.clear();
    for (const QString &l : lines)
        addSplit(m_lines, l);
    // One empty line is an empty box.
    if (m_lines.size() == 1 && m_lines.first().isEmpty())
        m_lines.clear();
    m_starts.clear();
    indexFrom(0);
    m_anchor = m_cursor = Pos{};
    m_dragging = false;
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit linesChanged();
}

void ActivityLogView::appendLines(const QStringList &lines)
{
    // Each line is appended on its own: an empty one into an empty box leaves it empty.
    qsizetype first = 0;
    // Leading empty lines are skipped only when the view is empty. For example, {"", "x"} appended
    // to an empty view gives one line "x", but appended to a non-empty view it adds two lines.
    if (m_lines.isEmpty())
        while (first < lines.size() && lines.at(first).isEmpty())
            ++first;
    if (first == lines.size())
        return;
    // This is read before the range changes, so a view at the bottom keeps following new lines
    // while a view scrolled up stays where it is.
    const bool follow = showsEnd();
    const qsizetype before = m_lines.size();
    for (qsizetype i = first; i < lines.size(); ++i)
        addSplit(m_lines, lines.at(i));
    // Only the new lines' starts are computed; the earlier ones are still correct.
    indexFrom(before);
    updateScrollRange();
    if (follow)
        scrollToEnd();
    viewport()->update();
    emit linesChanged();
}

void ActivityLogView::clear()
{
    setLines({});
}

// Each start is the previous start plus that line's length plus one for the joining '\n'. For
// example, lines "ab", "", "c" start at 0, 3 and 4. Starts before `line` must already be correct.
void ActivityLogView::indexFrom(qsizetype line)
{
    m_starts.resize(m_lines.size());
    for (qsizetype i = line; i < m_lines.size(); ++i)
        m_starts[i] = i == 0 ? 0 : m_starts[i - 1] + m_lines.at(i - 1).size() + 1;
}

// Joins the lines from `from` to `to` with '\n', clamping columns to each line's length. It gives
// an empty string unless from is before to.
QString ActivityLogView::textBetween(Pos from, Pos to) const
{
    if (m_lines.isEmpty() || !(from < to))
        return {};
    QString text;
    text.reserve(std::max<qsizetype>(0, offsetOf(to) - offsetOf(from)));
    for (qsizetype i = from.line; i <= to.line && i < m_lines.size(); ++i) {
        const QString &l = m_lines.at(i);
        const qsizetype start = i == from.line ? std::min(from.column, l.size()) : 0;
        const qsizetype end = i == to.line ? std::min(to.column, l.size()) : l.size();
        if (i > from.line)
            text += QLatin1Char('\n');
        text += QStringView(l).mid(start, std::max<qsizetype>(0, end - start));
    }
    return text;
}

QString ActivityLogView::selectedText() const
{
    return hasSelection() ? textBetween(std::min(m_anchor, m_cursor), std::max(m_anchor, m_cursor)) : QString();
}

// This is the last line's start plus its length, i.e. the sum of all lines plus one break between
// each. For lines "ab", "", "c" it is 5.
qsizetype ActivityLogView::textLength() const
{
    return m_lines.isEmpty() ? 0 : m_starts.last() + m_lines.last().size();
}

QString ActivityLogView::text(qsizetype start, qsizetype end) const
{
    return textBetween(positionOf(start), positionOf(end));
}

qsizetype ActivityLogView::lineAt(qsizetype offset) const
{
    return positionOf(offset).line;
}

// Line numbers out of range are clamped to the first or last line.
qsizetype ActivityLogView::lineStart(qsizetype line) const
{
    return m_lines.isEmpty() ? 0 : m_starts.at(std::clamp<qsizetype>(line, 0, m_lines.size() - 1));
}

void ActivityLogView::selectAll()
{
    if (m_lines.isEmpty())
        return;
    m_anchor = Pos{};
    m_cursor = Pos{m_lines.size() - 1, m_lines.last().size()};
    viewport()->update();
    offerSelection();
}

void ActivityLogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

// This writes only where the clipboard has a separate selection buffer, such as X11's middle-click
// paste.
void ActivityLogView::offerSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

// A Pos past the last line maps beyond textLength, to length + 1 + column. With no lines, the
// column alone is the offset.
qsizetype ActivityLogView::offsetOf(const Pos &p) const
{
    if (m_lines.isEmpty())
        return p.column;
    if (p.line >= m_lines.size())
        return textLength() + 1 + p.column;
    return m_starts.at(p.line) + p.column;
}

// Offsets are clamped to the start or end of the text. With starts 0, 3, 4, offset 2 gives
// Pos{0,2}, which is the break after "ab", and offset 3 gives Pos{1,0}.
ActivityLogView::Pos ActivityLogView::positionOf(qsizetype offset) const
{
    if (m_lines.isEmpty() || offset <= 0)
        return Pos{};
    if (offset >= textLength())
        return Pos{m_lines.size() - 1, m_lines.last().size()};
    // The last line that starts at or before the offset; a line break belongs to its line's end.
    const qsizetype line = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset) - m_starts.cbegin() - 1;
    return Pos{line, std::min(offset - m_starts.at(line), m_lines.at(line).size())};
}

std::pair<qsizetype, qsizetype> ActivityLogView::selectionOffsets() const
{
    return {offsetOf(m_anchor), offsetOf(m_cursor)};
}

// Offsets outside the text clamp to its ends. Unlike the mouse paths, this does not offer the
// selection to the selection buffer.
void ActivityLogView::setSelectionOffsets(qsizetype anchor, qsizetype cursor)
{
    m_anchor = positionOf(anchor);
    m_cursor = positionOf(cursor);
    viewport()->update();
}

qsizetype ActivityLogView::topLine() const
{
    return verticalScrollBar()->value();
}

void ActivityLogView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// This is also true when everything fits and the maximum is 0.
bool ActivityLogView::showsEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// Wraps at word boundaries or anywhere, to the viewport width less both margins (at least 1), and
// stacks the visual lines from y 0. It returns their total height. Nothing is cached, so every
// caller pays for a fresh layout.
qreal ActivityLogView::layOut(QTextLayout &layout, qsizetype line) const
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(m_lines.at(line));
    layout.setFont(font());
    layout.setTextOption(option);
    const qreal width = std::max<qreal>(1, viewport()->width() - 2 * kMargin);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
        l.setLineWidth(width);
        l.setPosition(QPointF(0, height));
        height += l.height();
    }
    layout.endLayout();
    return height;
}

void ActivityLogView::updateScrollRange()
{
    // The view scrolls by whole lines; the last top line is the one that still shows the end.
    const qreal room = viewport()->height() - kMargin;
    qsizetype first = m_lines.size();
    qreal used = 0;
    while (first > 0) {
        QTextLayout layout;
        const qreal h = layOut(layout, first - 1);
        if (used + h > room && first < m_lines.size())
            break;
        used += h;
        --first;
    }
    // With no lines the range is 0..0.
    const qsizetype last = std::max<qsizetype>(0, std::min(first, m_lines.size() - 1));
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(int(std::max<qsizetype>(1, m_lines.size() - first)));
    bar->setRange(0, int(last));
}

void ActivityLogView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const Pos from = std::min(m_anchor, m_cursor);
    const Pos to = std::max(m_anchor, m_cursor);
    const QBrush highlight = palette().brush(QPalette::Highlight);
    qreal y = kMargin;
    // Lines are drawn from the top line until y passes the viewport's bottom; the selected part of
    // each line is a format range.
    for (qsizetype i = topLine(); i < m_lines.size() && y < viewport()->height(); ++i) {
        QTextLayout layout;
        const qreal h = layOut(layout, i);
        QList<QTextLayout::FormatRange> selection;
        if (hasSelection() && i >= from.line && i <= to.line) {
            const qsizetype start = i == from.line ? from.column : 0;
            const qsizetype end = i == to.line ? to.column : m_lines.at(i).size();
            QTextLayout::FormatRange range;
            range.start = int(start);
            range.length = int(std::max<qsizetype>(0, end - start));
            range.format.setBackground(highlight);
            range.format.setForeground(palette().brush(QPalette::HighlightedText));
            selection << range;
        }
        layout.draw(&painter, QPointF(kMargin, y), selection);
        // A selection that goes on past a line's end shows it, also on an empty line.
        if (hasSelection() && i >= from.line && i < to.line) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            const qreal space = fontMetrics().horizontalAdvance(QLatin1Char(' '));
            painter.fillRect(QRectF(kMargin + last.naturalTextWidth(), y + last.y(), space, last.height()),
                             highlight);
        }
        y += h;
    }
}

void ActivityLogView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Whether the end was showing is read before the range changes, so a resize keeps a view at
    // the bottom pinned there.
    const bool follow = showsEnd();
    updateScrollRange();
    if (follow)
        scrollToEnd();
}

void ActivityLogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes line heights, so the scroll range must be rebuilt.
    if (event->type() == QEvent::FontChange) {
        updateScrollRange();
        viewport()->update();
    }
}

void ActivityLogView::scrollContentsBy(int, int)
{
    // Whole lines move: draw them again rather than shift pixels.
    viewport()->update();
}

// A point above the top margin maps to the start of the top line. Inside a line, the visual line
// under the point gives the column through xToCursor. Below the viewport's bottom it maps to the
// end of the last line drawn, and below all lines to the end of the text.
ActivityLogView::Pos ActivityLogView::positionAt(QPointF point) const
{
    if (m_lines.isEmpty())
        return {};
    const qsizetype top = topLine();
    if (point.y() < kMargin)
        return Pos{top, 0};
    qreal y = kMargin;
    for (qsizetype i = top; i < m_lines.size(); ++i) {
        QTextLayout layout;
        const qreal h = layOut(layout, i);
        if (point.y() < y + h) {
            for (int n = 0; n < layout.lineCount(); ++n) {
                const QTextLine l = layout.lineAt(n);
                if (point.y() < y + l.y() + l.height() || n + 1 == layout.lineCount())
                    return Pos{i, l.xToCursor(point.x() - kMargin)};
            }
        }
        y += h;
        if (y > viewport()->height())
            return Pos{i, m_lines.at(i).size()};
    }
    return Pos{m_lines.size() - 1, m_lines.last().size()};
}

void ActivityLogView::dragTo(QPointF point)
{
    // Dragging past the top or the bottom scrolls a line at a time.
    QScrollBar *bar = verticalScrollBar();
    if (point.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (point.y() > viewport()->height())
        bar->setValue(bar->value() + 1);
    m_cursor = positionAt(point);
    viewport()->update();
}

void ActivityLogView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Pos at = positionAt(event->position());
    // Shift keeps the old anchor, so the press extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = at;
    m_cursor = at;
    m_dragging = true;
    viewport()->update();
}

void ActivityLogView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        dragTo(event->position());
}

void ActivityLogView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        // The selection buffer is updated only once the drag ends, not at each move.
        offerSelection();
    }
}

void ActivityLogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_lines.isEmpty())
        return;
    // For example, on the line "ab cd", column 4 selects "cd" and column 2, the space, selects
    // "ab". A click on a lone non-word character selects that character.
    const Pos at = positionAt(event->position());
    const QString &l = m_lines.at(at.line);
    qsizetype start = std::min(at.column, l.size());
    qsizetype end = start;
    // The word under the pointer, or the one just before it at a word's end.
    if (end < l.size() && inWord(l.at(end))) {
        while (end < l.size() && inWord(l.at(end)))
            ++end;
    }
    while (start > 0 && inWord(l.at(start - 1)))
        --start;
    if (start == end && end < l.size())
        ++end; // not a word: the character itself
    m_anchor = Pos{at.line, start};
    m_cursor = Pos{at.line, end};
    m_dragging = false;
    viewport()->update();
    offerSelection();
}

void ActivityLogView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    switch (event->key()) {
    // Home and End scroll only; they leave the selection unchanged.
    case Qt::Key_Home:
        verticalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        scrollToEnd();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ActivityLogView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu is built for each request and deleted when it closes. The shortcuts are only
    // labels, since the keys themselves reach keyPressEvent.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *copyAction = menu->addAction(tr("&Copy"), this, &ActivityLogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction *all = menu->addAction(tr("Select All"), this, &ActivityLogView::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setEnabled(!m_lines.isEmpty());
    menu->popup(event->globalPos());
}
