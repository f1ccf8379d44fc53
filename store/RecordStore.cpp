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

std::atomic<int> g_connectionCount{0};

QString JoinList(const QStringList &list)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList SplitList(const QString &text)
{
    QStringList list;
    const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list << value.toString();
    return list;
}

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
    db.transaction();
    if (body())
        db.commit();
    else
        db.rollback();
}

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
    m_worker = std::thread([this] { workerMain(); });
    // The first read waits for the opening: it is the first job in line.
    runAndWait([](QSqlDatabase &) {});
}

RecordStore::~RecordStore()
{
    {
        std::lock_guard lock(m_lock);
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

bool RecordStore::runAndWait(const Job &job)
{
    struct Done
    {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    post([job, done](QSqlDatabase &db) {
        job(db);
        std::lock_guard lock(done->lock);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock lock(done->lock);
    return done->cv.wait_for(lock, std::chrono::milliseconds(ReadLimitMs),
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
            if (m_failure.isEmpty())
                m_failure = QCoreApplication::translate("RecordStore", "无法打开下载记录 %1").arg(m_path);
        }
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_lock);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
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
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool RecordStore::open(QSqlDatabase &db)
{
    // The file is the user's alone from the first byte on; the engine's
    // journal files take the mode of the database file.
    if (!QFileInfo::exists(m_path)) {
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
    }
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    for (int attempt = 0; attempt < 2; ++attempt) {
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open() && migrate(db))
            return true;
        db.close();
        if (attempt > 0)
            break;
        // Kept for whoever wants to look at it; the next start has a new file.
        const QString bad = m_path + QStringLiteral(".bad");
        QFile::remove(bad);
        const bool keptAside = QFile::rename(m_path, bad);
        QFile::remove(m_path + QStringLiteral("-wal"));
        QFile::remove(m_path + QStringLiteral("-shm"));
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
        if (!keptAside)
            break;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly))
            file.close();
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    return false;
}

bool RecordStore::migrate(QSqlDatabase &db)
{
    // A file that is no database fails at its first read.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("PRAGMA schema_version")) || !probe.next())
        return false;
    probe.finish();
    QSqlQuery q(db);
    // Every committed write survives a killed process; writes are rare.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
        return false;
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT)")))
        return false;
    int version = 0;
    if (q.exec(QStringLiteral("SELECT value FROM meta WHERE key='schema'")) && q.next())
        version = q.value(0).toInt();
    q.finish();
    if (version > SchemaVersion) {
        std::lock_guard lock(m_lock);
        m_failure = QCoreApplication::translate(
                        "RecordStore", "下载记录 %1 来自较新版本的 Velmo2，本版本不会改动它。")
                        .arg(m_path);
        return true; // readable; writes are refused below
    }
    // One step per older version.
    if (version < 1) {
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
            db.rollback();
            return false;
        }
        db.commit();
    }
    return true;
}

namespace {

bool Writable(QSqlDatabase &db, const QString &failure)
{
    return db.isOpen() && failure.isEmpty();
}

} // namespace

void RecordStore::record(const DownloadRecord &record)
{
    post([this, record](QSqlDatabase &db) {
        if (!Writable(db, failure()))
            return;
        QSqlQuery q(db);
        q.prepare(QLatin1String(InsertValues) +
                  QLatin1String(
                      "ON CONFLICT(engine, gid) DO UPDATE SET links=excluded.links, "
                      "folder=excluded.folder, options=excluded.options, "
                      "added_at=excluded.added_at, listed=excluded.listed"));
        // What a pass has already seen of the download (it may come first) stays.
        BindRecord(q, record);
        if (!q.exec())
            qWarning("record store: %s", qPrintable(q.lastError().text()));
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

std::vector<DownloadRecord> RecordStore::listedOutcomes(const QString &engine)
{
    auto records = std::make_shared<std::vector<DownloadRecord>>();
    const bool answered = runAndWait([engine, records](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // The newest ones, in the order they were recorded.
        q.prepare(QStringLiteral("SELECT %1 FROM downloads WHERE engine=? AND listed=1 AND "
                                 "state IN ('complete','error') ORDER BY id DESC LIMIT ?")
                      .arg(QLatin1String(RecordColumns)));
        q.addBindValue(engine);
        q.addBindValue(ListedOutcomesShown);
        if (q.exec())
            while (q.next())
                records->push_back(ReadRecord(q));
        std::reverse(records->begin(), records->end());
    });
    return answered ? std::move(*records) : std::vector<DownloadRecord>();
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
    return answered ? *found : std::nullopt;
}

std::vector<std::pair<QString, QString>> RecordStore::states(const QString &engine)
{
    auto states = std::make_shared<std::vector<std::pair<QString, QString>>>();
    const bool answered = runAndWait([engine, states](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT gid, state FROM downloads WHERE engine=?"));
        q.addBindValue(engine);
        if (q.exec())
            while (q.next())
                states->emplace_back(q.value(0).toString(), q.value(1).toString());
    });
    return answered ? std::move(*states) : std::vector<std::pair<QString, QString>>();
}

RecordStore::Found RecordStore::search(const Query &query)
{
    auto found = std::make_shared<Found>();
    const bool answered = runAndWait([query, found](QSqlDatabase &db) {
        QStringList where;
        QVariantList values;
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
        q.prepare(QStringLiteral("SELECT %1, %2 FROM downloads %3 ORDER BY %4 LIMIT ?")
                      .arg(QLatin1String(RecordColumns),
                           countApart ? QStringLiteral("0") : QStringLiteral("COUNT(*) OVER ()"),
                           condition, order));
        for (const QVariant &value : values)
            q.addBindValue(value);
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
    });
    if (!answered)
        return Found{{}, 0, false};
    return std::move(*found);
}

std::vector<DownloadRecord> RecordStore::byIds(const std::vector<qint64> &ids)
{
    auto records = std::make_shared<std::vector<DownloadRecord>>();
    const bool answered = runAndWait([ids, records](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 FROM downloads WHERE id=?").arg(QLatin1String(RecordColumns)));
        for (const qint64 id : ids) {
            q.bindValue(0, id);
            if (q.exec() && q.next())
                records->push_back(ReadRecord(q));
        }
    });
    return answered ? std::move(*records) : std::vector<DownloadRecord>();
}

qint64 RecordStore::count()
{
    auto total = std::make_shared<qint64>(0);
    runAndWait([total](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM downloads")) && q.next())
            *total = q.value(0).toLongLong();
    });
    return *total;
}

bool RecordStore::flush()
{
    return runAndWait([](QSqlDatabase &) {});
}
