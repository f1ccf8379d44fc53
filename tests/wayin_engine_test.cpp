#include "service/DownloadService.h"
#include "service/wayin/Categories.h"
#include "service/wayin/Forwarding.h"
#include "store/SettingsStore.h"
#include "support/LiveWindow.h"
#include "support/Torrent.h"
#include "sys_printers.h"
#include "ui/ClipboardWatch.h"
#include "ui/PresentQuestion.h"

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

// A link whose file is in the folder already is held back and asked about:
// again under a free name, or replacing the program's own finished download;
// never replacing a file the user put there.
TEST_F(WayInTest, TheSameFileTwiceIsAskedAbout)
{
    using IfPresent = AddRequest::Item::IfPresent;
    WriteFile(files.path() + QStringLiteral("/f008.bin"), QByteArray(4096, 'a'));
    const QString file = folder + QStringLiteral("/f008.bin");
    DownloadService::DialogAddition addition;
    addition.links = server->url(QStringLiteral("f008.bin"));
    addition.folder = folder;
    addition.sortIntoCategories = false;
    ASSERT_TRUE(service->addFromDialog(addition).ok) << messages.last().toStdString();
    const QString first = lastGid();
    ASSERT_TRUE(WaitFor([&] { return engineStatus(first) == QLatin1String("complete"); }, 30000));

    // Again: nothing is sent, the question names the download and its file.
    int before = historyCount();
    DownloadService::Outcome again = service->addFromDialog(addition);
    EXPECT_TRUE(again.ok) << again.text.toStdString();
    ASSERT_TRUE(again.present);
    ASSERT_EQ(again.present->present.size(), 1u);
    const DownloadService::Present met = again.present->present[0];
    EXPECT_EQ(met.gid, first);
    EXPECT_EQ(met.path, file);
    EXPECT_TRUE(met.onDisk);
    EXPECT_TRUE(met.replaceable);
    EXPECT_EQ(historyCount(), before);

    // Under a new name, beside the first; the first stays as it was.
    ASSERT_TRUE(service->addPresent(*again.present, {IfPresent::NewName}).ok)
        << messages.last().toStdString();
    const QString second = folder + QStringLiteral("/f008 (1).bin");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo(second).size() == 4096; }, 30000));
    EXPECT_EQ(engineStatus(first), QStringLiteral("complete"));
    // Skipped: nothing.
    before = historyCount();
    EXPECT_TRUE(service->addPresent(*again.present, {std::nullopt}).ok);
    EXPECT_EQ(historyCount(), before);

    // Replaced: the old download leaves the list, the file is written anew.
    WriteFile(files.path() + QStringLiteral("/f008.bin"), QByteArray(4096, 'b'));
    ASSERT_TRUE(service->addPresent(*again.present, {IfPresent::Replace}).ok)
        << messages.last().toStdString();
    EXPECT_TRUE(WaitFor([&] { return ReadFile(file) == QByteArray(4096, 'b'); }, 30000));
    EXPECT_EQ(engineStatus(first), QString());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/f008.1.bin")));

    // The link alone in the list, its name free in another folder: asked
    // about, and "again" keeps its own name there.
    DownloadService::DialogAddition elsewhere = addition;
    elsewhere.folder = folder + QStringLiteral("/other");
    const DownloadService::Outcome linkOnly = service->addFromDialog(elsewhere);
    ASSERT_TRUE(linkOnly.present);
    EXPECT_FALSE(linkOnly.present->present[0].onDisk);
    EXPECT_FALSE(linkOnly.present->present[0].gid.isEmpty());
    ASSERT_TRUE(service->addPresent(*linkOnly.present, {IfPresent::NewName}).ok);
    EXPECT_TRUE(WaitFor(
        [&] { return QFileInfo(elsewhere.folder + QStringLiteral("/f008.bin")).size() == 4096; },
        30000));

    // A file of the user's own with the link's name: asked about, never replaced.
    WriteFile(files.path() + QStringLiteral("/notes.txt"), QByteArray(100, 'n'));
    // Into the folder a drop goes to: the one the dialog used last.
    const QString dropFolder = service->engine().offeredFolder();
    WriteFile(dropFolder + QStringLiteral("/notes.txt"), QByteArray("mine"));
    JsonNode items;
    items.setObject();
    items.addString(QStringLiteral("0"), server->url(QStringLiteral("notes.txt")));
    const DownloadService::Outcome dropped = service->addItems(items);
    ASSERT_TRUE(dropped.present) << dropped.text.toStdString();
    ASSERT_EQ(dropped.present->present.size(), 1u);
    EXPECT_TRUE(dropped.present->present[0].onDisk);
    EXPECT_TRUE(dropped.present->present[0].gid.isEmpty());
    EXPECT_FALSE(dropped.present->present[0].replaceable);
    before = historyCount();
    const DownloadService::Outcome refused =
        service->addPresent(*dropped.present, {IfPresent::Replace});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.text.contains(QStringLiteral("不能替换"))) << refused.text.toStdString();
    EXPECT_EQ(historyCount(), before);
    IdleFor(500);
    EXPECT_EQ(ReadFile(dropFolder + QStringLiteral("/notes.txt")), QByteArray("mine"));

    // A download of the list not finished: asked about, never replaced.
    WriteFile(files.path() + QStringLiteral("/later.bin"), QByteArray(4096, 'l'));
    DownloadService::DialogAddition paused = addition;
    paused.links = server->url(QStringLiteral("later.bin"));
    paused.options.startPaused = true;
    ASSERT_TRUE(service->addFromDialog(paused).ok);
    const QString waiting = lastGid();
    const DownloadService::Outcome twice = service->addFromDialog(paused);
    ASSERT_TRUE(twice.present);
    ASSERT_EQ(twice.present->present.size(), 1u);
    EXPECT_EQ(twice.present->present[0].gid, waiting);
    EXPECT_EQ(twice.present->present[0].state, QStringLiteral("paused"));
    EXPECT_FALSE(twice.present->present[0].replaceable);
    EXPECT_FALSE(service->addPresent(*twice.present, {IfPresent::Replace}).ok);
    EXPECT_EQ(engineStatus(waiting), QStringLiteral("paused"));
}

// The window asks whatever way the item came: the dialog's "确认", and a
// second start whose items a refresh pass adds.
TEST_F(WayInTest, TheWindowAsksAboutTheSameFile)
{
    WriteFile(files.path() + QStringLiteral("/f009.bin"), QByteArray(2048, 'a'));
    const QString link = server->url(QStringLiteral("f009.bin"));
    WriteFile(folder + QStringLiteral("/f009.bin"), QByteArray("mine"));
    QStringList asked;
    SetPresentHook([&](const DownloadService::Present &present) {
        asked << present.name;
        return PresentAnswer{PresentAnswer::NewName, false};
    });
    DownloadService::DialogAddition addition;
    addition.links = link;
    addition.folder = folder;
    addition.sortIntoCategories = false;
    window->AddDownloads(addition);
    EXPECT_EQ(asked, QStringList{QStringLiteral("f009.bin")});
    EXPECT_TRUE(WaitFor(
        [&] { return QFileInfo(folder + QStringLiteral("/f009 (1).bin")).size() == 2048; }, 30000));

    JsonNode items;
    items.setObject();
    items.addString(QStringLiteral("0"), link);
    service->queueItems(items);
    EXPECT_TRUE(WaitFor(
        [&] { return QFileInfo(folder + QStringLiteral("/f009 (2).bin")).size() == 2048; }, 30000));
    EXPECT_EQ(asked.size(), 2);
    SetPresentHook(nullptr);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/f009.bin")), QByteArray("mine"));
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

    // Switched off, or unticked in the dialog, the folder is the one given
    // (another link of the same file: the one above is in the list).
    DownloadService::DialogAddition addition;
    addition.links = link + QStringLiteral("?again");
    addition.folder = downloadFolder;
    addition.sortIntoCategories = false;
    const int before = historyCount();
    ASSERT_TRUE(service->addFromDialog(addition).ok);
    const QStringList last = gidsSince(before);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(optionsOf(last[0]).valueText(QStringLiteral("dir")), downloadFolder);
    ASSERT_TRUE(Categories::SetEnabled(false));
    EXPECT_TRUE(service->importList(link + QStringLiteral("?import\n")).ok);
    ASSERT_TRUE(WaitFor([&] { return historyCount() == before + 2; }, 10000));
    EXPECT_EQ(optionsOf(gidsSince(before + 1).value(0)).valueText(QStringLiteral("dir")),
              downloadFolder);
}

} // namespace
