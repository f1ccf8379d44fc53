/*
 * Keeps the download history in an SQLite file. Only one worker thread, which owns the connection,
 * ever touches that file. Public methods queue jobs for it: writes return at once, while reads go
 * through runAndWait and give nullopt, an empty result or a failure flag when the time limit
 * passes. Opening and schema migration run as the first queued job. A damaged file is set aside
 * under a ".bad" name and a new one is created. A non-empty failure text makes the store
 * read-only. m_lock guards the queue, the stop flag, the failure text and the damaged-file note,
 * which both threads share.
 */
#include "store/RecordStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// Qt registers connections by name for the whole process, so each store takes its own name:
// velmo2-records-0, velmo2-records-1 and so on.
std::atomic<int> g_connectionCount{0};

// Lists are stored as compact JSON arrays, for example ["a","b"]. An empty list gives "[]", the
// value that the column default and update's CASE tests expect.
QString JoinList(const QStringList &list)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list; elements that are not strings become empty
// strings.
QStringList SplitList(const QString &text)
{
    QStringList list;
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list << value.toString();
    return list;
}

// The order is fixed: ReadRecord reads columns 0 to 16 by index, and Search adds a count at index
// 17.
const char *const RecordColumns =
    "id, engine, gid, info_hash, name, links, folder, files, total_length, options, "
    "added_at, finished_at, removed_at, state, error_code, error_message, listed";

DownloadRecord ReadRecord(const QSqlQuery &q)
{
    DownloadRecord r;
    r.id = q.value(0).toLongLong();
    r.engine = q.value(1).toString();
    r.gid = q.value(2).toString();
    r.infoHash = q.value(3).toString();
    r.name = q.value(4).toString();
    r.links = SplitList(q.value(5).toString());
    r.folder = q.value(6).toString();
    r.files = SplitList(q.value(7).toString());
    r.totalLength = q.value(8).toLongLong();
    r.options = q.value(9).toString();
    r.addedAt = q.value(10).toLongLong();
    r.finishedAt = q.value(11).toLongLong();
    r.removedAt = q.value(12).toLongLong();
    r.state = q.value(13).toString();
    r.errorCode = q.value(14).toInt();
    r.errorMessage = q.value(15).toString();
    r.listed = q.value(16).toBool();
    return r;
}

// A null text would be bound as SQL NULL; the columns hold empty texts.
QString NotNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void BindRecord(QSqlQuery &q, const DownloadRecord &r)
{
    q.bindValue(QStringLiteral(":engine"), NotNull(r.engine));
    q.bindValue(QStringLiteral(":gid"), NotNull(r.gid));
    q.bindValue(QStringLiteral(":info_hash"), NotNull(r.infoHash));
    q.bindValue(QStringLiteral(":name"), NotNull(r.name));
    q.bindValue(QStringLiteral(":links"), JoinList(r.links));
    q.bindValue(QStringLiteral(":folder"), NotNull(r.folder));
    q.bindValue(QStringLiteral(":files"), JoinList(r.files));
    q.bindValue(QStringLiteral(":total_length"), r.totalLength);
    // Empty options are stored as "{}", the same as the column default.
    q.bindValue(QStringLiteral(":options"), r.options.isEmpty() ? QStringLiteral("{}") : r.options);
    q.bindValue(QStringLiteral(":added_at"), r.addedAt);
    q.bindValue(QStringLiteral(":finished_at"), r.finishedAt);
    q.bindValue(QStringLiteral(":removed_at"), r.removedAt);
    q.bindValue(QStringLiteral(":state"), NotNull(r.state));
    q.bindValue(QStringLiteral(":error_code"), r.errorCode);
    q.bindValue(QStringLiteral(":error_message"), NotNull(r.errorMessage));
    q.bindValue(QStringLiteral(":listed"), r.listed ? 1 : 0);
}

const char *const InsertValues =
    "INSERT INTO downloads(engine, gid, info_hash, name, links, folder, files, total_length, "
    "options, added_at, finished_at, removed_at, state, error_code, error_message, listed) "
    "VALUES(:engine, :gid, :info_hash, :name, :links, :folder, :files, :total_length, :options, "
    ":added_at, :finished_at, :removed_at, :state, :error_code, :error_message, :listed) ";

// Runs one statement, with values bound in order; false on failure.
bool Exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    // Values are bound by position, in the order of the "?" marks in sql.
    QSqlQuery q(db);
    if (!q.prepare(sql))
        return false;
    for (const QVariant &value : values)
        q.addBindValue(value);
    return q.exec();
}

// Runs body inside one transaction: every statement of it lands, or none.
template <typename Body> void InTransaction(QSqlDatabase &db, Body body)
{
    if (!db.isOpen())
        return;
    // A false result from the body rolls back every statement it ran, so a batch is all or
    // nothing.
    db.transaction();
    if (body())
        db.commit();
    else
        db.rollback();
}

// For example, 3 gives "?,?,?" and 0 gives an empty string.
QString Placeholders(size_t count)
{
    QString text;
    for (size_t i = 0; i < count; ++i)
        text += i ? QStringLiteral(",?") : QStringLiteral("?");
    return text;
}

QString LikePattern(const QString &text)
{
    QString escaped = text;
    // Backslashes are escaped first so that the escapes added for "%" and "_" are not doubled. For
    // example, "50%_a" becomes "%50\%\_a%", which matches the ESCAPE '\' used in Search.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('%'), QLatin1String("\\%"))
        .replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace

QString DownloadRecord::shownName() const
{
    if (!name.isEmpty())
        return name;
    // Falls back to the first link's decoded file name, then to the link itself; a record with no
    // links gives an empty name.
    const QString link = links.value(0);
    const QString file = QUrl(link).fileName(QUrl::FullyDecoded);
    return file.isEmpty() ? link : file;
}

QString RecordStorePath(const QString &programFolder)
{
    return programFolder + QStringLiteral("/Records.sqlite");
}

RecordStore::RecordStore(const QString &path)
    : m_path(path),
      m_connection(QStringLiteral("velmo2-records-%1").arg(g_connectionCount.fetch_add(1)))
{
    // The worker must run before anything is queued. The constructor returns when opening ends or
    // OpenLimitMs passes; after a timeout, opening goes on in the background.
    m_worker = std::thread([this] { workerMain(); });
    // The opening is the first job in line: this waits for it.
    runAndWait([](QSqlDatabase &) {}, OpenLimitMs);
}

RecordStore::~RecordStore()
{
    {
        std::lock_guard lock(m_lock);
        // The flag is set under the lock so the worker's wait cannot miss it. The worker still
        // drains the jobs already queued before it stops.
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

QString RecordStore::failure() const
{
    std::lock_guard lock(m_lock);
    return m_failure;
}

QString RecordStore::takeDamagedFileNote()
{
    std::lock_guard lock(m_lock);
    // Each note is handed out once and then cleared.
    return std::exchange(m_damagedNote, QString());
}

void RecordStore::post(Job job)
{
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool RecordStore::runAndWait(const Job &job, int limitMs)
{
    struct Done
    {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    // The state is shared so a job that finishes after the caller stopped waiting still has
    // somewhere to signal.
    auto done = std::make_shared<Done>();
    post([job, done](QSqlDatabase &db) {
        job(db);
        std::lock_guard lock(done->lock);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->lock);
    // False on timeout; the job stays queued and still runs later.
    return done->cv.wait_for(lock, std::chrono::milliseconds(limitMs),
                             [&] { return done->done; });
}

void RecordStore::workerMain()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        if (!open(db)) {
            qWarning("record store: %s", qPrintable(db.lastError().text()));
            db.close();
            std::lock_guard lock(m_lock);
            // Keeps a more specific text that open may already have set.
            if (m_failure.isEmpty())
                m_failure = QCoreApplication::translate("RecordStore", "无法打开下载记录 %1").arg(m_path);
        }
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                // The loop ends only when stopping and the queue is empty, so every posted job
                // runs.
                if (m_jobs.empty())
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            try {
                job(db);
            } catch (...) {
                // A job that throws loses its own write only.
            }
        }
        // db is scoped so that its handle is gone before removeDatabase drops the connection by
        // name.
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {

// SQLite's word for a file that is no database or a damaged one, as against
// one that is busy, locked, unreadable or full.
bool IsDamage(const QSqlError &error)
{
    // Extended result codes carry the primary code in their low byte; for example, 267 & 0xff
    // gives 11.
    const int code = error.nativeErrorCode().toInt() & 0xff; // the primary code
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}

void CreatePrivateFile(const QString &path)
{
    // The file is the user's alone from the first byte on; the engine's
    // journal files take the mode of the database file.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    // The owner-only mode is also applied to a file that already existed.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

bool RecordStore::open(QSqlDatabase &db)
{
    CreatePrivateFile(m_path);
    // There are at most two attempts. The second runs on a fresh file, after a damaged one has
    // been moved aside.
    for (int attempt = 0; attempt < 2; ++attempt) {
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyLimitMs));
        const Opened opened = db.open() ? migrate(db) : Opened::Unusable;
        if (opened == Opened::Ok)
            return true;
        // When migrate failed on an open connection, the text of the failed query (m_openError) is
        // used; otherwise the driver's last error is used.
        const QString why = opened == Opened::Unusable && !db.isOpenError() ? m_openError
                                                                             : db.lastError().text();
        // The journal of a damaged file is copied while it is open: closing
        // it, SQLite deletes a journal it cannot use.
        const QString bad = opened == Opened::Damaged && attempt == 0 ? keepJournalAside() : QString();
        db.close();
        // A busy or unreadable file, or any failure on the fresh file, ends opening with a failure
        // text that turns writing off.
        if (opened == Opened::Unusable || attempt > 0) {
            // Busy, locked or unreadable: the file stays exactly as it is.
            std::lock_guard lock(m_lock);
            if (m_failure.isEmpty())
                m_failure = QCoreApplication::translate(
                                "RecordStore",
                                "下载记录 %1 现在无法打开（%2），本次运行不会记录下载，记录文件保持原样。")
                                .arg(m_path, why);
            return false;
        }
        // The file is moved only when a free ".bad" name was found and its journal was copied.
        const bool keptAside = !bad.isEmpty() && QFile::rename(m_path, bad);
        if (keptAside) {
            // Left here, the damaged file's journal would be played into the new one.
            QFile::remove(m_path + QStringLiteral("-wal"));
            QFile::remove(m_path + QStringLiteral("-shm"));
        }
        {
            std::lock_guard lock(m_lock);
            m_damagedNote = keptAside ? QCoreApplication::translate(
                                                 "RecordStore",
                                                 "下载记录文件已损坏，已另存为 %1，并新建了记录文件。")
                                                 .arg(bad)
                                           : QCoreApplication::translate(
                                                 "RecordStore", "下载记录文件 %1 已损坏，且无法移开。")
                                                 .arg(m_path);
        }
        // A file that could not be moved stops the attempts; workerMain then sets its general
        // failure text.
        if (!keptAside)
            break;
        CreatePrivateFile(m_path);
    }
    return false;
}

QString RecordStore::keepJournalAside()
{
    // Kept for whoever wants to look at it, next to every earlier copy.
    const auto taken = [](const QString &name) {
        // A name counts as taken if the file or its journal copy exists, so no earlier copy is
        // overwritten.
        return QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal"));
    };
    QString bad = m_path + QStringLiteral(".bad");
    // Tries ".bad", then ".bad-2" up to ".bad-1000"; past that it gives up, and the damaged file
    // stays where it is.
    for (int n = 2; taken(bad); ++n) {
        if (n > 1000)
            return QString();
        bad = m_path + QStringLiteral(".bad-%1").arg(n);
    }
    const QString journal = m_path + QStringLiteral("-wal");
    // The journal is copied, not moved; open renames the database file itself.
    if (QFileInfo::exists(journal) && !QFile::copy(journal, bad + QStringLiteral("-wal")))
        return QString();
    return bad;
}

RecordStore::Opened RecordStore::migrate(QSqlDatabase &db)
{
    const auto failed = [this](const QSqlQuery &q) {
        // Saves the failing query's text for open's message, and sorts the error into damaged or
        // only unusable.
        m_openError = q.lastError().text();
        return IsDamage(q.lastError()) ? Opened::Damaged : Opened::Unusable;
    };
    // A file that is no database fails at its first read; a busy one too,
    // for another reason.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("PRAGMA schema_version")) || !probe.next())
        return failed(probe);
    probe.finish();
    // The version is read before anything is written: a newer program's
    // file is not touched at all.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='meta'")) ||
        !q.next())
        return failed(q);
    int version = 0;
    if (q.value(0).toInt() > 0) {
        if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE key='schema'")))
            return failed(q);
        if (q.next())
            version = q.value(0).toInt();
    }
    q.finish();
    // Setting m_failure makes Writable false, so the file is read but never written.
    if (version > SchemaVersion) {
        std::lock_guard lock(m_lock);
        m_failure = QCoreApplication::translate(
                        "RecordStore", "下载记录 %1 来自较新版本的 Velmo2，本版本不会改动它。")
                        .arg(m_path);
        return Opened::Ok; // readable; writes are refused below
    }
    // Every committed write survives a killed process; an addition is one
    // write, however many downloads it holds.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return failed(q);
    // The meta table holds the schema version; later steps record their version there.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)")))
        return failed(q);
    // One step per older version.
    if (version < 1) {
        // The table, its indexes and the version number land together, or none of them does.
        db.transaction();
        const bool ok =
            q.exec(QStringLiteral(
                "CREATE TABLE downloads(id INTEGER PRIMARY KEY, engine TEXT NOT NULL, "
                "gid TEXT NOT NULL, info_hash TEXT NOT NULL DEFAULT '', name TEXT NOT NULL DEFAULT '', "
                "links TEXT NOT NULL DEFAULT '[]', folder TEXT NOT NULL DEFAULT '', "
                "files TEXT NOT NULL DEFAULT '[]', total_length INTEGER NOT NULL DEFAULT 0, "
                "options TEXT NOT NULL DEFAULT '{}', added_at INTEGER NOT NULL DEFAULT 0, "
                "finished_at INTEGER NOT NULL DEFAULT 0, removed_at INTEGER NOT NULL DEFAULT 0, "
                "state TEXT NOT NULL DEFAULT '', error_code INTEGER NOT NULL DEFAULT 0, "
                "error_message TEXT NOT NULL DEFAULT '', listed INTEGER NOT NULL DEFAULT 1, "
                "UNIQUE(engine, gid))")) &&
            q.exec(QStringLiteral("CREATE INDEX downloads_added ON downloads(added_at)")) &&
            q.exec(QStringLiteral(
                "CREATE INDEX downloads_listed ON downloads(engine, listed, state)")) &&
            q.exec(QStringLiteral("INSERT OR REPLACE INTO meta VALUES('schema', '1')"));
        if (!ok) {
            // The error is read before rollback so that it describes the statement that failed.
            const Opened why = failed(q);
            db.rollback();
            return why;
        }
        db.commit();
    }
    return Opened::Ok;
}

namespace {

bool Writable(QSqlDatabase &db, const QString &failure)
{
    // Any failure text, including one for a newer schema, turns every write into a no-op.
    return db.isOpen() && failure.isEmpty();
}

} // namespace

void RecordStore::record(const DownloadRecord &record)
{
    this->record(std::vector<DownloadRecord>{record});
}

void RecordStore::record(const std::vector<DownloadRecord> &records)
{
    if (records.empty())
        return;
    // The records are copied into the job, so the caller returns before anything is written.
    post([this, records](QSqlDatabase &db) {
        if (!Writable(db, failure()))
            return;
        InTransaction(db, [&] {
            QSqlQuery q(db);
            // On a known engine and gid, only links, folder, options, added_at and listed are
            // replaced. The name, state and sizes that an update pass may already have stored stay
            // as they are.
            q.prepare(QLatin1String(InsertValues) +
                      QLatin1String(
                          "ON CONFLICT(engine, gid) DO UPDATE SET links=excluded.links, "
                          "folder=excluded.folder, options=excluded.options, "
                          "added_at=excluded.added_at, listed=excluded.listed"));
            // What a pass has already seen of the download (it may come first) stays.
            for (const DownloadRecord &record : records) {
                BindRecord(q, record);
                // One failing row rolls back the whole batch.
                if (!q.exec()) {
                    qWarning("record store: %s", qPrintable(q.lastError().text()));
                    return false;
                }
            }
            return true;
        });
    });
}

void RecordStore::update(const std::vector<DownloadRecord> &records)
{
    if (records.empty())
        return;
    post([this, records](QSqlDatabase &db) {
        if (!Writable(db, failure()))
            return;
        InTransaction(db, [&] {
        QSqlQuery q(db);
        // Merges into an existing row. A non-empty new info_hash, name or files list and a
        // positive size replace the stored values. Links, folder and finished_at keep their first
        // non-empty value, and removed_at is set only once. State and error are always replaced.
        // For example, a stored folder "/a" stays even if the new record says "/b". A gid not yet
        // stored is inserted whole.
        q.prepare(QLatin1String(InsertValues) +
                  QLatin1String(
                      "ON CONFLICT(engine, gid) DO UPDATE SET "
                      "info_hash=CASE WHEN excluded.info_hash<>'' THEN excluded.info_hash ELSE info_hash END, "
                      "name=CASE WHEN excluded.name<>'' THEN excluded.name ELSE name END, "
                      "links=CASE WHEN links='[]' THEN excluded.links ELSE links END, "
                      "folder=CASE WHEN folder='' THEN excluded.folder ELSE folder END, "
                      "files=CASE WHEN excluded.files<>'[]' THEN excluded.files ELSE files END, "
                      "total_length=CASE WHEN excluded.total_length>0 THEN excluded.total_length "
                      "ELSE total_length END, "
                      "finished_at=CASE WHEN finished_at=0 THEN excluded.finished_at ELSE finished_at END, "
                      "removed_at=CASE WHEN excluded.removed_at>0 AND removed_at=0 THEN excluded.removed_at "
                      "ELSE removed_at END, state=excluded.state, error_code=excluded.error_code, "
                      "error_message=excluded.error_message"));
        for (const DownloadRecord &record : records) {
            BindRecord(q, record);
            if (!q.exec())
                return false;
        }
        return true;
        });
    });
}

void RecordStore::markRemoved(const QString &engine, const QStringList &gids, qint64 when)
{
    if (gids.isEmpty())
        return;
    post([this, engine, gids, when](QSqlDatabase &db) {
        if (!Writable(db, failure()))
            return;
        InTransaction(db, [&] {
            // removed_at=0 means only the first removal counts. A complete or error state is kept,
            // and any other becomes 'removed'.
            for (const QString &gid : gids)
                if (!Exec(db,
                          QStringLiteral("UPDATE downloads SET removed_at=?, state=CASE WHEN "
                                         "state IN ('complete','error') THEN state ELSE 'removed' "
                                         "END WHERE engine=? AND gid=? AND removed_at=0"),
                          {when, engine, gid}))
                    return false;
            return true;
        });
    });
}

void RecordStore::unlist(const QString &engine, const QStringList &gids)
{
    if (gids.isEmpty())
        return;
    post([this, engine, gids](QSqlDatabase &db) {
        if (!Writable(db, failure()))
            return;
        InTransaction(db, [&] {
            for (const QString &gid : gids)
                if (!Exec(db, QStringLiteral("UPDATE downloads SET listed=0 WHERE engine=? AND gid=?"),
                          {engine, gid}))
                    return false;
            return true;
        });
    });
}

void RecordStore::forget(const std::vector<qint64> &ids)
{
    if (ids.empty())
        return;
    post([this, ids](QSqlDatabase &db) {
        if (!Writable(db, failure()))
            return;
        InTransaction(db, [&] {
            for (const qint64 id : ids)
                if (!Exec(db, QStringLiteral("DELETE FROM downloads WHERE id=?"), {id}))
                    return false;
            return true;
        });
    });
}

void RecordStore::forgetOlderThan(qint64 addedBefore)
{
    // Deletes every row whose added_at is before the given time, in one statement.
    post([this, addedBefore](QSqlDatabase &db) {
        if (Writable(db, failure()))
            Exec(db, QStringLiteral("DELETE FROM downloads WHERE added_at<?"), {addedBefore});
    });
}

void RecordStore::forgetAll()
{
    post([this](QSqlDatabase &db) {
        if (Writable(db, failure()))
            Exec(db, QStringLiteral("DELETE FROM downloads"));
    });
}

std::optional<std::vector<DownloadRecord>> RecordStore::listedOutcomes(const QString &engine)
{
    // The states are pasted into the SQL as literal text, not bound.
    return listedIn(engine, "'complete','error'");
}

std::optional<std::vector<DownloadRecord>> RecordStore::listedUnfinished(const QString &engine)
{
    return listedIn(engine, "'active','waiting','paused'");
}

std::optional<std::vector<DownloadRecord>> RecordStore::listedIn(const QString &engine,
                                                                 const char *states)
{
    auto records = std::make_shared<std::vector<DownloadRecord>>();
    auto read = std::make_shared<bool>(false);
    // read tells a failed query apart from an empty result.
    const bool answered = runAndWait([engine, states, records, read](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The newest ones, in the order they were recorded.
        q.prepare(QStringLiteral("SELECT %1 FROM downloads WHERE engine=? AND listed=1 AND "
                                 "state IN (%2) ORDER BY id DESC LIMIT ?")
                      .arg(QLatin1String(RecordColumns), QLatin1String(states)));
        q.addBindValue(engine);
        q.addBindValue(ListedOutcomesShown);
        if (!(*read = q.exec()))
            return;
        while (q.next())
            records->push_back(ReadRecord(q));
        std::reverse(records->begin(), records->end());
    });
    if (!answered || !*read)
        return std::nullopt;
    return std::move(*records);
}

std::optional<DownloadRecord> RecordStore::find(const QString &engine, const QString &gid)
{
    auto found = std::make_shared<std::optional<DownloadRecord>>();
    const bool answered = runAndWait([engine, gid, found](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM downloads WHERE engine=? AND gid=?")
                      .arg(QLatin1String(RecordColumns)));
        q.addBindValue(engine);
        q.addBindValue(gid);
        if (q.exec() && q.next())
            *found = ReadRecord(q);
    });
    // A timeout and a gid that is not there both give nullopt.
    return answered ? *found : std::nullopt;
}

std::optional<std::vector<std::pair<QString, QString>>> RecordStore::states(const QString &engine)
{
    auto states = std::make_shared<std::vector<std::pair<QString, QString>>>();
    auto read = std::make_shared<bool>(false);
    const bool answered = runAndWait([engine, states, read](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT gid, state FROM downloads WHERE engine=?"));
        q.addBindValue(engine);
        if (!(*read = q.exec()))
            return;
        while (q.next())
            states->emplace_back(q.value(0).toString(), q.value(1).toString());
    });
    if (!answered || !*read)
        return std::nullopt;
    return std::move(*states);
}

namespace {

void Search(QSqlDatabase &db, const RecordStore::Query &query, RecordStore::Found *found)
{
    using Query = RecordStore::Query;
    {
        QStringList where;
        QVariantList values;
        // The text is matched as a substring of the name, the links' JSON text or the folder.
        if (!query.text.isEmpty()) {
            where << QStringLiteral("(name LIKE ? ESCAPE '\\' OR links LIKE ? ESCAPE '\\' OR "
                                    "folder LIKE ? ESCAPE '\\')");
            const QString pattern = LikePattern(query.text);
            values << pattern << pattern << pattern;
        }
        if (!query.states.isEmpty()) {
            where << QStringLiteral("state IN (%1)").arg(Placeholders(size_t(query.states.size())));
            for (const QString &state : query.states)
                values << state;
        }
        // A zero bound means no bound. The range is half-open: addedFrom is included and addedTo
        // is not.
        if (query.addedFrom > 0) {
            where << QStringLiteral("added_at>=?");
            values << query.addedFrom;
        }
        if (query.addedTo > 0) {
            where << QStringLiteral("added_at<?");
            values << query.addedTo;
        }
        QString order;
        switch (query.order) {
        case Query::Order::AddedNewest: order = QStringLiteral("added_at DESC, id DESC"); break;
        case Query::Order::AddedOldest: order = QStringLiteral("added_at, id"); break;
        case Query::Order::Name: order = QStringLiteral("name COLLATE NOCASE, id"); break;
        case Query::Order::Size: order = QStringLiteral("total_length DESC, id"); break;
        case Query::Order::State: order = QStringLiteral("state, added_at DESC"); break;
        }
        const QString condition =
            where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(QStringLiteral(" AND "));
        // A text to look for reads every row anyway: the count of all matches
        // rides along in the same pass. Without one, the page comes from the
        // index and the count from a count of its own, far cheaper than
        // sorting every row to count them.
        const bool countApart = query.text.isEmpty();
        if (countApart) {
            QSqlQuery count(db);
            count.prepare(QStringLiteral("SELECT COUNT(*) FROM downloads ") + condition);
            for (const QVariant &value : values)
                count.addBindValue(value);
            if (!count.exec() || !count.next()) {
                found->ok = false;
                return;
            }
            found->total = count.value(0).toLongLong();
        }
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The extra column is either a constant 0 or a window count of every matching row, taken
        // before LIMIT.
        q.prepare(QStringLiteral("SELECT %1, %2 FROM downloads %3 ORDER BY %4 LIMIT ?")
                      .arg(QLatin1String(RecordColumns),
                           countApart ? QStringLiteral("0") : QStringLiteral("COUNT(*) OVER ()"),
                           condition, order));
        for (const QVariant &value : values)
            q.addBindValue(value);
        // A negative limit is clamped to 0.
        q.addBindValue(qMax(query.limit, 0));
        if (!q.exec()) {
            found->ok = false;
            return;
        }
        while (q.next()) {
            found->records.push_back(ReadRecord(q));
            if (!countApart)
                found->total = q.value(17).toLongLong();
        }
    }
}

} // namespace

RecordStore::Found RecordStore::search(const Query &query)
{
    auto found = std::make_shared<Found>();
    const bool answered =
        runAndWait([query, found](QSqlDatabase &db) { Search(db, query, found.get()); });
    // A timeout gives no records, a total of 0 and ok false.
    if (!answered)
        return Found{{}, 0, false};
    return std::move(*found);
}

void RecordStore::searchLater(const Query &query, std::function<void(Found)> done)
{
    // Runs on the worker after every job queued before it, and done is called on the worker
    // thread.
    post([query, done = std::move(done)](QSqlDatabase &db) {
        Found found;
        Search(db, query, &found);
        done(std::move(found));
    });
}

std::vector<DownloadRecord> RecordStore::byIds(const std::vector<qint64> &ids)
{
    auto records = std::make_shared<std::vector<DownloadRecord>>();
    const bool answered = runAndWait([ids, records](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM downloads WHERE id=?").arg(QLatin1String(RecordColumns)));
        for (const qint64 id : ids) {
            // One prepared statement is reused for each id. Ids with no row are skipped, and the
            // results follow the order of ids.
            q.bindValue(0, id);
            if (q.exec() && q.next())
                records->push_back(ReadRecord(q));
        }
    });
    return answered ? std::move(*records) : std::vector<DownloadRecord>();
}

qint64 RecordStore::count()
{
    // -1 stands for a timeout or a failed query.
    auto total = std::make_shared<qint64>(-1);
    const bool answered = runAndWait([total](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM downloads")) && q.next())
            *total = q.value(0).toLongLong();
    });
    return answered ? *total : -1;
}

bool RecordStore::flush()
{
    // The queue is first in, first out, so this empty job finishing means every job posted before
    // it has run.
    return runAndWait([](QSqlDatabase &) {});
}
