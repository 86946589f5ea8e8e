#include "core/ui/ActivityLogView.h"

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

bool breaksLine(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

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
    int cursorPosition() const override { return int(view()->selectionOffsets().second); }
    void setCursorPosition(int position) override { view()->setSelectionOffsets(position, position); }
    QString text(int start, int end) const override { return all().mid(start, std::max(0, end - start)); }
    int characterCount() const override { return int(all().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }

private:
    ActivityLogView *view() const { return static_cast<ActivityLogView *>(widget()); }
    QString all() const { return view()->lines().join(QLatin1Char('\n')); }
};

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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    static const bool installed = [] {
        QAccessible::installFactory(accessibleLog);
        return true;
    }();
    Q_UNUSED(installed);
}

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
    if (m_lines.isEmpty())
        while (first < lines.size() && lines.at(first).isEmpty())
            ++first;
    if (first == lines.size())
        return;
    const bool follow = showsEnd();
    for (qsizetype i = first; i < lines.size(); ++i)
        addSplit(m_lines, lines.at(i));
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

QString ActivityLogView::selectedText() const
{
    if (!hasSelection() || m_lines.isEmpty())
        return {};
    const Pos from = std::min(m_anchor, m_cursor);
    const Pos to = std::max(m_anchor, m_cursor);
    QStringList parts;
    for (qsizetype i = from.line; i <= to.line && i < m_lines.size(); ++i) {
        const QString &l = m_lines.at(i);
        const qsizetype start = i == from.line ? std::min(from.column, l.size()) : 0;
        const qsizetype end = i == to.line ? std::min(to.column, l.size()) : l.size();
        parts << l.mid(start, std::max<qsizetype>(0, end - start));
    }
    return parts.join(QLatin1Char('\n'));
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

void ActivityLogView::offerSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

qsizetype ActivityLogView::offsetOf(const Pos &p) const
{
    qsizetype offset = 0;
    for (qsizetype i = 0; i < p.line && i < m_lines.size(); ++i)
        offset += m_lines.at(i).size() + 1;
    return offset + p.column;
}

ActivityLogView::Pos ActivityLogView::positionOf(qsizetype offset) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (offset <= m_lines.at(i).size())
            return Pos{i, std::max<qsizetype>(0, offset)};
        offset -= m_lines.at(i).size() + 1;
    }
    return m_lines.isEmpty() ? Pos{} : Pos{m_lines.size() - 1, m_lines.last().size()};
}

std::pair<qsizetype, qsizetype> ActivityLogView::selectionOffsets() const
{
    return {offsetOf(m_anchor), offsetOf(m_cursor)};
}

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

bool ActivityLogView::showsEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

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
    const bool follow = showsEnd();
    updateScrollRange();
    if (follow)
        scrollToEnd();
}

void ActivityLogView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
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
        offerSelection();
    }
}

void ActivityLogView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_lines.isEmpty())
        return;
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
