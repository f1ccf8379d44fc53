// Pictures of the list while downloads wait for space on a small
// filesystem of their own (a tmpfs mounted for it; skipped where mounting
// is not allowed), and of the seeding and tracker-list dialogs, on a real
// X server with a window manager.
#include "support/ScreenWindow.h"
#include "support/SmallDisk.h"

#include "service/torrents/TrackerSubscription.h"
#include "ui/SeedingDialog.h"
#include "ui/TrackerDialog.h"

#include <memory>
#include <QTcpServer>
#include <QUrl>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fixture that adds a small filesystem to the ScreenWindow setup; only the space test fills disk,
// so in the other tests it stays null and its reset does nothing.
class DiskScreens : public ScreenWindow
{
protected:
    void TearDown() override
    {
        // The base teardown runs first, so the window and the service are gone before the
        // SmallDisk that holds the download folder is destroyed.
        ScreenWindow::TearDown();
        disk.reset();
    }
    std::unique_ptr<SmallDisk> disk;
};

TEST_F(DiskScreens, DownloadsWaitingForSpace)
{
    disk = std::make_unique<SmallDisk>(8);
    // Where no mount could be made the test is skipped, not failed, and the disk's own error text
    // is shown with the reason.
    if (!disk->mounted())
        GTEST_SKIP() << "a small filesystem cannot be mounted here (needs root): "
                     << disk->error().toStdString();
    const QString mountPoint = disk->path();
    const QString small = mountPoint + QStringLiteral("/视频");
    ASSERT_TRUE(QDir().mkpath(small));
    // The 6 MiB of filler goes in first, so the two 4 MiB downloads into the folder on the same
    // filesystem are expected to run out of room part way.
    WriteFile(mountPoint + QStringLiteral("/filler"), QByteArray(6 * 1024 * 1024, 'f'));
    const QStringList names{QStringLiteral("debian-12.8.0-amd64-netinst.iso"),
                            QStringLiteral("会议录像 2026-03.mp4")};
    for (const QString &name : names)
        WriteFile(files.path() + QLatin1Char('/') + name, QByteArray(4 * 1024 * 1024, 'x'));
    // At 64 KiB a second a 4 MiB file takes about 64 seconds, so the downloads are still writing
    // when the room runs out instead of finishing at once.
    server->setRateLimit(64 * 1024);
    QStringList gids;
    for (const QString &name : names) {
        DownloadService::AddRequest request;
        request.appendToQueue = true;
        request.folder = small;
        request.items.push_back({DownloadService::AddRequest::Kind::Link, server->url(name)});
        // Each add carries one link, so the first gid of each reply is that download's.
        gids << service->add(request).gids.value(0);
    }
    // One that fits, elsewhere.
    WriteFile(files.path() + QStringLiteral("/notes.txt"), QByteArray(32 * 1024, 'n'));
    // Added through the window into the fixture's folder, off the small filesystem, so the list
    // also shows a download that is not held back.
    window->AddDownloads(server->url(QStringLiteral("notes.txt")), QString(), folder);
    // Polls until every gid shows both the space reason and the paused status, or gives up after
    // 30000; a single mismatch keeps it waiting.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QString &gid : gids)
                if (cell(gid, "reason") != QStringLiteral("磁盘空间不足") ||
                    cell(gid, "status") != QStringLiteral("paused"))
                    return false;
            return true;
        },
        30000));
    // The counts and the caption follow with the next passes.
    IdleFor(2500);
    picture(window.get(), QStringLiteral("velmo2-disk-full.png"));
}

TEST_F(DiskScreens, DownloadsWaitingForTheirServer)
{
    // A server that is away: a port nobody listens on refuses connections.
    quint16 away = 0;
    {
        // Listening on localhost without a port asks the system for a free one; the probe closes
        // at the end of the block, leaving a port where connections are refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        away = probe.serverPort();
    }
    const QStringList names{QStringLiteral("ubuntu-24.04.1-desktop-amd64.iso"),
                            QStringLiteral("产品发布会 2026.mp4"),
                            QStringLiteral("dataset-2026-q1.tar.zst")};
    QStringList gids;
    for (const QString &name : names) {
        DownloadService::AddRequest request;
        request.appendToQueue = true;
        request.folder = folder;
        // The name is percent-encoded so its spaces and non-ASCII characters form a valid URL
        // path.
        request.items.push_back(
            {DownloadService::AddRequest::Kind::Link,
             QStringLiteral("http://127.0.0.1:%1/%2")
                 .arg(away)
                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(name)))});
        gids << service->add(request).gids.value(0);
    }
    WriteFile(files.path() + QStringLiteral("/notes.txt"), QByteArray(32 * 1024, 'n'));
    window->AddDownloads(server->url(QStringLiteral("notes.txt")), QString(), folder);
    // All three must reach the retrying state; on a timeout the message gives the first one's
    // status and reason and every gid.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QString &gid : gids)
                if (cell(gid, "status") != DownloadService::RetryingState)
                    return false;
            return true;
        },
        30000))
        << cell(gids.value(0), "status").toStdString() << " "
        << cell(gids.value(0), "reason").toStdString() << " " << gids.join(' ').toStdString();
    IdleFor(2500);
    picture(window.get(), QStringLiteral("velmo2-waiting-for-host.png"));
}

TEST_F(DiskScreens, TheSeedingAndTrackerListDialogs)
{
    // The dialog is given its two values as text and shown over the window; the picture waits
    // until it is exposed.
    SeedingDialog seeding(QStringLiteral("1.5"), QStringLiteral("120"), window.get());
    seeding.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&seeding));
    picture(&seeding, QStringLiteral("velmo2-seeding-dialog.png"));
    seeding.close();

    // The window's own subscription is found among its children; the test stops if there is none.
    auto *subscription = window->findChild<TrackerSubscription *>();
    ASSERT_TRUE(subscription);
    // The served list holds two announce lines, one udp and one http.
    WriteFile(files.path() + QStringLiteral("/trackers.txt"),
              "udp://tracker.example:6969/announce\nhttp://tracker.example/announce\n");
    ASSERT_TRUE(subscription->setUrls({server->url(QStringLiteral("trackers.txt"))}));
    bool updated = false;
    // Connected before refresh, so an update that arrives quickly is not missed.
    QObject::connect(subscription, &TrackerSubscription::updated, [&] { updated = true; });
    subscription->refresh();
    ASSERT_TRUE(WaitFor([&] { return updated; }, 30000));
    // The dialog is only built once the refreshed list has arrived, so it is made from the fetched
    // trackers.
    TrackerDialog trackers(*subscription, window.get());
    trackers.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trackers));
    picture(&trackers, QStringLiteral("velmo2-tracker-dialog.png"));
}

} // namespace
