#pragma once

#include <QMenu>
#include <QPointer>
#include <QTableView>

class QAbstractScrollArea;

// The grid of the tool windows. A right-click opens the popup menu without moving the
// current row, so the menu's commands act on the row that was current before the click.
class TvexaGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TvexaGrid(QWidget *parent = nullptr);

    // The menu a right-click opens (the window keeps ownership); none: no menu.
    void setPopupMenu(QMenu *menu);
    QMenu *popupMenu() const { return m_popupMenu; }

signals:
    // Every mouse-button press, before the grid handles it (the window's own mouse-down handler).
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    // Just before the popup menu opens.
    void popupAboutToOpen(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QPointer<QMenu> m_popupMenu;
};

// Keeps a grid's vertical scroll bar always shown, from the window's creation to its
// destruction; off puts back the grid's own policy.
void TurnOnGridScrollBar(QAbstractScrollArea *grid);
void TurnOffGridScrollBar(QAbstractScrollArea *grid);
