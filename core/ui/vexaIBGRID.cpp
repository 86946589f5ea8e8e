#include "core/ui/vexaIBGRID.h"

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {
constexpr const char *kSavedPolicy = "vexaGridSavedVertPolicy";
}

TvexaGrid::TvexaGrid(QWidget *parent) : QTableView(parent)
{
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void TvexaGrid::setPopupMenu(QMenu *menu)
{
    m_popupMenu = menu;
}

void TvexaGrid::mousePressEvent(QMouseEvent *event)
{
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
    if (event->buttons() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void TvexaGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_popupMenu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    emit popupAboutToOpen(event->globalPos());
    m_popupMenu->popup(event->globalPos());
    event->accept();
}

void TurnOnGridScrollBar(QAbstractScrollArea *grid)
{
    if (!grid)
        return;
    if (!grid->property(kSavedPolicy).isValid())
        grid->setProperty(kSavedPolicy, int(grid->verticalScrollBarPolicy()));
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TurnOffGridScrollBar(QAbstractScrollArea *grid)
{
    if (!grid)
        return;
    const QVariant saved = grid->property(kSavedPolicy);
    if (!saved.isValid())
        return;
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarPolicy(saved.toInt()));
    grid->setProperty(kSavedPolicy, QVariant());
}
