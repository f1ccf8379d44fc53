#include "ui/DownloadListProxy.h"

#include "service/DownloadFiles.h"
#include "sys/Json.h"
#include "ui/DownloadListModel.h"

namespace {

// The name without the "[n]" of open connections, which comes and goes.
QStringView bareName(const QString &name)
{
    if (!name.startsWith(QLatin1Char('[')))
        return name;
    const qsizetype close = name.indexOf(QLatin1Char(']'));
    return close < 0 ? QStringView(name) : QStringView(name).mid(close + 1);
}

// The order of the states when sorting on them: what moves first, what failed last.
int stateRank(const QString &status)
{
    static const char *const Order[] = {"active",   "waiting", "paused", "done",
                                        "complete", "error",   "removed"};
    if (status == WaitingForChoice)
        return 2; // with the paused ones
    for (int i = 0; i < int(std::size(Order)); ++i)
        if (status == QLatin1String(Order[i]))
            return i;
    return int(std::size(Order));
}

qint64 number(const JsonNode *row, const QString &member)
{
    const JsonNode *value = row ? row->find(member) : nullptr;
    return value ? value->toInt64(0) : 0;
}

// Seconds left at the current speed; a download that does not move sorts last.
qint64 secondsLeft(const JsonNode *row)
{
    static const QString Size = QStringLiteral("size"), Done = QStringLiteral("done"),
                         Speed = QStringLiteral("speed");
    const qint64 speed = number(row, Speed);
    if (speed <= 0)
        return std::numeric_limits<qint64>::max();
    return std::max<qint64>(number(row, Size) - number(row, Done), 0) / speed;
}

} // namespace

DownloadListProxy::DownloadListProxy(DownloadListModel &model, QObject *parent)
    : QSortFilterProxyModel(parent), m_model(model)
{
    setSourceModel(&model);
    setDynamicSortFilter(true);
}

void DownloadListProxy::setStateFilter(int filter)
{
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
    if (m_filter == StateCounts::All && m_category < 0 && m_search.isEmpty())
        return true;
    const JsonNode *row = m_model.row(sourceRow);
    if (!row)
        return false;
    static const QString Status = QStringLiteral("status"), Name = QStringLiteral("name"),
                         Category = QStringLiteral("category");
    if (m_filter != StateCounts::All && StateCounts::FilterOf(row->valueText(Status)) != m_filter)
        return false;
    if (m_category >= 0) {
        const JsonNode *category = row->find(Category);
        if (!category || category->toInt64(-1) != m_category)
            return false;
    }
    return m_search.isEmpty() ||
           bareName(row->valueText(Name)).contains(m_search, Qt::CaseInsensitive);
}

bool DownloadListProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const JsonNode *a = m_model.row(left.row());
    const JsonNode *b = m_model.row(right.row());
    static const QString Name = QStringLiteral("name"), Status = QStringLiteral("status"),
                         Size = QStringLiteral("size"), Done = QStringLiteral("done"),
                         Speed = QStringLiteral("speed");
    int order = 0;
    auto compare = [](qint64 x, qint64 y) { return x < y ? -1 : x > y ? 1 : 0; };
    switch (left.column()) {
    case DownloadListModel::Name:
        order = bareName(a ? a->valueText(Name) : QString())
                    .compare(bareName(b ? b->valueText(Name) : QString()), Qt::CaseInsensitive);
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
        auto share = [&](const JsonNode *row) {
            const qint64 size = number(row, Size);
            return size > 0 ? number(row, Done) * 1000 / size : -1;
        };
        order = compare(share(a), share(b));
        break;
    }
    case DownloadListModel::Status:
        order = compare(stateRank(a ? a->valueText(Status) : QString()),
                        stateRank(b ? b->valueText(Status) : QString()));
        break;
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
    if (sortColumn() >= 0)
        flags &= ~Qt::ItemIsDragEnabled;
    return flags;
}
