#pragma once

// Checks of how windows lay out: whole text in grid columns, a column edge dragged as the
// user does, the main window's menu and tool bars that other windows must leave clear, and what
// a user sees of a window's controls.
#include "core/ui/vexaIBGRID.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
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

// A control a user reads or works: not the parts that make up a compound widget (the line edit
// of a combo box, the scroll bars and viewport of a list, the buttons of a tab bar).
inline bool isUserControl(const QWidget *w, const QWidget *window)
{
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(p) || qobject_cast<const QComboBox *>(p) ||
            qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QTabBar *>(p))
            return false;
    if (qobject_cast<const QScrollBar *>(w) || qobject_cast<const QHeaderView *>(w))
        return false;
    return qobject_cast<const QLabel *>(w) || qobject_cast<const QAbstractButton *>(w) ||
           qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QGroupBox *>(w) ||
           qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QTabWidget *>(w) ||
           qobject_cast<const QProgressBar *>(w) || qobject_cast<const QAbstractSlider *>(w);
}

// Why a control's text is not shown whole at its present size; empty when it is.
inline QString cutText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        if (label->text().isEmpty())
            return QString();
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                return QStringLiteral("label \"%1\" needs %2 pixels of height, has %3")
                    .arg(label->text())
                    .arg(label->heightForWidth(label->width()))
                    .arg(label->height());
            return QString();
        }
        // Without wrapping the label's size hint is its text's size with its margins.
        const QSize need = label->sizeHint();
        if (need.width() > label->width() || need.height() > label->height())
            return QStringLiteral("label \"%1\" needs %2x%3, has %4x%5 (contents %6x%7)")
                .arg(label->text())
                .arg(need.width())
                .arg(need.height())
                .arg(label->width())
                .arg(label->height())
                .arg(room.width())
                .arg(room.height());
        return QString();
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
        if (button->text().isEmpty())
            return QString();
        if (const auto *tool = qobject_cast<const QToolButton *>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return QString();
        const QFontMetrics fm(button->font());
        // A check box or radio button's hint is its mark, the gap and the text.
        if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
            const int need = button->sizeHint().width();
            if (need > button->width() || fm.height() > button->height())
                return QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                    .arg(button->text())
                    .arg(need)
                    .arg(fm.height())
                    .arg(button->width())
                    .arg(button->height());
            return QString();
        }
        // A push button's hint has a minimum width besides its text: measure the text, its icon
        // (beside it, or above it on a tool button that says so) and the button's margin.
        QString text = button->text();
        text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        const int textWidth = fm.horizontalAdvance(text);
        const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width();
        int need = textWidth + (iconWidth ? iconWidth + 4 : 0);
        int needHeight = fm.height();
        if (const auto *tool = qobject_cast<const QToolButton *>(w)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonTextOnly) {
                need = textWidth;
            } else if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
                need = qMax(textWidth, iconWidth);
                needHeight += iconWidth ? button->iconSize().height() : 0;
            }
        } else {
            need += button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        }
        if (need > button->width() || needHeight > button->height())
            return QStringLiteral("button \"%1\" needs %2x%3, has %4x%5")
                .arg(button->text())
                .arg(need)
                .arg(needHeight)
                .arg(button->width())
                .arg(button->height());
    }
    return QString();
}

// What a user sees of a shown window: every visible control lies inside the window and inside
// its parent, no two visible controls side by side overlap, and every label's and button's text
// is shown whole. Returns how many controls were checked.
inline int expectControlsShownWhole(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->window() == window && w->isVisibleTo(window) && isUserControl(w, window))
            controls << w;
    const QRect inWindow = window->rect();
    for (QWidget *w : controls) {
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inWindow.contains(r)) << name.toStdString() << " at " << r.x() << ',' << r.y() << ' ' << r.width()
                                          << 'x' << r.height() << " is not inside the window";
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
            << name.toStdString() << " is not inside its parent";
        const QString cut = cutText(w);
        EXPECT_TRUE(cut.isEmpty()) << name.toStdString() << ": " << cut.toStdString();
    }
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->parentWidget() != controls[j]->parentWidget())
                continue;
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " (" << controls[i]->metaObject()->className()
                << ") overlaps " << controls[j]->objectName().toStdString() << " ("
                << controls[j]->metaObject()->className() << ')';
        }
    }
    return int(controls.size());
}
