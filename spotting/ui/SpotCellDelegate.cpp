/*
 * Draws and sizes the cells of the Merged Spots grid from the looks SpotGridModel serves through
 * its two look roles, taking the focused look when the view's current index is the cell. The two
 * worked icons are loaded once, when the delegate is built. At paint time the icon's file is
 * checked again, so removing the file hides the icon without building the delegate again.
 */
#include "spotting/ui/SpotCellDelegate.h"

#include "spotting/ui/SpotGridModel.h"

#include <QAbstractItemView>
#include <QBitmap>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QString GreenFile = QStringLiteral("ledgrn.bmp");
const QString QuestionFile = QStringLiteral("qm16h.bmp");

// A 16 x 16 icon whose bottom-left pixel's colour is transparent; null when the file is absent.
QPixmap loadIcon(const QString &file)
{
    // A missing or unreadable file gives a null pixmap, which paint treats as no icon.
    if (!QFileInfo::exists(file))
        return {};
    QImage image(file);
    if (image.isNull())
        return {};
    image = image.scaled(16, 16);
    QPixmap pixmap = QPixmap::fromImage(image);
    // The colour of the bottom-left pixel after scaling becomes the mask colour, so every pixel of
    // that colour is transparent.
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
    return pixmap;
}

bool isFocused(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Focus means the view's current index, not the selection; with no item view in option.widget,
    // no cell counts as focused.
    return view && view->currentIndex() == index;
}

} // namespace

SpotCellDelegate::SpotCellDelegate(QString iconFolder, QObject *parent)
    : QStyledItemDelegate(parent), m_folder(std::move(iconFolder)),
      m_green(loadIcon(QDir(m_folder).filePath(GreenFile))), m_question(loadIcon(QDir(m_folder).filePath(QuestionFile)))
{
}

QSize SpotCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The W column starts at the icon's 16 pixels. The loop keeps the wider of the normal and
    // focused texts, each in its own weight, and 4 is added for the 2-pixel insets; for example,
    // texts 40 and 46 pixels wide give 50.
    int width = index.column() == SpotGridModel::W ? 16 : 0;
    for (int role : {SpotGridModel::LookRole, SpotGridModel::FocusedLookRole}) {
        const auto look = index.data(role).value<SpotCellLook>();
        QFont font = option.font;
        font.setBold(look.bold);
        width = std::max(width, QFontMetrics(font).horizontalAdvance(look.text));
    }
    return {width + 4, QFontMetrics(option.font).height() + 2};
}

void SpotCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool focused = isFocused(option, index);
    const auto look =
        index.data(focused ? SpotGridModel::FocusedLookRole : SpotGridModel::LookRole).value<SpotCellLook>();
    const QRect cell = option.rect;

    painter->save();
    painter->setClipRect(cell);
    // Type, W, Freq and Mode keep the grid background even when focused; every other focused cell
    // is filled with the selection colour.
    const bool redrawn = focused && index.column() != SpotGridModel::Type && index.column() != SpotGridModel::W &&
                         index.column() != SpotGridModel::Freq && index.column() != SpotGridModel::Mode;
    painter->fillRect(cell, redrawn ? SpotColours::Selection : SpotColours::GridBackground);

    if (index.column() == SpotGridModel::W) {
        if (look.mark != SpotCellLook::Mark::None) {
            const QString file =
                QDir(m_folder).filePath(look.mark == SpotCellLook::Mark::Green ? GreenFile : QuestionFile);
            // A Blank mark reaches here too, but it maps to a null pixmap and draws nothing.
            if (QFileInfo::exists(file)) {
                const QPixmap &icon = look.mark == SpotCellLook::Mark::Green      ? m_green
                                      : look.mark == SpotCellLook::Mark::Question ? m_question
                                                                                  : QPixmap();
                if (!icon.isNull())
                    painter->drawPixmap(cell.left() + (cell.width() - 16) / 2, cell.top() + 1, icon);
            }
        }
    } else if (!look.text.isEmpty()) {
        QFont font = option.font;
        font.setBold(look.bold);
        painter->setFont(font);
        painter->setPen(look.colour);
        const QRect textRect = cell.adjusted(2, 2, -2, 0);
        // The text is inset 2 pixels on the left, top and right but not at the bottom, and the
        // clip rect set above keeps it inside the cell.
        painter->drawText(textRect, (look.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, look.text);
    }
    painter->restore();
}
