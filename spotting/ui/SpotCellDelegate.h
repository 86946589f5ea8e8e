#pragma once

#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

// Draws the cells of the Merged Spots grid: each cell's text 2 pixels in from its top-left
// corner, in the colour and weight of its look; the W column's worked icons; the focused cell
// again on the selection colour.
class SpotCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `iconFolder` holds "ledgrn.bmp" and "qm16h.bmp"; a worked icon is drawn only while its
    // file is there.
    explicit SpotCellDelegate(QString iconFolder, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The width the cell's text takes in its weight, focused or not, with the 2-pixel insets.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    const QPixmap &greenIcon() const { return m_green; }
    const QPixmap &questionIcon() const { return m_question; }

private:
    QString m_folder;
    QPixmap m_green;    // ledgrn
    QPixmap m_question; // qm16h
};
