// The tracker-list subscription: what an entry may be, the bounded fetch,
// the last good list kept, the engine's "bt-tracker" holding exactly the
// good entries of a hostile list served by a local server (and nothing once
// no list is subscribed), and a list the engine missed given again.
#include "service/torrents/TrackerSubscription.h"
#include "support/LiveWindow.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "ui/DownloadDetailsWindow.h"

#include <QTableWidget>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(TrackerList, OnlyAnnounceAddressesPassAndEachOnce)
{
    const QByteArray hostile =
        "http://good.example/announce\r\n"
        "\n"
        "  https://good2.example:8443/announce  \n"
        "udp://tracker.example:6969/announce,udp://second.example:80/announce\n"
        "# a comment line\n"
        "udp://noport.example/announce\n"
        "javascript:alert(1)\n"
        "file:///etc/passwd\n"
        "wss://socket.example/announce\n"
        "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567\n"
        "http://sp ace.example/announce\n"
        "http://tab\t.example/announce\n"
        "http://ctl\x01.example/announce\n"
        "http://bidi\xe2\x80\xae.example/announce\n"
        "http://user:secret@cred.example/announce\n"
        "http:///nohost\n"
        "HTTP://GOOD.EXAMPLE/announce\n"
        "http://good.example/announce\n"
        "http://long.example/" +
        QByteArray(600, 'a') + "\n";
    const TrackerListCheck check = CheckTrackerLists({hostile});
    EXPECT_EQ(
        check.trackers,
        (QStringList{"http://good.example/announce", "https://good2.example:8443/announce",
                     "udp://tracker.example:6969/announce", "udp://second.example:80/announce"}));
    EXPECT_EQ(check.dropped, 12);

    // Too many: the first ones are kept, over all lists in order.
    QByteArray many;
    for (int i = 0; i < 250; ++i)
        many += "udp://t" + QByteArray::number(i) + ".example:6969/announce\n";
    const TrackerListCheck capped = CheckTrackerLists({hostile, many});
    ASSERT_EQ(capped.trackers.size(), MaxTrackers);
    EXPECT_EQ(capped.trackers[4], QStringLiteral("udp://t0.example:6969/announce"));
    EXPECT_EQ(capped.beyondCap, 250 - (MaxTrackers - 4));

    // The lists themselves: http and https only.
    EXPECT_TRUE(IsSubscriptionUrl(QStringLiteral("https://lists.example/trackers.txt")));
    for (const char *refused : {"udp://lists.example:80/x", "file:///tmp/list", "ftp://a.example/x",
                                "http://a.example/x\n", "javascript:x", ""})
        EXPECT_FALSE(IsSubscriptionUrl(QString::fromUtf8(refused))) << refused;
}

TEST(TrackerList, TheLastGoodListIsKeptWholeAndCheckedWhenRead)
{
    QTemporaryDir dir;
    const QString path = TrackersPath(dir.path());
    StoredTrackers stored;
    stored.trackers = {QStringLiteral("udp://a.example:1/announce"),
                       QStringLiteral("http://b.example/announce")};
    stored.sources = {QStringLiteral("http://127.0.0.1:1/list")};
    stored.fetchedAt = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(SaveTrackers(path, stored));
    const StoredTrackers read = LoadTrackers(path);
    EXPECT_EQ(read.trackers, stored.trackers);
    EXPECT_EQ(read.sources, stored.sources);
    EXPECT_EQ(read.fetchedAt.toSecsSinceEpoch(), stored.fetchedAt.toSecsSinceEpoch());
    // Altered by hand: what is not an announce address does not come back.
    WriteFile(path,
              R"({"trackers":["udp://a.example:1/announce","file:///etc/passwd","x\u0001y"]})");
    EXPECT_EQ(LoadTrackers(path).trackers,
              QStringList{QStringLiteral("udp://a.example:1/announce")});
    WriteFile(path, "not json");
    EXPECT_TRUE(LoadTrackers(path).trackers.isEmpty());

    // Each list's own copy comes back; a file from before the copies gives
    // every list it came from the whole list.
    stored.sources << QStringLiteral("http://127.0.0.1:2/other");
    stored.copies = {{stored.sources[0], {stored.trackers[0]}, stored.fetchedAt},
                     {stored.sources[1], {stored.trackers[1]}, stored.fetchedAt}};
    ASSERT_TRUE(SaveTrackers(path, stored));
    ASSERT_EQ(LoadTrackers(path).copies.size(), 2);
    EXPECT_EQ(LoadTrackers(path).copyOf(stored.sources[1])->trackers,
              QStringList{stored.trackers[1]});
    WriteFile(path, R"({"sources":["http://127.0.0.1:1/list"],)"
                    R"("trackers":["udp://a.example:1/announce","http://b.example/announce"]})");
    const StoredTrackers before = LoadTrackers(path);
    ASSERT_NE(before.copyOf(stored.sources[0]), nullptr);
    EXPECT_EQ(before.copyOf(stored.sources[0])->trackers, stored.trackers);
}

TEST(TrackerList, AFetchIsBoundedInSizeAndScheme)
{
    QTemporaryDir files;
    HttpServer server(files.path());
    WriteFile(files.path() + QStringLiteral("/list.txt"), "udp://a.example:1/announce\n");
    WriteFile(files.path() + QStringLiteral("/huge.txt"), QByteArray(MaxTrackerListBytes + 1, 'a'));
    const TrackerSubscription::Fetched ok = TrackerSubscription::Fetch(server.url("list.txt"));
    ASSERT_TRUE(ok.ok) << ok.error.toStdString();
    EXPECT_EQ(ok.body, QByteArray("udp://a.example:1/announce\n"));
    const TrackerSubscription::Fetched huge = TrackerSubscription::Fetch(server.url("huge.txt"));
    EXPECT_FALSE(huge.ok);
    EXPECT_TRUE(huge.error.contains(QStringLiteral("太大"))) << huge.error.toStdString();
    const TrackerSubscription::Fetched missing = TrackerSubscription::Fetch(server.url("none.txt"));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("404"))) << missing.error.toStdString();
    EXPECT_FALSE(TrackerSubscription::Fetch(QStringLiteral("file:///etc/passwd")).ok);
    // A redirect to another scheme is not followed.
    server.setRedirect("/elsewhere", "file:///etc/passwd");
    EXPECT_FALSE(TrackerSubscription::Fetch(server.url("elsewhere")).ok);

    // The program closing ends a slow list at once, well inside its time.
    const QByteArray slowBody(200000, 'a');
    WriteFile(files.path() + QStringLiteral("/slow.txt"), slowBody);
    server.setRateLimit(20000);
    std::thread closer([] {
        QThread::msleep(500);
        g_closing = true;
    });
    const TrackerSubscription::Fetched slow = TrackerSubscription::Fetch(server.url("slow.txt"));
    closer.join();
    g_closing = false;
    EXPECT_FALSE(slow.ok);
    EXPECT_TRUE(slow.error.contains(QStringLiteral("退出"))) << slow.error.toStdString();
    EXPECT_LT(server.bodyBytesSent(QStringLiteral("slow.txt")), slowBody.size());
}

// Without a window or an engine: what cannot be kept or done is said, and a
// job that fails still ends.
TEST(TrackerSubscriptionAlone, ReportsWhatCannotBeKeptOrDone)
{
    Sandbox sandbox;
    QTemporaryDir files;
    HttpServer server(files.path());
    WriteFile(files.path() + QStringLiteral("/list.txt"), "udp://a.example:1/announce\n");
    QDir().mkpath(sandbox.baseDir());
    TrackerSubscription subscription(sandbox.baseDir());

    // One list past the bound refuses them all; up to it is fine.
    QStringList many;
    for (int i = 0; i <= TrackerSubscription::MaxSubscriptions; ++i)
        many << server.url(QStringLiteral("list%1.txt").arg(i));
    QString error;
    EXPECT_FALSE(subscription.setUrls(many, &error));
    EXPECT_TRUE(error.contains(QString::number(TrackerSubscription::MaxSubscriptions)))
        << error.toStdString();
    EXPECT_TRUE(subscription.urls().isEmpty());
    many.removeLast();
    EXPECT_TRUE(subscription.setUrls(many));
    EXPECT_EQ(subscription.urls(), many);

    // The engine client cannot be made (aria2c nowhere to be found): the job
    // ends, with the reason as its status.
    ASSERT_TRUE(subscription.setUrls({server.url(QStringLiteral("list.txt"))}));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", sandbox.root().toUtf8());
    bool updated = false;
    QObject::connect(&subscription, &TrackerSubscription::updated, [&] { updated = true; });
    subscription.refresh();
    const bool ended = WaitFor([&] { return updated && !subscription.isFetching(); }, 30000);
    qputenv("PATH", path);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(subscription.statusText().contains(QStringLiteral("aria2c")))
        << subscription.statusText().toStdString();

    // Settings that cannot be written: the addresses are not said to be kept.
    QDir(sandbox.configHome()).removeRecursively();
    WriteFile(sandbox.configHome(), "not a folder");
    error.clear();
    EXPECT_FALSE(subscription.setUrls({server.url(QStringLiteral("other.txt"))}, &error));
    EXPECT_FALSE(error.isEmpty());
}

class TrackerSubscriptionTest : public LiveWindow
{
protected:
    TrackerSubscription *subscription()
    {
        return window->findChild<TrackerSubscription *>(QStringLiteral("trackerSubscription"));
    }
    bool fetch()
    {
        bool updated = false;
        const QMetaObject::Connection connection = QObject::connect(
            subscription(), &TrackerSubscription::updated, [&] { updated = true; });
        subscription()->refresh();
        // Also past a job that was under way.
        const bool done = WaitFor([&] { return updated && !subscription()->isFetching(); }, 30000);
        QObject::disconnect(connection);
        return done;
    }
    QString engineTrackers()
    {
        TVelmo2 client;
        client.Ac_getGlobalOption();
        return client.ExecList() ? client.Q_Result().valueText(QStringLiteral("bt-tracker"))
                                 : QStringLiteral("(no answer)");
    }
};

TEST_F(TrackerSubscriptionTest, TheEngineTakesTheGoodEntriesAndKeepsThemWhenAFetchFails)
{
    ASSERT_NE(subscription(), nullptr);
    WriteFile(files.path() + QStringLiteral("/trackers.txt"),
              "udp://tracker.example:6969/announce\n"
              "javascript:alert(1)\n"
              "http://good.example/announce\n"
              "file:///etc/passwd\n"
              "http://sp ace.example/announce\n"
              "http://good.example/announce\n"
              "https://other.example/announce\x01\n");
    QString refused;
    ASSERT_FALSE(subscription()->setUrls({QStringLiteral("file:///etc/passwd")}, &refused));
    EXPECT_TRUE(refused.contains(QStringLiteral("file:///etc/passwd"))) << refused.toStdString();
    ASSERT_TRUE(subscription()->setUrls({server->url(QStringLiteral("trackers.txt"))}));

    // A torrent that waits takes the list as well.
    const QByteArray content(50000, 'q');
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/t.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("t.bin"), content, QString()));
    DownloadService::AddRequest request;
    request.folder = folder;
    request.options.setObject();
    request.options.addString(QStringLiteral("pause"), QStringLiteral("true"));
    DownloadService::AddRequest::Item item{DownloadService::AddRequest::Kind::Torrent, torrent};
    item.from = DownloadService::AddRequest::Item::From::User;
    request.items.push_back(item);
    const QStringList gids = service->add(request).gids;
    ASSERT_EQ(gids.size(), 1);

    ASSERT_TRUE(fetch());
    const QString good =
        QStringLiteral("udp://tracker.example:6969/announce,http://good.example/announce");
    EXPECT_EQ(engineTrackers(), good);
    {
        TVelmo2 client;
        client.Ac_getOption(gids[0]);
        ASSERT_TRUE(client.ExecList());
        EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("bt-tracker")), good);
    }
    EXPECT_EQ(LoadTrackers(TrackersPath(runExec->QSett.BaseDir())).trackers,
              good.split(QLatin1Char(',')));
    // The details window's Tracker tab lists them, marked as subscribed.
    {
        DownloadDetailsWindow details(*service, gids[0], nullptr);
        QStringList shown;
        ASSERT_TRUE(WaitFor(
            [&] {
                shown.clear();
                for (int r = 0; r < details.trackers->rowCount(); ++r)
                    if (details.trackers->item(r, 0) && details.trackers->item(r, 1) &&
                        details.trackers->item(r, 1)->text().contains(QStringLiteral("订阅")))
                        shown << details.trackers->item(r, 0)->text();
                return shown.size() == 2;
            },
            10000));
        shown.sort();
        QStringList expected = good.split(QLatin1Char(','));
        expected.sort();
        EXPECT_EQ(shown, expected);
    }
    EXPECT_TRUE(subscription()->statusText().contains(QStringLiteral("已获取 2 个 Tracker")))
        << subscription()->statusText().toStdString();

    // The list goes away: the last good one stays, and the status says so.
    QFile::remove(files.path() + QStringLiteral("/trackers.txt"));
    ASSERT_TRUE(fetch());
    EXPECT_EQ(engineTrackers(), good);
    EXPECT_TRUE(subscription()->statusText().contains(QStringLiteral("失败")))
        << subscription()->statusText().toStdString();
    EXPECT_TRUE(subscription()->statusText().contains(QStringLiteral("上次")));
    EXPECT_EQ(LoadTrackers(TrackersPath(runExec->QSett.BaseDir())).trackers,
              good.split(QLatin1Char(',')));
    // So does a server that is not there at all.
    server->setAway(true);
    ASSERT_TRUE(fetch());
    EXPECT_EQ(engineTrackers(), good);

    // No subscription left: neither the engine, nor the waiting torrent, nor
    // the program folder keeps a list.
    ASSERT_TRUE(subscription()->setUrls({}));
    ASSERT_TRUE(fetch());
    EXPECT_EQ(engineTrackers(), QString());
    {
        TVelmo2 client;
        client.Ac_getOption(gids[0]);
        ASSERT_TRUE(client.ExecList());
        EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("bt-tracker")), QString());
    }
    EXPECT_TRUE(subscription()->current().trackers.isEmpty());
    EXPECT_FALSE(QFile::exists(TrackersPath(runExec->QSett.BaseDir())));
    EXPECT_FALSE(subscription()->statusText().contains(QStringLiteral("上次")))
        << subscription()->statusText().toStdString();
}

TEST_F(TrackerSubscriptionTest, EachListKeepsItsOwnCopyAndAPrivateTorrentTakesNone)
{
    ASSERT_NE(subscription(), nullptr);
    const QString a = QStringLiteral("udp://a.example:1/announce");
    const QString b = QStringLiteral("udp://b.example:2/announce");
    const QString newB = QStringLiteral("udp://b2.example:3/announce");
    WriteFile(files.path() + QStringLiteral("/a.txt"), a.toUtf8() + '\n');
    WriteFile(files.path() + QStringLiteral("/b.txt"), b.toUtf8() + '\n');
    const QString listA = server->url(QStringLiteral("a.txt"));
    const QString listB = server->url(QStringLiteral("b.txt"));
    ASSERT_TRUE(subscription()->setUrls({listA, listB}));

    // A public torrent and a private one, both waiting.
    auto addTorrent = [&](const QString &name, bool isPrivate) {
        const QString path = WriteFile(
            sandbox.root() + QLatin1Char('/') + name + QStringLiteral(".torrent"),
            MakeSingleFileTorrent(name, QByteArray(50000, 'p'), QString(), 16384, QString(),
                                  isPrivate));
        DownloadService::AddRequest request;
        request.folder = folder;
        request.options.setObject();
        request.options.addString(QStringLiteral("pause"), QStringLiteral("true"));
        DownloadService::AddRequest::Item item{DownloadService::AddRequest::Kind::Torrent, path};
        item.from = DownloadService::AddRequest::Item::From::User;
        request.items.push_back(item);
        return service->add(request).gids.value(0);
    };
    auto trackersOf = [&](const QString &gid) {
        TVelmo2 client;
        client.Ac_getOption(gid);
        return client.ExecList() ? client.Q_Result().valueText(QStringLiteral("bt-tracker"))
                                 : QStringLiteral("(no answer)");
    };
    const QString open = addTorrent(QStringLiteral("open"), false);
    const QString closed = addTorrent(QStringLiteral("closed"), true);
    ASSERT_FALSE(open.isEmpty());
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_TRUE(service->isPrivateTorrent(closed));
    EXPECT_FALSE(service->isPrivateTorrent(open));

    ASSERT_TRUE(fetch());
    EXPECT_EQ(engineTrackers(), a + QLatin1Char(',') + b);
    EXPECT_EQ(trackersOf(open), a + QLatin1Char(',') + b);
    EXPECT_EQ(trackersOf(closed), QString()) << "a private torrent took the subscribed trackers";
    // One added while the engine has the list does not take it either.
    const QString later = addTorrent(QStringLiteral("later"), true);
    ASSERT_FALSE(later.isEmpty());
    EXPECT_EQ(trackersOf(later), QString()) << "a new private torrent took the engine's trackers";
    EXPECT_EQ(trackersOf(addTorrent(QStringLiteral("public"), false)), a + QLatin1Char(',') + b);

    // One list is gone (404), the other changed: the gone one keeps its own
    // copy, the other is taken fresh.
    QFile::remove(files.path() + QStringLiteral("/a.txt"));
    WriteFile(files.path() + QStringLiteral("/b.txt"), newB.toUtf8() + '\n');
    ASSERT_TRUE(fetch());
    const QString status = subscription()->statusText();
    EXPECT_EQ(engineTrackers(), a + QLatin1Char(',') + newB) << status.toStdString();
    EXPECT_EQ(trackersOf(open), a + QLatin1Char(',') + newB);
    EXPECT_EQ(trackersOf(closed), QString());
    EXPECT_TRUE(status.contains(QStringLiteral("404")) && status.contains(QStringLiteral("上次")))
        << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("0 个"))) << status.toStdString();
    const StoredTrackers kept = LoadTrackers(TrackersPath(runExec->QSett.BaseDir()));
    ASSERT_NE(kept.copyOf(listA), nullptr);
    ASSERT_NE(kept.copyOf(listB), nullptr);
    EXPECT_EQ(kept.copyOf(listA)->trackers, QStringList{a});
    EXPECT_EQ(kept.copyOf(listB)->trackers, QStringList{newB});
    EXPECT_EQ(kept.trackers, (QStringList{a, newB}));
}

TEST_F(TrackerSubscriptionTest, AListTheEngineMissedIsGivenAgainNotFetchedAgain)
{
    ASSERT_NE(subscription(), nullptr);
    subscription()->setRetryDelays(200, 800);
    const QString list = files.path() + QStringLiteral("/trackers.txt");
    WriteFile(list, "udp://first.example:1/announce\n");
    ASSERT_TRUE(subscription()->setUrls({server->url(QStringLiteral("trackers.txt"))}));
    ASSERT_TRUE(fetch());
    ASSERT_EQ(engineTrackers(), QStringLiteral("udp://first.example:1/announce"));

    // The list gone and the engine too: the kept list did not reach it either.
    ASSERT_TRUE(runExec->RPC_ForceShutdown());
    QFile::remove(list);
    ASSERT_TRUE(fetch());
    EXPECT_FALSE(subscription()->statusText().contains(QStringLiteral("继续使用")))
        << subscription()->statusText().toStdString();
    EXPECT_TRUE(subscription()->statusText().contains(QStringLiteral("无法交给下载服务")));

    // A list fetched while the engine is away is given again, each wait
    // longer up to the bound, and not fetched again.
    WriteFile(list, "udp://second.example:2/announce\n");
    ASSERT_TRUE(fetch());
    EXPECT_TRUE(subscription()->statusText().contains(QStringLiteral("无法接收")))
        << subscription()->statusText().toStdString();
    const int requests = server->requestCount();
    ASSERT_TRUE(WaitFor([&] { return subscription()->nextRetryMs() == 800; }, 10000));
    IdleFor(2000);
    EXPECT_EQ(subscription()->nextRetryMs(), 800);
    WriteFile(list, "udp://third.example:3/announce\n");
    ASSERT_TRUE(runExec->RPC_ForceStart());
    ASSERT_TRUE(WaitFor([&] { return subscription()->nextRetryMs() == 200; }, 20000));
    EXPECT_EQ(engineTrackers(), QStringLiteral("udp://second.example:2/announce"));
    EXPECT_EQ(server->requestCount(), requests);
}

} // namespace
