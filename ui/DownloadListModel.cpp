#include "ui/DownloadListModel.h"

#include "sys/Json.h"
#include "ui/Icons.h"

#include <QFont>
#include <QLocale>

namespace {

const char *const MemberOfColumn[] = {"name", "totalLength", "completedLength", "downloadSpeed",
                                      "status", "xtime", "dir", "gid"};

} // namespace

SpeedStyle SpeedStyleFor(const QString &speedText)
{
    double v = 0;
    if (speedText.contains(QLatin1String("MB"))) {
        v = 1024;
    } else {
        QString s = speedText;
        s.remove(QLatin1String(" KB"));
        bool ok = false;
        v = QLocale().toDouble(s, &ok);
        if (!ok)
            v = 0;
    }
    if (v > 999)
        return {QColor(255, 0, 0), true};
    if (v > 800)
        return {QColor(255, 0, 255), false};
    if (v > 500)
        return {QColor(0, 0, 255), false};
    if (v > 200)
        return {QColor(0, 128, 0), false};
    return {};
}

DownloadListModel::DownloadListModel(const JsonNode &rows, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

void DownloadListModel::setItemCount(int count)
{
    beginResetModel();
    m_count = std::max(0, count);
    endResetModel();
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString DownloadListModel::cellText(int row, int column) const
{
    if (row < 0 || row >= m_rows.count() || column < 0 || column >= ColumnCount)
        return QString();
    return m_rows.at(row).valueText(QLatin1String(MemberOfColumn[column]));
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= m_rows.count())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::DecorationRole: {
        if (index.column() != Name)
            return QVariant();
        const JsonNode *ico = m_rows.at(row).find(QStringLiteral("ico"));
        return IcoSam(ico ? int(ico->toInt64(0)) : 0);
    }
    case Qt::ForegroundRole: {
        const SpeedStyle style = SpeedStyleFor(cellText(row, Speed));
        return style.color.isValid() ? QVariant(style.color) : QVariant();
    }
    case Qt::FontRole: {
        if (!SpeedStyleFor(cellText(row, Speed)).bold)
            return QVariant();
        QFont font = m_font;
        font.setBold(true);
        return font;
    }
    default:
        return QVariant();
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const Captions[] = {"文件名", "总大小", "已下载", "速度", "状态", "时间", "dir", "gid"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return QVariant();
    return QString::fromUtf8(Captions[section]);
}
