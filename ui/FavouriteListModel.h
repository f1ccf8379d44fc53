#pragma once

#include <QAbstractTableModel>
#include <QList>

class JsonNode;

// One favourite as the list shows it; the GID has no visible column.
struct FavouriteRow
{
    QString name;
    QString dir;
    QString url;
    QString gid;
};

// The favourites: the history records marked "keep", in history order. The
// rows are a snapshot taken by each rebuild, as the page shows them.
class FavouriteListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, DirColumn, UrlColumn, GidColumn, ColumnCount };

    explicit FavouriteListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the members of history whose "keep" is true.
    void rebuild(const JsonNode &history);
    const FavouriteRow &row(int index) const { return m_rows.at(index); }

private:
    QList<FavouriteRow> m_rows;
};

// A history record is a favourite when it carries "keep" = true.
bool IsFavourite(const JsonNode &record);
