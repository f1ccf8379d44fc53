#include "ui/DownloadListModel.h"

#include "ui/Theme.h"

#include "sys/Json.h"
#include "ui/Icons.h"
#include "ui/window/RateText.h"

#include "service/DownloadFiles.h"

#include <QFont>
#include <QLocale>
#include <QMimeData>

#include <algorithm>
#include <cmath>

namespace {

const QString &memberOfColumn(int column)
{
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
        return {ThemeColour(Theme::Colour::Alarm), true};
    if (v > 800)
        return {ThemeColour(Theme::Colour::Strong), false};
    if (v > 500)
        return {ThemeColour(Theme::Colour::Notice), false};
    if (v > 200)
        return {ThemeColour(Theme::Colour::Good), false};
    return {};
}

DownloadListModel::DownloadListModel(const JsonNode &rows, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

void DownloadListModel::setItemCount(int count)
{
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

void DownloadListModel::rowsRebuilt(const JsonNode &previous)
{
    const int count = m_rows.count();
    // Removed rows go first, so that the indexes announced below exist.
    if (count < m_count)
        setItemCount(count);
    announceChangedCells(previous, std::min(count, m_count));
    setItemCount(count);
}

void DownloadListModel::leadingRowsChanged(const JsonNode &previous, int count)
{
    announceChangedCells(previous, std::min(count, m_count));
}

namespace {

const JsonNode *member(const JsonNode &rows, int row, const QString &name)
{
    return row < rows.count() ? rows.at(row).find(name) : nullptr;
}

bool sameMember(const JsonNode &a, const JsonNode &b, int row, const QString &name)
{
    const JsonNode *x = member(a, row, name);
    const JsonNode *y = member(b, row, name);
    if (!x || !y)
        return !x && !y;
    return x->type() == y->type() && x->text() == y->text();
}

// Rows are built with their members in one order: a row equal member by
// member, the common case of a quiet list, needs no look-up by name.
bool sameRow(const JsonNode &a, const JsonNode &b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const JsonNode &x = a.at(i);
        const JsonNode &y = b.at(i);
        if (x.type() != y.type() || x.name() != y.name() || x.text() != y.text())
            return false;
    }
    return true;
}

} // namespace

void DownloadListModel::announceChangedCells(const JsonNode &previous, int count)
{
    static const QString Ico = QStringLiteral("ico");
    static const QString Reason = QStringLiteral("reason");
    const QString &speedMember = memberOfColumn(Speed);
    struct Run
    {
        int row, first, last;
    };
    std::vector<Run> runs;
    int changedRows = 0;
    for (int row = 0; row < count; ++row) {
        if (row < previous.count() && sameRow(previous.at(row), m_rows.at(row)))
            continue;
        bool changed[ColumnCount];
        bool any = false;
        // Colour and weight follow the speed and apply to the whole line.
        const bool restyled =
            !sameMember(previous, m_rows, row, speedMember) &&
            SpeedStyleFor(cellText(row, Speed)) !=
                SpeedStyleFor(row < previous.count() ? previous.at(row).valueText(speedMember)
                                                     : QString());
        for (int column = 0; column < ColumnCount; ++column) {
            changed[column] =
                restyled || !sameMember(previous, m_rows, row, memberOfColumn(column));
            any = any || changed[column];
        }
        // The share done also moves when the size becomes known.
        changed[Progress] = changed[Progress] || changed[Total];
        any = any || changed[Progress];
        if (!sameMember(previous, m_rows, row, Ico)) {
            changed[Name] = true;
            any = true;
        }
        if (!sameMember(previous, m_rows, row, Reason)) {
            changed[Status] = true;
            any = true;
        }
        if (!any)
            continue;
        ++changedRows;
        for (int column = 0; column < ColumnCount; ++column) {
            if (!changed[column])
                continue;
            if (!runs.empty() && runs.back().row == row && runs.back().last == column - 1)
                runs.back().last = column;
            else
                runs.push_back({row, column, column});
        }
    }
    // When most lines moved, one signal costs the view less than many.
    if (changedRows * 2 > count) {
        Q_EMIT dataChanged(index(0, 0), index(count - 1, ColumnCount - 1));
        return;
    }
    for (const Run &run : runs)
        Q_EMIT dataChanged(index(run.row, run.first), index(run.row, run.last));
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
                 {"removed", QT_TRANSLATE_NOOP("DownloadListModel", "已删除")}};
    for (const auto &w : Words)
        if (status == QLatin1String(w.state))
            return tr(w.word);
    // The program's own state is kept by its Chinese name.
    if (status == WaitingForChoice)
        return tr("等待选择文件");
    if (status == QLatin1String("seeding"))
        return tr("做种中");
    return status;
}

QString DownloadListModel::shownText(int row, int column) const
{
    if (row < 0 || row >= m_rows.count())
        return QString();
    const JsonNode &line = m_rows.at(row);
    switch (column) {
    case Status:
        return stateWord(cellText(row, Status));
    case Speed: {
        const QString held = cellText(row, Speed);
        if (held.isEmpty())
            return held;
        return RateText(line.valueText(QStringLiteral("speed")).toLongLong());
    }
    case TimeLeft: {
        // Without a speed or a size nobody can tell how long it takes.
        const bool moving = line.valueText(QStringLiteral("speed")).toLongLong() > 0 &&
                            line.valueText(QStringLiteral("size")).toLongLong() > 0;
        return moving ? cellText(row, TimeLeft) : QStringLiteral("—");
    }
    case Progress: {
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

const JsonNode *DownloadListModel::row(int row) const
{
    return row >= 0 && row < m_count && row < m_rows.count() ? &m_rows.at(row) : nullptr;
}

bool DownloadListModel::isRemembered(int row) const
{
    const JsonNode *mark = m_rows.at(row).find(QStringLiteral("remembered"));
    return mark && mark->toBool();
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
            if (const QString reason = m_rows.at(row).valueText(QStringLiteral("reason"));
                !reason.isEmpty())
                return reason;
        if (role == Qt::ToolTipRole) {
            if (index.column() == Name && isRemembered(row))
                return tr("下载服务已不再保留这项下载，这一行来自 Velmo2 的下载记录。");
            return QVariant();
        }
        return shownText(row, index.column());
    case ProgressRole: {
        if (index.column() != Progress)
            return QVariant();
        const JsonNode &line = m_rows.at(row);
        const qint64 size = line.valueText(QStringLiteral("size")).toLongLong();
        const qint64 done = line.valueText(QStringLiteral("done")).toLongLong();
        if (size <= 0)
            return -1.0;
        return std::clamp(double(done) / double(size), 0.0, 1.0);
    }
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
        // A download only the record keeps reads in italics.
        const bool remembered = isRemembered(row);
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
    const QString status = cellText(row, Status);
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
    return data && action == Qt::MoveAction && data->hasFormat(QueueMimeType);
}

QStringList DownloadListModel::mimeTypes() const
{
    return {QueueMimeType};
}

QMimeData *DownloadListModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList gids;
    for (const QModelIndex &index : indexes) {
        const QString gid = cellText(index.row(), Gid);
        if (isQueued(index.row()) && !gid.isEmpty() && !gids.contains(gid))
            gids << gid;
    }
    if (gids.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QueueMimeType, gids.join(QLatin1Char('\n')).toUtf8());
    return data;
}
