/*
 * Serves the download list to a Qt table view straight from a shared ListRows, keeping only a row
 * count and a base font of its own. After each refresh the owner calls rowsRebuilt or
 * leadingRowsChanged with the rows the view saw before. announceChangedCells compares them field
 * by field and emits dataChanged for the cells that differ, and setItemCount inserts or removes
 * rows at the end. data builds every role on demand: the cell text, a progress share, an icon, and
 * a speed-driven colour and font. Queued rows carry a drag format that holds their gids.
 */
#include "ui/DownloadListModel.h"

#include "ui/Theme.h"

#include "service/rows/ListRows.h"
#include "sys/Fun.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/window/RateText.h"

#include "service/torrents/DownloadFiles.h"

#include <QFont>
#include <QLocale>
#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace {

const QString &memberOfColumn(int column)
{
    // Entries follow the Column enum order, so column 0 reads the row's "name" and column 8 reads
    // "done"; the nine entries cover every index below ColumnCount.
    static const QString Members[] = {QStringLiteral("name"),
                                      QStringLiteral("totalLength"),
                                      QStringLiteral("completedLength"),
                                      QStringLiteral("downloadSpeed"),
                                      QStringLiteral("status"),
                                      QStringLiteral("xtime"),
                                      QStringLiteral("dir"),
                                      QStringLiteral("gid"),
                                      QStringLiteral("done")};
    return Members[column];
}

} // namespace

SpeedStyle SpeedStyleFor(const QString &speedText)
{
    // Any "MiB" text counts as 1024 KiB, so it always lands in the bold top band. Other text loses
    // its " KiB" suffix and is parsed with the current locale; text that fails to parse counts as
    // 0 and gets the default style. Example: "350.25 KiB" gives 350.25, which is above 200 and so
    // uses the Good colour.
    double v = 0;
    if (speedText.contains(QLatin1String("MiB"))) {
        v = 1024;
    } else {
        QString s = speedText;
        s.remove(QLatin1String(" KiB"));
        bool ok = false;
        v = QLocale().toDouble(s, &ok);
        if (!ok)
            v = 0;
    }
    if (v > 999)
        return {ThemeColour(Theme::Colour::Alarm), true};
    if (v > 800)
        return {ThemeColour(Theme::Colour::Strong), false};
    if (v > 500)
        return {ThemeColour(Theme::Colour::Notice), false};
    if (v > 200)
        return {ThemeColour(Theme::Colour::Good), false};
    return {};
}

DownloadListModel::DownloadListModel(const ListRows &rows, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

void DownloadListModel::setItemCount(int count)
{
    // A negative count acts as 0. Rows always change at the end: going from 5 to 3 removes rows 3
    // and 4, going from 3 to 5 inserts rows 3 and 4, and an equal count emits nothing.
    count = std::max(0, count);
    if (count < m_count) {
        beginRemoveRows(QModelIndex(), count, m_count - 1);
        m_count = count;
        endRemoveRows();
    } else if (count > m_count) {
        beginInsertRows(QModelIndex(), m_count, count - 1);
        m_count = count;
        endInsertRows();
    }
}

void DownloadListModel::rowsRebuilt(const ListRows &previous)
{
    const int count = m_rows.count();
    // Removed rows go first, so that the indexes announced below exist.
    if (count < m_count)
        setItemCount(count);
    // After the shrink above, m_count is at most count, so only rows the view already had are
    // compared. Rows added by the next call are new to the view and need no change signal.
    announceChangedCells(previous, std::min(count, m_count));
    setItemCount(count);
}

void DownloadListModel::leadingRowsChanged(const ListRows &previous, int count)
{
    // Rows the view does not have yet are not announced.
    announceChangedCells(previous, std::min(count, m_count));
}

void DownloadListModel::announceChangedCells(const ListRows &previous, int count)
{
    struct Run
    {
        int row, first, last;
    };
    std::vector<Run> runs;
    int changedRows = 0;
    // A row with no former counterpart is compared against a default-built row. The check below
    // keeps such a row from being skipped even when it equals that blank row.
    static const ListRow Blank;
    for (int row = 0; row < count; ++row) {
        const ListRow &now = m_rows.at(row);
        const ListRow &was = row < previous.count() ? previous.at(row) : Blank;
        if (row < previous.count() && was == now)
            continue;
        // Colour and weight follow the speed and apply to the whole line.
        const bool restyled = was.speed != now.speed &&
                              SpeedStyleFor(SizeText(2, was.speed)) !=
                                  SpeedStyleFor(SizeText(2, now.speed));
        const bool moved = was.size != now.size || was.done != now.done || was.speed != now.speed;
        // Example: only size, done and speed change, and the style band stays the same. The
        // changed columns are then Total, Completed, Speed, TimeLeft and Progress (1, 2, 3, 5, 8),
        // which gives the three runs 1–3, 5 and 8.
        bool changed[ColumnCount];
        // A line that went into another category is announced too: a
        // filter on the category looks at it again.
        changed[Name] = was.title != now.title || was.connections != now.connections ||
                        was.ico != now.ico || was.remembered != now.remembered ||
                        was.gid != now.gid || was.category != now.category;
        changed[Total] = was.size != now.size;
        changed[Completed] = was.done != now.done;
        changed[Speed] = was.speed != now.speed;
        changed[Status] = was.status != now.status || was.reason != now.reason;
        changed[TimeLeft] = moved || was.remembered != now.remembered;
        changed[Dir] = was.dir != now.dir;
        changed[Gid] = was.gid != now.gid;
        // The share done also moves when the size becomes known.
        changed[Progress] = was.size != now.size || was.done != now.done;
        bool any = false;
        for (bool &cell : changed) {
            cell = cell || restyled;
            any = any || cell;
        }
        if (!any)
            continue;
        ++changedRows;
        for (int column = 0; column < ColumnCount; ++column) {
            if (!changed[column])
                continue;
            // A run grows only while the columns of the same row are adjacent; a gap starts a new
            // run.
            if (!runs.empty() && runs.back().row == row && runs.back().last == column - 1)
                runs.back().last = column;
            else
                runs.push_back({row, column, column});
        }
    }
    // When most lines moved, one signal costs the view less than many.
    if (changedRows * 2 > count) {
        // Example: with 10 rows and 6 changed, 12 > 10, so one signal covers the whole block. With
        // count 0 nothing changed, 0 > 0 is false, and no signal is emitted.
        Q_EMIT dataChanged(index(0, 0), index(count - 1, ColumnCount - 1));
        return;
    }
    for (const Run &run : runs)
        Q_EMIT dataChanged(index(run.row, run.first), index(run.row, run.last));
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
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
    // The row formats its own member, named through the column's entry in memberOfColumn.
    return m_rows.at(row).valueText(memberOfColumn(column));
}

QString DownloadListModel::stateWord(const QString &status)
{
    static const struct
    {
        const char *state;
        const char *word;
    } Words[] = {{"active", QT_TRANSLATE_NOOP("DownloadListModel", "下载中")},
                 {"waiting", QT_TRANSLATE_NOOP("DownloadListModel", "等待")},
                 {"paused", QT_TRANSLATE_NOOP("DownloadListModel", "已暂停")},
                 {"complete", QT_TRANSLATE_NOOP("DownloadListModel", "已完成")},
                 // All its bytes are there; the program paused it.
                 {"done", QT_TRANSLATE_NOOP("DownloadListModel", "已完成")},
                 {"error", QT_TRANSLATE_NOOP("DownloadListModel", "出错")},
                 {"removed", QT_TRANSLATE_NOOP("DownloadListModel", "已删除")},
                 // It ran or waited when the engine stopped.
                 {"stopped", QT_TRANSLATE_NOOP("DownloadListModel", "已停止")}};
    // Engine states are matched first. After them come the program's own states, and any other
    // text is returned unchanged.
    for (const auto &w : Words)
        if (status == QLatin1String(w.state))
            return tr(w.word);
    // The program's own state is kept by its Chinese name.
    if (status == WaitingForChoice)
        return tr("等待选择文件");
    if (status == QLatin1String("seeding"))
        return tr("做种中");
    if (status == QLatin1String("retrying"))
        return tr("等待重试");
    return status;
}

QString DownloadListModel::shownText(int row, int column) const
{
    if (row < 0 || row >= m_rows.count())
        return QString();
    const ListRow &line = m_rows.at(row);
    switch (column) {
    case Status:
        return stateWord(line.status);
    case Speed:
        return RateText(line.speed);
    case TimeLeft: {
        // Without a speed or a size nobody can tell how long it takes.
        const bool moving = line.speed > 0 && line.size > 0;
        return moving ? cellText(row, TimeLeft) : QStringLiteral("—");
    }
    case Progress: {
        // The share comes from ProgressRole, so the percentage and the delegate's bar agree. The
        // value is cut to one decimal place: 0.12345 becomes floor(123.45) / 10, which reads
        // "12.3%".
        const double share = data(index(row, Progress), ProgressRole).toDouble();
        if (share < 0)
            return QStringLiteral("—");
        // 99.95 % is not yet 100 %: the last bytes round down.
        return QString::number(std::floor(share * 1000) / 10, 'f', 1) + QLatin1Char('%');
    }
    default:
        return cellText(row, column);
    }
}

const ListRow *DownloadListModel::row(int row) const
{
    // The row must lie within both the announced count and the data, so a row the view knows but
    // the data lacks yields nullptr.
    return row >= 0 && row < m_count && row < m_rows.count() ? &m_rows.at(row) : nullptr;
}

bool DownloadListModel::isRemembered(int row) const
{
    return m_rows.at(row).remembered;
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= m_rows.count())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // A failed download says why, where the program knows it.
        if (index.column() == Status)
            if (const QString &reason = m_rows.at(row).reason; !reason.isEmpty())
                return role == Qt::ToolTipRole ? PlainTextTip(reason) : reason;
        if (role == Qt::ToolTipRole) {
            // Apart from the status reason, the only tooltip is on the name cell of a remembered
            // row.
            if (index.column() == Name && isRemembered(row))
                return tr("下载服务已不再保留这项下载，这一行来自 Velmo2 的下载记录。");
            return QVariant();
        }
        return shownText(row, index.column());
    case ProgressRole: {
        if (index.column() != Progress)
            return QVariant();
        const ListRow &line = m_rows.at(row);
        const qint64 size = line.size;
        const qint64 done = line.done;
        // An unknown size gives -1.0, which shownText turns into a dash. Otherwise the share is
        // clamped, so 300 of 1200 bytes gives 0.25 and done bytes above the size give 1.0.
        if (size <= 0)
            return -1.0;
        return std::clamp(double(done) / double(size), 0.0, 1.0);
    }
    case Qt::DecorationRole: {
        if (index.column() != Name)
            return QVariant();
        return IcoSam(m_rows.at(row).ico);
    }
    case Qt::ForegroundRole: {
        // The role is answered the same way for every column, so the whole line takes the colour
        // its speed text selects.
        const SpeedStyle style = SpeedStyleFor(cellText(row, Speed));
        return style.color.isValid() ? QVariant(style.color) : QVariant();
    }
    case Qt::FontRole: {
        // A download only the record keeps reads in italics.
        const bool remembered = isRemembered(row);
        // A remembered row is italic and never bold, even when it is fast. A fast row that is not
        // remembered is bold. Both start from the font given to setBaseFont.
        if (!SpeedStyleFor(cellText(row, Speed)).bold && !remembered)
            return QVariant();
        QFont font = m_font;
        font.setBold(!remembered);
        font.setItalic(remembered);
        return font;
    }
    default:
        return QVariant();
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char *const Captions[] = {QT_TRANSLATE_NOOP("DownloadListModel", "文件名"),
                                           QT_TRANSLATE_NOOP("DownloadListModel", "总大小"),
                                           QT_TRANSLATE_NOOP("DownloadListModel", "已下载"),
                                           QT_TRANSLATE_NOOP("DownloadListModel", "速度"),
                                           QT_TRANSLATE_NOOP("DownloadListModel", "状态"),
                                           QT_TRANSLATE_NOOP("DownloadListModel", "时间"),
                                           "dir",
                                           "gid"};
    // Captions holds one entry fewer than ColumnCount; Progress gets its caption separately below.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QVariant();
    if (section == Progress)
        return tr("进度");
    return tr(Captions[section]);
}

const QString DownloadListModel::QueueMimeType = QStringLiteral("application/x-velmo2-queue");

bool DownloadListModel::isQueued(int row) const
{
    if (row < 0 || row >= m_rows.count())
        return false;
    const QString &status = m_rows.at(row).status;
    // These are the states that can be moved in the queue; active, finished and failed rows can be
    // neither dragged nor dropped on.
    return status == QLatin1String("waiting") || status == QLatin1String("paused") ||
           status == WaitingForChoice;
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Queued rows go before or after a queued row, or below the last row.
    if (!index.isValid())
        flags |= Qt::ItemIsDropEnabled;
    else if (isQueued(index.row()))
        flags |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    return flags;
}

bool DownloadListModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int,
                                        const QModelIndex &) const
{
    // Only moves that carry the queue format are accepted; a null payload is refused.
    return data && action == Qt::MoveAction && data->hasFormat(QueueMimeType);
}

QStringList DownloadListModel::mimeTypes() const
{
    return {QueueMimeType};
}

QMimeData *DownloadListModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList gids;
    // A selection reports every column of each row, so gids are deduplicated, and rows that are
    // not queued or have no gid are left out.
    for (const QModelIndex &index : indexes) {
        const QString gid = cellText(index.row(), Gid);
        if (isQueued(index.row()) && !gid.isEmpty() && !gids.contains(gid))
            gids << gid;
    }
    // With no gid left, no payload is made and no drag starts.
    if (gids.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QueueMimeType, gids.join(QLatin1Char('\n')).toUtf8());
    return data;
}
