#pragma once

#include <QStyledItemDelegate>

// Draws a cell as a bar filled to the share its model gives under
// DownloadListModel::ProgressRole (0.0 to 1.0, below 0 unknown), with the
// cell's text (the percentage) on it.
class ProgressDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ProgressDelegate(QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
