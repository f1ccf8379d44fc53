#include "rpc/DData.h"
#include "service/records/DownloadRecords.h"
#include "service/records/RecordExport.h"
#include "store/RecordStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

DownloadRecord Sample(const QString &gid, const QString &state = QStringLiteral("complete"))
{
    DownloadRecord r;
    r.engine = QStringLiteral("local");
    r.gid = gid;
    r.name = QStringLiteral("file-") + gid + QStringLiteral(".iso");
    r.links = {QStringLiteral("http://127.0.0.1:8000/") + gid + QStringLiteral(".iso")};
    r.folder = QStringLiteral("/home/user/下载");
    r.files = {r.folder + QLatin1Char('/') + r.name};
    r.totalLength = 1000;
    r.options = QStringLiteral(R"({"split":"4"})");
    r.addedAt = 1000;
    r.state = state;
    return r;
}

class StoreTest : public ::testing::Test
{
protected:
    QString path() const { return dir.path() + QStringLiteral("/Records.sqlite"); }
    QTemporaryDir dir;
};

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A connection of the test's own to the store's file, as another program
// (or another copy of this one) would hold it.
class OtherConnection
{
public:
    explicit OtherConnection(const QString &path)
        : m_name(QStringLiteral("other-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherConnection()
    {
        QSqlDatabase::database(m_name).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(sql);
    }
    qint64 number(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
    }
    void close() { QSqlDatabase::database(m_name).close(); }

private:
    QString m_name;
};

} // namespace

TEST_F(StoreTest, KeepsWhatIsRecordedAcrossReopening)
{
    {
        RecordStore store(path());
        ASSERT_TRUE(store.failure().isEmpty()) << store.failure().toStdString();
        store.record(Sample(QStringLiteral("a1")));
        DownloadRecord failed = Sample(QStringLiteral("b2"), QStringLiteral("error"));
        failed.errorCode = 3;
        failed.errorMessage = QStringLiteral("404 Not Found");
        store.record(failed);
        ASSERT_TRUE(store.flush());
    }
    // The user's alone: nothing for the group or others.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(path()).permissions() & others, QFile::Permissions());
    EXPECT_TRUE(QFileInfo(path()).permissions() & QFile::WriteOwner);
    RecordStore store(path());
    const std::optional<DownloadRecord> b = store.find(QStringLiteral("local"), QStringLiteral("b2"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->errorMessage, QStringLiteral("404 Not Found"));
    EXPECT_EQ(b->errorCode, 3);
    EXPECT_EQ(b->folder, QStringLiteral("/home/user/下载"));
    EXPECT_EQ(b->links, Sample(QStringLiteral("b2")).links);
    EXPECT_EQ(store.count(), 2);
    // Another engine's downloads are its own.
    EXPECT_FALSE(store.find(QStringLiteral("https://far:6800/jsonrpc"), QStringLiteral("b2")));
}

TEST_F(StoreTest, UpdatesKeepTheLinksFolderAndOptionsOfTheAddition)
{
    RecordStore store(path());
    store.record(Sample(QStringLiteral("a1"), QStringLiteral("waiting")));
    DownloadRecord seen;
    seen.engine = QStringLiteral("local");
    seen.gid = QStringLiteral("a1");
    seen.name = QStringLiteral("real-name.iso");
    seen.links = {QStringLiteral("http://mirror/real-name.iso")};
    seen.folder = QStringLiteral("/elsewhere");
    seen.state = QStringLiteral("complete");
    seen.finishedAt = 5000;
    store.update({seen});
    // A pass that arrives before the addition's own record leaves what it saw.
    DownloadRecord early = seen;
    early.gid = QStringLiteral("c3");
    store.update({early});
    store.record(Sample(QStringLiteral("c3"), QStringLiteral("waiting")));
    const auto a = store.find(QStringLiteral("local"), QStringLiteral("a1"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, QStringLiteral("real-name.iso"));
    EXPECT_EQ(a->links, Sample(QStringLiteral("a1")).links);
    EXPECT_EQ(a->folder, QStringLiteral("/home/user/下载"));
    EXPECT_EQ(a->options, QStringLiteral(R"({"split":"4"})"));
    EXPECT_EQ(a->state, QStringLiteral("complete"));
    EXPECT_EQ(a->finishedAt, 5000);
    const auto c = store.find(QStringLiteral("local"), QStringLiteral("c3"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->state, QStringLiteral("complete"));
    EXPECT_EQ(c->links, Sample(QStringLiteral("c3")).links);
}

TEST_F(StoreTest, TheListShowsOutcomesUntilTheUserRemovesThem)
{
    RecordStore store(path());
    store.record(Sample(QStringLiteral("done")));
    store.record(Sample(QStringLiteral("failed"), QStringLiteral("error")));
    store.record(Sample(QStringLiteral("paused"), QStringLiteral("paused")));
    store.record(Sample(QStringLiteral("removed"), QStringLiteral("removed")));
    store.record(Sample(QStringLiteral("hidden")));
    store.unlist(QStringLiteral("local"), {QStringLiteral("hidden")});
    QStringList listed;
    const auto outcomes = store.listedOutcomes(QStringLiteral("local"));
    ASSERT_TRUE(outcomes);
    for (const DownloadRecord &r : *outcomes)
        listed << r.gid;
    EXPECT_EQ(listed, (QStringList{QStringLiteral("done"), QStringLiteral("failed")}));
    // Unlisted is not forgotten: the history still has it.
    EXPECT_TRUE(store.find(QStringLiteral("local"), QStringLiteral("hidden")));

    // Gone from the engine: what had not finished becomes removed; outcomes stay.
    store.markRemoved(QStringLiteral("local"), {QStringLiteral("paused"), QStringLiteral("done")}, 77);
    EXPECT_EQ(store.find(QStringLiteral("local"), QStringLiteral("paused"))->state,
              QStringLiteral("removed"));
    EXPECT_EQ(store.find(QStringLiteral("local"), QStringLiteral("paused"))->removedAt, 77);
    EXPECT_EQ(store.find(QStringLiteral("local"), QStringLiteral("done"))->state,
              QStringLiteral("complete"));
}

// What a pass tells the records: a state is written when it changes, never
// again while it stays; a download the engine no longer lists is removed
// unless it had finished. The engine's gids (16 hex digits) and gids of any
// other form are kept apart in memory; both must behave the same.
TEST_F(StoreTest, APassWritesChangesOnlyAndMarksWhatTheEngineDropped)
{
    const QString engine = QStringLiteral("local");
    const QString hex = QStringLiteral("00f0e1d2c3b4a596"), other = QStringLiteral("g-1");
    const QString finished = QStringLiteral("0000000000000007");
    const QString failed = QStringLiteral("0000000000000009");
    RecordStore store(path());
    for (const QString &gid : {hex, other})
        store.record(Sample(gid, QStringLiteral("waiting")));
    store.record(Sample(finished, QStringLiteral("complete")));
    store.record(Sample(failed, QStringLiteral("error")));
    // Another engine's download, which this engine's lists never hold.
    DownloadRecord elsewhere = Sample(hex, QStringLiteral("waiting"));
    elsewhere.engine = QStringLiteral("http://192.0.2.1:6800/jsonrpc");
    store.record(elsewhere);
    store.flush();
    auto seen = [&](DownloadRecords &records, const QString &gid, const char *status) {
        TDDataList d;
        d.gid = gid;
        d.status = QLatin1String(status);
        d.title = QStringLiteral("file-") + gid + QStringLiteral(".iso");
        d.dir = QStringLiteral("/home/user/下载");
        JsonNode statusObject;
        statusObject.setObject();
        records.seen(engine, d, statusObject);
    };
    auto stateOf = [&](const QString &gid) {
        store.flush();
        const std::optional<DownloadRecord> r = store.find(engine, gid);
        return r ? r->state : QString();
    };
    {
        DownloadRecords records;
        records.setStore(&store);
        for (const QString &gid : {hex, other}) {
            seen(records, gid, "active");
            records.passEnded();
            EXPECT_EQ(stateOf(gid), QStringLiteral("active")) << gid.toStdString();
            // Someone else writes the record; the same state seen again is
            // not written: the pass knows it wrote "active" last.
            DownloadRecord changed = *store.find(engine, gid);
            changed.state = QStringLiteral("paused");
            store.update({changed});
            seen(records, gid, "active");
            records.passEnded();
            EXPECT_EQ(stateOf(gid), QStringLiteral("paused")) << gid.toStdString();
            // "done" is recorded as finished.
            seen(records, gid, "done");
            records.passEnded();
            EXPECT_EQ(stateOf(gid), QStringLiteral("complete")) << gid.toStdString();
            seen(records, gid, "paused");
            records.passEnded();
        }
        // The engine lists neither of them now: both were paused, both are
        // removed; the finished and the failed one keep their outcome, and
        // the other engine's download is not this engine's to remove.
        records.listsRead(engine, {});
        for (const QString &gid : {hex, other})
            EXPECT_EQ(stateOf(gid), QStringLiteral("removed")) << gid.toStdString();
        EXPECT_EQ(stateOf(finished), QStringLiteral("complete"));
        EXPECT_EQ(stateOf(failed), QStringLiteral("error"));
        // Nor are they marked removed: the list shows them until the user removes them.
        for (const QString &gid : {finished, failed})
            EXPECT_EQ(store.find(engine, gid)->removedAt, 0) << gid.toStdString();
        store.flush();
        EXPECT_EQ(store.find(elsewhere.engine, hex)->state, QStringLiteral("waiting"));
    }
    // A new start reads the states back from the store.
    const QString hex2 = QStringLiteral("00000000000000ab"), other2 = QStringLiteral("g-2");
    for (const QString &gid : {hex2, other2})
        store.record(Sample(gid, QStringLiteral("waiting")));
    store.flush();
    DownloadRecords records;
    records.setStore(&store);
    seen(records, hex2, "waiting"); // as the store says: nothing to write
    seen(records, other2, "active");
    records.passEnded();
    EXPECT_EQ(stateOf(hex2), QStringLiteral("waiting"));
    EXPECT_EQ(stateOf(other2), QStringLiteral("active"));
    // Only what the engine does not list is removed.
    records.listsRead(engine, {hex2});
    EXPECT_EQ(stateOf(hex2), QStringLiteral("waiting"));
    EXPECT_EQ(stateOf(other2), QStringLiteral("removed"));
    records.listsRead(engine, {other2});
    EXPECT_EQ(stateOf(hex2), QStringLiteral("removed"));
}

// The list's remembered rows keep only their gids; the verbs read the record
// itself from the store, and a row the user removed has none to read.
TEST_F(StoreTest, ARememberedRowReadsItsRecordFromTheStore)
{
    const QString engine = QStringLiteral("local");
    RecordStore store(path());
    store.record(Sample(QStringLiteral("a")));
    store.record(Sample(QStringLiteral("b"), QStringLiteral("error")));
    store.flush();
    DownloadRecords records;
    records.setStore(&store);
    // "a" is still in the engine: only "b" is remembered.
    const std::vector<DownloadRecord> rows = records.remembered(engine, {QStringLiteral("a")});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(records.isRemembered(QStringLiteral("a")));
    ASSERT_TRUE(records.isRemembered(QStringLiteral("b")));
    const std::optional<DownloadRecord> b = records.rememberedRecord(QStringLiteral("b"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->links, Sample(QStringLiteral("b")).links);
    EXPECT_EQ(b->folder, Sample(QStringLiteral("b")).folder);
    EXPECT_FALSE(records.rememberedRecord(QStringLiteral("a")));
    records.unlist(engine, {QStringLiteral("b")});
    EXPECT_FALSE(records.isRemembered(QStringLiteral("b")));
    EXPECT_FALSE(records.rememberedRecord(QStringLiteral("b")));
}

TEST_F(StoreTest, SearchFiltersSortsAndCounts)
{
    RecordStore store(path());
    for (int i = 0; i < 30; ++i) {
        DownloadRecord r = Sample(QStringLiteral("g%1").arg(i, 2, 10, QLatin1Char('0')),
                                  i % 3 == 0 ? QStringLiteral("error") : QStringLiteral("complete"));
        r.addedAt = 1000 * (i + 1);
        r.totalLength = i;
        if (i == 7)
            r.name = QStringLiteral("100%_real.zip");
        store.record(r);
    }
    struct Case
    {
        const char *what;
        RecordStore::Query query;
        qint64 total;
        QString first;
    };
    RecordStore::Query byText;
    byText.text = QStringLiteral("G1"); // letter case aside, in the name and link
    RecordStore::Query literal;
    literal.text = QStringLiteral("%_"); // wildcards are plain characters
    RecordStore::Query failed;
    failed.states = {QStringLiteral("error")};
    RecordStore::Query dated;
    dated.addedFrom = 5000;
    dated.addedTo = 8000; // 5000, 6000, 7000
    dated.order = RecordStore::Query::Order::AddedOldest;
    RecordStore::Query bySize;
    bySize.order = RecordStore::Query::Order::Size;
    bySize.limit = 2;
    RecordStore::Query byFolder;
    byFolder.text = QStringLiteral("user/下载");
    const Case cases[] = {
        {"text", byText, 10, QStringLiteral("g19")},
        {"literal wildcards", literal, 1, QStringLiteral("g07")},
        {"state", failed, 10, QStringLiteral("g27")},
        {"date range, oldest first", dated, 3, QStringLiteral("g04")},
        {"size, limited", bySize, 30, QStringLiteral("g29")},
        {"folder", byFolder, 30, QStringLiteral("g29")},
    };
    for (const Case &c : cases) {
        const RecordStore::Found found = store.search(c.query);
        ASSERT_TRUE(found.ok) << c.what;
        EXPECT_EQ(found.total, c.total) << c.what;
        ASSERT_FALSE(found.records.empty()) << c.what;
        EXPECT_EQ(found.records.front().gid, c.first) << c.what;
        EXPECT_LE(qint64(found.records.size()), qint64(c.query.limit)) << c.what;
    }
    EXPECT_EQ(store.search(bySize).records.size(), 2u);

    std::vector<qint64> ids{store.find(QStringLiteral("local"), QStringLiteral("g00"))->id};
    store.forget(ids);
    EXPECT_EQ(store.count(), 29);
    store.forgetOlderThan(10001); // g01..g09 were added before it
    EXPECT_EQ(store.count(), 20);
    store.forgetAll();
    EXPECT_EQ(store.count(), 0);
}

// A damaged file goes aside next to every earlier one, its journal with it;
// the store starts again.
TEST_F(StoreTest, ADamagedFileIsKeptAsideNextToEveryEarlierOne)
{
    const QByteArray first(8192, 'x'), second(8192, 'y');
    for (const QByteArray &damage : {first, second}) {
        {
            QFile file(path());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(damage);
        }
        // A journal of the damaged file: left beside the new one, SQLite
        // would play it in.
        WriteFileBytes(path() + QStringLiteral("-wal"), damage.left(100));
        RecordStore store(path());
        const QString note = store.takeDamagedFileNote();
        EXPECT_TRUE(note.contains(QStringLiteral(".bad"))) << note.toStdString();
        EXPECT_TRUE(store.takeDamagedFileNote().isEmpty()); // said once
        EXPECT_TRUE(store.failure().isEmpty()) << store.failure().toStdString();
        store.record(Sample(QStringLiteral("a1")));
        EXPECT_EQ(store.count(), 1);
    }
    // The first copy is still there, whole, and the second beside it.
    EXPECT_EQ(Contents(path() + QStringLiteral(".bad")), first);
    EXPECT_EQ(Contents(path() + QStringLiteral(".bad-2")), second);
    EXPECT_EQ(Contents(path() + QStringLiteral(".bad-wal")), first.left(100));
    EXPECT_EQ(Contents(path() + QStringLiteral(".bad-2-wal")), second.left(100));
}

// A file another program holds locked is no damaged file: it stays where
// it is, untouched, and the store says it cannot be used this time.
TEST_F(StoreTest, ALockedFileIsLeftAsItIs)
{
    {
        RecordStore store(path());
        store.record(Sample(QStringLiteral("a1")));
        ASSERT_TRUE(store.flush());
    }
    {
        OtherConnection other(path());
        ASSERT_TRUE(other.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        ASSERT_TRUE(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(other.exec(QStringLiteral("UPDATE downloads SET name=name")));
        // Known when the store is made: the program shows it at once.
        RecordStore store(path());
        EXPECT_FALSE(store.failure().isEmpty());
        EXPECT_TRUE(store.failure().contains(path())) << store.failure().toStdString();
        EXPECT_TRUE(store.takeDamagedFileNote().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".bad")));
        other.exec(QStringLiteral("ROLLBACK"));
    }
    RecordStore store(path());
    EXPECT_TRUE(store.failure().isEmpty()) << store.failure().toStdString();
    EXPECT_TRUE(store.find(QStringLiteral("local"), QStringLiteral("a1")));
}

// A file of a newer version is read and left exactly as it was: not a
// record written, not its journal mode switched.
TEST_F(StoreTest, ANewerVersionsFileIsReadAndNotChanged)
{
    {
        OtherConnection newer(path());
        ASSERT_TRUE(newer.exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        ASSERT_TRUE(newer.exec(QStringLiteral("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT)")));
        ASSERT_TRUE(newer.exec(QStringLiteral("INSERT INTO meta VALUES('schema', '%1')")
                                   .arg(RecordStore::SchemaVersion + 1)));
        RecordStore older(dir.path() + QStringLiteral("/older.sqlite"));
        ASSERT_TRUE(newer.exec(QStringLiteral(
            "CREATE TABLE downloads(id INTEGER PRIMARY KEY, engine TEXT, gid TEXT, info_hash TEXT, "
            "name TEXT, links TEXT, folder TEXT, files TEXT, total_length INTEGER, options TEXT, "
            "added_at INTEGER, finished_at INTEGER, removed_at INTEGER, state TEXT, "
            "error_code INTEGER, error_message TEXT, listed INTEGER, later TEXT)")));
        ASSERT_TRUE(newer.exec(QStringLiteral(
            "INSERT INTO downloads VALUES(1, 'local', 'n1', '', 'new.iso', '[]', '/d', '[]', 5, '{}', "
            "7, 0, 0, 'complete', 0, '', 1, 'x')")));
    }
    const QByteArray before = Contents(path());
    ASSERT_FALSE(before.isEmpty());
    {
        RecordStore store(path());
        EXPECT_TRUE(store.failure().contains(QStringLiteral("较新版本"))) << store.failure().toStdString();
        const RecordStore::Found found = store.search({});
        EXPECT_TRUE(found.ok);
        ASSERT_EQ(found.records.size(), 1u);
        EXPECT_EQ(found.records[0].name, QStringLiteral("new.iso"));
        store.record(Sample(QStringLiteral("a1")));
        store.forgetAll();
        EXPECT_TRUE(store.flush());
        EXPECT_EQ(store.count(), 1);
    }
    EXPECT_EQ(Contents(path()), before);
    EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral("-wal")));
}

// An addition of thousands of downloads is one write: another reader sees
// none of it or all of it, never a part.
TEST_F(StoreTest, AnAdditionLandsWhole)
{
    constexpr int Added = 3000;
    RecordStore store(path());
    DownloadRecords records;
    records.setStore(&store);
    ASSERT_TRUE(store.flush());
    OtherConnection reader(path());
    {
        DownloadRecords::Batch addition(records);
        JsonNode options;
        options.setObject();
        for (int i = 0; i < Added; ++i)
            records.added(QStringLiteral("local"), QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')),
                          {QStringLiteral("http://127.0.0.1/%1").arg(i)}, QStringLiteral("/d"), options);
        EXPECT_EQ(reader.number(QStringLiteral("SELECT COUNT(*) FROM downloads")), 0)
            << "written before the addition ended";
    }
    QSet<qint64> seen;
    for (int i = 0; i < 2000 && !seen.contains(Added); ++i) {
        seen.insert(reader.number(QStringLiteral("SELECT COUNT(*) FROM downloads")));
        QThread::usleep(200);
    }
    EXPECT_TRUE(seen.contains(Added));
    seen.remove(0);
    seen.remove(Added);
    EXPECT_TRUE(seen.isEmpty()) << "a reader saw " << *seen.begin() << " of " << Added;
    // A single addition outside a batch is written at once, as before.
    records.added(QStringLiteral("local"), QStringLiteral("ffffffffffffffff"), {QStringLiteral("http://a/x")},
                  QStringLiteral("/d"), JsonNode());
    EXPECT_EQ(store.count(), Added + 1);
}

// A read held up behind writes past its limit says so: the history is not
// shown empty, the list keeps the rows it had, and a pass writes nothing it
// cannot compare with what is there.
TEST_F(StoreTest, AReadThatRunsOutOfTimeSaysSo)
{
    RecordStore store(path());
    DownloadRecords records;
    records.setStore(&store);
    store.record(Sample(QStringLiteral("0000000000000001")));
    store.record(Sample(QStringLiteral("0000000000000002")));
    ASSERT_EQ(records.remembered(QStringLiteral("local"), {}).size(), 2u);
    records.unlist(QStringLiteral("local"), {QStringLiteral("0000000000000002")});
    ASSERT_TRUE(store.flush());

    OtherConnection other(path());
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    // Writes that each wait out the lock, together far longer than two
    // reads wait one after the other.
    for (int i = 0; i < 8; ++i)
        store.record(Sample(QStringLiteral("w%1").arg(i)));
    const RecordStore::Found found = store.search({});
    EXPECT_FALSE(found.ok);
    // The row the user removed meanwhile stays away; the other stays.
    const std::vector<DownloadRecord> kept = records.remembered(QStringLiteral("local"), {});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].gid, QStringLiteral("0000000000000001"));
    other.exec(QStringLiteral("ROLLBACK"));
    other.close();
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(store.search({}).ok);
}

TEST(RecordSecrets, NoCookieAuthorizationOrPasswordIsKept)
{
    JsonNode options;
    options.parse(QStringLiteral(
        R"({"split":"4","http-passwd":"p1","ftp-passwd":"p2","all-proxy-passwd":"p3",)"
        R"("http-user":"me","load-cookies":"/tmp/c.txt","dir":"/x",)"
        R"("header":["Cookie: sid=1","Referer: http://a/","authorization: Basic eA==",)"
        R"("Proxy-Authorization: x"],"user-agent":"UA"})"));
    const QString kept = DownloadRecords::KeptOptions(options).toJson(JsonNode::Layout::Compact);
    for (const char *secret : {"p1", "p2", "p3", "sid=1", "eA==", "Proxy-Auth", "c.txt"})
        EXPECT_FALSE(kept.contains(QLatin1String(secret))) << secret << " in " << kept.toStdString();
    for (const char *wanted : {"\"split\":\"4\"", "Referer: http://a/", "\"http-user\":\"me\"", "UA"})
        EXPECT_TRUE(kept.contains(QLatin1String(wanted))) << wanted << " not in " << kept.toStdString();

    JsonNode single;
    single.parse(QStringLiteral(R"({"header":"Cookie: a=b"})"));
    EXPECT_EQ(DownloadRecords::KeptOptions(single).count(), 0);

    // Tokens in headers of any name, a proxy's login, a Referer's query:
    // the headers are an allow-list, and each kept value loses its secret part.
    JsonNode tokens;
    tokens.parse(QStringLiteral(
        R"({"header":["X-Api-Key: k3y-1","Private-Token: t0k-2","user-agent: UA/1",)"
        R"("Referer: https://ref.example/p?session=s3ss-3#f"],)"
        R"("all-proxy":"http://bob:pr0xy-4@proxy.example:3128",)"
        R"("referer":"https://ref.example/q?sig=s1g-5"})"));
    const JsonNode keptTokens = DownloadRecords::KeptOptions(tokens);
    const QString keptText = keptTokens.toJson(JsonNode::Layout::Compact);
    for (const char *secret : {"k3y-1", "t0k-2", "s3ss-3", "pr0xy-4", "bob", "s1g-5"})
        EXPECT_FALSE(keptText.contains(QLatin1String(secret))) << secret << " in " << keptText.toStdString();
    EXPECT_EQ(keptTokens.find(QStringLiteral("header"))->toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"(["User-Agent: UA/1","Referer: https://ref.example/p"])"));
    EXPECT_EQ(keptTokens.valueText(QStringLiteral("all-proxy")),
              QStringLiteral("http://proxy.example:3128"));
    EXPECT_EQ(keptTokens.valueText(QStringLiteral("referer")), QStringLiteral("https://ref.example/q"));
    // Lines joined by line breaks, as the engine answers them, are read one by one.
    JsonNode joined;
    joined.parse(QStringLiteral(R"({"header":"X-Api-Key: k3y-1\nReferer: http://a/"})"));
    EXPECT_EQ(DownloadRecords::KeptOptions(joined).find(QStringLiteral("header"))->toJson(
                  JsonNode::Layout::Compact),
              QStringLiteral(R"(["Referer: http://a/"])"));
    // A proxy written without a scheme keeps its form.
    JsonNode bare;
    bare.parse(QStringLiteral(R"({"all-proxy":"u:p@10.0.0.1:8080"})"));
    EXPECT_EQ(DownloadRecords::KeptOptions(bare).valueText(QStringLiteral("all-proxy")),
              QStringLiteral("10.0.0.1:8080"));

    EXPECT_EQ(DownloadRecords::WithoutPassword(QStringLiteral("ftp://me:secret@host/f.iso")),
              QStringLiteral("ftp://me@host/f.iso"));
    EXPECT_EQ(DownloadRecords::WithoutPassword(QStringLiteral("http://host/f?x=1")),
              QStringLiteral("http://host/f?x=1"));
}

TEST(RecordExport, ExportThenImportGivesBackLinksFoldersAndOptions)
{
    std::vector<DownloadRecord> records;
    DownloadRecord one = Sample(QStringLiteral("a1"));
    one.links << QStringLiteral("http://mirror.example/a1.iso");
    one.options = QStringLiteral(R"({"split":"4","header":["Referer: http://a/","X-Y: z"],"out":"名字 1.iso"})");
    records.push_back(one);
    DownloadRecord two = Sample(QStringLiteral("b2"));
    two.links = {QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567")};
    two.folder = QStringLiteral("/data/with space");
    two.options = QStringLiteral("{}");
    records.push_back(two);
    DownloadRecord local = Sample(QStringLiteral("c3"));
    local.links = {QStringLiteral("/home/user/.local/share/Velmo2/Torrent/x.torrent")};
    records.push_back(local); // a torrent copy is no link to hand on

    const ImportedList back = ReadDownloadList(ExportInputFile(records));
    ASSERT_TRUE(back.error.isEmpty()) << back.error.toStdString();
    ASSERT_EQ(back.downloads.size(), 2u);
    EXPECT_EQ(back.downloads[0].links, one.links);
    EXPECT_EQ(back.downloads[0].options.valueText(QStringLiteral("dir")), one.folder);
    EXPECT_EQ(back.downloads[0].options.valueText(QStringLiteral("split")), QStringLiteral("4"));
    EXPECT_EQ(back.downloads[0].options.valueText(QStringLiteral("out")), QStringLiteral("名字 1.iso"));
    // A header of a record written before only the allow-list was kept
    // does not go into the export.
    EXPECT_EQ(back.downloads[0].options.find(QStringLiteral("header"))->toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"(["Referer: http://a/"])"));
    EXPECT_EQ(back.downloads[1].links, two.links);
    EXPECT_EQ(back.downloads[1].options.valueText(QStringLiteral("dir")), two.folder);
    EXPECT_EQ(back.downloads[1].line, 6); // after one line of links and four of options

    const ImportedList plain = ReadDownloadList(ExportLinks(records));
    ASSERT_TRUE(plain.error.isEmpty());
    ASSERT_EQ(plain.downloads.size(), 2u);
    EXPECT_EQ(plain.downloads[0].links, QStringList{one.links.first()});
}

TEST(RecordExport, AWrongLineRefusesTheWholeListNamingIt)
{
    struct Case
    {
        const char *text;
        int line;
        const char *says;
    };
    const Case cases[] = {
        {"http://a/1\n  on-download-complete=/bin/sh\n", 2, "on-download-complete"},
        {"http://a/1\n  rpc-secret=x\n", 2, "rpc-secret"},
        {"  dir=/tmp\nhttp://a/1\n", 1, "选项前面没有链接"},
        {"http://a/1\n/etc/passwd\n", 2, "/etc/passwd"},
        {"http://a/1\nfile:///etc/passwd\n", 2, "file:///etc/passwd"},
        {"http://a/1\n  split\n", 2, "名称=值"},
        {"http://a/1\n  out=a\n  out=b\n", 3, "out"},
        {"http://a/1\n  out=a\x1b[2Jb\n", 2, "控制字符"},
        // It would take over a file of the same name that is there.
        {"http://a/1\n  split=2\n  continue=true\n", 3, "continue"},
        {"# only a comment\n\n", 0, "没有可以下载的链接"},
    };
    for (const Case &c : cases) {
        const ImportedList list = ReadDownloadList(QString::fromUtf8(c.text));
        EXPECT_TRUE(list.downloads.empty()) << c.text;
        EXPECT_TRUE(list.error.contains(QString::fromUtf8(c.says))) << list.error.toStdString();
        if (c.line > 0)
            EXPECT_TRUE(list.error.contains(QStringLiteral("第 %1 行").arg(c.line)))
                << list.error.toStdString();
    }
    // Comments, blank lines, a byte-order mark and CRLF are fine.
    const ImportedList ok = ReadDownloadList(
        QStringLiteral("\uFEFF# list\r\nhttp://a/1\r\n\r\n  split=2\r\nftp://b/2\r\n"));
    ASSERT_TRUE(ok.error.isEmpty()) << ok.error.toStdString();
    ASSERT_EQ(ok.downloads.size(), 2u);
    EXPECT_EQ(ok.downloads[0].options.valueText(QStringLiteral("split")), QStringLiteral("2"));
}

// A writer killed at any moment loses no write it had committed: every
// record it reported stored is there, whole, and the file opens.
TEST_F(StoreTest, AKilledWriterLosesNothingItCommitted)
{
    const QString writer = QCoreApplication::applicationDirPath() + QStringLiteral("/store_writer");
    ASSERT_TRUE(QFileInfo(writer).isExecutable()) << writer.toStdString();
    int next = 0;
    QStringList committed;
    for (int round = 0; round < 200; ++round) {
        QProcess process;
        process.start(writer, {path(), QString::number(next)});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Killed somewhere among its writes: once it has begun, at a random moment.
        ASSERT_TRUE(process.waitForReadyRead(10000)) << "the writer wrote nothing";
        QThread::msleep(QRandomGenerator::global()->bounded(40));
        process.kill();
        ASSERT_TRUE(process.waitForFinished(10000));
        const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
        for (const QByteArray &line : lines)
            if (!line.isEmpty())
                committed << QString::fromLatin1(line);
        next += 1000;
    }
    ASSERT_FALSE(committed.isEmpty());
    RecordStore store(path());
    EXPECT_TRUE(store.takeDamagedFileNote().isEmpty());
    for (const QString &gid : committed) {
        const std::optional<DownloadRecord> r = store.find(QStringLiteral("local"), gid);
        ASSERT_TRUE(r) << "lost " << gid.toStdString();
        EXPECT_EQ(r->name, QStringLiteral("file-") + gid + QStringLiteral(".iso"));
        EXPECT_EQ(r->state, QStringLiteral("complete"));
    }
}
