// Seeding under the user's control, against the real engine: a torrent whose
// files are already complete (no tracker, no peer) seeds toward the goal it
// was given, keeps seeding across an engine restart, ends as finished on
// "停止做种", and stops by itself once its goal is met. Without a goal it is
// paused as done (downloads_test).
#include "service/torrents/SeedGoal.h"
#include "support/LiveWindow.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "ui/DownloadListModel.h"

#include <QRandomGenerator>
#include <QAbstractButton>
#include <gtest/gtest.h>

namespace {

class SeedingTest : public LiveWindow
{
protected:
    // A torrent of name whose payload is complete in the download folder; its gid.
    QString addComplete(const QString &name, const QString &ratio, const QString &minutes)
    {
        QByteArray content(200000, '\0');
        for (char &c : content)
            c = char(QRandomGenerator::global()->bounded(256));
        payloads.insert(name, content);
        WriteFile(folder + QLatin1Char('/') + name, content);
        const QString torrent =
            WriteFile(sandbox.root() + QLatin1Char('/') + name + QStringLiteral(".torrent"),
                      MakeSingleFileTorrent(name, content, QString()));
        DownloadService::DialogAddition addition;
        addition.torrent = torrent;
        addition.folder = folder;
        addition.sortIntoCategories = false;
        addition.options.seedRatio = ratio;
        addition.options.seedTime = minutes;
        const DownloadService::Outcome outcome = service->addFromDialog(addition);
        EXPECT_TRUE(outcome.ok) << outcome.text.toStdString();
        return lastGid();
    }
    // One of the download's own options as the engine has it.
    QString option(const QString &gid, const char *name)
    {
        TVelmo2 client;
        client.Ac_getOption(gid);
        return client.ExecList() ? client.Q_Result().valueText(QLatin1String(name)) : QString();
    }
    QString shownState(const QString &gid)
    {
        auto *model = window->findChild<DownloadListModel *>();
        const int row = rowOf(gid);
        return model && row >= 0 ? model->shownText(row, DownloadListModel::Status) : QString();
    }
    bool seeds(const QString &gid)
    {
        TVelmo2 client;
        client.Ac_tellStatus(gid, {QStringLiteral("status"), QStringLiteral("seeder")});
        return client.ExecList() &&
               client.Q_Result().valueText(QStringLiteral("status")) == QLatin1String("active") &&
               client.Q_Result().valueText(QStringLiteral("seeder")) == QLatin1String("true");
    }
    // After a restart of the engine the finished torrent is listed finished
    // and does not seed.
    void staysFinishedAcrossARestart(const QString &gid)
    {
        ASSERT_NO_FATAL_FAILURE(restartEngine());
        ASSERT_TRUE(WaitFor([&] { return shownState(gid) == QStringLiteral("已完成"); }, 20000))
            << shownState(gid).toStdString();
        IdleFor(5000);
        EXPECT_FALSE(seeds(gid));
        EXPECT_EQ(shownState(gid), QStringLiteral("已完成"));
    }

    QHash<QString, QByteArray> payloads;
};

TEST_F(SeedingTest, ATorrentWithAGoalSeedsAcrossARestartUntilTheUserStopsIt)
{
    const QString gid = addComplete(QStringLiteral("shared.bin"), QString(), QStringLiteral("60"));
    ASSERT_FALSE(gid.isEmpty());
    // Its files are checked and seeded; the list says so and does not pause it.
    ASSERT_TRUE(
        WaitFor([&] { return cell(gid, "status") == DownloadService::SeedingState; }, 30000))
        << cell(gid, "status").toStdString() << " " << engineStatus(gid).toStdString();
    // It says how far it is toward its goal, its share ratio, what it
    // uploaded and how long it seeds; it counts among the finished.
    ASSERT_TRUE(WaitFor(
        [&] { return cell(gid, "reason").startsWith(QStringLiteral("做种 0%：分享率 0.00 / 1.00，已上传 ")); },
        10000))
        << cell(gid, "reason").toStdString();
    EXPECT_TRUE(cell(gid, "reason").endsWith(QStringLiteral("已做种 0 / 60 分钟")))
        << cell(gid, "reason").toStdString();
    auto filterText = [&](int filter) {
        auto *button = window->findChild<QAbstractButton *>(QStringLiteral("filter%1").arg(filter));
        return button ? button->text() : QString();
    };
    EXPECT_TRUE(WaitFor(
        [&] { return filterText(StateCounts::Finished).endsWith(QStringLiteral(" 1")); }, 5000))
        << filterText(StateCounts::Finished).toStdString();
    EXPECT_TRUE(filterText(StateCounts::Active).endsWith(QStringLiteral(" 0")))
        << filterText(StateCounts::Active).toStdString();
    IdleFor(3000);
    EXPECT_TRUE(seeds(gid));
    EXPECT_EQ(option(gid, "seed-time"), QStringLiteral("60"));
    // The menu's dialog starts from the goal it has.
    EXPECT_EQ(ReadSeedGoal(gid).minutes, QStringLiteral("60"));

    // The goal changed from the menu: the engine holds the new values and seeds on.
    const DownloadService::Outcome set =
        service->setSeeding(gid, QStringLiteral("2.5"), QStringLiteral("45"));
    ASSERT_TRUE(set.ok) << set.text.toStdString();
    EXPECT_EQ(option(gid, "seed-ratio"), QStringLiteral("2.5"));
    EXPECT_EQ(option(gid, "seed-time"), QStringLiteral("45"));
    ASSERT_TRUE(WaitFor([&] { return seeds(gid); }, 20000)) << engineStatus(gid).toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            return cell(gid, "reason").contains(QStringLiteral("分享率 0.00 / 2.50")) &&
                   cell(gid, "reason").endsWith(QStringLiteral(" / 45 分钟"));
        },
        10000))
        << cell(gid, "reason").toStdString();
    // Values the engine must not get are refused before anything is sent.
    EXPECT_FALSE(service->setSeeding(gid, QStringLiteral("-1"), QString()).ok);
    EXPECT_FALSE(service->setSeeding(gid, QStringLiteral("1\x01"), QString()).ok);
    EXPECT_FALSE(service->setSeeding(gid, QString(), QString()).ok);
    EXPECT_EQ(option(gid, "seed-ratio"), QStringLiteral("2.5"));

    // After a restart it is back, checked, seeding toward the same goal.
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor([&] { return seeds(gid); }, 30000)) << engineStatus(gid).toStdString();
    EXPECT_EQ(option(gid, "seed-time"), QStringLiteral("45"));
    EXPECT_EQ(option(gid, "seed-ratio"), QStringLiteral("2.5"));
    ASSERT_TRUE(
        WaitFor([&] { return cell(gid, "status") == DownloadService::SeedingState; }, 10000));

    // "停止做种": finished, its files and its record kept.
    const DownloadService::Outcome stopped = service->stopSeeding(gid);
    ASSERT_TRUE(stopped.ok) << stopped.text.toStdString();
    ASSERT_TRUE(WaitFor([&] { return shownState(gid) == QStringLiteral("已完成"); }, 10000))
        << shownState(gid).toStdString();
    EXPECT_EQ(engineStatus(gid), QStringLiteral("complete"));
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/shared.bin")), payloads.value("shared.bin"));
    {
        std::lock_guard lock(runExec->HistoryLock);
        EXPECT_NE(runExec->HistoryDownList().find(gid), nullptr);
    }
    // And it does not come back seeding after the next restart.
    ASSERT_NO_FATAL_FAILURE(staysFinishedAcrossARestart(gid));
}

TEST_F(SeedingTest, ATorrentWhoseSeedingEndedSeedsAgainWithANewGoal)
{
    const QString gid = addComplete(QStringLiteral("again.bin"), QString(), QStringLiteral("60"));
    ASSERT_FALSE(gid.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return seeds(gid); }, 30000)) << engineStatus(gid).toStdString();
    ASSERT_TRUE(service->stopSeeding(gid).ok);
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("complete"); }, 10000))
        << cell(gid, "status").toStdString();
    // Ended as its goal ends it: the menu offers a goal again, and it seeds.
    EXPECT_TRUE(window->DownloadMenuEntries(gid, QStringLiteral("complete"))
                    .find(QStringLiteral("itemSeeding")));
    const DownloadService::Outcome again =
        service->setSeeding(gid, QStringLiteral("1.5"), QStringLiteral("30"));
    ASSERT_TRUE(again.ok) << again.text.toStdString();
    const QString seeding = lastGid();
    ASSERT_NE(seeding, gid);
    ASSERT_TRUE(WaitFor([&] { return seeds(seeding); }, 30000))
        << engineStatus(seeding).toStdString();
    EXPECT_EQ(option(seeding, "seed-ratio"), QStringLiteral("1.5"));
    EXPECT_EQ(option(seeding, "seed-time"), QStringLiteral("30"));
    ASSERT_TRUE(WaitFor(
        [&] {
            return cell(seeding, "status") == DownloadService::SeedingState &&
                   cell(seeding, "reason").contains(QStringLiteral("/ 1.50")) && rowOf(gid) < 0;
        },
        20000))
        << cell(seeding, "reason").toStdString() << " old row at " << rowOf(gid);
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/again.bin")), payloads.value("again.bin"));
}

TEST_F(SeedingTest, ATorrentPausedAsDoneSeedsOnceGivenAGoal)
{
    // No goal: paused as done once its files are checked. (Added straight
    // to the engine: the program checks existing files only for a goal.)
    const QString name = QStringLiteral("plain.bin");
    const QByteArray content(200000, 'p');
    WriteFile(folder + QLatin1Char('/') + name, content);
    const QString torrent =
        WriteFile(sandbox.root() + QLatin1Char('/') + name + QStringLiteral(".torrent"),
                  MakeSingleFileTorrent(name, content, QString()));
    TVelmo2 client;
    JsonNode options;
    options.setObject();
    options.addString(QStringLiteral("dir"), folder);
    options.addString(QStringLiteral("check-integrity"), QStringLiteral("true"));
    client.Ac_addTorrent(torrent, options);
    ASSERT_TRUE(client.ExecList()) << client.Q_Error().toJson().toStdString();
    const QString gid = client.Q_Result().text();
    ASSERT_FALSE(gid.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return cell(gid, "status") == QLatin1String("done"); }, 30000))
        << cell(gid, "status").toStdString();
    EXPECT_TRUE(ReadSeedGoal(gid).minutes.isEmpty());
    // A goal from the menu: it seeds now, and the list does not pause it again.
    const DownloadService::Outcome set = service->setSeeding(gid, QString(), QStringLiteral("60"));
    ASSERT_TRUE(set.ok) << set.text.toStdString();
    ASSERT_TRUE(WaitFor([&] { return seeds(gid); }, 20000)) << engineStatus(gid).toStdString();
    ASSERT_TRUE(
        WaitFor([&] { return cell(gid, "status") == DownloadService::SeedingState; }, 10000));
    IdleFor(3000);
    EXPECT_TRUE(seeds(gid));
    EXPECT_EQ(ReadSeedGoal(gid).minutes, QStringLiteral("60"));
}

TEST_F(SeedingTest, SeedingEndsByItselfWhenItsGoalIsMet)
{
    // 0.2 minutes: twelve seconds of seeding, seen by a dozen passes.
    const QString gid = addComplete(QStringLiteral("brief.bin"), QString(), QStringLiteral("0.2"));
    ASSERT_FALSE(gid.isEmpty());
    ASSERT_TRUE(
        WaitFor([&] { return cell(gid, "status") == DownloadService::SeedingState; }, 30000))
        << cell(gid, "status").toStdString();
    ASSERT_TRUE(WaitFor([&] { return shownState(gid) == QStringLiteral("已完成"); }, 20000))
        << shownState(gid).toStdString();
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/brief.bin")), payloads.value("brief.bin"));
    // Its goal met, a restart does not start it again.
    ASSERT_NO_FATAL_FAILURE(staysFinishedAcrossARestart(gid));
}

} // namespace
