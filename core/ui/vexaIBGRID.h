#pragma once

#include <QList>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QTableView>

class QAbstractScrollArea;

// The grid of the tool windows. A right-click opens the popup menu without moving the
// current row, so the menu's commands act on the row that was current before the click.
//
// Its columns show their text whole in the font in use: a fitted column is at least its
// window's width for it and widens to its title and to what the delegate needs for each row
// (bold where a row is drawn bold), whenever rows arrive or change. A width the user drags
// stays, and is stored with the window's position.
class TvexaGrid : public QTableView
{
    Q_OBJECT
public:
    // Widths by model column for setColumnWidths: above 0 fitted from that width; these two
    // for the rest.
    static constexpr int Stretched = 0; // takes the room the other columns leave
    static constexpr int Unfitted = -1; // the window sizes it

    explicit TvexaGrid(QWidget *parent = nullptr);

    // The menu a right-click opens (the window keeps ownership); none: no menu.
    void setPopupMenu(QMenu *menu);
    QMenu *popupMenu() const { return m_popupMenu; }

    void setModel(QAbstractItemModel *model) override;

    // One width per model column (from the first); a column past the list is left alone.
    void setColumnWidths(const QList<int> &widths);
    // Widens the fitted columns to their title and rows now.
    void fitColumns();
    // The widths the user dragged, by column; they win over fitting.
    QMap<int, int> userColumnWidths() const { return m_userWidths; }
    void setUserColumnWidths(const QMap<int, int> &widths);

signals:
    // Every mouse-button press, before the grid handles it (the window's own mouse-down handler).
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    // Just before the popup menu opens.
    void popupAboutToOpen(const QPoint &globalPos);
    // Fitting changed a column's width.
    void columnsFitted();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool fitted(int column) const;
    void fitRows(int first, int last, int firstColumn, int lastColumn);
    void applyUserWidths();
    void sectionResized(int column, int newSize);

    QPointer<QMenu> m_popupMenu;
    QList<int> m_widths;
    QMap<int, int> m_userWidths;
    QList<QMetaObject::Connection> m_modelConnections;
    bool m_userResizing = false; // a mouse button is down on the titles
};

// Keeps a grid's vertical scroll bar always shown, from the window's creation to its
// destruction; off puts back the grid's own policy.
void TurnOnGridScrollBar(QAbstractScrollArea *grid);
void TurnOffGridScrollBar(QAbstractScrollArea *grid);
