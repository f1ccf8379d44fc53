/*
 * Keeps a lasting record of each download per engine in a RecordStore. added writes a record at
 * once. seen compares each status with a cached gid-to-state map and queues a record only when the
 * state changed; passEnded writes the queue in one update. listsRead marks as removed the known
 * downloads the engine no longer lists. remembered caches the stored outcomes the engine has let
 * go, under m_rememberedLock, for isRemembered and rememberedRecord; StatusOf and FillRow turn
 * such a record into a status or a list row. engineChanged, also run by setStore, drops every
 * cache.
 */
#include "service/DownloadRecords.h"

#include "rpc/DData.h"
#include "service/DownloadRows.h"
#include "sys/Fun.h"

#include <QDateTime>
#include <QUrl>

namespace {

// How many file paths one record keeps (a torrent may list many thousands).
constexpr int FilesKept = 10000;

// The engine's word, with the list's "done" (all bytes there) as finished.
QString RecordedState(const QString &status)
{
    // Only "done" is renamed: "done" becomes "complete", while "active" or "error" pass through
    // unchanged.
    if (status == QLatin1String("done"))
        return QStringLiteral("complete");
    return status;
}

// Only a complete or failed download counts as an outcome; callers test "removed" apart from it.
bool IsOutcome(const QString &state)
{
    return state == QLatin1String("complete") || state == QLatin1String("error");
}

bool IsSecretHeader(const QString &header)
{
    // The name is the text before the first colon, trimmed and lowercased, so "Cookie: a=b" gives
    // "cookie"; a header without a colon is all name.
    const QString name = header.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    return name == QLatin1String("cookie") || name == QLatin1String("authorization") ||
           name == QLatin1String("proxy-authorization");
}

qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

void DownloadRecords::setStore(RecordStore *store)
{
    m_store = store;
    engineChanged();
}

// Copies every option except passwords, secrets, load-cookies and dir; header may come as an array
// or as one string, and only its non-secret lines are kept.
JsonNode DownloadRecords::KeptOptions(const JsonNode &options)
{
    JsonNode kept;
    kept.setObject();
    for (int i = 0; i < options.count(); ++i) {
        const JsonNode &option = options.at(i);
        const QString name = option.name();
        // Passwords, the RPC secret, and where cookies come from.
        if (name.contains(QLatin1String("passwd")) || name.contains(QLatin1String("secret")) ||
            name == QLatin1String("load-cookies") || name == QLatin1String("dir"))
            continue;
        if (name == QLatin1String("header")) {
            JsonNode &headers = kept.add(name);
            headers.setArray();
            if (option.isArray()) {
                for (int h = 0; h < option.count(); ++h)
                    if (!IsSecretHeader(option.at(h).text()))
                        headers.appendString(option.at(h).text());
            } else if (!IsSecretHeader(option.text())) {
                headers.appendString(option.text());
            }
            // A header option whose every line was secret leaves no "header" key at all rather
            // than an empty array.
            if (headers.count() == 0)
                kept.remove(name);
            continue;
        }
        kept.addCopy(option);
    }
    return kept;
}

QString DownloadRecords::WithoutPassword(const QString &link)
{
    QUrl url(link);
    if (!url.isValid() || url.password().isEmpty())
        return link;
    url.setPassword(QString());
    return url.toString(QUrl::FullyEncoded);
}

void DownloadRecords::added(const QString &engine, const QString &gid, const QStringList &links,
                            const QString &folder, const JsonNode &options)
{
    // Without a store nothing is recorded; with one the record is written at once as "waiting",
    // stamped with the current time.
    if (!m_store)
        return;
    DownloadRecord record;
    record.engine = engine;
    record.gid = gid;
    for (const QString &link : links)
        record.links << WithoutPassword(link);
    record.folder = folder;
    record.options = KeptOptions(options).toJson(JsonNode::Layout::Compact);
    record.addedAt = Now();
    record.state = QStringLiteral("waiting");
    m_store->record(record);
}

void DownloadRecords::loadStates(const QString &engine)
{
    // Reloads the cached states only when the engine differs from the last one loaded, so calling
    // this for every status costs little; engineChanged clears the name to force a reload.
    if (m_statesEngine == engine)
        return;
    m_statesEngine = engine;
    m_states.clear();
    if (!m_store)
        return;
    for (const auto &[gid, state] : m_store->states(engine))
        m_states.insert(gid, state);
}

void DownloadRecords::seen(const QString &engine, const TDDataList &d, const JsonNode &status)
{
    // A status without a gid is ignored, as is one whose state matches the cache; the cache is
    // updated before queueing, so a second report of the same state in one pass adds nothing.
    if (!m_store || d.gid.isEmpty())
        return;
    loadStates(engine);
    const QString state = RecordedState(d.status);
    auto known = m_states.find(d.gid);
    if (known != m_states.end() && known.value() == state)
        return;
    m_states.insert(d.gid, state);

    DownloadRecord record;
    record.engine = engine;
    record.gid = d.gid;
    record.infoHash = status.valueText(QStringLiteral("infoHash"));
    record.name = d.title;
    record.folder = d.dir;
    record.totalLength = d.totalLength;
    record.state = state;
    if (state == QLatin1String("error")) {
        record.errorCode = status.valueText(QStringLiteral("errorCode")).toInt();
        record.errorMessage = status.valueText(QStringLiteral("errorMessage"));
    }
    // complete and error get finishedAt, removed gets removedAt; any other state stamps neither.
    if (IsOutcome(state))
        record.finishedAt = Now();
    else if (state == QLatin1String("removed"))
        record.removedAt = Now();
    // A download first seen here (added by another client, or before the
    // record existed) gets what the engine says of its links.
    if (known == m_states.end())
        record.addedAt = Now();
    if (const JsonNode *files = status.find(QStringLiteral("files"))) {
        // Collects at most FilesKept paths and skips files reported as not selected; links come
        // only from the first file, so an unselected first file adds none.
        for (int f = 0; f < files->count() && record.files.size() < FilesKept; ++f) {
            const JsonNode &file = files->at(f);
            if (file.valueText(QStringLiteral("selected")) == QLatin1String("false"))
                continue;
            const QString path = file.valueText(QStringLiteral("path"));
            if (!path.isEmpty())
                record.files << path;
            if (f == 0)
                if (const JsonNode *uris = file.find(QStringLiteral("uris")))
                    for (int u = 0; u < uris->count(); ++u) {
                        const QString uri = WithoutPassword(uris->at(u).valueText(QStringLiteral("uri")));
                        // Links already held by the record are not added twice.
                        if (!uri.isEmpty() && !record.links.contains(uri))
                            record.links << uri;
                    }
        }
    }
    // Queued only: nothing reaches the store until passEnded.
    m_pending.push_back(std::move(record));
}

void DownloadRecords::passEnded()
{
    // One store update per pass, and none when nothing changed.
    if (!m_store || m_pending.empty())
        return;
    m_store->update(m_pending);
    m_pending.clear();
}

// Every cached gid the engine no longer lists, unless already removed or an outcome, turns
// "removed"; an active gid that vanished becomes removed, while a complete one stays complete and
// can later be remembered.
void DownloadRecords::listsRead(const QString &engine, const QSet<QString> &engineGids)
{
    if (!m_store)
        return;
    loadStates(engine);
    QStringList gone;
    for (auto it = m_states.begin(); it != m_states.end(); ++it) {
        if (engineGids.contains(it.key()) || it.value() == QLatin1String("removed") ||
            IsOutcome(it.value()))
            continue;
        gone << it.key();
        it.value() = QStringLiteral("removed");
    }
    // Pending records are written first, so this pass's states are stored before markRemoved runs.
    passEnded();
    m_store->markRemoved(engine, gone, Now());
}

std::vector<DownloadRecord> DownloadRecords::remembered(const QString &engine,
                                                        const QSet<QString> &engineGids)
{
    // The store is queried outside the lock; the lock covers only the swap of the cache.
    std::vector<DownloadRecord> rows;
    if (m_store)
        for (DownloadRecord &record : m_store->listedOutcomes(engine))
            if (!engineGids.contains(record.gid))
                rows.push_back(std::move(record));
    std::lock_guard lock(m_rememberedLock);
    // The cache is replaced whole, so isRemembered answers from the latest call only.
    m_remembered.clear();
    for (const DownloadRecord &record : rows)
        m_remembered.insert(record.gid, record);
    return rows;
}

bool DownloadRecords::isRemembered(const QString &gid) const
{
    std::lock_guard lock(m_rememberedLock);
    return m_remembered.contains(gid);
}

std::optional<DownloadRecord> DownloadRecords::rememberedRecord(const QString &gid) const
{
    std::lock_guard lock(m_rememberedLock);
    const auto it = m_remembered.constFind(gid);
    if (it == m_remembered.cend())
        return std::nullopt;
    // Returned by value, so the caller holds nothing inside the locked map.
    return it.value();
}

void DownloadRecords::unlist(const QString &engine, const QStringList &gids)
{
    // An empty list does nothing; the cache is cleared before the store, under the lock only for
    // the map.
    if (!m_store || gids.isEmpty())
        return;
    {
        std::lock_guard lock(m_rememberedLock);
        for (const QString &gid : gids)
            m_remembered.remove(gid);
    }
    m_store->unlist(engine, gids);
}

void DownloadRecords::unlistOutcomes(const QString &engine)
{
    if (!m_store)
        return;
    QStringList gids;
    {
        std::lock_guard lock(m_rememberedLock);
        // Every remembered gid plus every stored outcome or removed state; a gid may appear twice
        // in the list.
        gids = m_remembered.keys();
    }
    for (const auto &[gid, state] : m_store->states(engine))
        if (IsOutcome(state) || state == QLatin1String("removed"))
            gids << gid;
    unlist(engine, gids);
}

void DownloadRecords::engineChanged()
{
    m_statesEngine.clear();
    m_states.clear();
    // Records still queued are dropped without being written.
    m_pending.clear();
    std::lock_guard lock(m_rememberedLock);
    m_remembered.clear();
}

// Builds an engine-like status from the record alone: each file marked selected, errorCode as
// text, and bittorrent.info.name only when both infoHash and name are set.
JsonNode DownloadRecords::StatusOf(const DownloadRecord &record)
{
    JsonNode status;
    status.setObject();
    status.addString(QStringLiteral("gid"), record.gid);
    status.addString(QStringLiteral("status"), record.state);
    status.addString(QStringLiteral("errorCode"), QString::number(record.errorCode));
    status.addString(QStringLiteral("dir"), record.folder);
    JsonNode &files = status.add(QStringLiteral("files"));
    files.setArray();
    for (const QString &path : record.files) {
        JsonNode &file = files.append();
        file.setObject();
        file.addString(QStringLiteral("path"), path);
        file.addString(QStringLiteral("selected"), QStringLiteral("true"));
    }
    if (!record.infoHash.isEmpty() && !record.name.isEmpty()) {
        JsonNode &info = status.add(QStringLiteral("bittorrent")).add(QStringLiteral("info"));
        info.addString(QStringLiteral("name"), record.name);
    }
    return status;
}

void DownloadRecords::FillRow(JsonNode &row, const DownloadRecord &record)
{
    // Bytes done equal the total only for a complete record: complete with 500 gives 500, error
    // gives 0; the speed is always 0.
    const qint64 done = record.state == QLatin1String("complete") ? record.totalLength : 0;
    row.setObject();
    row.addString(QStringLiteral("name"), record.shownName());
    row.addString(QStringLiteral("totalLength"), SizeText(2, record.totalLength));
    row.addString(QStringLiteral("completedLength"), SizeText(2, done));
    row.addString(QStringLiteral("downloadSpeed"), SizeText(2, 0));
    row.addString(QStringLiteral("status"), record.state);
    row.addString(QStringLiteral("gid"), record.gid);
    row.addString(QStringLiteral("dir"), record.folder);
    row.addString(QStringLiteral("xtime"), QString());
    row.child(QStringLiteral("ico")).setInt(StateImageIndex(record.state));
    row.child(QStringLiteral("size")).setInt(record.totalLength);
    row.child(QStringLiteral("done")).setInt(done);
    row.child(QStringLiteral("speed")).setInt(0);
    // Only Velmo2's record knows it: the engine has let it go.
    row.child(QStringLiteral("remembered")).setBool(true);
}
