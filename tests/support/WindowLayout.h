#pragma once

// Checks of how windows lay out: whole text in grid columns, a column edge dragged as the
// user does, the main window's menu and tool bars that other windows must leave clear.
#include "core/ui/vexaIBGRID.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMainWindow>
#include <QMouseEvent>
#include <QSet>
#include <QStyle>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>

struct CellLook
{
    bool bold = false;
    int beside = 0; // pixels drawn beside the text (bars)
};

struct GridFitOptions
{
    std::function<CellLook(const QModelIndex &)> look; // none: regular, nothing beside
    int textMargins = -1;                              // both sides together; -1: the style's item margins
    QSet<int> skipped;                                 // columns the window sizes itself
};

// Whether a grid shows its text whole in the font in use: every shown column that is not
// stretched is at least as wide as its title and as each row's text in the weight the row is
// drawn in, with the cell's margins and whatever the cell draws beside its text.
inline void expectEveryCellFits(const TvexaGrid *grid, const GridFitOptions &o = {})
{
    const QAbstractItemModel *m = grid->model();
    const QHeaderView *header = grid->horizontalHeader();
    ASSERT_GT(m->rowCount(), 0) << "the check needs rows";
    const int margins = o.textMargins >= 0
                            ? o.textMargins
                            : 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    const int line = grid->showGrid() ? 1 : 0;
    int checked = 0;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (grid->isColumnHidden(c) || header->sectionResizeMode(c) == QHeaderView::Stretch || o.skipped.contains(c))
            continue;
        const int width = header->sectionSize(c);
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        QFont titleFont = header->font();
        if (const QVariant f = m->headerData(c, Qt::Horizontal, Qt::FontRole); f.isValid())
            titleFont = f.value<QFont>();
        EXPECT_LE(QFontMetrics(titleFont).horizontalAdvance(title) + 8, width)
            << "title \"" << title.toStdString() << '"';
        for (int r = 0; r < m->rowCount(); ++r) {
            const QModelIndex index = m->index(r, c);
            const QString text = index.data().toString();
            const CellLook look = o.look ? o.look(index) : CellLook{};
            QFont font = grid->font();
            font.setBold(look.bold);
            EXPECT_LE(QFontMetrics(font).horizontalAdvance(text) + margins + look.beside + line, width)
                << "row " << r << ", column \"" << title.toStdString() << "\": \"" << text.toStdString() << '"'
                << (look.bold ? " (bold)" : "");
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// Drags the right edge of a column's title by `dx` pixels with the left mouse button.
inline void dragColumnEdge(QHeaderView *header, int column, int dx)
{
    QWidget *viewport = header->viewport();
    const QPoint from(header->sectionViewportPosition(column) + header->sectionSize(column) - 1, header->height() / 2);
    const QPoint to = from + QPoint(dx, 0);
    const auto send = [viewport](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(dx / 2, 0), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// The main window's menu bar and tool bars, in desktop coordinates.
inline QRect menuAndToolBarOf(QMainWindow *main)
{
    QRect bars;
    QList<QWidget *> widgets{main->menuWidget()};
    for (QToolBar *bar : main->findChildren<QToolBar *>())
        widgets << bar;
    for (QWidget *w : widgets)
        if (w && w->isVisible())
            bars |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    return bars;
}
