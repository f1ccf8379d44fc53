/*
 * Paints a progress cell. Without a ProgressRole value the default item painting is used. With one
 * it draws the cell's background with no text, a framed bar inset three pixels, a fill for the
 * share coloured by the row's status, and the cell's text centred on top. Shares of 0 or below get
 * an empty frame.
 */
#include "ui/delegates/ProgressDelegate.h"

#include "ui/DownloadListModel.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

ProgressDelegate::ProgressDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void ProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QVariant share = index.data(DownloadListModel::ProgressRole);
    if (!share.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's own background (selection, hover) under the bar.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    const double value = share.toDouble();
    const QRect bar = option.rect.adjusted(3, 3, -3, -3);
    // After the inset, cells too small for a frame show only their background.
    if (bar.width() < 4 || bar.height() < 4)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    const QPalette &palette = option.palette;
    painter->setPen(palette.color(QPalette::Mid));
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRect(bar.adjusted(0, 0, -1, -1));
    if (value > 0) {
        QRect filled = bar.adjusted(1, 1, -1, -1);
        // Shares above 1 are capped and the width is rounded, with at least one pixel. Example:
        // inner width 100 at 0.333 gives 33; at 0.001 it gives 1.
        filled.setWidth(std::max(1, int(filled.width() * std::min(value, 1.0) + 0.5)));
        // Green while it runs or is finished; the bar of a stopped one is grey.
        const QString state =
            index.siblingAtColumn(DownloadListModel::Status).data(Qt::DisplayRole).toString();
        // Compared with the model's own state words, so the colour follows the text shown in the
        // status column.
        const bool stopped = state == DownloadListModel::stateWord(QStringLiteral("paused")) ||
                             state == DownloadListModel::stateWord(QStringLiteral("error"));
        painter->fillRect(filled, stopped ? QColor(0xa0, 0xa8, 0xb0) : QColor(0x4c, 0xaf, 0x50));
    }
    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(bar, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
    painter->restore();
}
