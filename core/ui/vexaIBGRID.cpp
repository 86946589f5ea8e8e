/*
 * TvexaGrid is a QTableView that widens its columns to fit their content and remembers the widths
 * the user drags. Columns with a positive base width in m_widths, no user width and not hidden are
 * fitted: fitRows measures at most kMeasuredRows rows through the item delegates, only ever
 * enlarges a section, and emits columnsFitted when one grew. It refits on model reset, inserted
 * rows, changed data and scrolling, records drags through a filter on the header's viewport, and
 * turns right-button clicks into an assigned popup menu. TurnOnGridScrollBar and
 * TurnOffGridScrollBar save and restore a scroll area's vertical policy in a dynamic property.
 */
#include "core/ui/vexaIBGRID.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
// Name of the dynamic property that holds the policy saved by TurnOnGridScrollBar; its presence
// marks that a saved value exists.
constexpr const char *kSavedPolicy = "vexaGridSavedVertPolicy";
// Rows measured at once: enough to find the widest of data that share a form, few enough
// for a list of thousands of parks (read a page at a time) to open at once. Rows further
// down are measured as they scroll into view.
constexpr int kMeasuredRows = 200;
} // namespace

TvexaGrid::TvexaGrid(QWidget *parent) : QTableView(parent)
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Watching the header's viewport lets eventFilter tell the user's drags from resizes made in
    // code.
    horizontalHeader()->viewport()->installEventFilter(this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { sectionResized(column, newSize); });
    // On each scroll the rows now in view are measured, so a long list gets fitted page by page.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const int first = rowAt(0);
        if (first < 0 || !model())
            return;
        // rowAt returns -1 below the last row, as in a short list that does not fill the viewport,
        // so the model's last row is used instead.
        const int last = rowAt(viewport()->height() - 1);
        fitRows(first, last < 0 ? model()->rowCount() - 1 : last, 0, model()->columnCount() - 1);
    });
}

void TvexaGrid::setModel(QAbstractItemModel *model)
{
    // Connections to the previous model are dropped so that its signals no longer refit this grid.
    for (const QMetaObject::Connection &c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    QTableView::setModel(model);
    if (!model)
        return;
    // Asks for every row, though fitRows caps the range at kMeasuredRows starting from row 0.
    const auto all = [this] { fitRows(0, this->model()->rowCount() - 1, 0, this->model()->columnCount() - 1); };
    m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, all)
                       << connect(model, &QAbstractItemModel::rowsInserted, this,
                                  [this](const QModelIndex &parent, int first, int last) {
                                      // Rows inserted under a parent are ignored; only top-level
                                      // rows are measured.
                                      if (!parent.isValid())
                                          fitRows(first, last, 0, this->model()->columnCount() - 1);
                                  })
                       << connect(model, &QAbstractItemModel::dataChanged, this,
                                  [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                                      if (!topLeft.parent().isValid())
                                          fitRows(topLeft.row(), bottomRight.row(), topLeft.column(),
                                                  bottomRight.column());
                                  });
    fitColumns();
}

void TvexaGrid::setColumnWidths(const QList<int> &widths)
{
    m_widths = widths;
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < widths.size() && c < header->count(); ++c) {
        // Stretched columns take their width from the header; the other columns are Interactive
        // and are given the width only when it is positive, so 0 keeps the current size.
        if (widths[c] == Stretched) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Interactive);
            if (widths[c] > 0)
                header->resizeSection(c, widths[c]);
        }
    }
    // User widths are applied after the base widths so a remembered drag overrides them; fitting
    // afterwards only widens columns that are still fitted.
    applyUserWidths();
    fitColumns();
}

void TvexaGrid::setUserColumnWidths(const QMap<int, int> &widths)
{
    m_userWidths = widths;
    applyUserWidths();
}

void TvexaGrid::applyUserWidths()
{
    QHeaderView *header = horizontalHeader();
    // A user width applies only to an Interactive column within the header's count; one stored for
    // a stretched or missing column is kept but not applied.
    for (auto it = m_userWidths.cbegin(); it != m_userWidths.cend(); ++it)
        if (it.key() < header->count() && header->sectionResizeMode(it.key()) == QHeaderView::Interactive)
            header->resizeSection(it.key(), it.value());
}

bool TvexaGrid::fitted(int column) const
{
    // A column with a non-positive base width, a user width, or that is hidden is never widened
    // automatically.
    return column < m_widths.size() && m_widths[column] > 0 && !m_userWidths.contains(column) &&
           !isColumnHidden(column);
}

void TvexaGrid::fitColumns()
{
    if (model())
        fitRows(0, model()->rowCount() - 1, 0, model()->columnCount() - 1);
}

void TvexaGrid::fitRows(int first, int last, int firstColumn, int lastColumn)
{
    QAbstractItemModel *m = model();
    if (!m)
        return;
    QHeaderView *header = horizontalHeader();
    // Example: first 500 on a 10000-row model limits last to 699, which is 200 rows.
    last = std::min({last, m->rowCount() - 1, first + kMeasuredRows - 1});
    // Columns beyond the end of m_widths are never measured.
    lastColumn = std::min({lastColumn, m->columnCount() - 1, int(m_widths.size()) - 1});
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // One pixel is added for the grid line when the grid is drawn.
    const int gridLine = showGrid() ? 1 : 0;
    bool changed = false;
    for (int c = std::max(firstColumn, 0); c <= lastColumn; ++c) {
        if (!fitted(c))
            continue;
        // The starting width is the larger of the base width and the header's own hint, so a
        // caption wider than the data is not cut off.
        int need = std::max(m_widths[c], header->sectionSizeHint(c));
        for (int r = std::max(first, 0); r <= last; ++r) {
            const QModelIndex index = m->index(r, c);
            if (QAbstractItemDelegate *delegate = itemDelegateForIndex(index))
                need = std::max(need, delegate->sizeHint(option, index).width() + gridLine);
        }
        // Sections only grow: a column already wider than it needs keeps its width.
        if (need > header->sectionSize(c)) {
            header->resizeSection(c, need);
            changed = true;
        }
    }
    if (changed)
        emit columnsFitted();
}

// m_userResizing is true only while a mouse button is down on the header, so only resizes made
// during such a press are recorded; a recorded column then stops being fitted.
void TvexaGrid::sectionResized(int column, int newSize)
{
    // Only the column under the user's drag: stretched neighbours follow it by themselves.
    if (m_userResizing && column < m_widths.size() && m_widths[column] != Stretched &&
        horizontalHeader()->sectionResizeMode(column) == QHeaderView::Interactive)
        m_userWidths.insert(column, newSize);
}

bool TvexaGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        // A double-click on a handle, which makes the table fit that column, is recorded as a user
        // width too.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: m_userResizing = true; break;
        case QEvent::MouseButtonRelease: m_userResizing = false; break;
        default: break;
        }
    }
    // The event is passed on, never consumed, so the header still handles the drag.
    return QTableView::eventFilter(watched, event);
}

void TvexaGrid::setPopupMenu(QMenu *menu)
{
    m_popupMenu = menu;
}

void TvexaGrid::mousePressEvent(QMouseEvent *event)
{
    // mouseDown is emitted for every press, including right-button presses, before any other
    // handling.
    emit mouseDown(event->button(), event->modifiers(), event->position().toPoint());
    if (event->buttons() & Qt::RightButton) {
        // The popup menu must work on the row that is current now.
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TvexaGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void TvexaGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

void TvexaGrid::mouseMoveEvent(QMouseEvent *event)
{
    // Only a move with the right button alone held is swallowed; left plus right still reaches the
    // table.
    if (event->buttons() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void TvexaGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // Without an assigned menu the table's default handling runs.
    if (!m_popupMenu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    // Emitted first, with the same global position the menu then opens at.
    emit popupAboutToOpen(event->globalPos());
    // popup returns at once, and the menu runs on the event loop.
    m_popupMenu->popup(event->globalPos());
    event->accept();
}

void TurnOnGridScrollBar(QAbstractScrollArea *grid)
{
    if (!grid)
        return;
    // The original policy is saved only on the first call: AsNeeded saved, then AlwaysOn set
    // twice, still restores AsNeeded.
    if (!grid->property(kSavedPolicy).isValid())
        grid->setProperty(kSavedPolicy, int(grid->verticalScrollBarPolicy()));
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TurnOffGridScrollBar(QAbstractScrollArea *grid)
{
    if (!grid)
        return;
    const QVariant saved = grid->property(kSavedPolicy);
    // Without a saved value, because the bar was never turned on or was already restored, nothing
    // changes.
    if (!saved.isValid())
        return;
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarPolicy(saved.toInt()));
    // Clearing the property lets a later TurnOnGridScrollBar save the policy afresh.
    grid->setProperty(kSavedPolicy, QVariant());
}
