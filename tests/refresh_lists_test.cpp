// A full refresh pass against an engine whose downloads move between its
// lists while the pass asks: every download is in the pass once, as it stood
// at one moment.
#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// The engine's three lists at one moment.
struct Moment
{
    QJsonArray active, waiting, stopped;
};

QJsonObject download(const char *gid, const char *status)
{
    return QJsonObject{{"gid", QLatin1String(gid)},
                       {"status", QLatin1String(status)},
                       {"totalLength", "1000"},
                       {"completedLength", "10"},
                       {"downloadSpeed", "0"},
                       {"uploadSpeed", "0"},
                       {"connections", "0"},
                       {"dir", "/tmp"},
                       {"errorCode", QLatin1String(qstrcmp(status, "error") ? "0" : "2")},
                       {"files", QJsonArray{QJsonObject{
                                     {"index", "1"},
                                     {"path", QStringLiteral("/tmp/%1.bin").arg(gid)},
                                     {"uris", QJsonArray{QJsonObject{
                                                  {"uri", QStringLiteral("http://127.0.0.1:9/%1")
                                                              .arg(QLatin1String(gid))},
                                                  {"status", "used"}}}}}}}};
}

// What the engine answers to one batch of calls at that moment.
QByteArray answer(const QByteArray &body, const Moment &moment)
{
    const QJsonObject request = QJsonDocument::fromJson(body).object();
    const auto resultOf = [&moment](const QString &method) -> QJsonValue {
        if (method == QLatin1String("aria2.tellActive"))
            return moment.active;
        if (method == QLatin1String("aria2.tellWaiting"))
            return moment.waiting;
        if (method == QLatin1String("aria2.tellStopped"))
            return moment.stopped;
        if (method == QLatin1String("aria2.getGlobalStat"))
            return QJsonObject{{"numActive", QString::number(moment.active.size())},
                               {"numWaiting", QString::number(moment.waiting.size())},
                               {"numStopped", QString::number(moment.stopped.size())},
                               {"numStoppedTotal", QString::number(moment.stopped.size())},
                               {"downloadSpeed", "0"},
                               {"uploadSpeed", "0"}};
        return QStringLiteral("OK");
    };
    QJsonValue result;
    if (request.value(QLatin1String("method")) == QLatin1String("system.multicall")) {
        QJsonArray results;
        for (const QJsonValue call : request.value(QLatin1String("params")).toArray().at(0).toArray())
            results.append(QJsonArray{resultOf(call.toObject().value(QLatin1String("methodName")).toString())});
        result = results;
    } else {
        result = resultOf(request.value(QLatin1String("method")).toString());
    }
    return QJsonDocument(QJsonObject{{"id", request.value(QLatin1String("id"))},
                                     {"jsonrpc", "2.0"},
                                     {"result", result}})
        .toJson(QJsonDocument::Compact);
}

class RefreshLists : public ::testing::Test
{
protected:
    RefreshLists()
        : standIn(sandbox.enginePath(), {QStringLiteral("--rpc-listen-port=%1").arg(engine.port())},
                  engine.listeningDescriptor())
    {
    }
    // Requests up to the first that asks for the active list are answered
    // at moment before, every later one at moment after.
    void moveBetweenRequests(const Moment &before, const Moment &after)
    {
        engine.setResponder([this, before, after](const HttpServer::Request &request) {
            const bool moved = activeAsked.load();
            if (request.body.contains("aria2.tellActive"))
                activeAsked = true;
            return HttpServer::CannedReply{200, answer(request.body, moved ? after : before)};
        });
    }
    Sandbox sandbox;
    HttpServer engine;
    StandInEngine standIn;
    std::atomic<bool> activeAsked{false};
};

// b.bin started and a.bin failed between the request for the active
// downloads and the one for the other lists.
TEST_F(RefreshLists, ADownloadThatMovesBetweenListsWhileAPassAsksIsInItOnce)
{
    Moment before, after;
    before.active = {download("00000000000000a1", "active")};
    before.waiting = {download("00000000000000b2", "waiting")};
    after.active = {download("00000000000000b2", "active")};
    after.stopped = {download("00000000000000a1", "error")};
    moveBetweenRequests(before, after);

    tRunExec controller;
    DownloadService service(controller);
    const DownloadService::Pass pass = service.refreshPass();
    ASSERT_TRUE(pass.live) << pass.failure.toStdString();
    ASSERT_FALSE(pass.leadingOnly);
    EXPECT_EQ(pass.rows.count(), 2);
    const ListRow *started = pass.rows.find(QStringLiteral("00000000000000b2"));
    const ListRow *failed = pass.rows.find(QStringLiteral("00000000000000a1"));
    ASSERT_NE(started, nullptr) << "a download that started meanwhile is missing";
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(started->status, QStringLiteral("active"));
    // It timed out: it waits to be tried again, and counts so.
    EXPECT_EQ(failed->status, DownloadService::RetryingState);
    EXPECT_EQ(pass.counts.of[StateCounts::All], 2);
    EXPECT_EQ(pass.counts.of[StateCounts::Active], 1);
    EXPECT_EQ(pass.counts.of[StateCounts::Retrying], 1);
    EXPECT_EQ(pass.counts.of[StateCounts::Failed], 0);

    // The lists were read at the later moment: the next second finds
    // nothing changed and reads the active downloads alone.
    const DownloadService::Pass next = service.refreshPass();
    ASSERT_TRUE(next.live) << next.failure.toStdString();
    EXPECT_TRUE(next.leadingOnly);
}

} // namespace
