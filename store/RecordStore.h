#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QSqlDatabase;

// Where the program keeps the record store: in its own folder.
QString RecordStorePath(const QString &programFolder);

// What the program keeps of one download, whether or not an engine still
// knows it. Times are milliseconds since the epoch, 0 for "not yet".
struct DownloadRecord
{
    qint64 id = 0;   // the store's own key; 0 until stored
    QString engine;  // "local", or the remote engine's address
    QString gid;
    QString infoHash;
    QString name;
    QStringList links;
    QString folder;
    QStringList files;
    qint64 totalLength = 0;
    // The options the user gave, as a compact JSON object, secrets left out.
    QString options;
    qint64 addedAt = 0, finishedAt = 0, removedAt = 0;
    // The engine's word for the last state seen: active, waiting, paused,
    // complete, error or removed.
    QString state;
    int errorCode = 0;
    QString errorMessage;
    // Still shown in the download list; false once the user removed it there.
    bool listed = true;

    // Its name, or before the engine knew one, the file name its link ends in.
    QString shownName() const;
};

// The record of every download, in an SQLite file of its own. Writes are jobs
// for one worker thread that owns the connection, so callers never wait on
// the disk; reads go through the same worker and wait for their answer, at
// most ReadLimitMs, and say so when they ran out of time. A file SQLite
// finds damaged is kept aside under a name of its own (".bad", ".bad-2", ...;
// an earlier copy is never replaced) and a new one is started;
// damagedFileNote says so once. A file that is only busy or locked is left
// as it is: the store is unusable for this run and failure() says why. A file
// of a newer schema is read and never written, not even its journal mode.
class RecordStore
{
public:
    explicit RecordStore(const QString &path);
    ~RecordStore();
    RecordStore(const RecordStore &) = delete;
    RecordStore &operator=(const RecordStore &) = delete;

    static constexpr int SchemaVersion = 1;
    static constexpr int ReadLimitMs = 5000;
    // How long a statement waits for another program's lock on the file.
    static constexpr int BusyLimitMs = 2000;
    // How long the constructor waits for the opening: a few statements, each
    // of which may wait out a lock, so that failure() is known when it returns.
    static constexpr int OpenLimitMs = 3 * BusyLimitMs + 1000;

    QString path() const { return m_path; }
    // Why the store is not usable (empty when it is).
    QString failure() const;
    // Set when a damaged file was put aside at the start; taken once.
    QString takeDamagedFileNote();

    // ---- Writes (queued; the order of calls is the order on disk) ----------
    // A new download, or a download seen for the first time: every field.
    void record(const DownloadRecord &record);
    // The downloads of one addition, in one transaction (one write to disk
    // for thousands of them).
    void record(const std::vector<DownloadRecord> &records);
    // What a pass learnt of downloads that may be recorded already: their
    // names, sizes, files, states and errors, in one transaction. The links,
    // folder and options of an existing record stay; a missing record is
    // made from what is given.
    void update(const std::vector<DownloadRecord> &records);
    // The download is gone from the engine (its state becomes "removed" when
    // it had not finished or failed).
    void markRemoved(const QString &engine, const QStringList &gids, qint64 when);
    // The list forgets these downloads; the history keeps them.
    void unlist(const QString &engine, const QStringList &gids);
    // The history forgets them too.
    void forget(const std::vector<qint64> &ids);
    void forgetOlderThan(qint64 addedBefore);
    void forgetAll();

    // ---- Reads (wait for the writes queued before them) ---------------------
    // Finished and failed downloads of an engine still shown in the list, the
    // newest ListedOutcomesShown of them (the history shows every one).
    // Empty optional when the store did not answer in time.
    std::optional<std::vector<DownloadRecord>> listedOutcomes(const QString &engine);
    static constexpr int ListedOutcomesShown = 10000;
    // Downloads of an engine still shown in the list that had not finished
    // when it was last seen (active, waiting, paused), the newest
    // ListedOutcomesShown of them; what the list shows while the engine is away.
    std::optional<std::vector<DownloadRecord>> listedUnfinished(const QString &engine);
    std::optional<DownloadRecord> find(const QString &engine, const QString &gid);
    // gid -> state of every record of one engine; empty optional when the
    // store did not answer in time.
    std::optional<std::vector<std::pair<QString, QString>>> states(const QString &engine);

    struct Query
    {
        QString text; // in the name, a link or the folder; letter case aside
        QStringList states; // any when empty
        qint64 addedFrom = 0, addedTo = 0; // 0: open end
        enum class Order { AddedNewest, AddedOldest, Name, Size, State } order = Order::AddedNewest;
        int limit = 10000;
    };
    struct Found
    {
        std::vector<DownloadRecord> records;
        qint64 total = 0; // matches, also beyond the limit
        bool ok = true;    // false: the store could not be read, or not in time
    };
    Found search(const Query &query);
    // The same search without a wait or a time limit: done gets the answer
    // on the store's own thread, after the writes queued before it.
    void searchLater(const Query &query, std::function<void(Found)> done);
    std::vector<DownloadRecord> byIds(const std::vector<qint64> &ids);
    // Every record; -1 when the store did not answer in time.
    qint64 count();

    // Waits until every queued write is on disk (at most ReadLimitMs).
    bool flush();

private:
    using Job = std::function<void(QSqlDatabase &)>;
    // states: the program's own list of quoted state words, never outside text.
    std::optional<std::vector<DownloadRecord>> listedIn(const QString &engine, const char *states);
    void post(Job job);
    // Runs job on the worker and waits for it; false when it ran out of time.
    bool runAndWait(const Job &job, int limitMs = ReadLimitMs);
    void workerMain();
    bool open(QSqlDatabase &db);
    enum class Opened { Ok, Damaged, Unusable };
    Opened migrate(QSqlDatabase &db);
    // Copies the damaged file's journal to the first free name the file
    // itself can be kept under; that name, or empty.
    QString keepJournalAside();

    QString m_path;
    QString m_connection;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    QString m_failure;
    QString m_damagedNote;
    QString m_openError; // worker only
    std::thread m_worker;
};
