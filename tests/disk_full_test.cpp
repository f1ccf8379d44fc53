// A full disk against the real engine: a small filesystem of its own (a
// tmpfs mounted for the test) is filled up; the downloads into it wait
// with "磁盘空间不足", nothing written is lost, and once space is freed
// they finish by themselves.
#include "support/LiveWindow.h"
#include "support/SmallDisk.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/DownloadListModel.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QFile>
#include <memory>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

constexpr int KiB = 1024;
constexpr int MiB = 1024 * 1024;

class DiskFullTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        LiveWindow::SetUp();
        if (HasFatalFailure())
            return;
        disk = std::make_unique<SmallDisk>(8);
        if (!disk->mounted())
            GTEST_SKIP() << "a small filesystem cannot be mounted here (needs root): "
                         << disk->error().toStdString();
        small = disk->path();
    }
    void TearDown() override
    {
        LiveWindow::TearDown();
        disk.reset();
    }

    void offer(const QString &name, int size)
    {
        payloads.insert(name, offerRandom(name, size));
    }
    // Leaves about `free` bytes of the small filesystem free.
    void fillUpTo(qint64 free)
    {
        QFile filler(small + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const qint64 size = 8 * MiB - free;
        ASSERT_EQ(filler.write(QByteArray(size, 'f')), size);
    }
    void freeSpace() { ASSERT_TRUE(QFile::remove(small + QStringLiteral("/filler"))); }
    QString add(const QString &name, const QString &into)
    {
        DownloadService::AddRequest request;
        request.appendToQueue = true;
        request.folder = into;
        request.items.push_back({DownloadService::AddRequest::Kind::Link, server->url(name)});
        const QStringList gids = service->add(request).gids;
        return gids.value(0);
    }
    // What the list's state column shows for gid.
    QString shownState(const QString &gid)
    {
        auto *model = window->findChild<DownloadListModel *>();
        const int row = rowOf(gid);
        if (!model || row < 0)
            return QString();
        return model->data(model->index(row, DownloadListModel::Status), Qt::DisplayRole)
            .toString();
    }
    int spaceMessages() const
    {
        int count = 0;
        for (const QString &text : messages.texts)
            count += text.contains(QStringLiteral("磁盘")) ? 1 : 0;
        return count;
    }
    bool resumedFromItsBytes(const QString &name, qint64 since) const
    {
        for (const HttpServer::Request &request : server->requests())
            if (request.receivedAtMs >= since && request.target.endsWith(name.toUtf8()) &&
                request.header("Range").startsWith("bytes=") &&
                !request.header("Range").startsWith("bytes=0-"))
                return true;
        return false;
    }

    // The engine's state and error of gid, for the message of a failed check.
    std::string errorOf(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid, {QStringLiteral("status"), QStringLiteral("errorCode"),
                                   QStringLiteral("errorMessage")});
        client.ExecList();
        return client.Q_Result().toJson(JsonNode::Layout::Compact).toStdString();
    }

    std::unique_ptr<SmallDisk> disk;
    QString small;
    bool mounted = false;
    QHash<QString, QByteArray> payloads;
};

TEST_F(DiskFullTest, ADownloadThatWouldNotFitWaitsAndGoesOnOnceSpaceIsFreed)
{
    offer(QStringLiteral("big.bin"), 4 * MiB);
    fillUpTo(2 * MiB);
    server->setRateLimit(128 * KiB);
    const QString gid = add(QStringLiteral("big.bin"), small);
    ASSERT_FALSE(gid.isEmpty());

    // Paused by the program as soon as its size is known, not failed.
    ASSERT_TRUE(WaitFor([&] { return shownState(gid) == QStringLiteral("磁盘空间不足"); }, 15000))
        << shownState(gid).toStdString();
    EXPECT_EQ(engineStatus(gid), QStringLiteral("paused"));
    // Shown paused from the pass that paused it: no speed beside the reason.
    EXPECT_EQ(cell(gid, "status"), QStringLiteral("paused"));
    EXPECT_EQ(cell(gid, "speed"), QStringLiteral("0"));
    EXPECT_TRUE(service->waitsForSpace(gid));
    // Told once, with the folder and how much is missing.
    ASSERT_TRUE(WaitFor([&] { return spaceMessages() > 0; }, 5000));
    const QString told = messages.texts.filter(QStringLiteral("磁盘")).value(0);
    EXPECT_TRUE(told.contains(small)) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("还差"))) << told.toStdString();

    // Nothing changes while the disk stays full; the user is not told again.
    IdleFor(12000);
    EXPECT_EQ(engineStatus(gid), QStringLiteral("paused"));
    EXPECT_EQ(spaceMessages(), 1);

    freeSpace();
    const qint64 freedAt = QDateTime::currentMSecsSinceEpoch();
    server->setRateLimit(0);
    ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QStringLiteral("complete"); }, 30000))
        << engineStatus(gid).toStdString();
    EXPECT_LE(QDateTime::currentMSecsSinceEpoch() - freedAt,
              Scaled(int(DownloadService::SpaceCheckEveryMs) + 10000));
    EXPECT_EQ(ReadFile(small + QStringLiteral("/big.bin")),
              payloads.value(QStringLiteral("big.bin")));
    EXPECT_FALSE(service->waitsForSpace(gid));
}

TEST_F(DiskFullTest, AFullDiskPausesItsQueueKeepsWhatWasWrittenAndFinishesWhenThereIsRoom)
{
    const QStringList names{QStringLiteral("a.bin"), QStringLiteral("b.bin"),
                            QStringLiteral("c.bin")};
    for (const QString &name : names)
        offer(name, 2 * MiB);
    offer(QStringLiteral("elsewhere.bin"), 6 * MiB);
    // Each fits alone; together they do not.
    fillUpTo(3 * MiB + 512 * KiB);
    server->setRateLimit(256 * KiB);
    QStringList gids;
    for (const QString &name : names)
        gids << add(name, small);
    // A download onto another disk is no part of it.
    const QString other = add(QStringLiteral("elsewhere.bin"), folder);
    ASSERT_EQ(gids.count(QString()), 0);

    // The disk fills up: the one that hit it fails, the others are paused,
    // and every row says why.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QString &gid : gids)
                if (shownState(gid) != QStringLiteral("磁盘空间不足"))
                    return false;
            return true;
        },
        30000))
        << shownState(gids[0]).toStdString() << " " << shownState(gids[1]).toStdString() << " "
        << shownState(gids[2]).toStdString();
    QStringList states;
    for (const QString &gid : gids)
        states << engineStatus(gid);
    EXPECT_GE(states.count(QStringLiteral("error")), 1) << states.join(' ').toStdString();
    EXPECT_EQ(states.count(QStringLiteral("error")) + states.count(QStringLiteral("paused")), 3)
        << states.join(' ').toStdString();
    // The failed one is not shown as failed: it waits, as the paused ones do.
    for (int i = 0; i < gids.size(); ++i)
        if (states[i] == QLatin1String("error"))
            EXPECT_TRUE(WaitFor(
                [&] { return cell(gids[i], "status") == DownloadService::RetryingState; }, 5000))
                << cell(gids[i], "status").toStdString();
    auto *failedFilter = window->findChild<QAbstractButton *>(
        QStringLiteral("filter%1").arg(int(StateCounts::Failed)));
    ASSERT_NE(failedFilter, nullptr);
    EXPECT_TRUE(WaitFor([&] { return failedFilter->text().endsWith(QStringLiteral(" 0")); }, 5000))
        << failedFilter->text().toStdString();
    EXPECT_EQ(engineStatus(other), QStringLiteral("active"));
    ASSERT_TRUE(WaitFor([&] { return spaceMessages() > 0; }, 5000));
    EXPECT_EQ(spaceMessages(), 1);
    // What was written stays (the engine's control file too, where the full
    // disk let it write one): nothing is removed.
    for (const QString &name : names)
        EXPECT_TRUE(QFileInfo(small + QLatin1Char('/') + name).size() > 0) << name.toStdString();

    freeSpace();
    const qint64 freedAt = QDateTime::currentMSecsSinceEpoch();
    server->setRateLimit(0);
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const QString &gid : gids)
                if (engineStatus(gid) != QStringLiteral("complete"))
                    return false;
            return true;
        },
        40000))
        << errorOf(gids[0]) << "\n"
        << errorOf(gids[1]) << "\n"
        << errorOf(gids[2]);
    for (const QString &name : names) {
        EXPECT_EQ(ReadFile(small + QLatin1Char('/') + name), payloads.value(name))
            << name.toStdString();
        // From where it stood, not from the start.
        EXPECT_TRUE(resumedFromItsBytes(name, freedAt)) << name.toStdString();
    }
    EXPECT_EQ(spaceMessages(), 1);
}

} // namespace
