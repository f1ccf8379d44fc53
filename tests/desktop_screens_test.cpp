// Pictures of the window on today's desktop, taken on a real X server with a
// window manager: maximised with its progress bars and the speed behind the
// totals, a download's details with its speed graph, and the tray's menu.
#include "support/ScreenWindow.h"

#include "ui/DownloadDetailsWindow.h"
#include "ui/DownloadListModel.h"
#include "ui/graph/SpeedGraph.h"
#include "ui/tray/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using DesktopScreens = ScreenWindow;

TEST_F(DesktopScreens, TheWindowMaximisedItsDetailsAndTheTrayMenu)
{
    // Downloads at several stages: running at different speeds, paused, waiting.
    const char *names[] = {
        "ubuntu-24.04-desktop-amd64.iso", "纪录片-第一集.mkv", "backup.tar.zst",
        "podcast-episode-42.mp3",         "fonts.zip",         "数据集-2026.csv"};
    const int rates[] = {400, 150, 90, 60, 30, 20};
    for (int i = 0; i < 6; ++i)
        WriteFile(files.path() + QLatin1Char('/') + QString::fromUtf8(names[i]),
                  QByteArray((8 + i) * 1024 * 1024, char('a' + i)));
    server->setRateLimit(rates[0] * 1024);
    for (int i = 0; i < 6; ++i)
        window->AddDownloads(server->url(QString::fromUtf8(names[i])), QString(), folder);
    ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == 6; }, 20000));
    window->showMaximized();
    // Long enough for some bytes and a curve behind the totals.
    IdleFor(12000);
    QTableView *list = window->lv_downlist;
    EXPECT_GT(list->columnWidth(DownloadListModel::Name), 354) << "the name did not grow";
    picture(window.get(), QStringLiteral("window-maximised.png"));
    // The strip behind the totals opened large: a scale and the speeds.
    window->speedGraph->openLarge();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->speedGraph->largeGraph()));
    picture(window->speedGraph->largeGraph(), QStringLiteral("velmo2-speed-graph-large.png"));
    window->speedGraph->largeGraph()->close();

    // One download in detail, with the graph of its speed.
    const QString gid = window->DatalistJson.at(0).name();
    window->ShowDownloadInfo(gid);
    DownloadDetailsWindow *details = window->detailsWindow(gid);
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    IdleFor(6000);
    EXPECT_GT(details->speedGraph->history().size(), 0);
    picture(details, QStringLiteral("details-speed-graph.png"));
    details->close();

    // The tray's menu as a tray opens it.
    window->showNormal();
    TrayIcon tray(*window, {});
    tray.showSpeeds(1536 * 1024, 80 * 1024, 4);
    tray.menu()->popup(window->geometry().center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tray.menu()));
    picture(tray.menu(), QStringLiteral("tray-menu.png"));
    tray.menu()->close();
}

} // namespace
