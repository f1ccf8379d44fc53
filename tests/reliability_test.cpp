// What the user hands over is never lost, no wait is without an end, and no
// error ends the program: engine crashes and restarts, crowds of forwarding
// starts, a frozen engine, an unwritable program folder.
#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "engine/TorrentStore.h"
#include "platform/Processes.h"
#include "rpc/ZirorA.h"
#include "support/HttpServer.h"
#include "support/LiveWindow.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "ui/RefreshJob.h"
#include "ui/window/aindex.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Bytes a request asked for: its range, or the whole file without one.
qint64 requestedBytes(const HttpServer::Request &request, qint64 fileSize)
{
    const QByteArray range = request.header("Range");
    if (!range.startsWith("bytes="))
        return fileSize;
    const QList<QByteArray> ends = range.mid(6).split('-');
    if (ends.size() != 2 || ends[0].isEmpty())
        return fileSize;
    const qint64 first = ends[0].toLongLong();
    const qint64 last =
        ends[1].isEmpty() ? fileSize - 1 : std::min(ends[1].toLongLong(), fileSize - 1);
    return last - first + 1;
}

// The window with a live engine; what the engine itself says of a download.
class EngineWindow : public LiveWindow
{
protected:
    void TearDown() override
    {
        // A test that froze the engine must not leave it frozen for the next.
        if (const qint64 engine = runExec ? runExec->QSett.Rpc_Pid() : 0)
            ::kill(pid_t(engine), SIGCONT);
        LiveWindow::TearDown();
    }
    // The engine's own status object of gid (null when it does not know it).
    JsonNode engineStatusObject(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        JsonNode status;
        if (client.ExecList())
            status = client.Q_Result();
        return status;
    }
    qint64 completed(const QString &gid)
    {
        return engineStatusObject(gid).valueText(QStringLiteral("completedLength")).toLongLong();
    }
};

} // namespace

TEST_F(EngineWindow, TorrentsComeBackAfterTheEngineEndsAndResume)
{
    enum class End { Killed, StoppedWithTheButton };
    for (const End end : {End::Killed, End::StoppedWithTheButton}) {
        const bool killed = end == End::Killed;
        SCOPED_TRACE(killed ? "killed" : "stopped with the button");
        const QString name = killed ? QStringLiteral("killed.bin") : QStringLiteral("stopped.bin");
        constexpr int Size = 3 * 1024 * 1024;
        const QByteArray content = RandomBytes(Size);
        WriteFile(files.path() + QLatin1Char('/') + name, content);
        const QString torrent =
            WriteFile(sandbox.root() + QLatin1Char('/') + name + QStringLiteral(".torrent"),
                      MakeSingleFileTorrent(name, content, server->url(), 65536));
        server->setRateLimit(256 * 1024);
        window->AddDownloads(QString(), torrent, folder);
        const QString gid = lastGid();
        ASSERT_FALSE(gid.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();

        // Well under way, with pieces on disk.
        ASSERT_TRUE(WaitFor([&] { return completed(gid) >= Size / 3; }, 60000)) << completed(gid);
        const qint64 engine = runExec->QSett.Rpc_Pid();
        if (killed) {
            ASSERT_EQ(::kill(pid_t(engine), SIGKILL), 0);
            ASSERT_TRUE(WaitFor([&] { return runExec->QSett.Rpc_Pid() == 0; }, 10000));
        } else {
            messages.answer = true;
            window->btn_adminClick();
            ASSERT_EQ(runExec->QSett.Rpc_Pid(), 0);
        }
        const int before = server->requestCount();
        if (killed)
            ASSERT_TRUE(runExec->RPC_ForceStart());
        else
            window->btn_adminClick();
        ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000));

        // The same download, not a new one, and it carries on from its pieces.
        ASSERT_TRUE(WaitFor([&] { return !engineStatus(gid).isEmpty(); }, 10000))
            << "the download did not come back";
        server->setRateLimit(0);
        ASSERT_TRUE(
            WaitFor([&] { return ReadFile(folder + QLatin1Char('/') + name) == content; }, 60000))
            << engineStatus(gid).toStdString();
        qint64 fetchedAgain = 0;
        const QList<HttpServer::Request> requests = server->requests();
        for (int i = before; i < requests.size(); ++i)
            if (requests[i].target.endsWith(name.toUtf8()))
                fetchedAgain += requestedBytes(requests[i], Size);
        EXPECT_LT(fetchedAgain, Size - Size / 4) << "started again from zero";

        // Finished: it leaves the list of uploads, and nothing of the torrent
        // was left in the user's folder.
        ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("done"); }, 20000))
            << cell(gid, "status").toStdString();
        EXPECT_FALSE(runExec->UploadList().find(gid));
        EXPECT_TRUE(QDir(folder)
                        .entryList({QStringLiteral("*.torrent"), QStringLiteral("*.meta4"),
                                    QStringLiteral("*.metalink")},
                                   QDir::Files)
                        .isEmpty());
        JsonNode history;
        {
            std::lock_guard lock(runExec->HistoryLock);
            history = runExec->HistoryDownList();
        }
        EXPECT_TRUE(history.find(gid)) << "the history lost the download";
    }
}

TEST_F(EngineWindow, AFrozenEngineEndsEveryWait)
{
    window->AddDownloads(server->url(QStringLiteral("nothing.bin")), QString(), folder);
    const qint64 engine = runExec->QSett.Rpc_Pid();
    ASSERT_NE(engine, 0);
    ASSERT_EQ(::kill(pid_t(engine), SIGSTOP), 0);

    // It still accepts connections and never answers: a call gives up with a
    // reason instead of waiting for ever.
    auto call = std::async(std::launch::async, [] {
        TVelmo2 client;
        client.Ac_getVersion();
        const bool answered = client.Exec();
        return std::make_pair(answered, client.Q_Error().toJson());
    });
    ASSERT_EQ(call.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the call never ended";
    const auto [answered, error] = call.get();
    EXPECT_FALSE(answered);
    EXPECT_TRUE(error.contains(QStringLiteral("msg"))) << error.toStdString();

    // The menu's own failure text, and the window is still there.
    window->selectGidForMenu(lastGid(), QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemStop"));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("下载停止失败:")))
        << messages.last().toStdString();

    // Closing while a refresh waits on the frozen engine ends (the fixture's
    // tear-down would hang otherwise) and the engine is left as it was.
    ASSERT_TRUE(
        WaitFor([&] { return window->refreshJob() && window->refreshJob()->runs() > 0; }, 20000));
    IdleFor(1500);
    window.reset();
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), engine);
    ::kill(pid_t(engine), SIGCONT);
}

TEST_F(EngineWindow, AnUnwritableProgramFolderEndsNothing)
{
    // A path below a plain file cannot be written, not even by root.
    const QString blocker = WriteFile(sandbox.root() + QStringLiteral("/blocker"), "x");
    const QString writable = runExec->HistoryDownPath;
    runExec->HistoryDownPath = blocker + QStringLiteral("/HistoryDown.json");

    const QString link = server->url(QStringLiteral("late.bin"));
    window->AddDownloads(link, QString(), folder);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("增加下载失败!")))
        << messages.last().toStdString();
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty()) << "the history lost the download";
    EXPECT_FALSE(engineStatus(gid).isEmpty()) << "the engine does not have the download";

    // Once the folder can be written again, the next save has it.
    runExec->HistoryDownPath = writable;
    ASSERT_TRUE(runExec->UpdateHistoryDownList());
    JsonNode saved;
    ASSERT_TRUE(saved.loadFromFile(writable));
    EXPECT_EQ(saved.find(gid) ? saved.find(gid)->valueText(QStringLiteral("url")) : QString(),
              link);

    // The whole program folder gone and a file in its place: no engine client
    // can be made. Menu commands say so, the refresh says so in the caption, in
    // words rather than the client's error.
    const QString base = sandbox.baseDir();
    ASSERT_TRUE(QDir().rename(base, base + QStringLiteral(".moved")));
    WriteFile(base, "not a folder");
    window->selectGidForMenu(gid, QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemStop"));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("下载停止失败:")))
        << messages.last().toStdString();
    window->btn1Click();
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("状态读取失败:")))
        << messages.last().toStdString();
    EXPECT_TRUE(WaitFor(
        [&] { return window->windowTitle() == QStringLiteral("Velmo2 暂时无法读取下载列表"); },
        5000))
        << window->windowTitle().toStdString();

    QFile::remove(base);
    ASSERT_TRUE(QDir().rename(base + QStringLiteral(".moved"), base));
    EXPECT_TRUE(WaitFor(
        [&] {
            return window->windowTitle().startsWith(QStringLiteral("Velmo2")) &&
                   !window->windowTitle().contains(QStringLiteral("无法"));
        },
        5000))
        << window->windowTitle().toStdString();
}

TEST_F(EngineWindow, RemovingADownloadLeavesTheUsersOwnFiles)
{
    const QList<TorrentEntry> entries = {{QStringLiteral("ep1.bin"), RandomBytes(40000)},
                                         {QStringLiteral("extras/ep2.bin"), RandomBytes(30000)}};
    WriteTorrentPayload(files.path(), QStringLiteral("Show"), entries);
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/Show.torrent"),
                  MakeMultiFileTorrent(QStringLiteral("Show"), entries, server->url()));
    // The user already keeps a file of their own in a folder of that name.
    const QString mine = WriteFile(folder + QStringLiteral("/Show/notes.txt"), "mine");
    window->AddDownloads(QString(), torrent, folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("done"); }, 30000));
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Show/extras/ep2.bin")));

    // Opened on this download; the question names it whatever row is selected by now.
    window->selectGidForMenu(gid, QStringLiteral("done"));
    window->lv_downlist->clearSelection();
    messages.answer = true;
    window->PopupMenuCommand(QStringLiteral("itemRemove"));
    EXPECT_TRUE(messages.last().endsWith(QStringLiteral("Show"))) << messages.last().toStdString();

    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Show/ep1.bin")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Show/extras")));
    EXPECT_EQ(ReadFile(mine), QByteArray("mine"));
    EXPECT_TRUE(engineStatus(gid).isEmpty() || engineStatus(gid) == QLatin1String("removed"));
}

namespace {

// The built program run as a user runs it, inside the sandbox.
class ProgramItems : public ::testing::Test
{
protected:
    // A window of an earlier test in this process asked the application to end.
    void SetUp() override { ClearApplicationEnd(); }
    std::unique_ptr<QProcess> start(const QStringList &arguments,
                                    const QString &platform = QStringLiteral("offscreen"))
    {
        bool started = false;
        auto process = StartProgram(arguments, platform, 10000, started);
        EXPECT_TRUE(started);
        return process;
    }
    bool windowUp(qint64 pid) { return ProgramWindowUp(pid, 20000); }
    qint64 enginePid() { return platform::findProcessByExecutable(sandbox.enginePath()).pid; }
    JsonNode savedHistory()
    {
        JsonNode history;
        history.loadFromFile(sandbox.baseDir() + QStringLiteral("/HistoryDown.json"));
        return history;
    }
    // Every gid the engine lists, active, waiting or stopped.
    QStringList engineGids()
    {
        TVelmo2 client;
        client.Ac_tellAll();
        QStringList gids;
        const bool sent = client.Exec();
        EXPECT_TRUE(sent) << client.Q_Error().toJson().toStdString();
        if (sent)
            for (const char *list : {"aria2.tellActive", "aria2.tellWaiting", "aria2.tellStopped"})
                if (const JsonNode *statuses = client.Q_Result().find(QLatin1String(list)))
                    for (int i = 0; i < statuses->count(); ++i)
                        gids << statuses->at(i).valueText(QStringLiteral("gid"));
        return gids;
    }

    Sandbox sandbox;
};

} // namespace

TEST_F(ProgramItems, TwentyForwardingStartsAtOnceAreAllAdded)
{
    QTemporaryDir www;
    HttpServer server(www.path());
    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 20000));

    constexpr int Instances = 20;
    std::vector<std::unique_ptr<QProcess>> forwarders;
    for (int i = 0; i < Instances; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        const QByteArray content(1000, char('a' + i));
        WriteFile(www.path() + QLatin1Char('/') + name, content);
        const QString torrent =
            WriteFile(sandbox.root() + QStringLiteral("/in/%1.torrent").arg(name),
                      MakeSingleFileTorrent(name, content, server.url()));
        forwarders.push_back(start({QStringLiteral("AddItem"), torrent}, QStringLiteral("none")));
    }
    for (auto &forwarder : forwarders) {
        ASSERT_TRUE(forwarder->waitForFinished(60000));
        EXPECT_EQ(forwarder->exitCode(), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return savedHistory().count() == Instances; }, 30000))
        << savedHistory().count();
    EXPECT_EQ(engineGids().size(), Instances);
    EXPECT_TRUE(StopProgram(*main, 20000));
    EXPECT_EQ(savedHistory().count(), Instances);
}

TEST_F(ProgramItems, LinksAndFilesRightAfterTheProgramAreItems)
{
    QTemporaryDir www;
    HttpServer server(www.path());
    server.setRateLimit(1024);
    WriteFile(www.path() + QStringLiteral("/first.bin"), QByteArray(100000, 'f'));
    const QByteArray content(5000, 's');
    WriteFile(www.path() + QStringLiteral("/second.bin"), content);
    const QString link = server.url(QStringLiteral("first.bin"));
    const QString magnet =
        QStringLiteral("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=m.iso");

    // A first start with a link and no verb adds it.
    auto main = start({link});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return savedHistory().count() == 1; }, 30000));
    EXPECT_EQ(savedHistory().at(0).valueText(QStringLiteral("url")), link);

    // A second start with a torrent and a magnet link hands both over; the
    // first window stays.
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/second.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("second.bin"), content, server.url()));
    auto second = start({torrent, magnet}, QStringLiteral("none"));
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(WaitFor([&] { return savedHistory().count() == 3; }, 30000))
        << savedHistory().count();
    EXPECT_EQ(main->state(), QProcess::Running);
    const JsonNode history = savedHistory();
    EXPECT_EQ(history.at(1).valueText(QStringLiteral("url")),
              sandbox.baseDir() + QStringLiteral("/Torrent/") +
                  InfoHashOfTorrent(ReadFile(torrent)) + QStringLiteral(".torrent"));
    EXPECT_EQ(history.at(2).valueText(QStringLiteral("url")), magnet);
    EXPECT_EQ(engineGids().size(), 3);
    EXPECT_TRUE(StopProgram(*main, 20000));
}

TEST_F(ProgramItems, ADisplacingStartKeepsWhatTheOlderWindowHeld)
{
    // The older window learns a download's name from the engine and holds it
    // in memory; it writes it only as it ends, which the newcomer causes.
    QTemporaryDir www;
    HttpServer server(www.path());
    WriteFile(www.path() + QStringLiteral("/named.bin"), QByteArray(3000, 'n'));
    auto first = start({});
    ASSERT_TRUE(windowUp(first->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 20000));
    auto forward = start({QStringLiteral("AddItem"), server.url(QStringLiteral("named.bin"))},
                         QStringLiteral("none"));
    ASSERT_TRUE(forward->waitForFinished(30000));
    ASSERT_TRUE(WaitFor([&] { return savedHistory().count() == 1; }, 30000));
    const QString gid = savedHistory().at(0).name();
    // Seen complete by a refresh, so the window's list has the name by now.
    ASSERT_TRUE(WaitFor(
        [&] {
            TVelmo2 client;
            client.Ac_tellStatus(gid);
            return client.ExecList() && client.Q_Result().valueText(QStringLiteral("status")) ==
                                            QLatin1String("complete");
        },
        30000));
    IdleFor(2500);
    EXPECT_TRUE(savedHistory().at(0).valueText(QStringLiteral("name")).isEmpty())
        << "written before its end";

    auto second = start({});
    ASSERT_TRUE(first->waitForFinished(20000)) << "the older window was not ended";
    ASSERT_TRUE(windowUp(second->processId()));
    EXPECT_TRUE(StopProgram(*second, 20000));
    const JsonNode history = savedHistory();
    ASSERT_EQ(history.count(), 1);
    EXPECT_TRUE(
        history.at(0).valueText(QStringLiteral("name")).endsWith(QStringLiteral("named.bin")))
        << history.toJson().toStdString();
}

TEST_F(ProgramItems, AFrozenEngineDoesNotKeepAClosedProgramAlive)
{
    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 20000));
    IdleFor(2000);
    const qint64 engine = enginePid();
    ASSERT_EQ(::kill(pid_t(engine), SIGSTOP), 0);
    IdleFor(1500);
    const bool ended = StopProgram(*main, 30000);
    ::kill(pid_t(engine), SIGCONT);
    ASSERT_TRUE(ended) << "the program did not end";
    EXPECT_EQ(main->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(QFileInfo::exists(sandbox.baseDir() + QStringLiteral("/HistoryDown.json")));
    EXPECT_EQ(enginePid(), engine);
}
