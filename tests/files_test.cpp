// A torrent's files: read before adding, chosen in the add dialog and later,
// and a download seen in its details window. The torrents are web-seeded by
// the local file server, so they download with no peer and no tracker.
#include "support/LiveWindow.h"
#include "support/Seeder.h"
#include "support/Torrent.h"
#include "support/Tracker.h"

#include "service/torrents/DownloadFiles.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/DownloadListModel.h"
#include "ui/FileSelectionTree.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Collects the engine index of every ticked file, in the order of the vector. An empty list or one
// with nothing ticked gives an empty list, so the comparisons below with lists such as {1, 2} also
// check the order in which files arrive.
QList<int> selectedIndexes(const std::vector<DownloadFile> &files)
{
    QList<int> chosen;
    for (const DownloadFile &file : files)
        if (file.selected)
            chosen << file.index;
    return chosen;
}

} // namespace

// Files are numbered from 1 in the order the torrent lists them, with paths relative to the
// torrent's name. A single-file torrent yields one file whose path is its name.
TEST(TorrentContent, FilesOfTorrentsAsTheEngineNumbersThem)
{
    const QList<TorrentEntry> entries = {{QStringLiteral("cd1/01.flac"), QByteArray(100, 'a')},
                                         {QStringLiteral("cd1/02.flac"), QByteArray(200, 'b')},
                                         {QStringLiteral("封面.jpg"), QByteArray(300, 'c')}};
    const TorrentContent multi = ReadTorrentContent(
        MakeMultiFileTorrent(QStringLiteral("专辑"), entries, QStringLiteral("http://127.0.0.1/")));
    ASSERT_TRUE(multi.ok);
    EXPECT_EQ(multi.name, QStringLiteral("专辑"));
    ASSERT_EQ(multi.files.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The first entry, cd1/01.flac, has index 1; the third, 封面.jpg, has index 3.
        EXPECT_EQ(multi.files[size_t(i)].index, i + 1);
        EXPECT_EQ(multi.files[size_t(i)].path, entries[i].path);
        EXPECT_EQ(multi.files[size_t(i)].length, entries[i].content.size());
    }
    const TorrentContent single = ReadTorrentContent(MakeSingleFileTorrent(
        QStringLiteral("a.iso"), QByteArray(5000, 'x'), QStringLiteral("http://127.0.0.1/")));
    ASSERT_TRUE(single.ok);
    ASSERT_EQ(single.files.size(), 1u);
    EXPECT_EQ(single.files[0].path, QStringLiteral("a.iso"));
    EXPECT_EQ(single.files[0].length, 5000);

    // Damaged or foreign input is no torrent, and never runs the reader away.
    const QByteArray whole =
        MakeMultiFileTorrent(QStringLiteral("x"), entries, QStringLiteral("http://h/"));
    // Each bad input fails in its own way: the first half of a real torrent, an info that is an
    // integer rather than a dictionary, a very long run of list openings that never close, an info
    // with a name but no length or files, a string announcing a length far beyond the input, and
    // empty input.
    for (const QByteArray &bad :
         {whole.left(whole.size() / 2), QByteArray("d4:infoi3ee"), QByteArray(100000, 'l'),
          QByteArray("d4:infod4:name1:xee"), QByteArray("99999999999:x"), QByteArray()})
        EXPECT_FALSE(ReadTorrentContent(bad).ok) << bad.left(40).toStdString();
}

// Covers the pure helpers that translate between the file list, the engine's select-file option,
// its piece bitfield and its error codes, with no engine running.
TEST(TorrentContent, SelectionAndPiecesInTheEnginesTerms)
{
    // Builds files numbered 1, 2, … from their position, each one byte long, ticked as given.
    auto files = [](std::initializer_list<bool> selected) {
        std::vector<DownloadFile> list;
        for (bool on : selected)
            list.push_back({int(list.size()) + 1, QString(), 1, -1, on});
        return list;
    };
    // Runs of consecutive ticked indices collapse into "a-b" and are joined by commas. For
    // example, ticked 1, 3, 4, 5 and 7 give "1,3-5,7". Nothing ticked gives an empty string, and
    // all ticked still lists every index here: an empty option for "all" comes from the dialog,
    // not from this function.
    const struct
    {
        std::vector<DownloadFile> files;
        const char *option;
    } cases[] = {
        {files({true, true, false}), "1-2"},
        {files({true, false, true, true, true, false, true}), "1,3-5,7"},
        {files({false, true}), "2"},
        {files({false, false}), ""},
        {files({true, true}), "1-2"},
    };
    // The expected option is compared through QLatin1String because the cases hold plain C
    // strings.
    for (const auto &c : cases)
        EXPECT_EQ(SelectFileOption(c.files), QLatin1String(c.option));

    // The highest bit of the first digit is the first piece.
    EXPECT_EQ(PiecesOfBitfield(QStringLiteral("a0"), 5),
              (std::vector<bool>{true, false, true, false, false}));
    // "f" is 1111, which covers only four pieces; the two pieces beyond the digits given come back
    // false.
    EXPECT_EQ(PiecesOfBitfield(QStringLiteral("f"), 6),
              (std::vector<bool>{true, true, true, true, false, false}));
    // Characters that are not hex digits count as no pieces at all rather than failing.
    EXPECT_EQ(PiecesOfBitfield(QStringLiteral("zz"), 2), (std::vector<bool>{false, false}));

    // A known code gets its own wording, and an unknown one, such as 99, falls back to a text that
    // carries the number.
    EXPECT_EQ(EngineErrorText(3), QStringLiteral("找不到资源"));
    EXPECT_EQ(EngineErrorText(9), QStringLiteral("磁盘空间不足"));
    EXPECT_EQ(EngineErrorText(99), QStringLiteral("错误代码 99"));
}

namespace {

// A three-file torrent of whole pieces: no piece spans two files, so a file
// left out is never touched.
class TorrentFiles : public LiveWindow
{
protected:
    // The base class brings up the window, engine, file server and download folder first, so
    // server->url() and files.path() are ready. The torrent is then web-seeded from that server.
    void SetUp() override
    {
        LiveWindow::SetUp();
        // Each file is 3 × 16384 = 49152 bytes, exactly three 16 KiB pieces. The three files total
        // 147456 bytes in nine pieces.
        for (const char *name : {"01 序曲.flac", "02 主题.flac", "03 尾声.flac"})
            entries << TorrentEntry{QStringLiteral("专辑/") + QString::fromUtf8(name),
                                    RandomBytes(3 * 16384)};
        // The payload goes where the server serves it, so the web seed can deliver every piece.
        WriteTorrentPayload(files.path(), Name, entries);
        torrent = WriteFile(sandbox.root() + QStringLiteral("/album.torrent"),
                            MakeMultiFileTorrent(Name, entries, server->url()));
    }
    // For example, target(0) is <folder>/Live/专辑/01 序曲.flac: the download folder, then the torrent
    // name, then the path inside it.
    QString target(int file) const
    {
        return folder + QLatin1Char('/') + Name + QLatin1Char('/') + entries[file].path;
    }
    // The list row may show either "done" or "complete" for a finished download, and both count.
    bool finished(const QString &gid) const
    {
        const QString status = cell(gid, "status");
        return status == QLatin1String("done") || status == QLatin1String("complete");
    }
    // Asks the engine itself rather than the list, so the value is the engine's own byte count. A
    // failed call gives -1, which keeps WaitFor polling and would fail the never-shrinks check
    // below.
    qint64 engineCompleted(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        return client.ExecList()
                   ? client.Q_Result().valueText(QStringLiteral("completedLength")).toLongLong()
                   : -1;
    }

    // The torrent's top-level name; every target path and the details overview are checked against
    // it.
    const QString Name = QStringLiteral("Live");
    QList<TorrentEntry> entries;
    QString torrent;
};

} // namespace

// Checks that the add dialog's ticks reach the engine and that an unticked file never appears on
// disk.
TEST_F(TorrentFiles, TwoOfThreeTickedInTheAddDialogAndTheThirdNeverExists)
{
    AddDownloadDialog dialog(folder, window.get());
    dialog.setTorrent(torrent);
    ASSERT_FALSE(dialog.fileTree->isHidden());
    QTreeWidget *tree = dialog.fileTree->tree;
    // One folder line holding the three files, all ticked to begin with.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *album = tree->topLevelItem(0);
    EXPECT_EQ(album->text(0), QStringLiteral("专辑"));
    ASSERT_EQ(album->childCount(), 3);
    EXPECT_EQ(album->checkState(0), Qt::Checked);
    // With every file ticked the dialog passes no select-file option, so the engine takes the
    // whole torrent.
    EXPECT_TRUE(dialog.selectFile().isEmpty()) << "all files need no selection";
    EXPECT_TRUE(dialog.fileTree->summary->text().contains(QStringLiteral("已选 3 个文件")));
    EXPECT_TRUE(dialog.fileTree->summary->text().contains(QStringLiteral("可用空间")));

    // The folder's box clears all below it; the buttons invert and fill.
    album->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(selectedIndexes(dialog.fileTree->files()), QList<int>());
    // From nothing ticked, inverting ticks all three files.
    dialog.findChild<QPushButton *>(QStringLiteral("invertSelection"))->click();
    EXPECT_EQ(selectedIndexes(dialog.fileTree->files()), (QList<int>{1, 2, 3}));
    // Unticking one child leaves the folder line partly checked, and the option becomes the run
    // "1-2".
    album->child(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(album->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.selectFile(), QStringLiteral("1-2"));
    EXPECT_TRUE(dialog.fileTree->summary->text().contains(QStringLiteral("已选 2 个文件")));

    // An empty link and the torrent path add the torrent with the dialog's folder and selection.
    window->AddDownloads(QString(), dialog.torrent(), dialog.folder(), dialog.selectFile());
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(WaitFor([&] { return finished(gid); }, 30000)) << cell(gid, "status").toStdString();
    EXPECT_EQ(ReadFile(target(0)), entries[0].content);
    EXPECT_EQ(ReadFile(target(1)), entries[1].content);
    // No piece spans two files, so the engine has no reason to write any part of the third file.
    EXPECT_FALSE(QFileInfo::exists(target(2)));
}

// Covers the dialog's two guards: an empty selection, and a selection larger than the free space.
TEST_F(TorrentFiles, NoFileTickedIsRefusedAndAFullDiskShowsRed)
{
    AddDownloadDialog dialog(folder, window.get());
    dialog.setTorrent(torrent);
    dialog.findChild<QPushButton *>(QStringLiteral("selectNone"))->click();
    dialog.show();
    // Accepting with nothing ticked leaves the dialog open and posts a message instead of closing.
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "accepted with nothing to download";
    EXPECT_TRUE(messages.contains(QStringLiteral("请至少选择")));

    dialog.findChild<QPushButton *>(QStringLiteral("selectAll"))->click();
    // 16384 bytes of free space cannot hold 147456 bytes of files, so the summary gets a warning
    // style sheet.
    dialog.fileTree->setFreeSpace(16384);
    EXPECT_FALSE(dialog.fileTree->summary->styleSheet().isEmpty())
        << "three files do not fit in 16 KB";
    // With 1 TiB free the style sheet is cleared again, so the warning does not stick.
    dialog.fileTree->setFreeSpace(qint64(1) << 40);
    EXPECT_TRUE(dialog.fileTree->summary->styleSheet().isEmpty());

    // A remote engine's disk is not this machine's: no free space is shown.
    AddDownloadDialog remote(QStringLiteral("/srv/downloads"), window.get());
    // Marks the folder as the remote engine's; the path need not exist on this machine.
    remote.setRemoteFolder();
    remote.setTorrent(torrent);
    EXPECT_FALSE(remote.fileTree->summary->text().contains(QStringLiteral("可用空间")));
    dialog.reject();
}

// Checks that adding a file to a download already under way keeps the bytes it has.
TEST_F(TorrentFiles, ChangingTheSelectionOfARunningDownloadKeepsWhatItHas)
{
    // At 24 KiB/s the 48 KiB first file takes about two seconds, so the download is still running
    // when its selection changes.
    server->setRateLimit(24 * 1024);
    window->AddDownloads(QString(), torrent, folder, QStringLiteral("1"));
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty());
    // At least one whole 16 KiB piece is on disk before the choice changes.
    ASSERT_TRUE(WaitFor([&] { return engineCompleted(gid) >= 16384; }, 20000));

    // The menu offers the choice for a torrent that runs.
    window->selectGidForMenu(gid, QStringLiteral("active"));
    // The menu entries depend on the download's kind, which is known only once this map holds the
    // gid.
    ASSERT_TRUE(WaitFor([&] { return window->DownloadKinds.contains(gid); }, 5000));
    EXPECT_TRUE(window->DownloadMenuEntries(gid, QStringLiteral("active"))
                    .find(QStringLiteral("itemFiles")));

    DownloadService::FileChoice choice = service->filesToChoose(gid);
    ASSERT_TRUE(choice.ok) << choice.text.toStdString();
    EXPECT_FALSE(choice.waiting);
    ASSERT_EQ(choice.files.size(), 3u);
    // Only file 1 was given in the select-file option when the download was added.
    EXPECT_EQ(selectedIndexes(choice.files), QList<int>{1});
    EXPECT_EQ(choice.files[1].path, entries[1].path) << "shown below the download's folder";
    // Measured just before the change, so any restart from zero would show as a drop below it.
    const qint64 before = engineCompleted(gid);
    // Ticks file 2 as well; file 3 stays left out.
    choice.files[1].selected = true;
    const DownloadService::Outcome outcome = service->chooseFiles(gid, choice.files);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    // The engine restarts the download to take it: nothing it had is lost.
    for (int i = 0; i < 10; ++i) {
        // Sampled ten times over about two seconds; IdleFor lets the event loop run between
        // samples.
        const qint64 now = engineCompleted(gid);
        EXPECT_GE(now, before) << "the download started over";
        IdleFor(200);
    }
    EXPECT_EQ(selectedIndexes(service->filesToChoose(gid).files), (QList<int>{1, 2}));

    // The rate limit is lifted so the rest finishes quickly.
    server->setRateLimit(0);
    ASSERT_TRUE(WaitFor([&] { return finished(gid); }, 30000)) << cell(gid, "status").toStdString();
    EXPECT_EQ(ReadFile(target(0)), entries[0].content);
    EXPECT_EQ(ReadFile(target(1)), entries[1].content);
    EXPECT_FALSE(QFileInfo::exists(target(2)));

    // None at all is refused, and the engine keeps what it had.
    for (DownloadFile &file : choice.files)
        file.selected = false;
    // An empty selection is refused, and the engine's selection stays {1, 2}.
    EXPECT_FALSE(service->chooseFiles(gid, choice.files).ok);
    EXPECT_EQ(selectedIndexes(service->filesToChoose(gid).files), (QList<int>{1, 2}));
}

// Covers the details window from opening, through its refresh and file ticks, to closing when its
// download is gone.
TEST_F(TorrentFiles, TheDetailsWindowFollowsItsDownloadAndClosesWhenItIsGone)
{
    // 32 KiB/s gives about two pieces a second, so the piece bar can be seen filling.
    server->setRateLimit(32 * 1024);
    window->AddDownloads(QString(), torrent, folder);
    const QString gid = lastGid();
    ASSERT_FALSE(gid.isEmpty());

    window->ShowDownloadInfo(gid);
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    // Asking a second time returns the same window rather than opening another.
    window->ShowDownloadInfo(gid);
    EXPECT_EQ(window->detailsWindow(gid), details) << "one window per download";
    EXPECT_EQ(details->overview(QStringLiteral("名称")), Name);
    // 3 × 49152 = 147456 bytes, which is exactly 144.00 KiB.
    EXPECT_EQ(details->overview(QStringLiteral("大小")), QStringLiteral("144.00 KiB"));
    EXPECT_EQ(details->overview(QStringLiteral("文件夹")), folder);
    // The info hash is shown as 40 characters.
    EXPECT_EQ(details->overview(QStringLiteral("信息哈希")).size(), 40);
    EXPECT_EQ(details->files->files().size(), 3u);
    EXPECT_FALSE(details->applyFiles->isHidden());
    EXPECT_TRUE(details->windowTitle().contains(Name));

    // Each second it asks again: the bytes and the pieces grow.
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto &pieces = details->pieceBar->pieces();
            // Nine pieces is 147456 / 16384; two received shows that arrival is being tracked.
            return pieces.size() == 9 && std::count(pieces.begin(), pieces.end(), true) >= 2;
        },
        20000))
        << details->piecesSummary->text().toStdString();
    EXPECT_TRUE(details->piecesSummary->text().startsWith(QStringLiteral("共 9 块")));

    // The servers of the web seed are asked for on the connections tab only.
    details->tabs->setCurrentWidget(details->connections);
    details->refresh();
    // The copy button puts the raw status, which contains the gid, on the clipboard.
    details->copyRaw->click();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(gid)) << "the raw status is copied";

    // Ticking a file off here is applied as in the menu's dialog.
    details->tabs->setCurrentIndex(1);
    // The third file under the folder line, so only files 1 and 2 stay ticked.
    details->files->tree->topLevelItem(0)->child(2)->setCheckState(0, Qt::Unchecked);
    ASSERT_TRUE(details->applyFiles->isEnabled());
    // Applying goes through the same path as the menu's dialog; the poll below waits for the
    // engine to report it.
    details->applyFiles->click();
    EXPECT_TRUE(WaitFor(
        [&] {
            return selectedIndexes(service->filesToChoose(gid).files) == QList<int>{1, 2};
        },
        5000));

    // Gone from the engine, the window closes itself.
    QPointer<DownloadDetailsWindow> watched(details);
    // The download is removed and then purged, so it is gone from the engine rather than just
    // stopped.
    ASSERT_TRUE(service->remove(gid).ok);
    ASSERT_TRUE(service->purge().ok);
    EXPECT_TRUE(WaitFor([&] { return watched.isNull(); }, 5000));
    EXPECT_EQ(window->detailsWindow(gid), nullptr);
}

// Checks that a failed link explains itself in words and offers no file choice.
TEST_F(TorrentFiles, AFailedLinkSaysWhyInWords)
{
    // The server has no such file, so the engine ends the download in error.
    window->AddDownloads(server->url(QStringLiteral("missing.iso")), QString(), folder);
    const QString gid = lastGid();
    // The status is read from the list row, which follows the engine.
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("error"); }, 20000));
    window->ShowDownloadInfo(gid);
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    // Why, in words, with the server's own code.
    EXPECT_EQ(details->overview(QStringLiteral("错误")),
              QStringLiteral("服务器上没有这个文件（HTTP 404）"));
    EXPECT_EQ(details->overview(QStringLiteral("链接")),
              server->url(QStringLiteral("missing.iso")));
    // A plain link has no file list to choose from, so the apply button stays hidden.
    EXPECT_TRUE(details->applyFiles->isHidden()) << "a link's file is not chosen";
    // For the same reason, the menu of an errored link has no file entry.
    EXPECT_FALSE(window->DownloadMenuEntries(gid, QStringLiteral("error"))
                     .find(QStringLiteral("itemFiles")));
    details->close();
}

// Checks where the details window opens and that it shows a speed and time left only while the
// download runs.
TEST_F(TorrentFiles, TheDetailsOpenOverTheWindowAndShowASpeedOnlyWhileItRuns)
{
    // 2 MiB at the 64 KiB/s set next takes about 32 seconds, so the download stays active through
    // the checks.
    offerRandom(QStringLiteral("slow.bin"), 2 * 1024 * 1024);
    server->setRateLimit(64 * 1024);
    window->AddDownloads(server->url(QStringLiteral("slow.bin")), QString(), folder);
    const QString gid = lastGid();
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("active"); }, 20000));
    window->ShowDownloadInfo(gid);
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    // Over the middle of the main window, inside its screen.
    const QPoint middle = window->frameGeometry().center();
    // A few pixels of rounding are allowed between the two centres.
    EXPECT_LE((details->frameGeometry().center() - middle).manhattanLength(), 4)
        << details->frameGeometry().center().x() << "," << details->frameGeometry().center().y();
    // The top-left corner lies on the available area of the main window's screen.
    EXPECT_TRUE(window->screen()->availableGeometry().contains(details->geometry().topLeft()));

    // Running: a speed and the time it will take.
    ASSERT_TRUE(WaitFor(
        [&] {
            // Each poll refreshes first, because the window would otherwise redraw only once a
            // second.
            details->refresh();
            return details->overview(QStringLiteral("下载速度")).endsWith(QStringLiteral("/s")) &&
                   details->overview(QStringLiteral("下载速度")) != QStringLiteral("0 B/s") &&
                   details->overview(QStringLiteral("剩余时间")).contains(QLatin1Char(':'));
        },
        10000))
        << details->overview(QStringLiteral("下载速度")).toStdString() << " "
        << details->overview(QStringLiteral("剩余时间")).toStdString();

    // Paused: neither, as the list says.
    ASSERT_TRUE(service->pause(gid).ok);
    EXPECT_TRUE(WaitFor(
        [&] {
            details->refresh();
            // Each of the state, both speeds and the time left are checked, so a stale figure from
            // before the pause would fail the test.
            return details->overview(QStringLiteral("状态")) == QStringLiteral("已暂停") &&
                   details->overview(QStringLiteral("下载速度")) == QStringLiteral("—") &&
                   details->overview(QStringLiteral("上传速度")) == QStringLiteral("—") &&
                   details->overview(QStringLiteral("剩余时间")) == QStringLiteral("—");
        },
        10000))
        << details->overview(QStringLiteral("状态")).toStdString() << " "
        << details->overview(QStringLiteral("下载速度")).toStdString() << " "
        << details->overview(QStringLiteral("剩余时间")).toStdString();
    EXPECT_TRUE(WaitFor(
        [&] {
            // The list's time-left column shows the same dash, so the two views agree.
            return window->downlistModel->shownText(rowOf(gid), DownloadListModel::TimeLeft) ==
                   QStringLiteral("—");
        },
        5000));
    details->close();
}

// Checks that a magnet link set to choose first stops paused once its metadata arrives and takes
// only the chosen files.
TEST_F(TorrentFiles, AMagnetLinkWaitsPausedForItsFilesToBeChosen)
{
    // A second engine seeds the torrent; a tracker here introduces the two.
    Tracker tracker;
    // An empty web seed and a tracker announce URL mean the data can only come from the seeding
    // peer.
    const QByteArray bytes =
        MakeMultiFileTorrent(Name, entries, QString(), 16384, tracker.announceUrl());
    const QString seeded = WriteFile(sandbox.root() + QStringLiteral("/seeded.torrent"), bytes);
    // The seeder serves the same payload that the file server holds.
    Seeder seeder(seeded, files.path());
    ASSERT_TRUE(seeder.start()) << seeder.log().toStdString();

    // "下载前选择文件" is remembered for the next dialog.
    QString links;
    bool chooseFirst = false;
    {
        // The dialog lives only in this block, so the tick can be checked on a fresh dialog
        // afterwards.
        AddDownloadDialog dialog(folder, window.get());
        dialog.linkBox->setPlainText(TorrentMagnetLink(bytes));
        dialog.chooseFirst->setChecked(true);
        dialog.show();
        dialog.accept();
        // Links and the choose-first flag are read after accept, while the dialog still exists.
        links = dialog.links();
        chooseFirst = dialog.chooseMagnetFiles();
    }
    // A new dialog starts with the choose-first box ticked because the last one had it set.
    EXPECT_TRUE(AddDownloadDialog(folder, window.get()).chooseFirst->isChecked());
    window->AddDownloads(links, QString(), folder, QString(), chooseFirst);
    ASSERT_FALSE(lastGid().isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();

    // Once the metadata is there, the download that follows waits paused
    // and its row says so; nothing of it is on disk yet.
    QString gid;
    // The gid is assigned inside the predicate, so it holds the waiting row's download once the
    // wait succeeds.
    ASSERT_TRUE(WaitFor([&] { return !(gid = rowIn(WaitingForChoice)).isEmpty(); }, 30000))
        << seeder.log().right(2000).toStdString();
    // The engine itself holds the download paused, not just the list.
    EXPECT_EQ(engineStatus(gid), QStringLiteral("paused"));
    EXPECT_FALSE(QFileInfo::exists(target(0)));
    const JsonNode menu = window->DownloadMenuEntries(gid, WaitingForChoice);
    EXPECT_TRUE(menu.find(QStringLiteral("itemFiles")));
    // The start entry is absent while the download waits for its choice.
    EXPECT_FALSE(menu.find(QStringLiteral("itemStart")))
        << "started as it is, it would take every file";

    DownloadService::FileChoice choice = service->filesToChoose(gid);
    ASSERT_TRUE(choice.ok) << choice.text.toStdString();
    // The choice is flagged as the initial one for a download still waiting, not a change to a
    // running one.
    EXPECT_TRUE(choice.waiting);
    ASSERT_EQ(choice.files.size(), 3u);
    EXPECT_EQ(choice.files[2].path, entries[2].path);
    // Unticks the second file, so files 1 and 3 are taken.
    choice.files[1].selected = false;
    const DownloadService::Outcome outcome = service->chooseFiles(gid, choice.files);
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    // Once files are chosen the download no longer counts as waiting.
    EXPECT_FALSE(service->waitsForChoice(gid));

    ASSERT_TRUE(WaitFor([&] { return finished(gid); }, 30000)) << cell(gid, "status").toStdString();
    EXPECT_EQ(ReadFile(target(0)), entries[0].content);
    EXPECT_EQ(ReadFile(target(2)), entries[2].content);
    EXPECT_FALSE(QFileInfo::exists(target(1)));
}

// Checks that resuming everything does not start a download that is still waiting for its choice.
TEST_F(TorrentFiles, StartingEverythingLeavesATorrentWaitingForItsFilesToBeChosen)
{
    Tracker tracker;
    const QByteArray bytes =
        MakeMultiFileTorrent(Name, entries, QString(), 16384, tracker.announceUrl());
    const QString seeded = WriteFile(sandbox.root() + QStringLiteral("/seeded.torrent"), bytes);
    Seeder seeder(seeded, files.path());
    ASSERT_TRUE(seeder.start()) << seeder.log().toStdString();
    // The magnet link is added with choose-first on, so it stops paused once its metadata arrives.
    window->AddDownloads(TorrentMagnetLink(bytes), QString(), folder, QString(), true);
    QString waiting;
    ASSERT_TRUE(WaitFor([&] { return !(waiting = rowIn(WaitingForChoice)).isEmpty(); }, 30000))
        << seeder.log().right(2000).toStdString();

    // Two ordinary downloads, paused by the user.
    QStringList paused;
    // These are added straight through the engine, already paused, to stand for downloads the user
    // paused.
    for (const char *name : {"a.bin", "b.bin"}) {
        WriteFile(files.path() + QLatin1Char('/') + QLatin1String(name), RandomBytes(20000));
        TVelmo2 client;
        JsonNode options;
        options.addString(QStringLiteral("dir"), folder);
        options.addString(QStringLiteral("pause"), QStringLiteral("true"));
        client.Ac_addUri(server->url(QLatin1String(name)), options, -1);
        ASSERT_TRUE(client.ExecList());
        // The add call's result is the new download's gid.
        paused << client.Q_Result().text();
    }
    for (const QString &gid : paused)
        ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("paused"); }, 10000));

    // Resuming everything must start these two but skip the one still waiting for its choice.
    const DownloadService::Outcome outcome = service->resumeAll();
    EXPECT_TRUE(outcome.ok) << outcome.text.toStdString();
    for (const QString &gid : paused)
        EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("complete"); }, 30000))
            << engineStatus(gid).toStdString();
    // Given every chance to start: still waiting, and none of its files exist.
    QThread::msleep(2000);
    // Still paused after the others have completed and a further two seconds.
    EXPECT_EQ(engineStatus(waiting), QStringLiteral("paused"));
    EXPECT_TRUE(service->waitsForChoice(waiting));
    for (int file = 0; file < entries.size(); ++file)
        EXPECT_FALSE(QFileInfo::exists(target(file))) << target(file).toStdString();
    // Not even the torrent's top-level folder was created.
    EXPECT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + Name));
}
