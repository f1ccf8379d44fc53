// The built program itself, started as a user starts it, with its own HOME.
#include "store/SettingsStore.h"
#include "engine/TorrentStore.h"
#include "platform/Processes.h"
#include "support/HttpServer.h"
#include "support/Program.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "sys/Json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Starts the built program as a separate process inside a per-test Sandbox and controls it through
// the support helpers.
class ProgramTest : public ::testing::Test
{
protected:
    // Uses EXPECT rather than ASSERT, so the process object comes back even when the start failed
    // and the caller's own checks report it.
    std::unique_ptr<QProcess> start(const QStringList &arguments,
                                    const QString &platform = QStringLiteral("offscreen"))
    {
        bool started = false;
        auto process = StartProgram(arguments, platform, 5000, started);
        EXPECT_TRUE(started);
        return process;
    }
    // The main window has written its handle and process id.
    bool windowUp(qint64 pid) { return ProgramWindowUp(pid, 15000); }
    // 0 when no process runs the sandbox's engine executable; the waits below depend on this.
    qint64 enginePid() { return platform::findProcessByExecutable(sandbox.enginePath()).pid; }
    void stop(QProcess &process) { EXPECT_TRUE(StopProgram(process, 15000)); }

    Sandbox sandbox;
};

} // namespace

TEST_F(ProgramTest, FirstStartStartsTheEngineWhichOutlivesTheWindow)
{
    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 15000))
        << "no engine from " << sandbox.enginePath().toStdString();
    // The engine's process id, kept to show that closing the window neither stops nor replaces the
    // engine.
    const qint64 engine = enginePid();
    EXPECT_TRUE(
        QFileInfo::exists(sandbox.dataHome() + QStringLiteral("/applications/velmo2.desktop")));
    stop(*main);
    EXPECT_EQ(main->exitCode(), 0);
    EXPECT_EQ(enginePid(), engine); // still running

    // The next start finds it and starts none.
    auto again = start({});
    ASSERT_TRUE(windowUp(again->processId()));
    // Gives the second start time to launch a second engine, if it were going to.
    QThread::msleep(3000);
    EXPECT_EQ(enginePid(), engine);
    stop(*again);
    EXPECT_TRUE(QFileInfo::exists(sandbox.baseDir() + QStringLiteral("/HistoryDown.json")));
}

TEST_F(ProgramTest, AddItemForwardsToTheRunningWindow)
{
    QTemporaryDir www;
    HttpServer server(www.path());
    QStringList torrents;
    // Two 20000-byte files, each filled with the first letter of its name, so that their torrents
    // differ.
    for (const char *name : {"a.bin", "b.bin"}) {
        const QByteArray content(20000, name[0]);
        WriteFile(www.path() + QLatin1Char('/') + QLatin1String(name), content);
        torrents << WriteFile(sandbox.root() +
                                  QStringLiteral("/in/%1.torrent").arg(QLatin1String(name)),
                              MakeSingleFileTorrent(QLatin1String(name), content, server.url()));
    }
    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 15000));

    // Nothing to forward: sends nothing, leaves at once.
    auto empty = start({QStringLiteral("AddItem")}, QStringLiteral("none"));
    ASSERT_TRUE(empty->waitForFinished(10000));
    EXPECT_EQ(empty->exitCode(), 0);
    // An empty RetAddjson shows that nothing was forwarded.
    EXPECT_TRUE(ReadSetting(QStringLiteral("RetAddjson")).isEmpty());

    // A forwarding instance needs no display: it never makes a window.
    QElapsedTimer timer;
    timer.start();
    auto forward = start(QStringList{QStringLiteral("AddItem")} + torrents, QStringLiteral("none"));
    ASSERT_TRUE(forward->waitForFinished(10000));
    std::cout << "forwarding instance ended after " << timer.elapsed() << " ms" << std::endl;
    EXPECT_EQ(forward->exitCode(), 0);
    EXPECT_TRUE(ReadSetting(QStringLiteral("RetAddjson")).contains(torrents[1]));

    // The next refresh adds both in one batch and copies them to the store.
    const QString store = sandbox.baseDir() + QStringLiteral("/Torrent/");
    // Copies are named by what they hold.
    const QString copyA =
        store + InfoHashOfTorrent(ReadFile(torrents[0])) + QStringLiteral(".torrent");
    const QString copyB =
        store + InfoHashOfTorrent(ReadFile(torrents[1])) + QStringLiteral(".torrent");
    ASSERT_TRUE(
        WaitFor([&] { return QFileInfo::exists(copyA) && QFileInfo::exists(copyB); }, 15000));
    // Both torrents reach the engine, each as its own addTorrent call.
    ASSERT_TRUE(WaitFor(
        [&] {
            return ReadSetting(QStringLiteral("Add_Result"))
                       .count(QStringLiteral("aria2.addTorrent")) == 2;
        },
        5000));
    stop(*main);
    JsonNode history;
    ASSERT_TRUE(history.loadFromFile(sandbox.baseDir() + QStringLiteral("/HistoryDown.json")));
    // The history keeps the order in which they were added and points at the store copies, not the
    // originals.
    ASSERT_EQ(history.count(), 2);
    EXPECT_EQ(history.at(0).valueText(QStringLiteral("url")), copyA);
    EXPECT_EQ(history.at(1).valueText(QStringLiteral("url")), copyB);
}

TEST_F(ProgramTest, LowerCaseAddItemDisplacesTheRunningInstance)
{
    auto first = start({});
    ASSERT_TRUE(windowUp(first->processId()));
    // A minimal bencoded torrent is enough for the handover.
    const QString item =
        WriteFile(sandbox.root() + QStringLiteral("/x.torrent"), "d4:infod4:name1:xee");
    auto second = start({QStringLiteral("additem"), item});
    // The lower-case verb makes the running instance exit instead of receiving the item.
    ASSERT_TRUE(first->waitForFinished(15000)) << "the first instance was not ended";
    ASSERT_TRUE(windowUp(second->processId()));
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile")).contains(item));
    stop(*second);
}

TEST_F(ProgramTest, ScreenshotUnderX)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X server (the test command runs the suite under Xvfb)";
    auto main = start({}, QStringLiteral("xcb"));
    ASSERT_TRUE(windowUp(main->processId()));
    // The stored AppHandle is passed to ImageMagick import as the X window id.
    const quint64 handle = quint64(ReadSettingAsInteger(QStringLiteral("AppHandle")));
    QThread::msleep(1500); // let it paint
    const QString shot =
        QStringLiteral("%1/velmo2-window.png").arg(qEnvironmentVariable("VELMO2_BINARY_DIR"));
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QString::number(handle), shot});
    ASSERT_TRUE(import.waitForFinished(20000));
    ASSERT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
    QProcess identify;
    identify.start(QStringLiteral("identify"),
                   {QStringLiteral("-format"), QStringLiteral("%w %h"), shot});
    ASSERT_TRUE(identify.waitForFinished(10000));
    // The expected size is 860×510 pixels, checked with ImageMagick identify.
    EXPECT_EQ(QString::fromLatin1(identify.readAllStandardOutput()).trimmed(),
              QStringLiteral("860 510"));
    std::cout << "screenshot of the window: " << shot.toStdString() << std::endl;
    stop(*main);
}

// Without a runtime folder (su, ssh without a login session) another user of
// the machine may make the names a shared temporary folder would offer first:
// the second start still reaches the window.
TEST_F(ProgramTest, AnotherUsersFolderInTheTemporaryFolderChangesNothing)
{
    const QString shared = sandbox.root() + QStringLiteral("/tmp");
    // The names are made per uid, inside the fake shared temporary folder.
    const QString taken = shared + QStringLiteral("/velmo2-%1").arg(::getuid());
    const QString lock = shared + QStringLiteral("/Velmo2index-%1.lock").arg(::getuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    WriteFile(lock, QByteArray());
    if (::getuid() == 0) {
        // Made by "nobody", as another user would.
        ASSERT_EQ(::chown(QFile::encodeName(taken).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(lock).constData(), 65534, 65534), 0);
    } else {
        // A user who is not root cannot give a folder away; a link stands in.
        ASSERT_TRUE(QDir(taken).removeRecursively());
        ASSERT_TRUE(QFile::link(sandbox.root(), taken));
    }
    // Puts TMPDIR back when the scope ends, even on an early ASSERT return. A null value means the
    // variable was unset, not empty.
    struct TemporaryFolder
    {
        QByteArray saved = qgetenv("TMPDIR");
        ~TemporaryFolder()
        {
            if (saved.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", saved);
        }
    } restore;
    qputenv("TMPDIR", shared.toUtf8());
    // Without a runtime folder, the program must fall back on something other than these taken
    // names.
    qunsetenv("XDG_RUNTIME_DIR");

    auto main = start({});
    ASSERT_TRUE(windowUp(main->processId()));
    ASSERT_TRUE(WaitFor([&] { return enginePid() != 0; }, 15000));
    // The link only has to reach the running window; the check is RetAddjson, not a download.
    const QString link = QStringLiteral("http://127.0.0.1:9/forwarded.bin");
    auto forward = start({QStringLiteral("AddItem"), link}, QStringLiteral("none"));
    ASSERT_TRUE(forward->waitForFinished(10000));
    EXPECT_EQ(forward->exitCode(), 0);
    EXPECT_TRUE(
        WaitFor([&] { return ReadSetting(QStringLiteral("RetAddjson")).contains(link); }, 10000))
        << "the running window never received the item";
    stop(*main);
    // The program's channel and lock are in the user's own folder.
    const QFileInfo own(sandbox.home() + QStringLiteral("/.cache/velmo2-runtime"));
    EXPECT_TRUE(own.isDir());
    EXPECT_EQ(own.ownerId(), ::getuid());
    // None of the group or other permission bits may be set, so only the owner can use the folder.
    EXPECT_EQ(QFile::permissions(own.filePath()) &
                  (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                   QFile::WriteOther | QFile::ExeOther),
              0);
}
