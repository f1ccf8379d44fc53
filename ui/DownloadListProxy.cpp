/*
 * Filters and sorts the live download model for the view, reading each source row through
 * DownloadListModel::row. The state filter, category filter and search text each re-filter only
 * when their value changes. lessThan orders rows by a numeric key per column and falls back to the
 * source order, so rows with equal keys stay stable from one refresh to the next. Dynamic sorting
 * re-places rows as the model announces changes, and drag is switched off while any sort column is
 * set.
 */
#include "ui/DownloadListProxy.h"

#include "service/torrents/DownloadFiles.h"
#include "service/rows/ListRows.h"
#include "ui/DownloadListModel.h"

namespace {

// The order of the states when sorting on them: what moves first, what failed last.
int stateRank(const QString &status)
{
    // A status ranks by its index here; any status not listed ranks 9, after all of them.
    static const char *const Order[] = {"active",   "seeding",  "waiting", "paused", "retrying",
                                        "done",     "complete", "error",   "removed"};
    if (status == WaitingForChoice)
        return 3; // with the paused ones
    for (int i = 0; i < int(std::size(Order)); ++i)
        if (status == QLatin1String(Order[i]))
            return i;
    return int(std::size(Order));
}

qint64 number(const ListRow *row, qint64 ListRow::*member)
{
    // A missing row reads as 0, so it sorts with empty values.
    return row ? row->*member : 0;
}

// Seconds left at the current speed; a download that does not move sorts last.
qint64 secondsLeft(const ListRow *row)
{
    const qint64 speed = number(row, &ListRow::speed);
    if (speed <= 0)
        return std::numeric_limits<qint64>::max();
    // Example: size 1000, done 400 and speed 100 give 6 seconds. Done bytes beyond the size give 0
    // rather than a negative value.
    return std::max<qint64>(number(row, &ListRow::size) - number(row, &ListRow::done), 0) / speed;
}

const QString &titleOf(const ListRow *row)
{
    // A missing row compares as the empty string through a static object, so the returned
    // reference stays valid.
    static const QString None;
    return row ? row->title : None;
}

const QString &statusOf(const ListRow *row)
{
    static const QString None;
    return row ? row->status : None;
}

} // namespace

DownloadListProxy::DownloadListProxy(DownloadListModel &model, QObject *parent)
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(&model);
    // Rows the model updates in place are re-filtered and re-sorted without a reset.
    setDynamicSortFilter(true);
}

void DownloadListProxy::setStateFilter(int filter)
{
    // Setting the same value does nothing, which avoids a needless pass over every row; the
    // setters only re-filter and leave the sort alone.
    if (filter == m_filter)
        return;
    m_filter = filter;
    invalidateRowsFilter();
}

void DownloadListProxy::setCategoryFilter(int category)
{
    if (category == m_category)
        return;
    m_category = category;
    invalidateRowsFilter();
}

void DownloadListProxy::setSearchText(const QString &text)
{
    // The text is trimmed before the comparison, so "  abc " and "abc" count as the same search.
    const QString trimmed = text.trimmed();
    if (trimmed == m_search)
        return;
    m_search = trimmed;
    invalidateRowsFilter();
}

int DownloadListProxy::sourceRow(int proxyRow) const
{
    if (proxyRow < 0 || proxyRow >= rowCount())
        return -1;
    return mapToSource(index(proxyRow, 0)).row();
}

bool DownloadListProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // With no filter set, every row is accepted without reading it. Once any filter is active, a
    // row beyond the data is rejected.
    if (m_filter == StateCounts::All && m_category < 0 && m_search.isEmpty())
        return true;
    const ListRow *row = m_model.row(sourceRow);
    if (!row)
        return false;
    if (m_filter != StateCounts::All && StateCounts::FilterOf(row->status) != m_filter)
        return false;
    if (m_category >= 0 && row->category != m_category)
        return false;
    // The name without the "[n]" of open connections, which comes and goes.
    return m_search.isEmpty() || row->title.contains(m_search, Qt::CaseInsensitive);
}

bool DownloadListProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const ListRow *a = m_model.row(left.row());
    const ListRow *b = m_model.row(right.row());
    constexpr auto Size = &ListRow::size, Done = &ListRow::done, Speed = &ListRow::speed;
    int order = 0;
    auto compare = [](qint64 x, qint64 y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (left.column()) {
    case DownloadListModel::Name:
        order = titleOf(a).compare(titleOf(b), Qt::CaseInsensitive);
        break;
    case DownloadListModel::Total:
        order = compare(number(a, Size), number(b, Size));
        break;
    case DownloadListModel::Completed:
        order = compare(number(a, Done), number(b, Done));
        break;
    case DownloadListModel::Speed:
        order = compare(number(a, Speed), number(b, Speed));
        break;
    case DownloadListModel::TimeLeft:
        order = compare(secondsLeft(a), secondsLeft(b));
        break;
    case DownloadListModel::Progress: {
        // Per mille of the bytes there; a download of unknown size first.
        auto share = [&](const ListRow *row) {
            const qint64 size = number(row, Size);
            // Integer per mille: 1 byte of 3000 gives 0, and an unknown size gives -1, which sorts
            // before every known share in ascending order.
            return size > 0 ? number(row, Done) * 1000 / size : -1;
        };
        order = compare(share(a), share(b));
        break;
    }
    case DownloadListModel::Status:
        order = compare(stateRank(statusOf(a)), stateRank(statusOf(b)));
        break;
    // The Dir and Gid columns keep order 0 and so sort purely by source row.
    default:
        break;
    }
    // Equal keys keep the engine's order, so such rows do not swap places
    // from one refresh to the next.
    return order != 0 ? order < 0 : left.row() < right.row();
}

Qt::ItemFlags DownloadListProxy::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    // A sort column of -1 means unsorted; any other value switches off dragging so the queue
    // cannot be reordered from a sorted view.
    if (sortColumn() >= 0)
        flags &= ~Qt::ItemIsDragEnabled;
    return flags;
}
