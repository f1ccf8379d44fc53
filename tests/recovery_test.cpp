// Downloads that go on by themselves, against the real engine and a local
// server that goes away, fails, or has no such file.
#include "support/LiveWindow.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/DownloadListModel.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

class RecoveryTest : public LiveWindow
{
protected:
    // Files of random bytes on the server, name -> content.
    void offer(const QString &name, int size)
    {
        payloads.insert(name, offerRandom(name, size));
    }
    QStringList addLinks(const QStringList &names)
    {
        DownloadService::AddRequest request;
        request.appendToQueue = true;
        request.folder = folder;
        for (const QString &name : names)
            request.items.push_back({DownloadService::AddRequest::Kind::Link, server->url(name)});
        return service->add(request).gids;
    }
    // The engine's states of gids, in one request.
    QStringList states(const QStringList &gids)
    {
        TVelmo2 client;
        for (const QString &gid : gids)
            client.Ac_tellStatus(gid, {QStringLiteral("status")});
        client.Ac_getVersion(); // always a multicall: one result per call
        client.Exec();
        QStringList states;
        const JsonNode *reply = client.Q_SourceJson().find(QStringLiteral("result"));
        for (int i = 0; i < gids.size(); ++i) {
            const bool taken = reply && i < reply->count() && reply->at(i).isArray() &&
                               i < client.Q_Result().count();
            states << (taken ? client.Q_Result().at(i).valueText(QStringLiteral("status"))
                             : QString());
        }
        return states;
    }
    bool allIn(const QStringList &gids, const char *state)
    {
        return states(gids).count(QLatin1String(state)) == gids.size();
    }
    // Requests for name received between from and to.
    int requestsFor(const QString &name, qint64 from, qint64 to) const
    {
        int count = 0;
        for (const HttpServer::Request &request : server->requests())
            if (request.receivedAtMs >= from && request.receivedAtMs < to &&
                QString::fromUtf8(request.target).endsWith(name))
                ++count;
        return count;
    }
    int requestsBetween(qint64 from, qint64 to) const { return requestsFor(QString(), from, to); }

    QHash<QString, QByteArray> payloads;
};

TEST_F(RecoveryTest, TheServerGoesAwayAndEveryDownloadGoesOnWithinSecondsOfItsReturn)
{
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QStringLiteral("part%1.bin").arg(i, 2, 10, QLatin1Char('0'));
        offer(names.last(), 192 * 1024);
    }
    server->setRateLimit(48 * 1024);
    const QStringList gids = addLinks(names);
    ASSERT_EQ(gids.size(), 20);

    // Some bytes of the first ones are on the disk when the server goes.
    ASSERT_TRUE(WaitFor(
        [&] {
            TVelmo2 client;
            client.Ac_tellStatus(gids[0], {QStringLiteral("completedLength")});
            return client.ExecList() &&
                   client.Q_Result().valueText(QStringLiteral("completedLength")).toLongLong() >
                       32 * 1024;
        },
        20000));
    server->setAway(true);
    const qint64 awayAt = nowMs();
    ASSERT_TRUE(WaitFor([&] { return allIn(gids, "error"); }, 30000))
        << states(gids).join(QLatin1Char(' ')).toStdString();
    // The list says it waits, not that it failed, why, and when it is tried next.
    ASSERT_TRUE(WaitFor(
        [&] {
            return cell(gids[5], "status") == DownloadService::RetryingState &&
                   cell(gids[5], "reason").contains(QStringLiteral("重试："));
        },
        5000))
        << cell(gids[5], "status").toStdString() << " " << cell(gids[5], "reason").toStdString();
    EXPECT_EQ(window->DatalistJson.find(gids[5])->ico, 16);
    // Counted among those that wait to be tried again, not among the failed.
    auto filterText = [&](int filter) {
        auto *button = window->findChild<QAbstractButton *>(QStringLiteral("filter%1").arg(filter));
        return button ? button->text() : QString();
    };
    EXPECT_TRUE(WaitFor([&] { return filterText(StateCounts::Retrying).endsWith(QStringLiteral(" 20")); },
                        5000))
        << filterText(StateCounts::Retrying).toStdString();
    EXPECT_TRUE(filterText(StateCounts::Failed).endsWith(QStringLiteral(" 0")))
        << filterText(StateCounts::Failed).toStdString();

    // Away for a minute: nobody clicks anything.
    IdleFor(60000);
    for (const QString &gid : gids)
        EXPECT_NE(engineStatus(gid), QStringLiteral("complete")) << "the outage was too short";
    server->setAway(false);
    const qint64 backAt = nowMs();

    // Each goes on within 5 s: back in the engine's queue or running, under its own gid.
    QHash<QString, qint64> goneOnAt;
    WaitFor(
        [&] {
            const QStringList now = states(gids);
            for (int i = 0; i < gids.size(); ++i)
                if (now[i] != QLatin1String("error") && !now[i].isEmpty() &&
                    !goneOnAt.contains(gids[i]))
                    goneOnAt.insert(gids[i], nowMs());
            return goneOnAt.size() == gids.size();
        },
        15000);
    for (const QString &gid : gids) {
        ASSERT_TRUE(goneOnAt.contains(gid))
            << gid.toStdString() << " never went on: " << engineStatus(gid).toStdString() << " "
            << service->failureReason(gid).toStdString() << " " << [&] {
                   TVelmo2 client;
                   client.Ac_tellStatus(gid, {QStringLiteral("errorMessage")});
                   client.ExecList();
                   return client.Q_Result().toJson().toStdString();
               }();
        EXPECT_LE(goneOnAt.value(gid) - backAt, 5000) << gid.toStdString();
    }
    server->setRateLimit(0);
    ASSERT_TRUE(WaitFor([&] { return allIn(gids, "complete"); }, 120000))
        << states(gids).join(QLatin1Char(' ')).toStdString();
    for (const QString &name : names)
        EXPECT_EQ(ReadFile(folder + QLatin1Char('/') + name), payloads.value(name))
            << name.toStdString();
    // The first ones asked for after the return are the first of the old queue.
    QStringList firstAsked;
    for (const HttpServer::Request &request : server->requests()) {
        const QString name = QString::fromUtf8(request.target).mid(1);
        if (request.receivedAtMs >= backAt && !firstAsked.contains(name))
            firstAsked << name;
    }
    // The first asked again is the first of the old queue, then the next
    // ones in the engine's slots (which of them connects first is chance).
    ASSERT_GE(firstAsked.size(), 5);
    const std::string asked = firstAsked.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(firstAsked[0], names[0]) << asked;
    QStringList next = firstAsked.mid(1, 4);
    next.sort();
    EXPECT_EQ(next, names.mid(1, 4)) << asked;

    // The partial file was kept: the first asked again from where it stood.
    bool resumedFromItsBytes = false;
    for (const HttpServer::Request &request : server->requests())
        if (request.receivedAtMs >= backAt && request.target.endsWith(names[0].toUtf8()) &&
            request.header("Range").startsWith("bytes=") &&
            !request.header("Range").startsWith("bytes=0-"))
            resumedFromItsBytes = true;
    EXPECT_TRUE(resumedFromItsBytes);
    // While away nothing reached the server, and the records stayed the downloads' own.
    EXPECT_EQ(requestsBetween(awayAt + 1000, backAt), 0);
    std::lock_guard lock(runExec->HistoryLock);
    for (int i = 0; i < gids.size(); ++i) {
        const JsonNode *record = runExec->HistoryDownList().find(gids[i]);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->valueText(QStringLiteral("url")), server->url(names[i]));
    }
}

TEST_F(RecoveryTest, AFailingServerIsAskedAHandfulOfTimesAMinuteAndTheDownloadsFinishAfter)
{
    const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"),
                            QStringLiteral("c.bin")};
    for (const QString &name : names)
        offer(name, 64 * 1024);
    server->setCannedReply({503, QByteArray("busy"), "text/plain"});
    const QStringList gids = addLinks(names);
    ASSERT_EQ(gids.size(), 3);
    ASSERT_TRUE(WaitFor([&] { return allIn(gids, "error"); }, 20000));
    const qint64 failedAt = nowMs();
    ASSERT_TRUE(
        WaitFor([&] { return cell(gids[0], "reason").contains(QStringLiteral("503")); }, 5000))
        << cell(gids[0], "reason").toStdString();

    IdleFor(30000);
    // The back-off (5 s, then 10 s, ... one download at a time) asks twice in 30 s.
    const int asked = requestsBetween(failedAt, nowMs());
    EXPECT_GE(asked, 1);
    EXPECT_LE(asked, 3);

    server->serveFiles();
    ASSERT_TRUE(WaitFor([&] { return allIn(gids, "complete"); }, 60000))
        << states(gids).join(QLatin1Char(' ')).toStdString();
    for (const QString &name : names)
        EXPECT_EQ(ReadFile(folder + QLatin1Char('/') + name), payloads.value(name));
}

TEST_F(RecoveryTest, AMissingFileIsNotTriedAgainAndTheListAndDetailsSayWhy)
{
    const QStringList gids = addLinks({QStringLiteral("missing.bin")});
    ASSERT_EQ(gids.size(), 1);
    const QString gid = gids[0];
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "reason").contains(QStringLiteral("404")); }, 15000))
        << cell(gid, "reason").toStdString();
    // Past the first back-off: still one request, still the same failed download.
    IdleFor(8000);
    EXPECT_EQ(requestsFor(QStringLiteral("missing.bin"), 0, nowMs()), 1);
    EXPECT_EQ(engineStatus(gid), QStringLiteral("error"));
    EXPECT_FALSE(service->recovery().waitsForRetry(gid));

    // The list's state column and the details window give the reason.
    const QAbstractItemModel *model = window->lv_downlist->model();
    bool shown = false;
    for (int row = 0; row < model->rowCount(); ++row)
        shown = shown || model->index(row, DownloadListModel::Status)
                             .data()
                             .toString()
                             .contains(QStringLiteral("没有这个文件"));
    EXPECT_TRUE(shown);
    window->selectGidForMenu(gid, QStringLiteral("error"));
    window->PopupMenuCommand(QStringLiteral("itemView"));
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    EXPECT_TRUE(WaitFor(
        [&] { return details->overview(QStringLiteral("错误")).contains(QStringLiteral("404")); },
        5000))
        << details->overview(QStringLiteral("错误")).toStdString();
    details->close();
}

} // namespace

namespace {

// A download that fails before its first byte goes on as a new start: a file
// of its name that the user keeps in the folder stays as it was, and every
// header the download had goes with it again.
TEST_F(RecoveryTest, AFailureBeforeTheFirstByteLeavesTheUsersFileAndKeepsItsHeaders)
{
    offer(QStringLiteral("notes.txt"), 48 * 1024);
    const QByteArray users("the user's own notes\n");
    server->setCannedReply({503, QByteArray("busy"), "text/plain"});
    DownloadService::DialogAddition addition;
    addition.links = server->url(QStringLiteral("notes.txt"));
    addition.folder = folder;
    addition.sortIntoCategories = false;
    addition.options.cookie = QStringLiteral("sid=k33p");
    addition.options.referer = server->url(QStringLiteral("page.html"));
    addition.options.headers = {QStringLiteral("X-Trace: 7")};
    ASSERT_TRUE(service->addFromDialog(addition).ok) << messages.last().toStdString();
    const QString gid = lastGid();
    // The user's file comes into the folder once the download was added:
    // before, the dialog would have asked about it.
    WriteFile(folder + QStringLiteral("/notes.txt"), users);
    ASSERT_TRUE(WaitFor([&] { return allIn({gid}, "error"); }, 20000));
    const qint64 failedAt = nowMs();
    server->serveFiles();
    ASSERT_TRUE(WaitFor([&] { return allIn({gid}, "complete"); }, 60000))
        << states({gid}).join(u' ').toStdString();

    EXPECT_EQ(ReadFile(folder + QStringLiteral("/notes.txt")), users);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/notes.1.txt")), payloads.value(QStringLiteral("notes.txt")));
    int again = 0;
    for (const HttpServer::Request &request : server->requests()) {
        if (request.receivedAtMs < failedAt || request.method != "GET")
            continue;
        ++again;
        EXPECT_EQ(request.header("Cookie"), QByteArray("sid=k33p"));
        EXPECT_EQ(request.header("X-Trace"), QByteArray("7"));
        EXPECT_EQ(request.header("Referer"), server->url(QStringLiteral("page.html")).toUtf8());
    }
    EXPECT_GE(again, 1);
}

} // namespace
