/*
 * Tests how tRunExec loads and writes its files: the option, defaults and history JSON files, the
 * engine copy, kept torrent copies and the session file of remembered uploads. Each test makes a
 * Sandbox first, so the controller's paths land inside it. A controller reads its files when it is
 * built and writes the history file back when it is destroyed, which is why many checks come after
 * a closing brace. The ForbiddenOptions fixture runs a process that counts as the engine and holds
 * an HttpServer's socket, so every request UpdateGlobalConf sends can be counted and read.
 */
#include "engine/Exec.h"
#include "engine/TorrentStore.h"

#include "store/SettingsStore.h"
#include "platform/Paths.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/StandInEngine.h"
#include "support/Torrent.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The prefix that every expected file content in these tests starts with, so byte-for-byte
// comparisons include it.
const QByteArray Bom = "\xEF\xBB\xBF";

// Turns each "\n" into "\r\n", so "a\nb" becomes "a\r\nb", giving the CRLF layout the round-trip
// test expects the controller to keep.
QByteArray crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

TEST(EngineFiles, FirstRunWithoutEngineOrFiles)
{
    Sandbox sandbox;
    {
        tRunExec controller;
        EXPECT_EQ(controller.ConfPath, sandbox.baseDir() + QStringLiteral("/Config.json"));
        EXPECT_EQ(controller.DefConfPath, sandbox.baseDir() + QStringLiteral("/DefConfPath.json"));
        EXPECT_EQ(controller.HistoryDownPath,
                  sandbox.baseDir() + QStringLiteral("/HistoryDown.json"));
        EXPECT_EQ(controller.RPC_Conf().count(), 0);
        EXPECT_TRUE(controller.InitialDir.isEmpty());
        EXPECT_FALSE(controller.IsRuning);
        // BadKey holds the option names the forbidden-option tests refuse, each mapped to null.
        EXPECT_EQ(
            controller.BadKey().toJson(JsonNode::Layout::Compact),
            QStringLiteral(
                R"({"rpc-secret":null,"rpc-listen-port":null,"enable-rpc":null,"no-conf":null,)"
                R"("rpc-save-upload-metadata":null,"save-session":null,"input-file":null})"));
        EXPECT_EQ(controller.AddFile().count(), 0);

        // With no engine ever seen, the defaults come from the built-in table.
        const JsonNode &defaults = controller.RPC_DefConf();
        // 126 is the entry count of the built-in table; the saved-defaults test expects the same
        // count once the file turns unreadable.
        EXPECT_EQ(defaults.count(), 126);
        EXPECT_EQ(defaults.at(0).name(), QStringLiteral("allow-overwrite"));
        EXPECT_EQ(defaults.valueText(QStringLiteral("max-concurrent-downloads")),
                  QStringLiteral("5"));
        EXPECT_EQ(defaults.valueText(QStringLiteral("user-agent")), QStringLiteral("aria2/1.35.0"));
    }
    // A history list that never received a member is written as an empty object.
    EXPECT_EQ(ReadFile(sandbox.baseDir() + QStringLiteral("/HistoryDown.json")), Bom + "{}");
    // Only the history file is written on destruction; the option and defaults files stay absent
    // because nothing filled them.
    EXPECT_FALSE(QFileInfo::exists(sandbox.baseDir() + QStringLiteral("/Config.json")));
    EXPECT_FALSE(QFileInfo::exists(sandbox.baseDir() + QStringLiteral("/DefConfPath.json")));
}

TEST(EngineFiles, FilesRoundTripByteForByte)
{
    Sandbox sandbox;
    // The inputs mix CRLF line ends, non-ASCII text, a negative exponent and a boolean, so any
    // reformatting by the controller would break the byte comparisons.
    const QByteArray config = Bom + crlf(R"({
  "dir":"/home/u/下载 x",
  "max-tries":"5",
  "split":"5"
})");
    const QByteArray history = Bom + crlf(R"({
  "2089b05ecca3d829":{
    "url":"http://127.0.0.1/a.iso",
    "dir":"/home/u/下载",
    "name":"a.iso",
    "keep":true
  },
  "d3b4c1a2e5f60718":{
    "url":"/home/u/.local/share/Velmo2/Torrent/x.torrent",
    "dir":"/tmp",
    "size":1536,
    "ratio":-1.25e+3
  }
})");
    const QString configPath =
        WriteFile(sandbox.baseDir() + QStringLiteral("/Config.json"), config);
    const QString historyPath =
        WriteFile(sandbox.baseDir() + QStringLiteral("/HistoryDown.json"), history);
    {
        tRunExec controller;
        EXPECT_EQ(controller.InitialDir, QStringLiteral("/home/u/下载 x"));
        EXPECT_EQ(controller.RPC_Conf().count(), 3);
        // The history list is only read or changed while HistoryLock is held.
        std::lock_guard<std::recursive_mutex> lock(controller.HistoryLock);
        const JsonNode &list = controller.HistoryDownList();
        ASSERT_EQ(list.count(), 2);
        EXPECT_TRUE(list.at(0).find(QStringLiteral("keep"))->toBool());
        EXPECT_EQ(list.at(1).name(), QStringLiteral("d3b4c1a2e5f60718"));
    }
    // Loading and writing back must reproduce both files exactly.
    EXPECT_EQ(ReadFile(historyPath), history);
    EXPECT_EQ(ReadFile(configPath), config);

    // A change reaches the file in the same layout.
    {
        tRunExec controller;
        {
            std::lock_guard<std::recursive_mutex> lock(controller.HistoryLock);
            JsonNode &record = controller.HistoryDownList().add(QStringLiteral("0123456789abcdef"));
            record.addString(QStringLiteral("url"), QStringLiteral("http://h/b"));
            record.addString(QStringLiteral("dir"), QStringLiteral("/d"));
        }
        EXPECT_TRUE(controller.UpdateHistoryDownList());
        // chopped(3) drops the trailing "\r\n}", leaving the last record's closing brace; the new
        // member follows with the same two-space indent and CRLF ends, and the object is closed
        // again.
        EXPECT_EQ(ReadFile(historyPath), history.chopped(3) + crlf(R"(,
  "0123456789abcdef":{
    "url":"http://h/b",
    "dir":"/d"
  }
})"));
    }
}

// Each case writes the same bytes to the option and history files; unparseable text is copied
// aside to ".bad", while valid JSON that is not an object, and an empty file, load as empty
// without a copy.
TEST(EngineFiles, CorruptFilesLoadAsEmptyAndAreKeptAside)
{
    Sandbox sandbox;
    const struct
    {
        const char *what;
        QByteArray content;
        bool keptAside;
    } cases[] = {
        {"broken JSON", "{\"dir\":", true},
        {"not JSON at all", "\xFF\xFEgarbage", true},
        {"JSON but not an object", "[1,2]", false},
        {"empty file", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString config =
            WriteFile(sandbox.baseDir() + QStringLiteral("/Config.json"), c.content);
        const QString history =
            WriteFile(sandbox.baseDir() + QStringLiteral("/HistoryDown.json"), c.content);
        // Copies left by an earlier case are removed, so each check sees only what this case
        // produced.
        QFile::remove(config + QStringLiteral(".bad"));
        QFile::remove(history + QStringLiteral(".bad"));
        {
            tRunExec controller;
            EXPECT_EQ(controller.RPC_Conf().count(), 0);
            EXPECT_TRUE(controller.InitialDir.isEmpty());
            EXPECT_EQ(controller.HistoryDownList().count(), 0);
        }
        if (c.keptAside) {
            EXPECT_EQ(ReadFile(config + QStringLiteral(".bad")), c.content);
            EXPECT_EQ(ReadFile(history + QStringLiteral(".bad")), c.content);
        }
        // In every case, kept aside or not, the history file is rewritten as an empty object on
        // destruction.
        EXPECT_EQ(ReadFile(history), Bom + "{}");
    }
}

TEST(EngineFiles, SavedDefaultsWinOverTheBuiltInTable)
{
    Sandbox sandbox;
    WriteFile(sandbox.baseDir() + QStringLiteral("/DefConfPath.json"), Bom + "{\"split\":\"7\"}");
    tRunExec controller;
    // The saved file wins even with one entry against the table's 126, and RPC_DefConf reads it
    // again on each call, as the second check shows.
    EXPECT_EQ(controller.RPC_DefConf().toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"split":"7"})"));
    // Read again after the file went bad: the table steps in.
    WriteFile(sandbox.baseDir() + QStringLiteral("/DefConfPath.json"), "{");
    EXPECT_EQ(controller.RPC_DefConf().count(), 126);
}

class ForbiddenOptions : public ::testing::Test
{
protected:
    // The process started at the engine path names the server's port on its command line and holds
    // that server's listening socket, so the controller takes it for a live engine; each request
    // gets the canned success reply.
    ForbiddenOptions()
        : standIn(sandbox.enginePath(), {QStringLiteral("--rpc-listen-port=%1").arg(engine.port())},
                  engine.listeningDescriptor())
    {
        engine.setCannedReply({200, R"({"id":"1","jsonrpc":"2.0","result":"OK"})"});
    }
    Sandbox sandbox;
    HttpServer engine;
    StandInEngine standIn;
};

TEST_F(ForbiddenOptions, OnlyForbiddenNamesGiveFalseWithoutACall)
{
    tRunExec controller;
    const int before = engine.requestCount();
    JsonNode options;
    options.addString(QStringLiteral("rpc-secret"), QStringLiteral("x"));
    // Mixed-case names are refused too, so forbidden names are matched without regard to case.
    options.addString(QStringLiteral("Enable-RPC"), QStringLiteral("false"));
    options.addString(QStringLiteral("INPUT-FILE"), QStringLiteral("/etc/passwd"));
    // With every name forbidden, all are removed from options and false comes back before any
    // request is sent.
    EXPECT_FALSE(controller.UpdateGlobalConf(options));
    EXPECT_EQ(options.count(), 0);
    EXPECT_EQ(engine.requestCount(), before);
}

TEST_F(ForbiddenOptions, ForbiddenNamesAreDroppedAndUnconfirmedValuesRecorded)
{
    tRunExec controller;
    controller.RPC_Conf().addString(QStringLiteral("max-tries"), QStringLiteral("5"));
    JsonNode options;
    options.addString(QStringLiteral("no-conf"), QStringLiteral("true"));
    options.addString(QStringLiteral("max-tries"), QStringLiteral("3"));
    const int before = engine.requestCount();
    // The canned engine accepts the change but its read-back holds no options.
    EXPECT_FALSE(controller.UpdateGlobalConf(options));
    EXPECT_EQ(options.toJson(JsonNode::Layout::Compact), QStringLiteral(R"({"max-tries":"3"})"));
    EXPECT_EQ(controller.RPC_Conf().valueText(QStringLiteral("max-tries")), QStringLiteral("5"));
    // The unconfirmed name is recorded in the settings store with "**#", while RPC_Conf keeps its
    // old 5.
    EXPECT_EQ(ReadSetting(QStringLiteral("max-tries")), QStringLiteral("**#"));

    const QList<HttpServer::Request> requests = engine.requests().mid(before);
    // Two requests: the change, then the read-back.
    ASSERT_EQ(requests.size(), 2);
    JsonNode change;
    ASSERT_TRUE(change.parseBytes(requests[0].body));
    EXPECT_EQ(change.valueText(QStringLiteral("method")),
              QStringLiteral("aria2.changeGlobalOption"));
    // params[1] carries the options; only max-tries is there, so no-conf never reached the engine.
    EXPECT_EQ(change.find(QStringLiteral("params"))->at(1).toJson(JsonNode::Layout::Compact),
              QStringLiteral(R"({"max-tries":"3"})"));
}

// A "NO" result counts as refused: exactly one request, no read-back, nothing written to the
// settings store.
TEST_F(ForbiddenOptions, RefusedChangeGivesFalseAndNoReadBack)
{
    engine.setCannedReply({200, R"({"id":"1","jsonrpc":"2.0","result":"NO"})"});
    tRunExec controller;
    const int before = engine.requestCount();
    JsonNode options;
    options.addString(QStringLiteral("split"), QStringLiteral("2"));
    EXPECT_FALSE(controller.UpdateGlobalConf(options));
    EXPECT_EQ(engine.requestCount(), before + 1);
    EXPECT_TRUE(ReadSetting(QStringLiteral("split")).isEmpty());
}

TEST(EngineFiles, UnfitEngineCopyIsRemoved)
{
    QByteArray elf32 = ReadFile(platform::installedEngine());
    elf32[4] = 1; // ELF class 32
    const struct
    {
        const char *what;
        QByteArray content; // empty: the installed engine's own bytes
        bool running;
        bool removed;
    } cases[] = {
        {"current copy", QByteArray(), false, false},
        {"older build of the engine", ReadFile(QStringLiteral("/bin/true")), false, true},
        {"32-bit build", elf32, false, true},
        {"engine believed running", ReadFile(QStringLiteral("/bin/true")), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox;
        tRunExec controller;
        if (!c.content.isEmpty())
            WriteFile(sandbox.enginePath(), c.content);
        // IsRuning is set by hand so the running case shows that a copy in use is left in place,
        // even when unfit.
        controller.IsRuning = c.running;
        controller.RemoveUnfitEngine();
        EXPECT_EQ(!QFileInfo::exists(sandbox.enginePath()), c.removed);
        // The next lookup brings the current engine back.
        EXPECT_EQ(ReadFile(controller.QSett.ExecExe()),
                  c.running ? c.content : ReadFile(platform::installedEngine()));
    }
}

// The info hash as the engine itself reads it from the file.
QString enginesInfoHash(const QString &torrentFile)
{
    // Runs the installed engine with --show-files and takes the hash it prints, waiting up to 10
    // seconds; the two fallback texts make a failed lookup show in the output instead of matching.
    QProcess aria2;
    aria2.start(platform::installedEngine(), {QStringLiteral("--show-files=true"), torrentFile});
    if (!aria2.waitForFinished(10000))
        return QStringLiteral("(no answer)");
    for (const QByteArray &line : aria2.readAllStandardOutput().split('\n'))
        if (line.startsWith("Info Hash: "))
            return QString::fromLatin1(line.mid(11).trimmed());
    return QStringLiteral("(none)");
}

TEST(TorrentCopies, KeptByContentNotByFileName)
{
    Sandbox sandbox;
    const QString store = sandbox.baseDir() + QStringLiteral("/Torrent");
    const QString seed = QStringLiteral("http://127.0.0.1:9/");
    // Two different torrents that arrive under the same file name.
    const QString first =
        WriteFile(sandbox.root() + QStringLiteral("/a/ubuntu.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("one.iso"), "first", seed));
    const QString second =
        WriteFile(sandbox.root() + QStringLiteral("/b/ubuntu.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("two.iso"), "second", seed));
    const QString firstCopy = KeepTorrentCopy(store, first);
    const QString secondCopy = KeepTorrentCopy(store, second);
    ASSERT_FALSE(firstCopy.isEmpty());
    ASSERT_FALSE(secondCopy.isEmpty());
    // Two different torrents with one file name get separate copies named by info hash, so neither
    // overwrites the other.
    EXPECT_NE(firstCopy, secondCopy);
    EXPECT_EQ(ReadFile(firstCopy), ReadFile(first));
    EXPECT_EQ(ReadFile(secondCopy), ReadFile(second));
    EXPECT_EQ(QFileInfo(firstCopy).fileName(), enginesInfoHash(first) + QStringLiteral(".torrent"));
    EXPECT_EQ(QFileInfo(secondCopy).fileName(),
              enginesInfoHash(second) + QStringLiteral(".torrent"));
    EXPECT_EQ(QFileInfo(firstCopy).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    // The same torrent again: the copy there is used, not written anew.
    const QDateTime written = QDateTime::currentDateTime().addDays(-3);
    {
        QFile copy(firstCopy);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        ASSERT_TRUE(copy.setFileTime(written, QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(KeepTorrentCopy(store, first), firstCopy);
    EXPECT_EQ(QFileInfo(firstCopy).lastModified().toSecsSinceEpoch(), written.toSecsSinceEpoch());

    // A metalink is named by its whole content and keeps its suffix.
    const QString metalink = WriteFile(sandbox.root() + QStringLiteral("/a/list.meta4"),
                                       "<?xml version=\"1.0\"?><metalink/>");
    const QString metalinkCopy = KeepTorrentCopy(store, metalink);
    EXPECT_TRUE(metalinkCopy.endsWith(QStringLiteral(".meta4"))) << metalinkCopy.toStdString();
    EXPECT_EQ(ReadFile(metalinkCopy), ReadFile(metalink));

    // Nothing to keep: a file that is no torrent, a missing one, a store that
    // cannot be made. An old record's copy under its file name stays usable.
    const QString legacy = WriteFile(store + QStringLiteral("/ubuntu.torrent"), ReadFile(first));
    for (const QString &bad :
         {WriteFile(sandbox.root() + QStringLiteral("/a/fake.torrent"), "not bencode"),
          WriteFile(sandbox.root() + QStringLiteral("/a/noinfo.torrent"), "d3:fooi1ee"),
          WriteFile(sandbox.root() + QStringLiteral("/a/cut.torrent"), ReadFile(first).left(40)),
          sandbox.root() + QStringLiteral("/a/missing.torrent")})
        EXPECT_TRUE(KeepTorrentCopy(store, bad).isEmpty()) << bad.toStdString();
    // The store path lies under a regular file, so the folder cannot be made and an empty path
    // comes back.
    EXPECT_TRUE(KeepTorrentCopy(legacy + QStringLiteral("/sub"), first).isEmpty());
    EXPECT_EQ(ReadFile(legacy), ReadFile(first));
}

TEST(EngineFiles, RememberedUploadsComeBackInTheirStateOneOptionALine)
{
    Sandbox sandbox;
    tRunExec controller;
    const QString torrent = WriteFile(
        sandbox.root() + QStringLiteral("/t/a.torrent"),
        MakeSingleFileTorrent(QStringLiteral("a.bin"), "a", QStringLiteral("http://127.0.0.1:9/")));
    const QString dir = sandbox.root() + QStringLiteral("/down");
    const struct
    {
        const char *gid;
        const char *status; // as the engine last reported it; "" none yet
        bool written;
        bool paused;
    } cases[] = {
        {"00000000000000a1", "", true, false},
        {"00000000000000a2", "active", true, false},
        {"00000000000000a3", "paused", true, true},
        {"00000000000000a4", "complete", false, false},
        {"00000000000000a5", "waiting", true, false},
    };
    for (const auto &c : cases) {
        // Each gid is remembered with one torrent and folder, then given its last reported status;
        // only the completed upload is left out of the session, and the paused one gets
        // pause=true.
        controller.RememberUpload(QLatin1String(c.gid), torrent, dir);
        if (*c.status)
            controller.TrackUpload(QLatin1String(c.gid), QLatin1String(c.status));
    }
    controller.RestoreUploads();
    const QByteArray session = ReadFile(controller.SessionPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gid);
        // The newline after the gid keeps one gid from matching as a prefix of another.
        const qsizetype at = session.indexOf(QByteArray(" gid=") + c.gid + "\n");
        EXPECT_EQ(at >= 0, c.written);
        if (at < 0)
            continue;
        // The record's own lines: up to the next line that starts a download.
        qsizetype end = session.indexOf("\n/", at);
        // Download lines start with the torrent's absolute path, so "\n/" marks the next record;
        // end - at + 1 keeps that newline so the last option line still ends in "\n".
        const QByteArray record = session.mid(at, end < 0 ? -1 : end - at + 1);
        EXPECT_EQ(record.contains(" pause=true\n"), c.paused) << record.toStdString();
        EXPECT_TRUE(record.contains(" dir=" + dir.toUtf8() + "\n")) << record.toStdString();
    }
    for (const QByteArray &line : session.split('\n')) {
        if (!line.startsWith(' '))
            continue;
        // Option lines start with a space and each must hold exactly one "=".
        EXPECT_EQ(line.count('='), 1) << line.toStdString();
    }
}

} // namespace
