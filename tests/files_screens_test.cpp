// Pictures of choosing a torrent's files and of the details window, on a
// real X server with a window manager. A second engine seeds the torrent
// and a tracker here introduces it, so that the window has a peer, a
// tracker and pieces arriving to show; the download is held to a low speed
// so that it is still running while the pictures are taken.
#include "support/ScreenWindow.h"
#include "support/Seeder.h"
#include "support/Torrent.h"
#include "support/Tracker.h"

#include "service/torrents/DownloadFiles.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/FileSelectionTree.h"

#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

using FilesScreens = ScreenWindow;

TEST_F(FilesScreens, ChoosingFilesAndTheTabsOfTheDetailsWindow)
{
    const QString name = QStringLiteral("纪录片 第一季");
    QList<TorrentEntry> entries;
    for (const char *file :
         {"第01集 海洋.mkv", "第02集 森林.mkv", "第03集 沙漠.mkv", "字幕/简体中文.srt"})
        entries << TorrentEntry{
            QString::fromUtf8(file),
            RandomBytes(QByteArray(file).endsWith("srt") ? 65536 : 2 * 1024 * 1024)};
    Tracker tracker;
    const QByteArray bytes =
        MakeMultiFileTorrent(name, entries, QString(), 65536, tracker.announceUrl());
    WriteTorrentPayload(files.path(), name, entries);
    const QString torrent = WriteFile(sandbox.root() + QStringLiteral("/season.torrent"), bytes);
    Seeder seeder(torrent, files.path());
    ASSERT_TRUE(seeder.start()) << seeder.log().toStdString();

    AddDownloadDialog dialog(folder, window.get());
    dialog.setTorrent(torrent);
    dialog.fileTree->tree->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    picture(&dialog, QStringLiteral("velmo2-add-torrent-files.png"));
    dialog.reject();

    // A magnet link that waits for its files, its row, and the choice.
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-overall-download-limit"),
                                            QStringLiteral("98304")));
    window->AddDownloads(TorrentMagnetLink(bytes), QString(), folder, QString(), true);
    QString gid;
    ASSERT_TRUE(WaitFor([&] { return !(gid = rowIn(WaitingForChoice)).isEmpty(); }, 30000))
        << seeder.log().right(2000).toStdString();
    picture(window.get(), QStringLiteral("velmo2-waiting-for-choice.png"));
    DownloadService::FileChoice choice = service->filesToChoose(gid);
    ASSERT_TRUE(choice.ok) << choice.text.toStdString();
    ChooseFilesDialog chooser(choice.name, window.get());
    chooser.tree->setFiles(choice.files, false);
    chooser.tree->tree->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    picture(&chooser, QStringLiteral("velmo2-choose-files.png"));
    ASSERT_TRUE(service->chooseFiles(gid, chooser.tree->files()).ok);
    chooser.reject();

    window->ShowDownloadInfo(gid);
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_TRUE(details);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    // It opens over the middle of the main window.
    picture(window.get(), QStringLiteral("velmo2-details-over-window.png"));
    ASSERT_TRUE(WaitFor(
        [&] {
            const auto &pieces = details->pieceBar->pieces();
            return std::count(pieces.begin(), pieces.end(), true) >= 6;
        },
        30000))
        << details->piecesSummary->text().toStdString();
    const char *const pages[] = {"overview", "files", "connections", "trackers", "pieces"};
    for (int page = 0; page < details->tabs->count(); ++page) {
        details->tabs->setCurrentIndex(page);
        details->refresh();
        picture(details, QStringLiteral("velmo2-details-%1.png").arg(QLatin1String(pages[page])));
    }
    EXPECT_GE(details->connections->rowCount(), 1) << "the seeder is a peer";
    EXPECT_EQ(details->trackers->rowCount(), 1);
    details->close();
}

} // namespace
