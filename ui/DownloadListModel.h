#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>

struct ListRow;
class ListRows;

// Colour and weight of a download line, chosen from its speed text ("1.50 MiB",
// "350.25 KiB", ...). The same choice applies to every cell of the line.
struct SpeedStyle
{
    QColor color; // invalid: the list's default colour
    bool bold = false;
    bool operator==(const SpeedStyle &) const = default;
};
SpeedStyle SpeedStyleFor(const QString &speedText);

// The download list's rows, read straight from the window's DatalistJson;
// the model keeps no copy and formats a cell only when the view shows it. The row count is what the last rebuild set, and a
// row beyond the data stays blank. Rows are updated in place, never reset, so
// the view keeps its scroll position, current row, selection and a click in
// progress while the list refreshes every second.
class DownloadListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Progress comes last in the model; the window shows it after the sizes.
    enum Column {
        Name,
        Total,
        Completed,
        Speed,
        Status,
        TimeLeft,
        Dir,
        Gid,
        Progress,
        ColumnCount
    };
    // The share of a download's bytes that are there, 0.0 to 1.0; -1.0 while
    // its size is unknown. Read by the progress column's delegate.
    static constexpr int ProgressRole = Qt::UserRole + 1;
    // The word shown for an engine state ("active" -> "下载中"); an unknown
    // state is shown as it is.
    static QString stateWord(const QString &status);

    explicit DownloadListModel(const ListRows &rows, QObject *parent = nullptr);

    // Inserts or removes rows at the end until there are count.
    void setItemCount(int count);
    // After a rebuild replaced the rows: announces what differs from previous,
    // the rows the view showed until now. Rows keep their index; the count
    // changes at the end; only cells whose text, colour or image changed are
    // announced, so an unchanged row is not repainted.
    void rowsRebuilt(const ListRows &previous);
    // After the first count rows were replaced in place (the others and the
    // count stay): announces what differs from previous, their former rows.
    void leadingRowsChanged(const ListRows &previous, int count);
    // The list's font; a fast line is drawn in its bold form.
    void setBaseFont(const QFont &font) { m_font = font; }
    int itemCount() const { return m_count; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Queued rows (waiting or paused) can be dragged to another place in the
    // engine's queue; what is dragged is their gids.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    static const QString QueueMimeType;
    // Whether a row's download is in the engine's waiting queue.
    bool isQueued(int row) const;

    // What a cell shows: the state in words, speeds per second, "—" for a
    // time nobody can tell, the progress in percent.
    QString shownText(int row, int column) const;
    // Text of one cell of line row as the row holds it, "" beyond the data.
    QString cellText(int row, int column) const;
    // The whole row, nullptr beyond the data.
    const ListRow *row(int row) const;

private:
    // The row comes from the record alone: the engine no longer knows it.
    bool isRemembered(int row) const;
    // Announces the changed cells of the rows below count, one signal per run
    // of adjacent cells.
    void announceChangedCells(const ListRows &previous, int count);

    const ListRows &m_rows;
    int m_count = 0;
    QFont m_font;
};
