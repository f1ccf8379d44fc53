// The record of every download as the window shows it: finished downloads
// that outlive an engine restart, their menu, the history window.
#include "rpc/ZirorA.h"
#include "service/wayin/Forwarding.h"
#include "support/LiveWindow.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/HistoryWindow.h"
#include "ui/Messages.h"
#include "ui/window/aindex.h"

#include "ui/PresentQuestion.h"
#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

namespace {

class RecordsWindow : public LiveWindow
{
protected:
    void SetUp() override
    {
        WriteFile(files.path() + QStringLiteral("/small.bin"), QByteArray(64 * 1024, 's'));
        WriteFile(files.path() + QStringLiteral("/other.bin"), QByteArray(32 * 1024, 'o'));
        LiveWindow::SetUp();
    }
    qint64 shownCount(int filter) const
    {
        return window->stateFilter->button(filter)->text().section(QLatin1Char(' '), 1).toLongLong();
    }
    bool finished(const QString &gid) const
    {
        const QString status = cell(gid, "status");
        return status == QLatin1String("complete") || status == QLatin1String("done");
    }
    // Adds the file and waits until the list shows it finished; its gid.
    QString download(const QString &name)
    {
        window->AddDownloads(server->url(name), QString(), folder);
        const QString gid = lastGid();
        EXPECT_TRUE(WaitFor([&] { return finished(gid); }, 30000)) << name.toStdString();
        return gid;
    }
    // Adds link into into, slowed down, and pauses it once half of size is
    // there; its gid and the bytes it has.
    std::pair<QString, qint64> pausedHalfWay(const QString &link, const QString &into, qint64 size)
    {
        server->setRateLimit(256 * 1024);
        window->AddDownloads(link, QString(), into);
        const QString gid = lastGid();
        const auto completed = [&] {
            TVelmo2 client;
            client.Ac_tellStatus(gid);
            return client.ExecList()
                       ? client.Q_Result().valueText(QStringLiteral("completedLength")).toLongLong()
                       : -1;
        };
        EXPECT_TRUE(WaitFor([&] { return completed() >= size / 2; }, 30000));
        EXPECT_TRUE(service->pause(gid).ok);
        EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("paused"); }, 10000));
        return {gid, completed()};
    }
    bool remembered(const QString &gid) const
    {
        const ListRow *row = window->DatalistJson.find(gid);
        return row && row->remembered;
    }
};

} // namespace

TEST_F(RecordsWindow, AFinishedDownloadOutlivesAnEngineRestart)
{
    const QString gid = download(QStringLiteral("small.bin"));
    ASSERT_FALSE(gid.isEmpty());
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    // The engine no longer knows it; the list, its count and the history do.
    ASSERT_TRUE(WaitFor([&] { return remembered(gid); }, 20000));
    EXPECT_EQ(engineStatus(gid), QString());
    EXPECT_EQ(cell(gid, "status"), QStringLiteral("complete"));
    EXPECT_EQ(cell(gid, "dir"), folder);
    EXPECT_TRUE(WaitFor([&] { return shownCount(StateCounts::Finished) == 1; }, 5000));
    EXPECT_EQ(shownCount(StateCounts::All), 1);

    window->ShowHistoryWindow();
    HistoryWindow *history = window->historyWindow;
    ASSERT_TRUE(history);
    history->searchField->setText(QStringLiteral("SMALL"));
    history->search();
    ASSERT_EQ(history->model->rowCount(), 1);
    const DownloadRecord &record = history->model->record(0);
    EXPECT_EQ(record.gid, gid);
    EXPECT_EQ(record.folder, folder);
    EXPECT_EQ(record.links.value(0), server->url(QStringLiteral("small.bin")));
    EXPECT_EQ(record.state, QStringLiteral("complete"));
    EXPECT_GT(record.finishedAt, 0);
    EXPECT_EQ(record.totalLength, 64 * 1024);
    history->searchField->setText(QStringLiteral("nothing-like-it"));
    history->search();
    EXPECT_EQ(history->model->rowCount(), 0);
    // Its menu offers what still makes sense, not the engine's details.
    window->selectGidForMenu(gid, QStringLiteral("complete"));
    const JsonNode menu = window->DownloadMenuEntries(gid, QStringLiteral("complete"));
    EXPECT_TRUE(menu.find(QStringLiteral("itemRetry")));
    EXPECT_TRUE(menu.find(QStringLiteral("itemDfile")));
    EXPECT_TRUE(menu.find(QStringLiteral("itemRemove")));
    EXPECT_FALSE(menu.find(QStringLiteral("itemView")));
    EXPECT_FALSE(menu.find(QStringLiteral("itemStop")));
    EXPECT_TRUE(service->locate(gid).ok);
    EXPECT_EQ(service->locate(gid).path, folder + QStringLiteral("/small.bin"));
}

TEST_F(RecordsWindow, RemovedFromTheListIsForgottenByTheListOnly)
{
    const QString done = download(QStringLiteral("small.bin"));
    const QString kept = download(QStringLiteral("other.bin"));
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor([&] { return remembered(done) && remembered(kept); }, 20000));
    // "删除": gone from the list, for good, still in the history; the file stays.
    EXPECT_TRUE(service->remove(done).ok);
    ASSERT_TRUE(WaitFor([&] { return rowOf(done) < 0; }, 10000));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/small.bin")));
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor([&] { return remembered(kept); }, 20000));
    EXPECT_LT(rowOf(done), 0);
    const auto record = records->find(QStringLiteral("local"), done);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->listed);

    // "彻底删除下载(包括文件)": the file the record names goes.
    const DownloadService::RemovalQuestion plan =
        service->planRemovalWithFiles(kept, QStringLiteral("other.bin"));
    EXPECT_TRUE(service->removeWithFiles(plan).ok);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/other.bin")));
    ASSERT_TRUE(WaitFor([&] { return rowOf(kept) < 0; }, 10000));
}

TEST_F(RecordsWindow, RemovingARememberedDownloadKeepsAFileAnotherDownloadLists)
{
    const QString first = download(QStringLiteral("small.bin"));
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor([&] { return remembered(first); }, 20000));
    // The same file again, paused in the engine: it lists the same path.
    QFile::remove(folder + QStringLiteral("/small.bin.aria2"));
    TVelmo2 client;
    JsonNode options;
    options.setObject();
    options.addString(QStringLiteral("dir"), folder);
    options.addString(QStringLiteral("pause"), QStringLiteral("true"));
    // Named before it starts, so that the engine lists its path.
    options.addString(QStringLiteral("out"), QStringLiteral("small.bin"));
    client.Ac_addUri(server->url(QStringLiteral("small.bin")), options, -1);
    ASSERT_TRUE(client.Exec());
    const DownloadService::RemovalQuestion plan =
        service->planRemovalWithFiles(first, QStringLiteral("small.bin"));
    EXPECT_TRUE(plan.question.contains(folder + QStringLiteral("/small.bin")))
        << plan.question.toStdString();
    service->removeWithFiles(plan);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/small.bin")));
}

TEST_F(RecordsWindow, ARememberedDownloadIsFetchedAgainWithItsFolder)
{
    const QString gid = download(QStringLiteral("small.bin"));
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor([&] { return remembered(gid); }, 20000));
    QFile::remove(folder + QStringLiteral("/small.bin"));
    EXPECT_TRUE(service->retry({{gid, QStringLiteral("small.bin")}}).ok);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(folder + QStringLiteral("/small.bin")).size() == 64 * 1024; },
                        30000));
    // The old row makes way for the new download.
    ASSERT_TRUE(WaitFor([&] { return rowOf(gid) < 0; }, 10000));
}

TEST_F(RecordsWindow, HistoryExportAndImportGoThroughTheOneDoor)
{
    window->AddDownloads(server->url(QStringLiteral("small.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_TRUE(WaitFor([&] { return finished(gid); }, 30000));
    window->ShowHistoryWindow();
    HistoryWindow *history = window->historyWindow;
    ASSERT_TRUE(history);
    history->search();
    ASSERT_EQ(history->model->rowCount(), 1);
    const QString list = sandbox.root() + QStringLiteral("/list.txt");
    std::optional<bool> exported;
    QObject::connect(history, &HistoryWindow::exportFinished, [&](bool ok) { exported = ok; });
    history->exportTo(list, false);
    ASSERT_TRUE(WaitFor([&] { return exported.has_value(); }, 30000));
    ASSERT_TRUE(*exported) << messages.last().toStdString();
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(server->url(QStringLiteral("small.bin")) + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  dir=") + folder)) << text.toStdString();

    // Read back into another folder: the engine gets the list's own options.
    const QString elsewhere = sandbox.root() + QStringLiteral("/elsewhere");
    const QString other = server->url(QStringLiteral("other.bin")) + QStringLiteral("\n  dir=") +
                          elsewhere + QStringLiteral("\n  split=3\n  out=renamed.bin\n");
    // A folder outside the download folder only when the user agrees to it by name.
    const DownloadService::Outcome unasked = service->importList(other);
    EXPECT_FALSE(unasked.ok);
    EXPECT_TRUE(unasked.text.contains(elsewhere)) << unasked.text.toStdString();
    const QString otherList = WriteFile(sandbox.root() + QStringLiteral("/other.txt"), other.toUtf8());
    messages.answer = false;
    history->importFrom(otherList);
    EXPECT_TRUE(messages.last().contains(elsewhere)) << messages.last().toStdString();
    IdleFor(1500);
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    messages.answer = true;
    history->importFrom(otherList);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(elsewhere + QStringLiteral("/renamed.bin")).size() == 32 * 1024; },
                        30000));
    // A hostile list adds nothing at all.
    const auto engineTotal = [] {
        TVelmo2 client;
        client.Ac_getGlobalStat();
        if (!client.ExecList())
            return qint64(-1);
        const JsonNode &stat = client.Q_Result();
        return stat.valueText(QStringLiteral("numActive")).toLongLong() +
               stat.valueText(QStringLiteral("numWaiting")).toLongLong() +
               stat.valueText(QStringLiteral("numStoppedTotal")).toLongLong();
    };
    const qint64 before = engineTotal();
    const DownloadService::Outcome refused = service->importList(
        server->url(QStringLiteral("small.bin")) + QStringLiteral("\n  on-download-complete=/bin/true\n"));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.text.contains(QStringLiteral("第 2 行"))) << refused.text.toStdString();
    EXPECT_EQ(engineTotal(), before);

    // Every control of the history window a user can reach says what it is.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *item) {
        if (item->state().focusable && !item->state().invisible)
            EXPECT_FALSE(item->text(QAccessible::Name).isEmpty())
                << "role " << item->role() << " "
                << (item->object() ? item->object()->objectName().toStdString() : std::string());
        for (int i = 0; i < item->childCount(); ++i)
            if (QAccessibleInterface *child = item->child(i))
                walk(child);
    };
    walk(QAccessible::queryAccessibleInterface(history));
}

namespace {

std::atomic<qint64> g_largestRequest{0};

void NoteRequest(const QByteArray &body)
{
    qint64 seen = g_largestRequest;
    while (body.size() > seen && !g_largestRequest.compare_exchange_weak(seen, body.size())) {
    }
}

qint64 EngineTotal()
{
    TVelmo2 client;
    client.Ac_getGlobalStat();
    if (!client.ExecList())
        return -1;
    const JsonNode &stat = client.Q_Result();
    return stat.valueText(QStringLiteral("numActive")).toLongLong() +
           stat.valueText(QStringLiteral("numWaiting")).toLongLong() +
           stat.valueText(QStringLiteral("numStoppedTotal")).toLongLong();
}

} // namespace

// A list larger than the engine takes in one request goes in several, each
// under its limit: every download of it is added and recorded.
TEST_F(RecordsWindow, AListLargerThanOneRequestIsSentInParts)
{
    constexpr int Count = 3000;
    const QString tail(900, QLatin1Char('p'));
    QString list;
    for (int i = 0; i < Count; ++i)
        list += server->url(QStringLiteral("later-%1-").arg(i) + tail) + QStringLiteral("\n  pause=true\n");
    ASSERT_GT(list.toUtf8().size(), TVelmo2::EngineRequestLimit);
    const qint64 before = EngineTotal();
    ASSERT_GE(before, 0);
    g_largestRequest = 0;
    TVelmo2::SetRequestObserver(&NoteRequest);
    const DownloadService::Outcome outcome = service->importList(list);
    TVelmo2::SetRequestObserver(nullptr);
    ASSERT_TRUE(outcome.ok) << outcome.text.left(300).toStdString();
    EXPECT_LT(g_largestRequest.load(), TVelmo2::EngineRequestLimit);
    EXPECT_EQ(EngineTotal(), before + Count);
    ASSERT_TRUE(service->records()->flush());
    RecordStore::Query later;
    later.text = QStringLiteral("later-");
    EXPECT_EQ(service->records()->search(later).total, Count);
}

// A download stopped half way and given a new link goes on from there,
// whether the engine still holds it (paused) or has given up on it (failed).
TEST_F(RecordsWindow, ANewLinkFetchesOnlyTheRest)
{
    const QByteArray content = [] {
        QByteArray bytes(2 * 1024 * 1024, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7 + i / 4096) & 0xff);
        return bytes;
    }();
    const struct
    {
        const char *what;
        bool failed, resume;
        const char *name;
    } cases[] = {{"paused", false, true, "big.bin"},
                 {"paused, left paused", false, false, "kept.bin"},
                 {"failed", true, true, "gone.bin"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool failed = c.failed;
        const QString name = QLatin1String(c.name);
        const QString copy = name + QStringLiteral(".mirror");
        WriteFile(files.path() + QLatin1Char('/') + name, content);
        WriteFile(files.path() + QLatin1Char('/') + copy, content);
        const auto [gid, half] = pausedHalfWay(server->url(name), folder, content.size());
        ASSERT_FALSE(testing::Test::HasFailure());
        if (failed) {
            // The server loses the file: the download fails, its part kept.
            QFile::remove(files.path() + QLatin1Char('/') + name);
            ASSERT_TRUE(service->resume(gid).ok);
            ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("error"); }, 30000));
        }
        // As "更换链接…" does it: a paused download goes on by itself, or,
        // asked not to, says that it waits to be resumed.
        const int said = messages.texts.size();
        window->ReplaceLink(gid, server->url(copy), c.resume);
        if (c.resume) {
            EXPECT_EQ(messages.texts.size(), said) << messages.last().toStdString();
        } else {
            EXPECT_TRUE(messages.last().contains(QStringLiteral("继续下载"))) << messages.last().toStdString();
            IdleFor(1500);
            EXPECT_EQ(engineStatus(gid), QStringLiteral("paused"));
            ASSERT_TRUE(service->resume(gid).ok);
        }
        const QString target = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(WaitFor(
            [&] {
                QFile file(target);
                return !QFileInfo::exists(target + QStringLiteral(".aria2")) &&
                       file.open(QIODevice::ReadOnly) && file.readAll() == content;
            },
            30000))
            << [&] {
                   TVelmo2 client;
                   client.Ac_tellStatus(gid);
                   client.ExecList();
                   return client.Q_Result().toJson().toStdString();
               }();
        // The new link sent only what was missing. A download the engine gave
        // up on goes on as a new one, whose first request the engine sends
        // without a range (it learns the size from the answer): that one
        // may carry the head of the file again, the whole stays intact.
        if (!failed)
            EXPECT_LE(server->bodyBytesSent(copy), content.size() - half + 256 * 1024)
                << "half was " << half;
    }
}

// The browser hands over a file the list already holds, paused, under the
// same name and size: the user is asked, and "yes" gives the paused download
// the new link, which sends only the rest; "no" adds the file as a download
// of its own. A browser item of another size is added without a question.
// A failed download of that name and size is offered the link as well.
TEST_F(RecordsWindow, TheBrowserHandingOverAHeldFileOffersItsLinkToThatDownload)
{
    const QByteArray content(2 * 1024 * 1024, 'b');
    const QString name = QStringLiteral("held.bin");
    WriteFile(files.path() + QLatin1Char('/') + name, content);
    for (const QString &mirror : {QStringLiteral("held-yes.bin"), QStringLiteral("held-no.bin"),
                                  QStringLiteral("held-other.bin")})
        WriteFile(files.path() + QLatin1Char('/') + mirror, content);
    // A folder of its own: the browser's items go to the download folder,
    // where a file of that name must not be the held one.
    const QString heldFolder = folder + QStringLiteral("/held");
    const auto [gid, half] = pausedHalfWay(server->url(name), heldFolder, content.size());
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("paused"); }, 10000));
    // The browser hands over file under the name out, of that size.
    const auto handOver = [&](const QString &file, const QString &out, qint64 size) {
        const QString item =
            QStringLiteral(R"({"0":{"url":"%1","out":"%2","header":[],"size":%3,"from":"browser"}})")
                .arg(server->url(file), out)
                .arg(size);
        window->ReceiveForwardedRecord(ForwardingRecord(item));
    };
    const auto hand = [&](const QString &file, qint64 size) { handOver(file, name, size); };
    const int rows = window->DatalistJson.count();

    // "Yes": the paused download goes on from the new link; nothing is added.
    // The old link is gone, so only the new one can finish it.
    ASSERT_TRUE(QFile::remove(files.path() + QLatin1Char('/') + name));
    hand(QStringLiteral("held-yes.bin"), content.size());
    EXPECT_TRUE(messages.contains(QStringLiteral("同名、同大小")));
    server->setRateLimit(0);
    const QString target = heldFolder + QLatin1Char('/') + name;
    ASSERT_TRUE(WaitFor(
        [&] {
            QFile file(target);
            return cell(gid, "status") != QLatin1String("paused") &&
                   !QFileInfo::exists(target + QStringLiteral(".aria2")) &&
                   file.open(QIODevice::ReadOnly) && file.readAll() == content;
        },
        30000));
    EXPECT_GT(server->bodyBytesSent(QStringLiteral("held-yes.bin")), 0);
    EXPECT_LE(server->bodyBytesSent(QStringLiteral("held-yes.bin")),
              content.size() - half + 256 * 1024)
        << "half was " << half;
    IdleFor(1500);
    EXPECT_EQ(window->DatalistJson.count(), rows);

    // Another held download, paused again at a part of it.
    server->setRateLimit(256 * 1024);
    const QString second = QStringLiteral("held2.bin");
    WriteFile(files.path() + QLatin1Char('/') + second, content);
    window->AddDownloads(server->url(second), QString(), heldFolder + QStringLiteral("2"));
    const QString gid2 = lastGid();
    ASSERT_TRUE(WaitFor([&] { return cell(gid2, "size").toLongLong() == content.size(); }, 30000));
    ASSERT_TRUE(service->pause(gid2).ok);
    ASSERT_TRUE(WaitFor([&] { return cell(gid2, "status") == QLatin1String("paused"); }, 10000));
    const auto handSecond = [&](const QString &file, qint64 size) { handOver(file, second, size); };
    // Another size: not the same file, no question, a new download.
    messages.texts.clear();
    handSecond(QStringLiteral("held-other.bin"), content.size() + 1);
    EXPECT_FALSE(messages.contains(QStringLiteral("同名、同大小")));
    ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == rows + 2; }, 20000));
    // "No": asked, and added as a download of its own; the held one stays.
    // Its file is the one the download above writes: asked about that too,
    // it goes under a new name.
    messages.answer = false;
    SetPresentHook([](const DownloadService::Present &) {
        return PresentAnswer{PresentAnswer::NewName, false};
    });
    handSecond(QStringLiteral("held-no.bin"), content.size());
    EXPECT_TRUE(messages.contains(QStringLiteral("同名、同大小")));
    ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == rows + 3; }, 20000));
    SetPresentHook(nullptr);
    EXPECT_EQ(cell(gid2, "status"), QStringLiteral("paused"));

    // A failed one of that name and size is offered the link too, and goes on.
    {
        const QString failedName = QStringLiteral("held3.bin");
        WriteFile(files.path() + QLatin1Char('/') + failedName, content);
        const QString failedFolder = folder + QStringLiteral("/held3");
        const auto [gid3, half3] =
            pausedHalfWay(server->url(failedName), failedFolder, content.size());
        ASSERT_FALSE(testing::Test::HasFailure());
        ASSERT_TRUE(QFile::remove(files.path() + QLatin1Char('/') + failedName));
        ASSERT_TRUE(service->resume(gid3).ok);
        ASSERT_TRUE(WaitFor([&] { return cell(gid3, "status") == QLatin1String("error"); }, 30000));
        const int before = window->DatalistJson.count();
        messages.texts.clear();
        messages.answer = true;
        server->setRateLimit(0);
        handOver(QStringLiteral("held-yes.bin"), failedName, content.size());
        EXPECT_TRUE(messages.contains(QStringLiteral("同名、同大小")));
        const QString failedTarget = failedFolder + QLatin1Char('/') + failedName;
        ASSERT_TRUE(WaitFor(
            [&] {
                QFile file(failedTarget);
                return !QFileInfo::exists(failedTarget + QStringLiteral(".aria2")) &&
                       file.open(QIODevice::ReadOnly) && file.readAll() == content;
            },
            30000));
        IdleFor(1500);
        EXPECT_EQ(window->DatalistJson.count(), before);
    }
}


// A file of that name and size from another server: the question names
// both servers and leans to "no"; the old site's login cookie and page
// never reach the other server; what is held stays only when the other
// server's bytes are the same, else the file starts again and ends as the
// other server's file, never a mix of the two.
TEST_F(RecordsWindow, ALinkFromAnotherServerKeepsTheHeldBytesOnlyWhenTheyAreTheSame)
{
    QByteArray content(2 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 7 + i / 4096) & 0xff);
    QByteArray different = content;
    for (int i = 0; i < different.size(); ++i)
        different[i] = char(different[i] ^ 0x5a);
    HttpServer second(files.path(), QStringLiteral("127.0.0.2"));
    second.serveFiles();
    WriteFile(files.path() + QStringLiteral("/mirror-same.bin"), content);
    WriteFile(files.path() + QStringLiteral("/mirror-different.bin"), different);
    for (const bool same : {true, false}) {
        SCOPED_TRACE(same ? "same bytes" : "different bytes");
        const QString name = same ? QStringLiteral("kept.bin") : QStringLiteral("started-again.bin");
        const QString mirror = same ? QStringLiteral("mirror-same.bin") : QStringLiteral("mirror-different.bin");
        WriteFile(files.path() + QLatin1Char('/') + name, content);
        const QString into = folder + QStringLiteral("/") + name + QStringLiteral(".d");
        // Added with the old site's login and one of its pages as Referer.
        AddRequest request;
        request.folder = into;
        request.options.setObject();
        JsonNode &headers = request.options.add(QStringLiteral("header"));
        headers.setArray();
        headers.appendString(QStringLiteral("Cookie: sid=old-site-login"));
        headers.appendString(QStringLiteral("Referer: ") + server->url(QStringLiteral("private/page.html")));
        request.items.push_back({AddRequest::Kind::Link, server->url(name)});
        server->setRateLimit(256 * 1024);
        const DownloadService::AddResult added = service->add(request);
        ASSERT_TRUE(added.sent && !added.gids.isEmpty()) << added.engineError.toStdString();
        const QString gid = added.gids.first();
        const auto completed = [&] {
            TVelmo2 client;
            client.Ac_tellStatus(gid);
            return client.ExecList()
                       ? client.Q_Result().valueText(QStringLiteral("completedLength")).toLongLong()
                       : -1;
        };
        ASSERT_TRUE(WaitFor([&] { return completed() >= content.size() / 2; }, 30000));
        ASSERT_TRUE(service->pause(gid).ok);
        ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("paused"); }, 10000));
        const qint64 half = completed();
        server->setRateLimit(0);
        // The old server no longer has it: only the other one can finish it.
        ASSERT_TRUE(QFile::remove(files.path() + QLatin1Char('/') + name));

        // Slowed down: the engine's first request of a download it goes on
        // with carries no range and is cut once it has learnt the size.
        second.setRateLimit(512 * 1024);
        messages.texts.clear();
        messages.answer = true;
        const QString item =
            QStringLiteral(R"({"0":{"url":"%1","out":"%2","header":[],"size":%3,"from":"browser"}})")
                .arg(second.url(mirror), name)
                .arg(content.size());
        window->ReceiveForwardedRecord(ForwardingRecord(item));
        ASSERT_TRUE(messages.contains(QStringLiteral("同名、同大小")));
        EXPECT_TRUE(messages.contains(QStringLiteral("来自 127.0.0.1")));
        EXPECT_TRUE(messages.contains(QStringLiteral("新链接来自 127.0.0.2")));
        EXPECT_FALSE(LastQuestionDefaultedToYes());

        const QString target = into + QLatin1Char('/') + name;
        const QByteArray expected = same ? content : different;
        ASSERT_TRUE(WaitFor(
            [&] {
                QFile file(target);
                return !QFileInfo::exists(target + QStringLiteral(".aria2")) &&
                       file.open(QIODevice::ReadOnly) && file.readAll() == expected;
            },
            30000))
            << "the file is not the other server's whole";
        EXPECT_EQ(messages.contains(QStringLiteral("从头重新下载")), !same) << messages.texts.join(QLatin1Char('|')).toStdString();
        // Only the rest came, and the pieces compared.
        if (same)
            EXPECT_LE(second.bodyBytesSent(mirror), content.size() - half + 256 * 1024 + 3 * 64 * 1024)
                << "half was " << half;
        for (const HttpServer::Request &r : second.requests()) {
            EXPECT_FALSE(r.header("Cookie").contains("old-site-login")) << r.target.toStdString();
            EXPECT_FALSE(r.header("Referer").contains("private")) << r.target.toStdString();
        }
    }
}
