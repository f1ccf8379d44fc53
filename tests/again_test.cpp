#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"
#include "support/Torrent.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The engine's own answer about a failed download, naming uri as its link.
QByteArray failedDownloadNaming(const QString &uri)
{
    JsonNode status;
    status.setObject();
    status.addString(QStringLiteral("gid"), QStringLiteral("00000000000000a1"));
    status.addString(QStringLiteral("status"), QStringLiteral("error"));
    JsonNode &file = status.add(QStringLiteral("files")).append();
    file.setObject();
    file.addString(QStringLiteral("index"), QStringLiteral("1"));
    JsonNode &link = file.add(QStringLiteral("uris")).append();
    link.setObject();
    link.addString(QStringLiteral("uri"), uri);
    link.addString(QStringLiteral("status"), QStringLiteral("used"));
    // tellStatus, getOption, getGlobalOption in one batch.
    return "{\"id\":\"1\",\"jsonrpc\":\"2.0\",\"result\":[[" +
           status.toUtf8(JsonNode::Layout::Compact) + "],[{}],[{}]]}";
}

// The adding methods the engine was asked for since request number from.
QStringList addsSince(const HttpServer &engine, int from)
{
    QStringList methods;
    const QList<HttpServer::Request> requests = engine.requests().mid(from);
    for (const HttpServer::Request &request : requests)
        for (const char *method : {"aria2.addUri", "aria2.addTorrent", "aria2.addMetalink"})
            if (request.body.contains(QByteArray("\"") + method + "\""))
                methods << QString::fromLatin1(method);
    return methods;
}

class DownloadAgain : public ::testing::Test
{
protected:
    DownloadAgain()
        : standIn(sandbox.enginePath(), {QStringLiteral("--rpc-listen-port=%1").arg(engine.port())},
                  engine.listeningDescriptor())
    {
        engine.setCannedReply({200, R"({"id":"1","jsonrpc":"2.0","result":"OK"})"});
    }
    Sandbox sandbox;
    HttpServer engine;
    StandInEngine standIn;
};

// A link the engine hands back is only ever added as a link: a path, however
// written, is never read and uploaded.
TEST_F(DownloadAgain, AnEnginesSourceIsOnlyEverAddedAsALink)
{
    const QByteArray torrent = MakeSingleFileTorrent(QStringLiteral("a.bin"), "abc",
                                                     QStringLiteral("http://127.0.0.1:1/"));
    const QString work = sandbox.root() + QStringLiteral("/work");
    WriteFile(work + QStringLiteral("/here.torrent"), torrent);
    WriteFile(sandbox.home() + QStringLiteral("/x"), torrent);
    WriteFile(work + QStringLiteral("/~/x"), torrent);
    const QString local = WriteFile(sandbox.root() + QStringLiteral("/secret.torrent"), torrent);
    const QString savedDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));

    struct Row
    {
        QString uri;
        QString added; // the one adding method expected, or none
    } rows[] = {
        {local, {}},
        {QStringLiteral("/etc/hostname"), {}},
        {QStringLiteral("file://") + local, {}},
        {QStringLiteral("~/x"), {}},
        {QStringLiteral("here.torrent"), {}},
        {QStringLiteral("http://127.0.0.1:9/a.bin"), QStringLiteral("aria2.addUri")},
    };
    tRunExec controller;
    DownloadService service(controller);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.uri.toStdString());
        engine.setCannedReply({200, failedDownloadNaming(row.uri)});
        const int before = engine.requestCount();
        const DownloadService::Outcome outcome =
            service.retry({{QStringLiteral("00000000000000a1"), QStringLiteral("a.bin")}});
        const QStringList adds = addsSince(engine, before);
        if (row.added.isEmpty()) {
            EXPECT_TRUE(adds.isEmpty()) << adds.join(u' ').toStdString();
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.text.contains(QStringLiteral("不是可以添加的链接")))
                << outcome.text.toStdString();
        } else {
            EXPECT_EQ(adds, QStringList{row.added});
        }
    }
    QDir::setCurrent(savedDir);
}

// The favourites name their source in the program's own records: only the
// program's copy in its torrent folder is uploaded from there.
TEST_F(DownloadAgain, AFavouriteUploadsOnlyTheProgramsOwnCopy)
{
    const QByteArray torrent = MakeSingleFileTorrent(QStringLiteral("a.bin"), "abc",
                                                     QStringLiteral("http://127.0.0.1:1/"));
    const QString store = sandbox.baseDir() + QStringLiteral("/Torrent");
    const QString own = WriteFile(store + QStringLiteral("/") + InfoHashOfTorrent(torrent) +
                                      QStringLiteral(".torrent"),
                                  torrent);
    const QString outside =
        WriteFile(sandbox.root() + QStringLiteral("/elsewhere.torrent"), torrent);
    // A link in the torrent folder to a file outside it is no copy of ours.
    ASSERT_TRUE(QFile::link(outside, store + QStringLiteral("/linked.torrent")));
    struct Row
    {
        QString url;
        QString added;
    } rows[] = {
        {own, QStringLiteral("aria2.addTorrent")},
        {outside, {}},
        {store + QStringLiteral("/linked.torrent"), {}},
        {store + QStringLiteral("/../../../../elsewhere.torrent"), {}},
        {QStringLiteral("/etc/hostname"), {}},
        {QStringLiteral("https://127.0.0.1:9/b.bin"), QStringLiteral("aria2.addUri")},
    };
    tRunExec controller;
    DownloadService service(controller);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        const int before = engine.requestCount();
        const DownloadService::Outcome outcome = service.downloadAgain(row.url, sandbox.root());
        const QStringList adds = addsSince(engine, before);
        if (row.added.isEmpty()) {
            EXPECT_TRUE(adds.isEmpty()) << adds.join(u' ').toStdString();
            EXPECT_FALSE(outcome.ok);
            EXPECT_FALSE(outcome.text.isEmpty());
        } else {
            EXPECT_EQ(adds, QStringList{row.added});
        }
    }
}

// What recovery queues when the engine would not take a download back is
// the engine's link: the next pass adds it as a link or not at all. Only a
// text from the command line, a second start or a drop names a file to upload.
TEST_F(DownloadAgain, AnEnginesLinkInTheQueueIsNeverAFile)
{
    const QByteArray torrent = MakeSingleFileTorrent(QStringLiteral("a.bin"), "abc",
                                                     QStringLiteral("http://127.0.0.1:1/"));
    const QString local = WriteFile(sandbox.home() + QStringLiteral("/.ssh/id_rsa.torrent"), torrent);
    struct Row
    {
        QString item; // the queued item, as JSON
        QString added;
    } rows[] = {
        {QStringLiteral(R"({"url":"%1","from":"engine"})").arg(local), {}},
        {QStringLiteral(R"({"url":"file://%1","from":"engine"})").arg(local), {}},
        {QStringLiteral(R"({"url":"http://127.0.0.1:9/c.bin","from":"engine"})"),
         QStringLiteral("aria2.addUri")},
        // The same path as the user's own text is an upload the user asked for.
        {QStringLiteral(R"("%1")").arg(local), QStringLiteral("aria2.addTorrent")},
    };
    tRunExec controller;
    DownloadService service(controller);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item.toStdString());
        JsonNode items;
        ASSERT_TRUE(items.parse(QStringLiteral(R"({"0":%1})").arg(row.item)));
        const int before = engine.requestCount();
        const DownloadService::Outcome outcome = service.addItems(items);
        const QStringList adds = addsSince(engine, before);
        if (row.added.isEmpty()) {
            EXPECT_TRUE(adds.isEmpty()) << adds.join(u' ').toStdString();
            EXPECT_FALSE(outcome.ok);
        } else {
            EXPECT_EQ(adds, QStringList{row.added});
        }
    }
}

} // namespace
