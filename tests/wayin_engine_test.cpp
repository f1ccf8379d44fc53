#include "store/SettingsStore.h"
#include "service/wayin/Categories.h"
#include "service/DownloadService.h"
#include "service/wayin/Forwarding.h"
#include "support/LiveWindow.h"
#include "support/Torrent.h"
#include "sys_printers.h"
#include "ui/ClipboardWatch.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The engine with a local server offering a file slowly enough that nothing
// finishes while the test reads the downloads' options.
class WayInTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        WriteFile(files.path() + QStringLiteral("/clip.mp4"), QByteArray(512 * 1024, 'v'));
        // A link whose path says nothing of the file: only the browser's name does.
        WriteFile(files.path() + QStringLiteral("/get"), QByteArray(512 * 1024, 'v'));
        LiveWindow::SetUp();
        server->setRateLimit(16 * 1024);
    }

    JsonNode optionsOf(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_getOption(gid);
        EXPECT_TRUE(client.ExecList()) << client.Q_Error().toJson().toStdString();
        return client.Q_Result();
    }
    JsonNode statusOf(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        EXPECT_TRUE(client.ExecList());
        return client.Q_Result();
    }
    QStringList gidsSince(int count)
    {
        std::lock_guard lock(runExec->HistoryLock);
        const JsonNode &history = runExec->HistoryDownList();
        QStringList gids;
        for (int i = count; i < history.count(); ++i)
            gids << history.at(i).name();
        return gids;
    }
};

TEST_F(WayInTest, EveryOptionReadsBackAsTyped)
{
    const QString secretPassword = QStringLiteral("pw-7f3a9");
    const QString secretCookie = QStringLiteral("sid=c00k1e-5ec7");
    DownloadService::DialogAddition addition;
    addition.links = server->url(QStringLiteral("clip.mp4"));
    addition.folder = folder;
    addition.sortIntoCategories = false;
    DownloadOptions &o = addition.options;
    o.out = QStringLiteral("片段 1.mp4");
    o.split = QStringLiteral("3");
    o.connections = QStringLiteral("2");
    o.userAgent = QStringLiteral("TestAgent/2.0 (X11)");
    o.referer = QStringLiteral("https://ref.example/page?a=1");
    o.cookie = secretCookie;
    o.headers = {QStringLiteral("X-Trace: 42")};
    o.user = QStringLiteral("ann");
    o.password = secretPassword;
    o.proxy = QStringLiteral("http://127.0.0.1:1/");
    o.checksum = QStringLiteral("sha-256=") + QString(64, QLatin1Char('a'));
    o.mirrors = {server->url(QStringLiteral("clip.mp4")) + QStringLiteral("?mirror=2")};
    o.speedLimit = QStringLiteral("500K");
    o.startPaused = true;
    const int before = historyCount();
    const DownloadService::Outcome outcome = service->addFromDialog(addition);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    const QStringList gids = gidsSince(before);
    ASSERT_EQ(gids.size(), 1);

    const JsonNode options = optionsOf(gids[0]);
    const QList<QPair<QString, QString>> expected{
        {"dir", folder},
        {"out", o.out},
        {"split", "3"},
        {"max-connection-per-server", "2"},
        {"user-agent", o.userAgent},
        {"referer", o.referer},
        // The engine gives its headers back one a line, each ended.
        {"header", "X-Trace: 42\nCookie: " + secretCookie + "\n"},
        {"http-user", "ann"},
        {"ftp-user", "ann"},
        {"http-passwd", secretPassword},
        {"ftp-passwd", secretPassword},
        {"all-proxy", o.proxy},
        {"checksum", o.checksum},
        {"max-download-limit", QString::number(500 * 1024)},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(options.valueText(name), value) << name.toStdString();
    const JsonNode status = statusOf(gids[0]);
    EXPECT_EQ(status.valueText(QStringLiteral("status")), QStringLiteral("paused"));
    const JsonNode *files = status.find(QStringLiteral("files"));
    ASSERT_TRUE(files && files->count() == 1);
    const JsonNode *uris = files->at(0).find(QStringLiteral("uris"));
    ASSERT_NE(uris, nullptr);
    QStringList links;
    for (int i = 0; i < uris->count(); ++i)
        links << uris->at(i).valueText(QStringLiteral("uri"));
    EXPECT_TRUE(links.contains(o.mirrors[0])) << links.join(' ').toStdString();

    // Neither secret is in the program's own files.
    runExec->UpdateHistoryDownList();
    for (const QString &path :
         {runExec->QSett.BaseDir() + QStringLiteral("/HistoryDown.json"), SettingsFilePath()}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray stored = ReadFile(path);
        EXPECT_FALSE(stored.isEmpty());
        EXPECT_FALSE(stored.contains(secretPassword.toUtf8()));
        EXPECT_FALSE(stored.contains(secretCookie.toUtf8()));
    }
}

TEST_F(WayInTest, APasswordInTheLinkIsNotKeptInTheHistory)
{
    QString link = server->url(QStringLiteral("clip.mp4"));
    link.replace(QStringLiteral("http://"), QStringLiteral("http://ann:s3cr3t-pw@"));
    DownloadService::DialogAddition addition;
    addition.links = link;
    addition.folder = folder;
    addition.options.startPaused = true;
    const int before = historyCount();
    ASSERT_TRUE(service->addFromDialog(addition).ok);
    const QStringList gids = gidsSince(before);
    ASSERT_EQ(gids.size(), 1);
    runExec->UpdateHistoryDownList();
    const QByteArray stored =
        ReadFile(runExec->QSett.BaseDir() + QStringLiteral("/HistoryDown.json"));
    EXPECT_FALSE(stored.contains("s3cr3t-pw"));
    EXPECT_TRUE(stored.contains("ann@127.0.0.1"));
}

TEST_F(WayInTest, ATorrentsSeedingOptionsReadBack)
{
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/s.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("s.bin"), QByteArray(40000, 's'),
                                        server->url(QString())));
    DownloadService::DialogAddition addition;
    addition.torrent = torrent;
    addition.folder = folder;
    addition.options.seedRatio = QStringLiteral("1.5");
    addition.options.seedTime = QStringLiteral("30");
    addition.options.startPaused = true;
    const int before = historyCount();
    const DownloadService::Outcome outcome = service->addFromDialog(addition);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    const QStringList gids = gidsSince(before);
    ASSERT_EQ(gids.size(), 1);
    const JsonNode options = optionsOf(gids[0]);
    EXPECT_EQ(options.valueText(QStringLiteral("seed-ratio")), QStringLiteral("1.5"));
    EXPECT_EQ(options.valueText(QStringLiteral("seed-time")), QStringLiteral("30"));
}

TEST_F(WayInTest, ABadValueSendsNothing)
{
    DownloadService::DialogAddition addition;
    addition.links = server->url(QStringLiteral("clip.mp4"));
    addition.folder = folder;
    addition.options.proxy = QStringLiteral("127.0.0.1:70000");
    const int before = historyCount();
    const DownloadService::Outcome outcome = service->addFromDialog(addition);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.contains(QStringLiteral("代理服务器"))) << outcome.text.toStdString();
    EXPECT_EQ(historyCount(), before);
    addition.options = DownloadOptions();
    // Typed, not built by the server's url(), which would escape the brackets.
    addition.links = server->url(QString()) + QStringLiteral("clip[1-99999].mp4");
    EXPECT_FALSE(service->addFromDialog(addition).ok);
    EXPECT_EQ(historyCount(), before);
}

// What the dialog cannot add is said in words: nothing at all, a torrent
// that is gone, a line that is no link; never the engine's empty answer.
TEST_F(WayInTest, NothingToAddIsSaidInWords)
{
    const int before = historyCount();
    struct Case
    {
        const char *name;
        QString links, torrent;
        const char *said;
    };
    const Case cases[] = {
        {"an empty dialog", QString(), QString(), "没有要下载的内容"},
        {"blank lines", QStringLiteral("  \n\n "), QString(), "没有要下载的内容"},
        {"a torrent that is gone", QString(), folder + QStringLiteral("/gone.torrent"),
         "gone.torrent"},
        {"a local file beside a link",
         server->url(QStringLiteral("clip.mp4")) + QStringLiteral("\nfile:///etc/passwd"),
         QString(), "第 2 行"},
    };
    for (const Case &c : cases) {
        DownloadService::DialogAddition addition;
        addition.links = c.links;
        addition.torrent = c.torrent;
        addition.folder = folder;
        const DownloadService::Outcome outcome = service->addFromDialog(addition);
        EXPECT_FALSE(outcome.ok) << c.name;
        EXPECT_TRUE(outcome.text.contains(QString::fromUtf8(c.said)))
            << c.name << ": " << outcome.text.toStdString();
        EXPECT_FALSE(outcome.text.contains(QStringLiteral("{"))) << c.name;
        EXPECT_FALSE(outcome.text.contains(QStringLiteral("ADDUri"))) << c.name;
    }
    EXPECT_EQ(historyCount(), before);
}

TEST_F(WayInTest, BatchLinksArriveInOrder)
{
    DownloadService::DialogAddition addition;
    addition.links = server->url(QString()) + QStringLiteral("part[08-10].mp4");
    addition.folder = folder;
    addition.options.startPaused = true;
    const int before = historyCount();
    ASSERT_TRUE(service->addFromDialog(addition).ok);
    const QStringList gids = gidsSince(before);
    ASSERT_EQ(gids.size(), 3);
    QStringList urls;
    for (const QString &gid : gids)
        urls << runExec->HistoryDownList().find(gid)->valueText(QStringLiteral("url"));
    EXPECT_EQ(urls, (QStringList{server->url(QStringLiteral("part08.mp4")),
                                 server->url(QStringLiteral("part09.mp4")),
                                 server->url(QStringLiteral("part10.mp4"))}));
}

// One video link through every way in lands in the category's folder: the
// add dialog, the clipboard watch, a drop, the browser (its record forwarded
// by the native host, with a name the link does not say), a second start's
// forwarding, the command line or Open With, and an imported list.
TEST_F(WayInTest, OneLinkOneFolderOnEveryWayIn)
{
    ASSERT_TRUE(Categories::SetEnabled(true));
    const QString downloadFolder = service->engine().offeredFolder();
    ASSERT_FALSE(downloadFolder.isEmpty());
    // The history keeps the folder of a dialog's download when it exists.
    QDir().mkpath(downloadFolder);
    const QString link = server->url(QStringLiteral("clip.mp4"));
    const QString expected = downloadFolder + QStringLiteral("/视频");
    auto forwarded = [&](const QString &items) {
        window->ReceiveForwardedRecord(ForwardingRecord(items));
    };
    const QString plainItem = QStringLiteral("{\"0\":\"%1\"}").arg(link);

    struct Way
    {
        const char *name;
        std::function<void()> add;
    };
    const Way ways[] = {
        {"add dialog",
         [&] {
             DownloadService::DialogAddition addition;
             addition.links = link;
             addition.folder = downloadFolder;
             window->AddDownloads(addition);
         }},
        {"clipboard",
         [&] {
             window->clipboardWatch()->setOn(true);
             QGuiApplication::clipboard()->setText(QStringLiteral("see ") + link);
             QPushButton *download = nullptr;
             ASSERT_TRUE(WaitFor(
                 [&] {
                     return (download = window->findChild<QPushButton *>(
                                 QStringLiteral("clipboardDownload"))) != nullptr;
                 },
                 5000));
             download->click();
             window->clipboardWatch()->setOn(false);
         }},
        {"drop", [&] { window->DropFiles({link}); }},
        {"browser",
         [&] {
             forwarded(QStringLiteral("{\"0\":{\"url\":\"%1\",\"out\":\"clip.mp4\"}}")
                           .arg(server->url(QStringLiteral("get"))));
         }},
        {"second start", [&] { forwarded(plainItem); }},
        {"command line",
         [&] {
             window.reset();
             window = newWindow({QStringLiteral("velmo2"), link});
             window->show();
         }},
        {"import", [&] { EXPECT_TRUE(service->importList(link + QLatin1Char('\n')).ok); }},
    };
    // A window started again forgets the history of downloads it cannot
    // see yet: the new download is the gid not seen before.
    QSet<QString> seen;
    auto newGid = [&] {
        std::lock_guard lock(runExec->HistoryLock);
        const JsonNode &history = runExec->HistoryDownList();
        for (int i = 0; i < history.count(); ++i)
            if (!seen.contains(history.at(i).name()))
                return history.at(i).name();
        return QString();
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        for (const QString &gid : gidsSince(0))
            seen.insert(gid);
        way.add();
        QString gid;
        ASSERT_TRUE(WaitFor([&] { return !(gid = newGid()).isEmpty(); }, 10000))
            << messages.last().toStdString();
        EXPECT_EQ(optionsOf(gid).valueText(QStringLiteral("dir")), expected);
        std::lock_guard lock(runExec->HistoryLock);
        EXPECT_EQ(runExec->HistoryDownList().find(gid)->valueText(QStringLiteral("dir")), expected);
    }

    // Switched off, or unticked in the dialog, the folder is the one given.
    DownloadService::DialogAddition addition;
    addition.links = link;
    addition.folder = downloadFolder;
    addition.sortIntoCategories = false;
    const int before = historyCount();
    ASSERT_TRUE(service->addFromDialog(addition).ok);
    const QStringList last = gidsSince(before);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(optionsOf(last[0]).valueText(QStringLiteral("dir")), downloadFolder);
    ASSERT_TRUE(Categories::SetEnabled(false));
    EXPECT_TRUE(service->importList(link + QLatin1Char('\n')).ok);
    ASSERT_TRUE(WaitFor([&] { return historyCount() == before + 2; }, 10000));
    EXPECT_EQ(optionsOf(gidsSince(before + 1).value(0)).valueText(QStringLiteral("dir")),
              downloadFolder);
}

} // namespace
