// A picture of the list while downloads wait for space on a small
// filesystem of their own (a tmpfs mounted for it; skipped where mounting
// is not allowed), on a real X server with a window manager.
#include "support/ScreenWindow.h"

#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

class DiskScreens : public ScreenWindow
{
protected:
    void TearDown() override
    {
        ScreenWindow::TearDown();
        if (!small.isEmpty()) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), small});
            QDir().rmdir(small);
        }
    }
    QString small;
};

TEST_F(DiskScreens, DownloadsWaitingForSpace)
{
    const QString mountPoint = QDir::tempPath() + QStringLiteral("/velmo2-screens-") +
                               QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=8m"), QStringLiteral("tmpfs"), mountPoint}) != 0) {
        QDir().rmdir(mountPoint);
        GTEST_SKIP() << "a small filesystem cannot be mounted here (needs root)";
    }
    small = mountPoint + QStringLiteral("/视频");
    ASSERT_TRUE(QDir().mkpath(small));
    WriteFile(mountPoint + QStringLiteral("/filler"), QByteArray(6 * 1024 * 1024, 'f'));
    const QStringList names{QStringLiteral("debian-12.8.0-amd64-netinst.iso"),
                            QStringLiteral("会议录像 2026-03.mp4")};
    for (const QString &name : names)
        WriteFile(files.path() + QLatin1Char('/') + name, QByteArray(4 * 1024 * 1024, 'x'));
    server->setRateLimit(64 * 1024);
    QStringList gids;
    for (const QString &name : names) {
        DownloadService::AddRequest request;
        request.appendToQueue = true;
        request.folder = small;
        request.items.push_back({DownloadService::AddRequest::Kind::Link, server->url(name)});
        gids << service->add(request).gids.value(0);
    }
    // One that fits, elsewhere.
    WriteFile(files.path() + QStringLiteral("/notes.txt"), QByteArray(32 * 1024, 'n'));
    window->AddDownloads(server->url(QStringLiteral("notes.txt")), QString(), folder);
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

} // namespace
