/*
 * Turns the download history into a read-only four-column table of favourites. rebuild walks the
 * history node in order, keeps each record IsFavourite accepts, and copies its name, dir and url
 * into a row, with the history member's own name as the GID. data and headerData serve that
 * snapshot to views. The rows change only through rebuild, which wraps the swap in a model reset
 * so attached views drop stale indexes.
 */
#include "ui/FavouriteListModel.h"

#include "ui/Messages.h"

#include "sys/Json.h"

bool IsFavourite(const JsonNode &record)
{
    // A record with no "keep" member is not a favourite. A present one is judged by its toBool.
    const JsonNode *keep = record.find(QStringLiteral("keep"));
    return keep && keep->toBool();
}

FavouriteListModel::FavouriteListModel(QObject *parent) : QAbstractTableModel(parent) {}

int FavouriteListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children, so a view never looks below a row.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int FavouriteListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FavouriteListModel::data(const QModelIndex &index, int role) const
{
    // An index kept across a rebuild can point past the new snapshot; it gets an empty value
    // instead of an out-of-range read.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    // The tooltip is the cell's own display text, fetched again through this method.
    if (role == Qt::ToolTipRole)
        return PlainTextTip(data(index, Qt::DisplayRole).toString());
    if (role != Qt::DisplayRole)
        return {};
    const FavouriteRow &row = m_rows.at(index.row());
    switch (index.column()) {
    case NameColumn:
        return row.name;
    case DirColumn:
        return row.dir;
    case UrlColumn:
        return row.url;
    case GidColumn:
        return row.gid;
    default:
        return {};
    }
}

QVariant FavouriteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("名称");
    case DirColumn:
        return QStringLiteral("Dir");
    case UrlColumn:
        return QStringLiteral("Url");
    case GidColumn:
        return QStringLiteral("GID");
    default:
        return {};
    }
}

void FavouriteListModel::rebuild(const JsonNode &history)
{
    // A reset rather than row inserts, because the whole list is replaced in one go.
    beginResetModel();
    m_rows.clear();
    for (int i = 0; i < history.count(); ++i) {
        const JsonNode &record = history.at(i);
        if (!IsFavourite(record))
            continue;
        // The GID is the history member's name, not a field inside the record.
        m_rows.append({record.valueText(QStringLiteral("name")),
                       record.valueText(QStringLiteral("dir")),
                       record.valueText(QStringLiteral("url")), record.name()});
    }
    endResetModel();
}
