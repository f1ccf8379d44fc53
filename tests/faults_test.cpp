// Faults from outside: a killed engine, a killed program, damaged files,
// malformed forwarded records and a crowd of forwarding instances.
#include "store/SettingsStore.h"
#include "app/Startup.h"
#include "engine/Exec.h"
#include "platform/Processes.h"
#include "service/wayin/Forwarding.h"
#include "support/HttpServer.h"
#include "support/LiveWindow.h"
#include "support/MessageLog.h"
#include "support/Program.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "ui/window/aindex.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// The built program run as a user runs it, inside the sandbox.
class ProgramFaults : public ::testing::Test
{
protected:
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
    void stop(QProcess &process) { EXPECT_TRUE(StopProgram(process, 20000)); }
    QString channel()
    {
        return ForwardChannelName(quint64(ReadSettingAsInteger(QStringLiteral("AppHandle"))));
    }

    Sandbox sandbox;
};

} // namespace

TEST_F(ProgramFaults, DamagedFilesAreKeptAsideAndTheProgramStartsAfresh)
{
    const QString config = sandbox.baseDir() + QStringLiteral("/Config.json");
    const QString history = sandbox.baseDir() + QStringLiteral("/HistoryDown.json");
    const QString settings = sandbox.configHome() + QStringLiteral("/Zirora.conf");
    struct Case
    {
        const char *what;
        QByteArray config, history, settings;
    };
    // Cut off in the middle (a crash of another writer, a full disk) or
    // overwritten with noise; the settings file cut inside a UTF-8 sequence.
    const Case cases[] = {
        {"truncated", R"({"dir":"/tmp","max-connection-per-server":"1)",
         "\xEF\xBB\xBF{\"2089b05ecca3d829\":{\"url\":\"http://127.0.0.1/a\",\"keep\":tr",
         QByteArray("[General]\nAppLastDir=/home/\xE4\xB8\x8B\xE8")},
        {"garbage", RandomBytes(4096).prepend('{'), RandomBytes(70000),
         RandomBytes(300).prepend(QByteArray("\0\0", 2))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(sandbox.baseDir()).removeRecursively();
        WriteFile(config, c.config);
        WriteFile(history, c.history);
        WriteFile(settings, c.settings);
        QFile::remove(settings + QStringLiteral(".bad"));

        auto main = start({});
        ASSERT_TRUE(windowUp(main->processId()));
        ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 20000));
        stop(*main);
        EXPECT_EQ(main->exitCode(), 0);

        // Nothing damaged was written over: each bad file is kept as it was.
        EXPECT_EQ(ReadFile(config + QStringLiteral(".bad")), c.config);
        EXPECT_EQ(ReadFile(history + QStringLiteral(".bad")), c.history);
        EXPECT_EQ(ReadFile(settings + QStringLiteral(".bad")), c.settings);
        // And what the program wrote in their place reads back.
        JsonNode node;
        // The engine's options are written once the engine has answered, which
        // a quick close may not wait for.
        if (QFileInfo::exists(config)) {
            EXPECT_TRUE(node.loadFromFile(config) && node.isObject());
        }
        EXPECT_TRUE(node.loadFromFile(history) && node.isObject());
        EXPECT_FALSE(ReadSetting(QStringLiteral("AppPID")).isEmpty());
        sandbox.stopEngine();
    }
}

TEST_F(ProgramFaults, ASettingsLockLeftByAKilledWriterDoesNotHoldUpTheStart)
{
    // A writer killed between making its lock file and writing its name into
    // it leaves a lock nobody can be asked about: empty, or cut short.
    const QString lock = sandbox.configHome() + QStringLiteral("/Zirora.conf.lock");
    for (const QByteArray &left : {QByteArray(), QByteArray("12")}) {
        SCOPED_TRACE(left.isEmpty() ? "empty" : "cut short");
        QDir().mkpath(sandbox.configHome());
        WriteFile(lock, left);
        QThread::msleep(1500);
        auto main = start({});
        ASSERT_TRUE(ProgramWindowUp(main->processId(), 10000)) << "the start waited on the lock";
        stop(*main);
        EXPECT_EQ(main->exitCode(), 0);
        sandbox.stopEngine();
    }
}

TEST_F(ProgramFaults, KilledWhileSavingLeavesWholeFiles)
{
    // A large list, all favourites so that nothing prunes it while the engine
    // does not know these downloads.
    JsonNode list;
    list.setObject();
    constexpr int Records = 40000;
    for (int i = 0; i < Records; ++i) {
        JsonNode &record = list.child(QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')));
        record.setObject();
        record.addString(QStringLiteral("url"),
                         QStringLiteral("http://127.0.0.1:9/file-%1.bin").arg(i));
        record.addString(QStringLiteral("dir"), QStringLiteral("/tmp/下载/%1").arg(i));
        record.addBool(QStringLiteral("keep"), true);
    }
    const QString history = sandbox.baseDir() + QStringLiteral("/HistoryDown.json");
    QDir().mkpath(sandbox.baseDir());
    ASSERT_TRUE(list.saveToFile(history));
    std::cout << "HistoryDown.json: " << QFileInfo(history).size() << " bytes" << std::endl;

    // Asked to close, the program saves the list; it is killed at a different
    // moment of that each time.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        auto main = start({});
        ASSERT_TRUE(windowUp(main->processId()))
            << "no window after " << Scaled(20000) << " ms (a list of " << Records << ")";
        main->terminate();
        QThread::msleep(round * 40);
        ::kill(pid_t(main->processId()), SIGKILL);
        ASSERT_TRUE(main->waitForFinished(Scaled(10000)))
            << "the killed program was not gone after " << Scaled(10000) << " ms";

        JsonNode saved;
        ASSERT_TRUE(saved.loadFromFile(history)) << "the list is broken after a kill";
        ASSERT_EQ(saved.count(), Records);
        EXPECT_FALSE(QFileInfo::exists(history + QStringLiteral(".bad")));
    }
}

TEST_F(ProgramFaults, MalformedForwardedRecordsAreIgnored)
{
    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    const QString name = channel();

    // Sends bytes, then waits until the window answers or hangs up.
    auto exchange = [&](const QByteArray &bytes, int answerWithinMs) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(Scaled(5000)))
            return QByteArray("no connection");
        socket.write(bytes);
        while (socket.bytesToWrite() > 0 && socket.state() == QLocalSocket::ConnectedState)
            socket.waitForBytesWritten(Scaled(20000));
        while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() == 0)
            if (!socket.waitForReadyRead(answerWithinMs))
                break;
        return socket.readAll();
    };
    auto header = [](quint32 cbData) {
        QByteArray bytes(12, '\0');
        qToLittleEndian<quint32>(cbData, bytes.data() + 8);
        return bytes;
    };

    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray answer; // what the window replies
    };
    const Case cases[] = {
        {"not JSON", ForwardingRecord(QStringLiteral("{\"0\": /tmp/a.torrent")), "\x01"},
        {"JSON but no object", ForwardingRecord(QStringLiteral("[\"/tmp/a.torrent\"]")), "\x01"},
        {"odd byte count and no terminator", header(5) + QByteArray("{\0\"\0x", 5), "\x01"},
        {"noise", header(64) + RandomBytes(64), "\x01"},
        {"shorter header only", QByteArray(7, '\xff'), ""},
        // Over the limit: dropped unread, the connection closed.
        {"over 16 MiB", header(16 * 1024 * 1024 + 2) + QByteArray(16 * 1024 * 1024 + 2, 'a'), ""},
        {"announces 4 GiB", header(0xffffffffu) + QByteArray(1024, 'b'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An incomplete record gets no answer: give up on it after a while.
        EXPECT_EQ(exchange(c.bytes, c.answer.isEmpty() ? 3000 : 20000), c.answer);
        EXPECT_EQ(main->state(), QProcess::Running);
        EXPECT_TRUE(ReadSetting(QStringLiteral("RetAddjson")).isEmpty());
    }

    // The window still takes a proper record.
    ASSERT_TRUE(SendForwardingRecord(
        quint64(ReadSettingAsInteger(QStringLiteral("AppHandle"))),
        ForwardingRecord(QStringLiteral("{\"0\":\"/nowhere/x.torrent\"}")), 20000));
    EXPECT_EQ(ReadSetting(QStringLiteral("RetAddjson")),
              QStringLiteral("{\"0\":\"/nowhere/x.torrent\"}"));
    stop(*main);
    EXPECT_EQ(main->exitCode(), 0);
}

TEST_F(ProgramFaults, TwoHundredForwardingInstancesAtOnce)
{
    QTemporaryDir www;
    HttpServer server(www.path());
    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 20000));

    // Under AddressSanitizer each instance starts and runs several times
    // slower, and the window takes the records one at a time: the program's
    // own 60 s wait for the window's answer then runs out for the last of
    // two hundred on two cores. The sanitizer run checks the same paths
    // with half as many at once; the plain suite keeps the full number.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int Instances = 100;
#else
    constexpr int Instances = 200;
#endif
    QStringList lists;
    std::vector<std::unique_ptr<QProcess>> forwarders;
    for (int i = 0; i < Instances; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        const QByteArray content(1000, char('a' + i % 26));
        WriteFile(www.path() + QLatin1Char('/') + name, content);
        const QString torrent =
            WriteFile(sandbox.root() + QStringLiteral("/in/%1.torrent").arg(name),
                      MakeSingleFileTorrent(name, content, server.url()));
        JsonNode list =
            ForwardedItemList({QStringLiteral("velmo2"), QStringLiteral("AddItem"), torrent});
        lists << list.toJson(JsonNode::Layout::Compact);
        forwarders.push_back(start({QStringLiteral("AddItem"), torrent}, QStringLiteral("none")));
    }
    int failed = 0;
    for (auto &forwarder : forwarders) {
        EXPECT_TRUE(forwarder->waitForFinished(Scaled(60000)))
            << "a forwarding instance did not end within " << Scaled(60000) << " ms";
        if (forwarder->exitStatus() != QProcess::NormalExit || forwarder->exitCode() != 0)
            ++failed;
    }
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(main->state(), QProcess::Running);

    // The last record the window handled is the one it keeps: one whole list.
    const QString kept = ReadSetting(QStringLiteral("RetAddjson"));
    EXPECT_TRUE(lists.contains(kept)) << kept.toStdString();

    // Still answering, and what it takes now replaces that.
    const QString last = lists.first();
    ASSERT_TRUE(SendForwardingRecord(quint64(ReadSettingAsInteger(QStringLiteral("AppHandle"))),
                                     ForwardingRecord(last), 20000));
    EXPECT_EQ(ReadSetting(QStringLiteral("RetAddjson")), last);
    stop(*main);
    EXPECT_EQ(main->exitCode(), 0);
}

namespace {

// The window in this process with a live engine and a local file server.
using EngineKilled = LiveWindow;

} // namespace

TEST_F(EngineKilled, DownloadsComeBackAfterTheServiceIsRestarted)
{
    QMap<QString, QByteArray> payloads;
    QStringList gids;
    server->setRateLimit(64 * 1024);
    for (const char *name : {"one.bin", "two.bin"}) {
        const QByteArray content = RandomBytes(1024 * 1024);
        WriteFile(files.path() + QLatin1Char('/') + QLatin1String(name), content);
        window->AddDownloads(server->url(QLatin1String(name)), QString(), folder);
        gids << lastGid();
        payloads.insert(gids.last(), content);
        ASSERT_FALSE(gids.last().isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    }
    ASSERT_NE(gids[0], gids[1]);
    for (const QString &gid : gids)
        ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("active"); }, 10000));

    // The engine writes its session while it runs, not only when it ends.
    const QString session = runExec->SessionPath();
    ASSERT_TRUE(WaitFor(
        [&] {
            const QByteArray text = ReadFile(session);
            return text.contains(gids[0].toLatin1()) && text.contains(gids[1].toLatin1());
        },
        25000))
        << "the session holds: " << ReadFile(session).toStdString();

    const qint64 engine = runExec->QSett.Rpc_Pid();
    ASSERT_NE(engine, 0);
    ASSERT_EQ(::kill(pid_t(engine), SIGKILL), 0);
    EXPECT_TRUE(WaitFor(
        [&] { return window->windowTitle() == QStringLiteral("Velmo2 服务已经停止"); }, 8000))
        << window->windowTitle().toStdString();
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), 0);

    // The service button starts it again; the downloads continue where they were.
    window->btn_adminClick();
    ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000));
    EXPECT_NE(runExec->QSett.Rpc_Pid(), engine);
    for (const QString &gid : gids)
        ASSERT_TRUE(WaitFor([&] { return !cell(gid, "status").isEmpty(); }, 10000))
            << gid.toStdString() << " did not come back";
    server->setRateLimit(0);
    for (const QString &gid : gids) {
        ASSERT_TRUE(
            WaitFor([&] { return cell(gid, "status") == QLatin1String("complete"); }, 30000))
            << gid.toStdString() << ": " << cell(gid, "status").toStdString();
        const QString file = folder + QLatin1Char('/') + QFileInfo(cell(gid, "name")).fileName();
        EXPECT_EQ(ReadFile(file), payloads.value(gid)) << file.toStdString();
    }
}
