/*
 * Turns engine events into writes to a RecordStore. added() records a new download at once, or
 * hands it to the innermost Batch of this thread for the same DownloadRecords. seen() compares
 * each polled download with the last state written, and queues only the changes in m_pending;
 * passEnded() or listsRead() then flush that queue in one update(), and listsRead() also marks as
 * removed the gids the engine stopped listing. The written states live in the compact States
 * table, loaded once per engine and dropped by engineChanged(). remembered() fills m_remembered,
 * which the UI thread's calls share under m_rememberedLock.
 */
#include "service/records/DownloadRecords.h"
#include "service/records/RecordExport.h"

#include "rpc/DData.h"
#include "service/rows/DownloadRows.h"
#include "sys/Fun.h"

#include <QDateTime>
#include <QUrl>
#include <optional>

namespace {

// How many file paths one record keeps (a torrent may list many thousands).
constexpr int FilesKept = 10000;

// The engine's word, with the list's "done" (all bytes there) as finished.
QString RecordedState(const QString &status)
{
    if (status == QLatin1String("done"))
        return QStringLiteral("complete");
    return status;
}

// An outcome is a final state. seen() stamps finishedAt for it, and listsRead() never overwrites
// it with removed.
bool IsOutcome(const QString &state)
{
    return state == QLatin1String("complete") || state == QLatin1String("error");
}

qint64 Now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The innermost batch of this thread, if any.
thread_local DownloadRecords::Batch *t_batch = nullptr;

} // namespace

// Pushes this batch on a per-thread stack: m_outer keeps the previous innermost batch and t_batch
// now points here. Batches must therefore end in reverse order of creation, as scoped objects do.
DownloadRecords::Batch::Batch(DownloadRecords &records) : m_records(records), m_outer(t_batch)
{
    t_batch = this;
}

DownloadRecords::Batch::~Batch()
{
    // Pops the stack first, so a record added from here on no longer lands in this batch.
    t_batch = m_outer;
    // Only an immediately enclosing batch for the same DownloadRecords takes over the held
    // records; otherwise this batch writes them itself.
    if (m_outer && &m_outer->m_records == &m_records) {
        // An addition inside another: the outer one writes both.
        for (DownloadRecord &record : m_held)
            m_outer->m_held.push_back(std::move(record));
        return;
    }
    // With a store, all held records go to record() in one call. Without one, they are dropped.
    if (m_records.m_store)
        m_records.m_store->record(m_held);
}

void DownloadRecords::setStore(RecordStore *store)
{
    m_store = store;
    // Cached states, pending records and remembered gids belong to the previous store, so they are
    // discarded.
    engineChanged();
}

JsonNode DownloadRecords::KeptOptions(const JsonNode &options)
{
    JsonNode kept = OptionsWithoutSecrets(options);
    // The folder is stored in record.folder by added(), so keeping it in the options too would
    // duplicate it.
    kept.remove(QStringLiteral("dir"));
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
    // Without a store nothing is recorded, even inside a Batch.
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
    // A new record always starts as waiting; seen() later writes the engine's own state when it
    // differs.
    record.state = QStringLiteral("waiting");
    // Walks from the innermost batch outward and gives the record to the first batch of this
    // instance, skipping batches of other instances. Outside any such batch, the record is written
    // at once.
    for (Batch *batch = t_batch; batch; batch = batch->m_outer)
        if (&batch->m_records == this) {
            batch->m_held.push_back(std::move(record));
            return;
        }
    m_store->record(record);
}

bool DownloadRecords::loadStates(const QString &engine)
{
    // A second call for the same engine returns at once, without asking the store again.
    if (m_statesEngine == engine)
        return true;
    // Cleared before asking, so a failed answer leaves no table that could belong to another
    // engine. m_statesEngine stays empty, and the next call asks again.
    m_statesEngine.clear();
    m_states.clear();
    if (!m_store)
        return false;
    const auto states = m_store->states(engine);
    // An empty optional means the store did not answer. A present but empty list is a valid answer
    // and caches an empty table.
    if (!states)
        return false;
    m_statesEngine = engine;
    for (const auto &[gid, state] : *states)
        m_states.insert(gid, state);
    return true;
}

void DownloadRecords::seen(const QString &engine, const TDDataList &d, const JsonNode &status)
{
    // Without the states written so far, every download would be written
    // again as new: nothing is written until the store answers.
    if (!m_store || d.gid.isEmpty() || !loadStates(engine))
        return;
    const QString state = RecordedState(d.status);
    const QString *known = m_states.find(d.gid);
    // Only a change is queued: a gid already known as complete and seen complete again stops here.
    if (known && *known == state)
        return;
    // Taken before insert(), after which the gid would always be found.
    const bool firstSeen = !known;
    // The table is updated before the record reaches the store, so a later seen() of the same gid
    // in this pass compares against this state.
    m_states.insert(d.gid, state);

    DownloadRecord record;
    record.engine = engine;
    record.gid = d.gid;
    record.infoHash = status.valueText(QStringLiteral("infoHash"));
    record.name = d.title;
    record.folder = d.dir;
    record.totalLength = d.totalLength;
    record.state = state;
    // The error fields are filled only for the error state; for other states they keep their
    // defaults.
    if (state == QLatin1String("error")) {
        record.errorCode = status.valueText(QStringLiteral("errorCode")).toInt();
        record.errorMessage = status.valueText(QStringLiteral("errorMessage"));
    }
    if (IsOutcome(state))
        record.finishedAt = Now();
    else if (state == QLatin1String("removed"))
        record.removedAt = Now();
    // A download first seen here (added by another client, or before the
    // record existed) gets what the engine says of its links.
    if (firstSeen)
        record.addedAt = Now();
    // A file counts unless its selected text is exactly false. Paths are gathered until FilesKept
    // of them are held, after which the loop stops.
    if (const JsonNode *files = status.find(QStringLiteral("files"))) {
        for (int f = 0; f < files->count() && record.files.size() < FilesKept; ++f) {
            const JsonNode &file = files->at(f);
            if (file.valueText(QStringLiteral("selected")) == QLatin1String("false"))
                continue;
            const QString path = file.valueText(QStringLiteral("path"));
            if (!path.isEmpty())
                record.files << path;
            // Links are taken from the uris of index 0 only, and only when that file is selected,
            // since the continue above skips it otherwise. Passwords are stripped and duplicates
            // skipped.
            if (f == 0)
                if (const JsonNode *uris = file.find(QStringLiteral("uris")))
                    for (int u = 0; u < uris->count(); ++u) {
                        const QString uri = WithoutPassword(uris->at(u).valueText(QStringLiteral("uri")));
                        if (!uri.isEmpty() && !record.links.contains(uri))
                            record.links << uri;
                    }
        }
    }
    // Held until passEnded() or listsRead() writes the pass's changes in one update().
    m_pending.push_back(std::move(record));
}

void DownloadRecords::passEnded()
{
    // m_pending is cleared only after update() has received it.
    if (!m_store || m_pending.empty())
        return;
    m_store->update(m_pending);
    m_pending.clear();
}

void DownloadRecords::listsRead(const QString &engine, const QSet<QString> &engineGids)
{
    if (!m_store)
        return;
    // Unknown states mark nothing removed.
    if (!loadStates(engine)) {
        passEnded();
        return;
    }
    // Every known gid that the engine no longer lists, and whose state is neither removed nor an
    // outcome, becomes removed. A paused gid missing from engineGids is replaced; a complete or
    // error one keeps its outcome.
    const QStringList gone = m_states.replaceOthers(
        engineGids,
        [](const QString &state) { return state == QLatin1String("removed") || IsOutcome(state); },
        QStringLiteral("removed"));
    // Pending state changes are written before the removals, so a change seen in this pass reaches
    // the store before markRemoved() is called.
    passEnded();
    m_store->markRemoved(engine, gone, Now());
}

std::vector<DownloadRecord> DownloadRecords::remembered(const QString &engine,
                                                        const QSet<QString> &engineGids)
{
    std::vector<DownloadRecord> rows;
    if (m_store) {
        // An empty optional means the store did not answer in time.
        auto outcomes = m_store->listedOutcomes(engine);
        const bool answered = bool(outcomes);
        if (answered) {
            m_outcomesEngine = engine;
            m_outcomes = std::move(*outcomes);
        } else if (m_outcomesEngine != engine) {
            m_outcomes.clear();
        }
        std::lock_guard lock(m_rememberedLock);
        // A record is returned only if the engine no longer lists its gid. Without a fresh answer,
        // it must also still be in m_remembered for this engine, so a gid unlisted since then does
        // not return.
        for (const DownloadRecord &record : m_outcomes)
            // Without an answer, what the user removed since stays away.
            if (!engineGids.contains(record.gid) &&
                (answered || (m_rememberedEngine == engine && m_remembered.contains(record.gid))))
                rows.push_back(record);
    }
    // m_remembered is then replaced with exactly the gids returned; without a store, it becomes
    // empty.
    std::lock_guard lock(m_rememberedLock);
    m_rememberedEngine = engine;
    m_remembered.clear();
    m_remembered.reserve(qsizetype(rows.size()));
    for (const DownloadRecord &record : rows)
        m_remembered.insert(record.gid);
    return rows;
}

bool DownloadRecords::isRemembered(const QString &gid) const
{
    std::lock_guard lock(m_rememberedLock);
    return m_remembered.contains(gid);
}

std::optional<DownloadRecord> DownloadRecords::rememberedRecord(const QString &gid) const
{
    QString engine;
    {
        // The engine is copied under the lock and the store is queried after the lock is released,
        // so the store read does not hold m_rememberedLock.
        std::lock_guard lock(m_rememberedLock);
        if (!m_store || !m_remembered.contains(gid))
            return std::nullopt;
        engine = m_rememberedEngine;
    }
    return m_store->find(engine, gid);
}

void DownloadRecords::unlist(const QString &engine, const QStringList &gids)
{
    if (!m_store || gids.isEmpty())
        return;
    {
        // The gids leave m_remembered before the store is told, so isRemembered() is already false
        // for them while the store's unlist() runs.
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
        // The remembered gids are always unlisted. Gids whose written state is an outcome or
        // removed are added only when the store answers states().
        gids = m_remembered.values();
    }
    if (const auto states = m_store->states(engine))
        for (const auto &[gid, state] : *states)
            if (IsOutcome(state) || state == QLatin1String("removed"))
                gids << gid;
    unlist(engine, gids);
}

void DownloadRecords::engineChanged()
{
    m_statesEngine.clear();
    // States::clear() empties the gid maps but keeps the word table, so state codes stay valid.
    m_states.clear();
    m_pending.clear();
    m_outcomesEngine.clear();
    m_outcomes.clear();
    std::lock_guard lock(m_rememberedLock);
    m_remembered.clear();
}

JsonNode DownloadRecords::StatusOf(const DownloadRecord &record)
{
    // Builds the status shape the removal rules read, with values as text: errorCode as a number
    // string, and every file selected true. bittorrent.info.name is added only when both infoHash
    // and name are known.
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

void DownloadRecords::FillRow(ListRow &row, const DownloadRecord &record)
{
    row.gid = record.gid;
    row.title = record.shownName();
    row.status = SharedText(record.state);
    row.dir = SharedText(record.folder);
    row.reason.clear();
    row.size = record.totalLength;
    // Only a complete row shows progress: 700 of 700 bytes when complete, 0 done for error or
    // removed. Speed and connections are 0, and the category is -1.
    row.done = record.state == QLatin1String("complete") ? record.totalLength : 0;
    row.speed = 0;
    row.connections = 0;
    row.ico = StateImageIndex(record.state);
    row.category = -1;
    // Only Velmo2's record knows it: the engine has let it go.
    row.remembered = true;
}

namespace {

// An engine's gid as a number: 16 lower-case hex digits, as the engine
// writes them, so that the number reads back as the same text.
std::optional<quint64> GidNumber(const QString &gid)
{
    // Only exactly 16 characters of 0-9 and lower-case a-f pass. 00000000000000ff gives 255, but
    // upper-case 00000000000000FF is refused, because GidText would read it back in lower case as
    // different text.
    if (gid.size() != 16)
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : gid) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            value = value << 4 | quint64(u - u'0');
        else if (u >= u'a' && u <= u'f')
            value = value << 4 | quint64(u - u'a' + 10);
        else
            return std::nullopt;
    }
    return value;
}

QString GidText(quint64 number)
{
    // Pads to 16 lower-case hex digits, so 255 gives 00000000000000ff, the inverse of GidNumber.
    return QStringLiteral("%1").arg(number, 16, 16, QLatin1Char('0'));
}

} // namespace

const QString *DownloadRecords::States::find(const QString &gid) const
{
    // A gid of the number form is looked up only in m_byNumber and any other only in m_byText,
    // matching where insert() put it. The pointer refers into m_words, which code() may grow, so
    // it is only valid until the next insert.
    if (const std::optional<quint64> number = GidNumber(gid)) {
        const auto it = m_byNumber.constFind(*number);
        return it == m_byNumber.cend() ? nullptr : &m_words[it.value()];
    }
    const auto it = m_byText.constFind(gid);
    return it == m_byText.cend() ? nullptr : &m_words[it.value()];
}

quint8 DownloadRecords::States::code(const QString &state)
{
    // Place 0 stands for a state not kept: it equals no state, so such a
    // download is written again rather than taken as unchanged.
    if (m_words.empty())
        m_words.emplace_back();
    // Linear search from index 1: index 0 is the empty word and must never match a real state.
    for (size_t i = 1; i < m_words.size(); ++i)
        if (m_words[i] == state)
            return quint8(i);
    // The engine has a handful of words for a state; the table never fills.
    if (m_words.size() > 255)
        return 0;
    m_words.push_back(state);
    return quint8(m_words.size() - 1);
}

void DownloadRecords::States::insert(const QString &gid, const QString &state)
{
    const quint8 c = code(state);
    if (const std::optional<quint64> number = GidNumber(gid))
        m_byNumber.insert(*number, c);
    else
        m_byText.insert(gid, c);
}

void DownloadRecords::States::clear()
{
    m_byNumber.clear();
    m_byText.clear();
}

QStringList DownloadRecords::States::replaceOthers(
    const QSet<QString> &engineGids, const std::function<bool(const QString &)> &kept,
    const QString &state)
{
    // code() runs first so that keep, sized next, also covers a word this call adds. Its default
    // false leaves index 0 not kept.
    const quint8 to = code(state);
    std::vector<bool> keep(m_words.size());
    // Place 0, a state not kept, is never kept.
    for (size_t i = 1; i < m_words.size(); ++i)
        keep[i] = kept(m_words[i]);
    QStringList replaced;
    for (auto it = m_byNumber.begin(); it != m_byNumber.end(); ++it) {
        if (keep[it.value()])
            continue;
        // The number is turned back into text because engineGids holds the engine's text form.
        const QString gid = GidText(it.key());
        if (engineGids.contains(gid))
            continue;
        replaced << gid;
        it.value() = to;
    }
    for (auto it = m_byText.begin(); it != m_byText.end(); ++it) {
        if (keep[it.value()] || engineGids.contains(it.key()))
            continue;
        replaced << it.key();
        it.value() = to;
    }
    return replaced;
}
