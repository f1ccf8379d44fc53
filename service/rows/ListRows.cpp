/*
 * Formats list cells on demand from a row's stored numbers and texts, pools repeated texts so
 * equal strings share one buffer, and keeps the rows in a vector with a gid-to-position hash
 * beside it. The hash and the vector change together: child appends to both, clear and swap act on
 * both, and no call removes a single row, so each stored position stays valid.
 */
#include "service/rows/ListRows.h"

#include "service/rows/DownloadRows.h"
#include "sys/Fun.h"

#include <QSet>
#include <mutex>

QString ListRow::valueText(QAnyStringView member) const
{
    if (member == u"name")
        return RowName(title, connections);
    if (member == u"totalLength")
        return SizeText(2, size);
    if (member == u"completedLength")
        return SizeText(2, done);
    if (member == u"downloadSpeed")
        return SizeText(2, speed);
    if (member == u"status")
        return status;
    if (member == u"gid")
        return gid;
    if (member == u"dir")
        return dir;
    // A remembered row gets no time-left text, whatever its numbers say.
    if (member == u"xtime")
        return remembered ? QString() : TimeLeftText(size, done, speed);
    if (member == u"ico")
        return QString::number(ico);
    if (member == u"size")
        return QString::number(size);
    if (member == u"done")
        return QString::number(done);
    if (member == u"speed")
        return QString::number(speed);
    if (member == u"reason")
        return reason;
    // -1 means no category and shows as an empty cell rather than "-1".
    if (member == u"category")
        return category < 0 ? QString() : QString::number(category);
    if (member == u"remembered")
        return remembered ? QStringLiteral("true") : QString();
    return QString();
}

QString SharedText(const QString &text)
{
    static std::mutex lock;
    static QSet<QString> texts;
    // Folders and reasons are few; a pool that grew past any real list is
    // started again rather than kept.
    constexpr qsizetype Most = 4096;
    // Empty text returns at once, without taking the lock or entering the pool.
    if (text.isEmpty())
        return QString();
    std::lock_guard guard(lock);
    if (const auto it = texts.constFind(text); it != texts.cend())
        return *it;
    // Clearing drops only the pool's own references. Texts handed out earlier keep their buffers
    // and stay valid, but new equal texts no longer share with them.
    if (texts.size() >= Most)
        texts.clear();
    texts.insert(text);
    return text;
}

const ListRow *ListRows::find(const QString &gid) const
{
    const auto it = m_index.constFind(gid);
    // The position comes from the hash, so the pointer points into the vector. A later child call
    // that appends may move the rows and leave it dangling, unless reserve made room first.
    return it == m_index.cend() ? nullptr : &m_rows[size_t(it.value())];
}

ListRow *ListRows::find(const QString &gid)
{
    const auto it = m_index.constFind(gid);
    return it == m_index.cend() ? nullptr : &m_rows[size_t(it.value())];
}

int ListRows::indexOf(const QString &gid) const
{
    // Gives -1 for a gid that is not in the list.
    return m_index.value(gid, -1);
}

ListRow &ListRows::child(const QString &gid)
{
    if (const auto it = m_index.constFind(gid); it != m_index.cend())
        return m_rows[size_t(it.value())];
    m_index.insert(gid, int(m_rows.size()));
    ListRow &row = m_rows.emplace_back();
    row.gid = gid;
    return row;
}

void ListRows::clear()
{
    m_rows.clear();
    m_index.clear();
}

void ListRows::swap(ListRows &other) noexcept
{
    m_rows.swap(other.m_rows);
    m_index.swap(other.m_index);
}

void ListRows::reserve(int count)
{
    m_rows.reserve(size_t(count));
    m_index.reserve(count);
}
