/*
 * Exercises a real download engine, started once for the whole suite, through TVelmo2 clients that
 * queue calls and send them with Exec or ExecList. After Exec, Q_Result holds one entry per call,
 * named by its method. Helpers wrap three jobs: asking for one download's status, polling with
 * WaitFor, and searching the combined tell-all answer, whose matching entry TDData parses into a
 * download record. An HttpServer serves files from the sandbox's www folder, and downloads land
 * under its down folder. All tests share the one engine, so each uses its own folder and file
 * names; the last test restarts the engine.
 */
#include "engine/Exec.h"
#include "rpc/DData.h"
#include "rpc/ZirorA.h"

#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"

#include <QDir>
#include <QRandomGenerator>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Random content lets a downloaded copy be compared byte for byte with its source. The buffer can
// start uninitialised because the loop writes every one of its size bytes.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// One engine for the whole suite: starting one takes a few seconds.
class LiveEngine : public ::testing::Test
{
protected:
    // The sandbox is created first because www() and downloads() build their paths from its root.
    // started is true only if RPC_ForceStart succeeded and the engine reported live within 20
    // seconds. A failure is not asserted here but in each SetUp, so every test fails with the same
    // message.
    static void SetUpTestSuite()
    {
        sandbox = new Sandbox;
        controller = new tRunExec;
        started = controller->RPC_ForceStart() &&
                  WaitFor([] { return controller->QSett.IsLive(); }, 20000);
        files = new HttpServer(www());
    }
    // Exceptions from the shutdown call are swallowed so that the deletes below still run. They
    // run in the reverse order of creation.
    static void TearDownTestSuite()
    {
        try {
            controller->RPC_ForceShutdown();
        } catch (const std::exception &) {
        }
        delete files;
        delete controller;
        delete sandbox;
    }
    void SetUp() override { ASSERT_TRUE(started) << "the engine did not start"; }

    static QString www() { return sandbox->root() + QStringLiteral("/www"); }
    static QString downloads(const QString &name)
    {
        return sandbox->root() + QStringLiteral("/down/") + name;
    }

    // Builds an options object holding only "dir", the form the add calls take. Callers add
    // further options such as pause or seed-time to the returned node.
    static JsonNode options(const QString &dir)
    {
        JsonNode node;
        node.addString(QStringLiteral("dir"), dir);
        return node;
    }

    // The engine's status object of one download, null when it cannot be had.
    static JsonNode status(const QString &gid)
    {
        // ExecList makes Q_Result the status object itself rather than a one-entry object keyed by
        // method name. A failed send returns a null node, which matches no wanted status.
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        return client.ExecList() ? client.Q_Result() : JsonNode();
    }

    // Asks for the status afresh on every poll until its "status" text equals wanted or timeoutMs
    // passes (one minute by default).
    static bool waitForStatus(const QString &gid, const QString &wanted, int timeoutMs = 60000)
    {
        return WaitFor([&] { return status(gid).valueText(QStringLiteral("status")) == wanted; },
                       timeoutMs);
    }

    // The record of gid in the list the refresh would read, by method name.
    static bool findInTellAll(const QString &list, const QString &gid, TDData &record)
    {
        // Exec rather than ExecList keeps the five tell-all results apart, each named by its
        // method, so find(list) picks one of them. record is parsed only on a match. A failed
        // send, a missing list or an absent gid returns false and leaves record untouched.
        TVelmo2 client;
        client.Ac_tellAll();
        if (!client.Exec())
            return false;
        const JsonNode *downloads = client.Q_Result().find(list);
        for (int i = 0; downloads && i < downloads->count(); ++i) {
            if (downloads->at(i).valueText(QStringLiteral("gid")) == gid) {
                record.Parse(downloads->at(i));
                return true;
            }
        }
        return false;
    }

    // For add calls, whose result is the new gid. An index past the end of the results gives an
    // empty string instead of touching a missing entry.
    static QString added(TVelmo2 &client, int index = 0)
    {
        return client.Q_Result().count() > index ? client.Q_Result().at(index).text() : QString();
    }

    // These four statics are shared by every test of the suite and live from SetUpTestSuite to
    // TearDownTestSuite.
    static inline Sandbox *sandbox = nullptr;
    static inline tRunExec *controller = nullptr;
    static inline HttpServer *files = nullptr;
    static inline bool started = false;
};

// The last check shows that the engine listens on the sandbox's port. It reads "rpc-listen-port"
// from the global options, the fifth result.
TEST_F(LiveEngine, TellAllGivesFiveResultsNamedByMethodInOrder)
{
    TVelmo2 client;
    client.Ac_tellAll();
    ASSERT_TRUE(client.Exec());
    const JsonNode &results = client.Q_Result();
    const QStringList expected = {
        QStringLiteral("aria2.tellActive"), QStringLiteral("aria2.tellWaiting"),
        QStringLiteral("aria2.tellStopped"), QStringLiteral("aria2.getGlobalStat"),
        QStringLiteral("aria2.getGlobalOption")};
    ASSERT_EQ(results.count(), expected.size());
    for (int i = 0; i < results.count(); ++i)
        EXPECT_EQ(results.at(i).name(), expected[i]);
    EXPECT_TRUE(results.at(0).isArray());
    EXPECT_TRUE(results.at(3).find(QStringLiteral("numActive")));
    EXPECT_EQ(results.at(4).valueText(QStringLiteral("rpc-listen-port")),
              QString::number(sandbox->port()));
}

TEST_F(LiveEngine, AnUnchangedAnswerIsRecognisedAndAChangedOneRead)
{
    // A paused download keeps the engine's answer the same from one ask to the next.
    {
        // A paused download gives the lists fixed content, so two asks in a row get the same
        // answer. The scope ends this client before the comparison starts.
        TVelmo2 add;
        JsonNode paused = options(downloads(QStringLiteral("same")));
        paused.addString(QStringLiteral("pause"), QStringLiteral("true"));
        add.Ac_addUri(files->url(QStringLiteral("same-1.bin")), paused, 0);
        ASSERT_TRUE(add.Exec());
    }
    // Sets SkipReplyLike to a digest from an earlier ask. When the reply matches it, Q_Result
    // holds an "Unchanged" entry in place of the lists. ReplyDigest is filled either way, so it
    // can feed the next ask. The lambda returns whether the answer was recognised as unchanged.
    auto ask = [](const QByteArray &skipLike, QByteArray &digest) {
        TVelmo2 client;
        client.Ac_tellAll();
        client.SkipReplyLike = skipLike;
        const bool sent = client.Exec();
        digest = client.ReplyDigest;
        EXPECT_TRUE(sent);
        return client.Q_Result().find(QStringLiteral("Unchanged")) != nullptr;
    };
    QByteArray first, second, third;
    // With an empty digest to compare against, the first answer is read in full, and its digest is
    // kept in first.
    EXPECT_FALSE(ask(QByteArray(), first));
    ASSERT_FALSE(first.isEmpty());
    // The request id differs every time; the answer counts as the same.
    EXPECT_TRUE(ask(first, second));
    EXPECT_EQ(second, first);

    // A second paused download changes the waiting list, so the answer's digest must differ from
    // first, and the answer must be read.
    TVelmo2 add;
    JsonNode paused = options(downloads(QStringLiteral("same")));
    paused.addString(QStringLiteral("pause"), QStringLiteral("true"));
    add.Ac_addUri(files->url(QStringLiteral("same-2.bin")), paused, 0);
    ASSERT_TRUE(add.Exec());
    EXPECT_FALSE(ask(first, third)) << "a new download went unnoticed";
    EXPECT_NE(third, first);
}

TEST_F(LiveEngine, BatchWithAFailingCallStillHasOneResultPerCall)
{
    // The middle call asks for a gid the engine holds no download under, so only that call fails.
    // Exec still succeeds, and the three results stay in call order.
    TVelmo2 client;
    client.Ac_getVersion();
    client.Ac_tellStatus(QStringLiteral("0000000000000000"));
    client.Ac_getVersion();
    ASSERT_TRUE(client.Exec());
    const JsonNode &results = client.Q_Result();
    ASSERT_EQ(results.count(), 3);
    // The failed call holds the first member of the engine's fault object: its code.
    EXPECT_EQ(results.at(1).name(), QStringLiteral("aria2.tellStatus"));
    EXPECT_EQ(results.at(1).text(), QStringLiteral("1"));
    // Two results of one method: a lookup by name finds the first.
    EXPECT_EQ(results.at(2).name(), QStringLiteral("aria2.getVersion"));
    EXPECT_EQ(results.find(QStringLiteral("aria2.getVersion")), &results.at(0));
}

TEST_F(LiveEngine, ExecListMergesVersionAndSessionIntoOneObject)
{
    // ExecList merges the members of every result object into one object in call order. getVersion
    // gives enabledFeatures and version, then getSessionInfo gives sessionId, three members in
    // all.
    TVelmo2 client;
    client.Ac_getVersion();
    client.Ac_getSessionInfo();
    ASSERT_TRUE(client.ExecList());
    const JsonNode &merged = client.Q_Result();
    ASSERT_EQ(merged.count(), 3);
    EXPECT_EQ(merged.at(0).name(), QStringLiteral("enabledFeatures"));
    EXPECT_TRUE(merged.at(0).isArray());
    EXPECT_EQ(merged.at(1).name(), QStringLiteral("version"));
    EXPECT_EQ(merged.at(2).name(), QStringLiteral("sessionId"));
    EXPECT_FALSE(merged.at(2).text().isEmpty());
}

TEST_F(LiveEngine, LinkDownloadsCompletelyAndShowsInTellAll)
{
    const QByteArray content = randomBytes(300 * 1024);
    // The space in the file name checks that the served link and the saved file's name agree. It
    // is 300 KiB of random bytes, compared whole once the download completes.
    WriteFile(www() + QStringLiteral("/file one.bin"), content);
    const QString dir = downloads(QStringLiteral("link"));
    const QString link = files->url(QStringLiteral("file one.bin"));

    TVelmo2 client;
    client.Ac_addUri(link, options(dir), 0);
    ASSERT_TRUE(client.Exec());
    const QString gid = client.Q_Result().valueText(QStringLiteral("aria2.addUri"));
    // A gid from the engine is 16 characters long.
    ASSERT_EQ(gid.size(), 16);
    ASSERT_TRUE(waitForStatus(gid, QStringLiteral("complete")));
    EXPECT_EQ(ReadFile(dir + QStringLiteral("/file one.bin")), content);

    // The finished download is looked up in the stopped list, as the refresh would read it. Its
    // path is dir plus the file name, and both lengths equal the content's size.
    TDData record;
    ASSERT_TRUE(findInTellAll(QStringLiteral("aria2.tellStopped"), gid, record));
    EXPECT_EQ(record.List.status, QStringLiteral("complete"));
    EXPECT_FALSE(record.List.isbittorrent);
    EXPECT_EQ(record.List.title, QStringLiteral("file one.bin"));
    EXPECT_EQ(record.List.path, dir + QStringLiteral("/file one.bin"));
    EXPECT_EQ(record.List.uri, link);
    EXPECT_EQ(record.List.dir, dir);
    EXPECT_EQ(record.List.totalLength, content.size());
    EXPECT_EQ(record.List.completedLength, content.size());
}

TEST_F(LiveEngine, WebSeededTorrentsDownloadCompletely)
{
    // Two cases: a single-file torrent, and a multi-file torrent with a non-ASCII name and an
    // entry in a subfolder. files->url() is passed as the web seed, so the data is fetched from
    // the local HttpServer.
    struct Case
    {
        QString name;
        bool multiFile;
        QList<TorrentEntry> entries;
    } const cases[] = {
        {QStringLiteral("single.bin"), false, {{QString(), randomBytes(100 * 1024 + 17)}}},
        {QStringLiteral("Show 下载"),
         true,
         {{QStringLiteral("e1.bin"), randomBytes(40 * 1024 + 3)},
          {QStringLiteral("extra/e2.bin"), randomBytes(70 * 1024)},
          {QStringLiteral("e3.txt"), QByteArray("small")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        QByteArray torrent;
        if (c.multiFile) {
            // The payload is laid out under www/name, matching the paths the multi-file torrent
            // lists under its web seed.
            WriteTorrentPayload(www(), c.name, c.entries);
            torrent = MakeMultiFileTorrent(c.name, c.entries, files->url());
        } else {
            WriteFile(www() + QLatin1Char('/') + c.name, c.entries.first().content);
            torrent = MakeSingleFileTorrent(c.name, c.entries.first().content, files->url());
        }
        // The torrent file itself goes under the sandbox's t folder, outside www, and is handed to
        // the engine by path.
        const QString torrentFile = WriteFile(
            sandbox->root() + QStringLiteral("/t/") + c.name + QStringLiteral(".torrent"), torrent);
        const QString dir = downloads(QStringLiteral("torrent"));

        TVelmo2 client;
        JsonNode opts = options(dir);
        // Stop seeding at once, so the download ends as "complete".
        opts.addString(QStringLiteral("seed-time"), QStringLiteral("0"));
        client.Ac_addTorrent(torrentFile, opts);
        ASSERT_TRUE(client.Exec()) << client.Q_Error().toJson().toStdString();
        const QString gid = client.Q_Result().valueText(QStringLiteral("aria2.addTorrent"));
        ASSERT_EQ(gid.size(), 16) << client.Q_SourceJson().toJson().toStdString();
        ASSERT_TRUE(waitForStatus(gid, QStringLiteral("complete")))
            << status(gid).toJson().toStdString();

        // A single file is saved as dir/name. A multi-file torrent becomes the folder dir/name,
        // with its entries' paths below it.
        const QString root = dir + QLatin1Char('/') + c.name;
        if (c.multiFile) {
            for (const TorrentEntry &entry : c.entries)
                EXPECT_EQ(ReadFile(root + QLatin1Char('/') + entry.path), entry.content)
                    << entry.path.toStdString();
        } else {
            EXPECT_EQ(ReadFile(root), c.entries.first().content);
        }

        TDData record;
        ASSERT_TRUE(findInTellAll(QStringLiteral("aria2.tellStopped"), gid, record));
        EXPECT_TRUE(record.List.isbittorrent);
        EXPECT_EQ(record.List.title, c.name);
        EXPECT_EQ(record.List.path, root);
        // For a torrent the record's uri is not a link but root/gid.torrent.
        EXPECT_EQ(record.List.uri, root + QLatin1Char('/') + gid + QStringLiteral(".torrent"));
        EXPECT_EQ(record.List.completedLength, record.List.totalLength);
        EXPECT_GT(record.List.totalLength, 0);
    }
}

TEST_F(LiveEngine, ActiveDownloadPausesResumesAndIsRemoved)
{
    // A server of its own over the same www, limited to 64 KiB per second. A 4 MiB file then takes
    // about a minute, which keeps the download active while it is paused, resumed and removed.
    HttpServer slow(www());
    slow.setRateLimit(64 * 1024);
    WriteFile(www() + QStringLiteral("/slow.bin"), randomBytes(4 * 1024 * 1024));
    const QString dir = downloads(QStringLiteral("slow"));

    TVelmo2 client;
    client.Ac_addUri(slow.url(QStringLiteral("slow.bin")), options(dir), 0);
    ASSERT_TRUE(client.Exec());
    const QString gid = added(client);

    TDData record;
    // Waits until the active list shows some progress, so the pause below hits a download that has
    // started.
    ASSERT_TRUE(WaitFor(
        [&] {
            return findInTellAll(QStringLiteral("aria2.tellActive"), gid, record) &&
                   record.List.completedLength > 0;
        },
        30000));
    EXPECT_EQ(record.List.status, QStringLiteral("active"));
    EXPECT_EQ(record.List.totalLength, 4 * 1024 * 1024);
    EXPECT_LT(record.List.completedLength, record.List.totalLength);
    EXPECT_EQ(record.List.title, QStringLiteral("slow.bin"));

    // The same client is reused: each Exec sends only the calls queued since the previous one.
    // forcePause answers with the gid it paused.
    client.Ac_forcePause(gid);
    ASSERT_TRUE(client.Exec());
    EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("aria2.forcePause")), gid);
    // A paused download moves from the active list to the waiting list, with status "paused".
    ASSERT_TRUE(WaitFor(
        [&] { return findInTellAll(QStringLiteral("aria2.tellWaiting"), gid, record); }, 30000));
    EXPECT_EQ(record.List.status, QStringLiteral("paused"));

    client.Ac_unpause(gid);
    ASSERT_TRUE(client.Exec());
    ASSERT_TRUE(waitForStatus(gid, QStringLiteral("active")));

    // Removal as the list's clean-up sends it: forced removal, then the result.
    client.Ac_forceremove(gid);
    ASSERT_TRUE(client.Exec());
    ASSERT_TRUE(waitForStatus(gid, QStringLiteral("removed")));
    // Once the download is "removed", its result can be dropped. removeDownloadResult answers
    // "OK", and the gid leaves the stopped list.
    client.Ac_removeDownloadResult(gid);
    ASSERT_TRUE(client.Exec());
    EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("aria2.removeDownloadResult")),
              QStringLiteral("OK"));
    EXPECT_FALSE(findInTellAll(QStringLiteral("aria2.tellStopped"), gid, record));
}

TEST_F(LiveEngine, AdditionsQueuedTogetherGoOutAsOneBatch)
{
    TVelmo2 client;
    JsonNode opts = options(downloads(QStringLiteral("batch")));
    opts.addString(QStringLiteral("pause"), QStringLiteral("true"));
    client.Ac_addUri(files->url(QStringLiteral("never-1.bin")), opts, 0);
    client.Ac_addUri(files->url(QStringLiteral("never-2.bin")), opts, 0);
    // Both adds go out in one request. The results come back in call order, each named
    // "aria2.addUri", with two different gids.
    ASSERT_TRUE(client.Exec());
    ASSERT_EQ(client.Q_Result().count(), 2);
    const QString first = added(client, 0), second = added(client, 1);
    EXPECT_EQ(client.Q_Result().at(1).name(), QStringLiteral("aria2.addUri"));
    EXPECT_NE(first, second);

    TDData record;
    ASSERT_TRUE(findInTellAll(QStringLiteral("aria2.tellWaiting"), second, record));
    EXPECT_EQ(record.List.status, QStringLiteral("paused"));
    EXPECT_EQ(record.List.uri, files->url(QStringLiteral("never-2.bin")));

    // Both removals go in one batch. The second result's text is the second gid.
    client.Ac_forceremove(first);
    client.Ac_forceremove(second);
    ASSERT_TRUE(client.Exec());
    EXPECT_EQ(client.Q_Result().at(1).text(), second);
    // A paused download that never started leaves no result behind when removed.
    EXPECT_TRUE(
        WaitFor([&] { return !findInTellAll(QStringLiteral("aria2.tellWaiting"), second, record); },
                10000));
    // With a single call, ExecList gives its result itself, here the text "OK".
    client.Ac_purgeDownloadResult();
    ASSERT_TRUE(client.ExecList());
    EXPECT_EQ(client.Q_Result().text(), QStringLiteral("OK"));
}

TEST_F(LiveEngine, NoControlCharacterReachesTheEnginesSession)
{
    // The text after a control character would read as new option lines if it reached the session
    // file. Every case below must be refused before it is queued.
    const QString injected = QStringLiteral(" out=INJECTED.txt\n allow-overwrite=true");
    auto withOption = [](const QString &name, const QString &value) {
        JsonNode node;
        node.addString(name, value);
        return node;
    };
    JsonNode headers;
    // One header value with CR LF inside shows that elements of an array option are checked too,
    // not just plain strings.
    headers.child(QStringLiteral("header")).setArray();
    headers.child(QStringLiteral("header")).appendString(QStringLiteral("X-A: 1\r\nX-B: 2"));
    // Each case names the text the error must contain in field, and queues a call whose option or
    // link carries a control character (LF, CR, tab or DEL).
    struct Case
    {
        const char *what;
        std::function<void(TVelmo2 &)> queue;
        QString field;
    } const cases[] = {
        {"folder with a line break",
         [&](TVelmo2 &c) {
             c.Ac_addUri(
                 files->url(QStringLiteral("x.bin")),
                 withOption(QStringLiteral("dir"), downloads(QStringLiteral("a\n")) + injected), 0);
         },
         QStringLiteral("dir")},
        {"link with a line break",
         [&](TVelmo2 &c) {
             c.Ac_addUri(files->url(QStringLiteral("x.bin")) + QStringLiteral("\n") + injected,
                         options(downloads(QStringLiteral("b"))), 0);
         },
         QStringLiteral("链接")},
        {"torrent with a tab in its folder",
         [&](TVelmo2 &c) {
             c.Ac_addTorrent(sandbox->root() + QStringLiteral("/none.torrent"),
                             withOption(QStringLiteral("dir"), QStringLiteral("/tmp/a\tb")));
         },
         QStringLiteral("dir")},
        {"metalink with DEL in its name",
         [&](TVelmo2 &c) {
             c.Ac_addMetalink(sandbox->root() + QStringLiteral("/none.metalink"),
                              withOption(QStringLiteral("out"), QStringLiteral("a\x7f")));
         },
         QStringLiteral("out")},
        {"global option with a line break",
         [&](TVelmo2 &c) {
             c.AC_changeGlobalOption(withOption(QStringLiteral("dir"), QStringLiteral("/tmp\r")));
         },
         QStringLiteral("dir")},
        {"header list with a line break",
         [&](TVelmo2 &c) { c.Ac_addUri(files->url(QStringLiteral("x.bin")), headers, 0); },
         QStringLiteral("header")},
    };
    // Queueing throws std::runtime_error naming the field. Nothing is left in Q_Parem, so Exec has
    // nothing to send and returns false.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TVelmo2 client;
        QString message;
        try {
            c.queue(client);
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(message.contains(c.field)) << message.toStdString();
        EXPECT_EQ(client.Q_Parem().count(), 0);
        EXPECT_FALSE(client.Exec());
    }

    // A remembered upload whose gid would carry options of its own is not
    // written into the session; a well-formed one is.
    const QByteArray torrent = MakeSingleFileTorrent(QStringLiteral("kept.bin"), randomBytes(2000),
                                                     files->url(QStringLiteral("nowhere/")));
    const QString torrentFile =
        WriteFile(sandbox->root() + QStringLiteral("/t/kept.torrent"), torrent);
    const QString folder = downloads(QStringLiteral("kept"));
    // Of the three uploads, the first carries a line break and an option, and the second has
    // upper-case letters and a Z. Only the third, sixteen lower-case hexadecimal digits, is kept,
    // which leaves a count of 1.
    controller->RememberUpload(QStringLiteral("0123456789abcdef\n out=INJECTED.txt"), torrentFile,
                               folder);
    controller->RememberUpload(QStringLiteral("0123456789ABCDEZ"), torrentFile, folder);
    controller->RememberUpload(QStringLiteral("0123456789abcdef"), torrentFile, folder);
    EXPECT_EQ(controller->UploadList().count(), 1);
    // Records read from an older list are checked again before they are written.
    JsonNode list = controller->UploadList();
    // The planted record goes straight into the saved list, without passing RememberUpload.
    // LoadLists then reads it back, so it must be caught when the session is written.
    JsonNode &planted = list.add(QStringLiteral("fedcba9876543210\n out=INJECTED.txt"));
    planted.addString(QStringLiteral("file"), torrentFile);
    planted.addString(QStringLiteral("dir"), folder);
    ASSERT_TRUE(list.saveToFile(controller->UploadsPath));
    controller->LoadLists();

    // The restart writes the session anew from the remembered uploads. It is read back once the
    // engine is live again.
    ASSERT_TRUE(controller->RPC_ForceShutdown());
    ASSERT_TRUE(controller->RPC_ForceStart());
    ASSERT_TRUE(WaitFor([] { return controller->QSett.IsLive(); }, 20000));
    const QByteArray session = ReadFile(controller->SessionPath());
    EXPECT_TRUE(session.contains(" gid=0123456789abcdef\n")) << session.toStdString();
    // The only option names allowed in the kept upload's record.
    const QStringList known = {QStringLiteral("gid"), QStringLiteral("dir"),
                               QStringLiteral("check-integrity"), QStringLiteral("pause")};
    // The options of the remembered upload, up to the next download's link.
    QList<QByteArray> record, current;
    // A download in the session file starts with an unindented line, its link, and its options
    // follow as lines that begin with a space. current gathers those option lines. Each unindented
    // line closes the group gathered so far and checks it for the gid.
    QList<QByteArray> lines = session.split('\n');
    // The extra empty line closes the final group, which would otherwise never be checked.
    lines << QByteArray();
    for (const QByteArray &line : lines) {
        if (line.startsWith(' ')) {
            current << line;
            continue;
        }
        if (current.contains(" gid=0123456789abcdef"))
            record = current;
        current.clear();
    }
    EXPECT_GE(record.size(), 3);
    for (const QByteArray &line : record) {
        // The option name runs from after the leading space up to the '='. For " gid=…" it is
        // "gid".
        const QString name = QString::fromUtf8(line.mid(1, line.indexOf('=') - 1));
        EXPECT_TRUE(known.contains(name)) << line.toStdString();
    }
    EXPECT_FALSE(session.contains("INJECTED")) << session.toStdString();
    // Removes the kept upload from the engine and from the list, so it is not carried into later
    // starts.
    TVelmo2 client;
    client.Ac_forceremove(QStringLiteral("0123456789abcdef"));
    client.Exec();
    controller->ForgetUpload(QStringLiteral("0123456789abcdef"));
}

} // namespace
