#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "engine/TorrentStore.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "rpc/ZirorA.h"
#include "service/DownloadService.h"
#include "support/HttpServer.h"
#include "support/LiveWindow.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/DownloadListModel.h"
#include "ui/ProcessTab.h"
#include "ui/RefreshJob.h"
#include "ui/window/aindex.h"

#include <QAbstractButton>
#include <QScopeGuard>
#include "store/SettingsStore.h"
#include "ui/window/ClosingChoice.h"
#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QLabel>
#include <QClipboard>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

// The window with a live engine and a local file server offering a 2 MiB
// file of random bytes, big.bin.
class DownloadsTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        QByteArray content(2 * 1024 * 1024, '\0');
        for (char &c : content)
            c = char(QRandomGenerator::global()->bounded(256));
        payload = content;
        WriteFile(files.path() + QStringLiteral("/big.bin"), content);
        LiveWindow::SetUp();
    }

    QByteArray payload;
};

// The same, with the data folder reached through a symbolic link, as on
// systems whose /home is a link or whose home folder lives on another disk.
class LinkedDataFolderTest : public DownloadsTest
{
protected:
    void SetUp() override
    {
        linked = sandbox.root() + QStringLiteral("/linked-share");
        ASSERT_TRUE(QFile::link(sandbox.dataHome(), linked));
        qputenv("XDG_DATA_HOME", linked.toUtf8());
        DownloadsTest::SetUp();
    }
    QString linked;
};

// The same, with another program already listening on the default port.
class ForeignListenerTest : public DownloadsTest
{
protected:
    void SetUp() override
    {
        qputenv("VELMO2_RPC_PORT", QByteArray::number(foreign.port()));
        DownloadsTest::SetUp();
    }
    HttpServer foreign;
};

} // namespace

TEST_F(ForeignListenerTest, TheTokenNeverReachesItAndTheWindowIsLive)
{
    const int port = runExec->QSett.Rpc_Port();
    EXPECT_NE(port, foreign.port());
    window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("complete"); }, 30000))
        << window->windowTitle().toStdString();
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("停止")));
    EXPECT_EQ(foreign.requestCount(), 0);
}

TEST_F(LinkedDataFolderTest, EngineIsFoundLiveAndFirstInTheProcessTab)
{
    ASSERT_EQ(runExec->QSett.ExecExe(), linked + QStringLiteral("/Velmo2/aria2c"));
    const QString engine = platform::resolvedPath(sandbox.enginePath());
    int engines = 0;
    for (const QString &exe : platform::executablesOfAllProcesses())
        engines += exe == engine ? 1 : 0;
    EXPECT_EQ(engines, 1);

    window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("complete"); }, 30000))
        << cell(gid, "status").toStdString() << " " << window->windowTitle().toStdString();
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/big.bin")), payload);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Velmo2")));
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("停止")));

    window->cxpg_index->setCurrentWidget(window->cst_presslist);
    window->processTab->RefreshProcessList();
    const QAbstractItemModel *rows = window->processTab->listView()->model();
    int engineRows = 0;
    while (engineRows < window->ProcelistJson.count() &&
           window->ProcelistJson.at(engineRows).valueText(QStringLiteral("exe")) == engine)
        ++engineRows;
    EXPECT_GE(engineRows, 1) << "the engine listens, so it has a row";
    for (int row = 0; row < window->ProcelistJson.count(); ++row) {
        const bool isEngine =
            window->ProcelistJson.at(row).valueText(QStringLiteral("exe")) == engine;
        EXPECT_EQ(isEngine, row < engineRows) << "row " << row;
        const QVariant colour = rows->index(row, 0).data(Qt::ForegroundRole);
        EXPECT_EQ(colour.isValid() && colour.value<QColor>() == ThemeColour(Theme::Colour::Alarm), isEngine)
            << "row " << row;
    }
}

TEST_F(DownloadsTest, LosingTheSettingsFileLeavesTheWindowLive)
{
    const QString settings = sandbox.configHome() + QStringLiteral("/Zirora.conf");
    const struct
    {
        const char *what;
        QByteArray damage; // null: the file is removed
    } cases[] = {{"removed", QByteArray()}, {"garbled", QByteArray("[General\n\xFF\xFE=\x01", 14)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.damage.isNull())
            QFile::remove(settings);
        else
            WriteFile(settings, c.damage);
        const QString target = folder + QLatin1Char('/') + QLatin1String(c.what);
        QDir().mkpath(target);
        const QString before = lastGid();
        window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), target);
        const QString gid = lastGid();
        ASSERT_NE(gid, before) << messages.texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(WaitFor([&] { return rowOf(gid) >= 0; }, 5000));
        EXPECT_TRUE(
            WaitFor([&] { return cell(gid, "status") == QLatin1String("complete"); }, 30000));
        EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("停止")));
    }
}

TEST_F(DownloadsTest, TheMenuNamesTheLastRefreshInTheUsersTimeZone)
{
    // Eight hours from UTC: a time kept or written in UTC is far off.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    auto restore = qScopeGuard([&] {
        if (zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone);
    });
    auto caption = [&] {
        const JsonNode entries = window->DownloadMenuEntries(QString(), QString());
        return entries.find(QStringLiteral("Loops"))->valueText(QStringLiteral("Caption"));
    };
    ASSERT_TRUE(WaitFor([&] { return caption() != QStringLiteral("刷新-1899年12月30日"); }, 10000))
        << "no refresh ran";
    const QString text = caption();
    ASSERT_TRUE(text.startsWith(QStringLiteral("刷新-"))) << text.toStdString();
    const QDateTime shown =
        QDateTime::fromString(text.mid(3), QStringLiteral("yyyy年M月d日 HH:mm:ss"));
    ASSERT_TRUE(shown.isValid()) << text.toStdString();
    EXPECT_LE(std::abs(shown.secsTo(QDateTime::currentDateTime())), 5) << text.toStdString();
}

TEST_F(DownloadsTest, LinkFromTheDialogToRemovalWithItsFiles)
{
    server->setRateLimit(400 * 1024);
    window->AddDownloads(QStringLiteral("  ") + server->url(QStringLiteral("big.bin")) +
                             QStringLiteral("  \n\n"),
                         QString(), folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    {
        const JsonNode *record = runExec->HistoryDownList().find(gid);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->valueText(QStringLiteral("url")), server->url(QStringLiteral("big.bin")));
        EXPECT_EQ(record->valueText(QStringLiteral("dir")), folder);
    }

    // Seen by the refresh, moving.
    ASSERT_TRUE(WaitFor([&] { return rowOf(gid) >= 0; }, 3000));
    ASSERT_TRUE(WaitFor(
        [&] {
            return cell(gid, "status") == QLatin1String("active") &&
                   cell(gid, "downloadSpeed") != QLatin1String("0");
        },
        5000));
    EXPECT_TRUE(cell(gid, "name").endsWith(QStringLiteral("big.bin")));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("Velmo2-")));

    // Pause and resume from the menu.
    window->selectGidForMenu(gid, QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemStop"));
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("paused"); }, 3000));
    window->selectGidForMenu(gid, QStringLiteral("paused"));
    window->PopupMenuCommand(QStringLiteral("itemStart"));
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("active"); }, 5000));

    // Keep it as a favourite.
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_TRUE(runExec->HistoryDownList().find(gid)->find(QStringLiteral("keep"))->toBool());

    // Finished: the engine moves a plain download to its stopped list.
    server->setRateLimit(0);
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("complete"); }, 30000))
        << cell(gid, "status").toStdString() << " " << cell(gid, "completedLength").toStdString();
    EXPECT_EQ(cell(gid, "ico"), QStringLiteral("3"));
    EXPECT_EQ(cell(gid, "xtime"), QStringLiteral("00:00:00"));
    const QString file = folder + QStringLiteral("/big.bin");
    EXPECT_EQ(ReadFile(file), payload);

    // Its details in a window of their own; the raw status on request.
    window->PopupMenuCommand(QStringLiteral("itemView"));
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->overview(QStringLiteral("大小")), QStringLiteral("2.00 MiB"));
    EXPECT_EQ(details->overview(QStringLiteral("状态")), QStringLiteral("已完成"));
    details->copyRaw->click();
    const QString info = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(info.contains(gid));
    EXPECT_TRUE(info.contains(QStringLiteral("\"totalLength\":\"2097152\""))) << info.toStdString();
    details->close();

    // Removed with its files: the file and its control file go, the folder stays.
    WriteFile(file + QStringLiteral(".aria2"), "control");
    window->lv_downlist->selectRow(rowOf(gid));
    window->PopupMenuCommand(QStringLiteral("itemRemove"));
    EXPECT_TRUE(messages.contains(QStringLiteral("确认要完全删除此项下载(包括文件):\r")));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".aria2")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(WaitFor([&] { return rowOf(gid) < 0; }, 3000));
    EXPECT_TRUE(engineStatus(gid).isEmpty());
}

TEST_F(DownloadsTest, ASeedingTorrentIsShownDoneAndForcePaused)
{
    const QByteArray content(300000, 'z');
    WriteFile(files.path() + QStringLiteral("/seed.bin"), content);
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/seed.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("seed.bin"), content, server->url()));
    window->AddDownloads(QString(), torrent, folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty());
    // Every byte is there while the engine keeps it active for seeding: done, and paused.
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("done"); }, 30000))
        << cell(gid, "status").toStdString();
    EXPECT_EQ(cell(gid, "ico"), QStringLiteral("3"));
    EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("paused"); }, 3000));
    EXPECT_EQ(cell(gid, "name"), QStringLiteral("seed.bin"));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/seed.bin")), content);
    // The next passes keep it done without asking the engine again.
    EXPECT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("done"); }, 2500));
    EXPECT_EQ(runExec->HistoryDownList().find(gid)->valueText(QStringLiteral("name")),
              QStringLiteral("seed.bin"));
}

TEST_F(DownloadsTest, AnEmptyDialogFailsButRemembersTheFolder)
{
    window->AddDownloads(QStringLiteral("   \n"), QString(),
                         QStringLiteral(" ") + folder + QStringLiteral(" "));
    // What is missing, in words; not the engine's empty answer.
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("没有要下载的内容")))
        << messages.last().toStdString();
    EXPECT_EQ(runExec->InitialDir, QStringLiteral(" ") + folder + QStringLiteral(" "));
}

TEST_F(DownloadsTest, LinksAndATorrentGoAsOneBatchAndAreRecordedInOrder)
{
    const QString torrentPath = sandbox.root() + QStringLiteral("/my show.torrent");
    WriteFile(files.path() + QStringLiteral("/show.bin"), QByteArray(50000, 'x'));
    WriteFile(torrentPath, MakeSingleFileTorrent(QStringLiteral("show.bin"), QByteArray(50000, 'x'),
                                                 server->url()));
    const QString links =
        server->url(QStringLiteral("a")) + QLatin1Char('\n') + server->url(QStringLiteral("b"));
    window->AddDownloads(links, QLatin1Char('"') + torrentPath + QLatin1Char('"'), folder);
    const JsonNode &history = runExec->HistoryDownList();
    ASSERT_EQ(history.count(), 3) << ReadSetting(QStringLiteral("ExecMsg")).toStdString()
                                  << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(history.at(0).valueText(QStringLiteral("url")), server->url(QStringLiteral("a")));
    EXPECT_EQ(history.at(1).valueText(QStringLiteral("url")), server->url(QStringLiteral("b")));
    // Kept under the name its content decides, not its own.
    const QString copy = runExec->QSett.BaseDir() + QStringLiteral("/Torrent/") +
                         InfoHashOfTorrent(ReadFile(torrentPath)) + QStringLiteral(".torrent");
    EXPECT_EQ(history.at(2).valueText(QStringLiteral("url")), copy);
    EXPECT_TRUE(QFileInfo::exists(copy));
    // Saved at once.
    JsonNode saved;
    ASSERT_TRUE(saved.loadFromFile(runExec->HistoryDownPath));
    EXPECT_EQ(saved.count(), 3);
}

TEST_F(DownloadsTest, DroppedTorrentsGoAsOneBatchAndAFolderIsSkipped)
{
    QStringList dropped;
    for (const char *name : {"one.bin", "two.bin"}) {
        const QByteArray content(30000, name[0]);
        WriteFile(files.path() + QLatin1Char('/') + QLatin1String(name), content);
        dropped << WriteFile(sandbox.root() +
                                 QStringLiteral("/drop/%1.torrent").arg(QLatin1String(name)),
                             MakeSingleFileTorrent(QLatin1String(name), content, server->url()));
    }
    dropped.insert(1, sandbox.root());
    GetOrSet(QStringLiteral("Dir"), folder);
    window->DropFiles(dropped);
    ASSERT_TRUE(messages.last().startsWith(QStringLiteral("成功添加:3条下载项\r")))
        << messages.last().toStdString();
    const JsonNode &history = runExec->HistoryDownList();
    ASSERT_EQ(history.count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(QFileInfo::exists(history.at(i).valueText(QStringLiteral("url"))));
    EXPECT_EQ(ReadSetting(QStringLiteral("Add_Result")).count(QStringLiteral("aria2.addTorrent")),
              2);
    // Both downloads complete from the web seed into the remembered folder.
    const QString dir = folder;
    EXPECT_TRUE(WaitFor(
        [&] {
            return QFileInfo(dir + QStringLiteral("/one.bin")).size() == 30000 &&
                   QFileInfo(dir + QStringLiteral("/two.bin")).size() == 30000;
        },
        20000))
        << dir.toStdString();
}

TEST_F(DownloadsTest, StoppingAndStartingTheServiceKeepsTheDownloads)
{
    // One download finishes (the engine forgets it when it stops), one runs.
    WriteFile(files.path() + QStringLiteral("/small.bin"), QByteArray(1000, 'x'));
    window->AddDownloads(server->url(QStringLiteral("small.bin")), QString(), folder);
    const QString finished = lastGid();
    ASSERT_TRUE(WaitFor(
        [&] {
            const ListRow *row = window->DatalistJson.find(finished);
            return row && row->status == QLatin1String("complete");
        },
        10000));
    server->setRateLimit(50 * 1024);
    window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_TRUE(WaitFor(
        [&] {
            const ListRow *row = window->DatalistJson.find(gid);
            return row && row->status == QLatin1String("active") && row->speed > 0;
        },
        5000));

    // Every caption the window shows from the question on.
    QStringList captions;
    QObject listening; // goes before captions
    QObject::connect(window.get(), &QWidget::windowTitleChanged, &listening,
                     [&](const QString &title) { captions << title; });
    messages.answer = true;
    window->btn_adminClick();

    // The question said what stops.
    EXPECT_TRUE(messages.contains(QStringLiteral("正在进行和排队中的 1 个下载")))
        << messages.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->btn_admin->text(), QStringLiteral("启动服务"));
    QElapsedTimer sinceClick;
    sinceClick.start();
    ASSERT_TRUE(WaitFor(
        [&] { return window->windowTitle() == QStringLiteral("Velmo2 服务已经停止"); }, 8000))
        << sinceClick.elapsed() << " ms " << window->windowTitle().toStdString() << " pid "
        << runExec->QSett.Rpc_Pid();
    EXPECT_LT(sinceClick.elapsed(), 2000);
    // A few passes without the engine change nothing of it.
    IdleFor(2500);
    for (const QString &caption : captions)
        EXPECT_FALSE(caption.contains(QLatin1Char('{')) || caption.contains(QLatin1String("错误")))
            << caption.toStdString();
    EXPECT_EQ(window->txt_list->text(), QStringLiteral("下载服务未运行"));
    // The running download shows that it stopped, the finished one stays.
    const ListRow *stopped = window->DatalistJson.find(gid);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(stopped->status, QStringLiteral("stopped"));
    EXPECT_EQ(stopped->speed, 0);
    EXPECT_GT(stopped->done, 0);
    const ListRow *done = window->DatalistJson.find(finished);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->status, QStringLiteral("complete"));
    EXPECT_EQ(window->downlistModel->itemCount(), 2);
    EXPECT_EQ(window->stateFilter->button(StateCounts::All)->text(), QStringLiteral("全部 2"));
    EXPECT_EQ(window->stateFilter->button(StateCounts::Finished)->text(),
              QStringLiteral("已完成 1"));

    window->btn_adminClick();

    EXPECT_EQ(window->btn_admin->text(), QStringLiteral("停止服务"));
    // The engine brings the download back from its session file.
    ASSERT_TRUE(WaitFor(
        [&] {
            return window->windowTitle().startsWith(QStringLiteral("Velmo2")) &&
                   !window->windowTitle().contains(QStringLiteral("停止")) &&
                   window->downlistModel->itemCount() > 0;
        },
        10000));
    // The running one back from the engine's session, the finished one from the record.
    ASSERT_TRUE(WaitFor(
        [&] {
            const ListRow *row = window->DatalistJson.find(gid);
            return row && row->status != QLatin1String("stopped");
        },
        5000));
    EXPECT_EQ(window->DatalistJson.count(), 2);
    EXPECT_NE(window->DatalistJson.find(finished), nullptr);
}

TEST_F(DownloadsTest, TheFirstClosingAsksWhatBecomesOfTheEngineAndKeepsTheAnswer)
{
    struct Asked
    {
        bool tray;
        int running;
    };
    std::vector<Asked> asked;
    CloseAction answer = CloseAction::Cancel;
    ClosingChoice::setHook([&](bool tray, int running) {
        asked.push_back({tray, running});
        return answer;
    });
    auto noHook = qScopeGuard([] { ClosingChoice::setHook({}); });
    server->setRateLimit(20 * 1024);
    window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_TRUE(WaitFor(
        [&] {
            const ListRow *row = window->DatalistJson.find(gid);
            return row && row->status == QLatin1String("active");
        },
        5000));
    const qint64 engine = runExec->QSett.Rpc_Pid();
    ASSERT_NE(engine, 0);

    // Cancelled: the window stays, nothing is kept.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(g_closing.load());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].tray); // the offscreen desktop has no tray
    EXPECT_EQ(asked[0].running, 1);
    EXPECT_TRUE(ReadSetting(ClosingChoice::StopEngineKey).isEmpty());

    // The engine downloads on after the window: said once, then kept.
    answer = CloseAction::QuitKeepEngine;
    EXPECT_TRUE(window->close());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), engine);
    EXPECT_EQ(ReadSetting(ClosingChoice::StopEngineKey), QStringLiteral("0"));
    window.reset();
    window = newWindow();
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(asked.size(), 2u) << "asked again";
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), engine);

    // The other answer (chosen in the menu later): the engine stops first.
    ClosingChoice::setStopsEngineOnQuit(true);
    window.reset();
    window = newWindow();
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(runExec->QSett.Rpc_Pid(), 0);
}

TEST_F(DownloadsTest, ClosingDuringARefreshNeverCrashes)
{
    for (int i = 0; i < 50; ++i) {
        window.reset();
        g_closing = false;
        window = std::make_unique<Tfrm_index>(*service, QStringList{QStringLiteral("velmo2")});
        window->show();
        ASSERT_TRUE(WaitFor(
            [&] { return window->refreshJob() && window->refreshJob()->runs() > 0; }, 5000));
        // Somewhere inside or between runs.
        IdleFor(QRandomGenerator::global()->bounded(0, 1000));
    }
    SUCCEED();
}

namespace {

// Adds link to the engine directly, with options of the test's choosing
// (the window offers neither a paused addition nor these options).
QString addToEngine(const QString &link, const QString &folder,
                    std::initializer_list<std::pair<const char *, const char *>> extra)
{
    TVelmo2 client;
    JsonNode options;
    options.setObject();
    options.addString(QStringLiteral("dir"), folder);
    for (const auto &[name, value] : extra)
        options.addString(QLatin1String(name), QLatin1String(value));
    client.Ac_addUri(link, options, -1);
    return client.ExecList() ? client.Q_Result().text() : QString();
}

} // namespace

TEST_F(DownloadsTest, RemovingWithFilesLeavesAFileAnotherDownloadListsAndSaysSo)
{
    window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), folder);
    const QString finished = lastGid();
    ASSERT_TRUE(
        WaitFor([&] { return engineStatus(finished) == QLatin1String("complete"); }, 30000));
    const QString file = folder + QStringLiteral("/big.bin");
    ASSERT_EQ(ReadFile(file), payload);

    // The same link once more, paused before it starts, under the same file
    // name: the engine reports the finished download's path for it too.
    const QString copy = addToEngine(server->url(QStringLiteral("big.bin")), folder,
                                     {{"pause", "true"}, {"out", "big.bin"}});
    ASSERT_FALSE(copy.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return rowOf(copy) >= 0; }, 3000));

    window->selectGidForMenu(copy, QStringLiteral("paused"));
    window->PopupMenuCommand(QStringLiteral("itemRemove"));
    const QString question =
        messages.texts.filter(QStringLiteral("确认要完全删除此项下载")).value(0);
    EXPECT_TRUE(question.contains(QStringLiteral("以下文件将保留:\r") + file +
                                  QStringLiteral(" (另一个下载也使用这个文件)")))
        << question.toStdString();
    EXPECT_EQ(ReadFile(file), payload) << "the finished download's file was deleted";
    EXPECT_TRUE(WaitFor([&] { return engineStatus(copy).isEmpty(); }, 3000));
    EXPECT_EQ(engineStatus(finished), QStringLiteral("complete"));
}

TEST_F(DownloadsTest, ASharedFileStaysWhicheverListTheOtherDownloadIsIn)
{
    // A finished download and a paused copy of it under the same name: the
    // engine lists the same file for both, one in its stopped list and one in
    // its waiting list. Removing either with its files leaves the file to the
    // other, removed alone or with another download beside it.
    const struct
    {
        bool batch;
        bool removeTheCopy; // else the finished one goes, the copy stays
    } cases[] = {{false, true}, {false, false}, {true, true}, {true, false}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "batch " << c.batch << ", copy " << c.removeTheCopy);
        const QByteArray name = "shared-" + QByteArray::number(++n) + ".bin";
        const QString link = server->url(QStringLiteral("big.bin"));
        const QString finished = addToEngine(link, folder, {{"out", name.constData()}});
        ASSERT_TRUE(
            WaitFor([&] { return engineStatus(finished) == QLatin1String("complete"); }, 30000));
        const QString file = folder + QLatin1Char('/') + QString::fromLatin1(name);
        const QString copy =
            addToEngine(link, folder, {{"pause", "true"}, {"out", name.constData()}});
        ASSERT_FALSE(copy.isEmpty());
        ASSERT_EQ(engineStatus(copy), QStringLiteral("paused"));
        const QString gone = c.removeTheCopy ? copy : finished;
        const QString stays = c.removeTheCopy ? finished : copy;

        QString question;
        DownloadService::Outcome outcome;
        if (c.batch) {
            const QString beside = addToEngine(link, folder, {{"pause", "true"}});
            const DownloadService::BatchRemovalQuestion plan =
                service->planRemovalWithFiles(DownloadService::Picks{
                    {gone, QStringLiteral("gone")}, {beside, QStringLiteral("beside")}});
            question = plan.question;
            outcome = service->removeWithFiles(plan);
        } else {
            const DownloadService::RemovalQuestion plan =
                service->planRemovalWithFiles(gone, QStringLiteral("gone"));
            question = plan.question;
            outcome = service->removeWithFiles(plan);
        }
        EXPECT_TRUE(outcome.ok) << outcome.text.toStdString();
        EXPECT_TRUE(question.contains(file + QStringLiteral(" (另一个下载也使用这个文件)")))
            << question.toStdString();
        EXPECT_EQ(ReadFile(file), payload) << "the other download's file was deleted";
        EXPECT_TRUE(WaitFor(
            [&] {
                const QString status = engineStatus(gone);
                return status.isEmpty() || status == QLatin1String("removed");
            },
            3000));
        EXPECT_EQ(engineStatus(stays), c.removeTheCopy ? QStringLiteral("complete")
                                                       : QStringLiteral("paused"));
    }
}

TEST_F(DownloadsTest, RemovingWithFilesLeavesAFileThatWasThereBefore)
{
    WriteFile(files.path() + QStringLiteral("/notes.txt"), "the server's notes");
    const QString mine = folder + QStringLiteral("/notes.txt");
    WriteFile(mine, "the user's own notes");
    // Without renaming, the engine refuses to write over a file it has no
    // control file for.
    const QString gid = addToEngine(server->url(QStringLiteral("notes.txt")), folder,
                                    {{"auto-file-renaming", "false"}});
    ASSERT_FALSE(gid.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("error"); }, 10000))
        << cell(gid, "status").toStdString();

    window->selectGidForMenu(gid, QStringLiteral("error"));
    window->PopupMenuCommand(QStringLiteral("itemRemove"));
    const QString question =
        messages.texts.filter(QStringLiteral("确认要完全删除此项下载")).value(0);
    EXPECT_TRUE(
        question.contains(mine + QStringLiteral(" (下载开始前已经存在, 不是这个下载写入的)")))
        << question.toStdString();
    EXPECT_EQ(ReadFile(mine), QByteArray("the user's own notes"));
    EXPECT_TRUE(WaitFor([&] { return rowOf(gid) < 0; }, 3000));
}

TEST_F(DownloadsTest, ALinkAddedJustBeforeTheEngineIsKilledComesBack)
{
    server->setRateLimit(64 * 1024);
    window->AddDownloads(server->url(QStringLiteral("big.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    // The pass that shows it has had the engine save its session; the
    // engine's own clock would not have come round yet.
    ASSERT_TRUE(WaitFor([&] { return rowOf(gid) >= 0; }, 5000));
    ASSERT_EQ(::kill(pid_t(runExec->QSett.Rpc_Pid()), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return runExec->QSett.Rpc_Pid() == 0; }, 10000));

    ASSERT_TRUE(runExec->RPC_ForceStart());
    ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000));
    EXPECT_FALSE(engineStatus(gid).isEmpty()) << "the download did not come back";
}

TEST_F(DownloadsTest, EveryWaitingDownloadIsInTheListBeyondTheFirstThousand)
{
    constexpr int Count = 1100;
    QStringList gids;
    {
        TVelmo2 client;
        JsonNode options;
        options.setObject();
        options.addString(QStringLiteral("dir"), folder);
        options.addString(QStringLiteral("pause"), QStringLiteral("true"));
        for (int i = 0; i < Count; ++i)
            client.Ac_addUri(server->url(QStringLiteral("big.bin")) +
                                 QStringLiteral("?copy=%1").arg(i),
                             options, -1);
        ASSERT_TRUE(client.Exec()) << client.Q_Error().toJson().toStdString();
        for (int i = 0; i < client.Q_Result().count(); ++i)
            gids << client.Q_Result().at(i).text();
    }
    ASSERT_EQ(gids.size(), Count);
    const QString beyond = gids.at(1000);
    ASSERT_TRUE(WaitFor([&] { return rowOf(beyond) >= 0; }, 10000))
        << "rows: " << window->DatalistJson.count();
    EXPECT_EQ(window->DatalistJson.count(), Count);

    // It can be started and paused from the list like the first one.
    server->setRateLimit(32 * 1024);
    window->selectGidForMenu(beyond, QStringLiteral("paused"));
    window->PopupMenuCommand(QStringLiteral("itemStart"));
    ASSERT_TRUE(WaitFor([&] { return cell(beyond, "status") == QLatin1String("active"); }, 10000))
        << cell(beyond, "status").toStdString();
    window->selectGidForMenu(beyond, QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemStop"));
    EXPECT_EQ(engineStatus(beyond), QStringLiteral("paused"));
    EXPECT_TRUE(WaitFor([&] { return cell(beyond, "status") == QLatin1String("paused"); }, 5000));
}
