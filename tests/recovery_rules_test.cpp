// The rules of recovery without an engine: how errors are classed, and
// when which download is tried again.
#include "service/recovery/Recovery.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

struct ClassCase
{
    int code;
    const char *message;
    ErrorClass::Kind kind;
    bool unreachable;
    const char *reasonPart;
};

TEST(ErrorClasses, EngineCodesAndMessagesAreSortedIntoPassingAndLasting)
{
    using K = ErrorClass::Kind;
    const ClassCase cases[] = {
        // The engine's messages as it words them.
        {1, "Failed to establish connection, cause: Connection refused", K::Passing, true,
         "拒绝连接"},
        {1, "Failed to establish connection, cause: Network is unreachable", K::Passing, true,
         "网络不可达"},
        {1, "Connection reset by peer", K::Passing, false, "重置"},
        {1, "No URI available.", K::Passing, true, "连不上"},
        {1, "Got EOF from the server.", K::Passing, false, "中断"},
        {2, "Timeout.", K::Passing, true, "超时"},
        {6, "Network problem has occurred.", K::Passing, true, "网络"},
        {19, "Name resolution for example.invalid failed", K::Passing, true, "域名"},
        {29, "The response status is not successful. status=503", K::Passing, false, "503"},
        {29, "The response status is not successful. status=502", K::Passing, false, "502"},
        {22, "The response status is not successful. status=500", K::Passing, false, "500"},
        {22, "The response status is not successful. status=429", K::Passing, false, "429"},
        {3, "Resource not found", K::Lasting, false, "404"},
        {22, "The response status is not successful. status=404", K::Lasting, false, "404"},
        {22, "The response status is not successful. status=403", K::RetryOnce, false, "403"},
        {24, "Authorization failed.", K::RetryOnce, false, "401"},
        {32, "Checksum validation failed.", K::Lasting, false, "校验和"},
        {1, "Size mismatch Expected:100 Actual:200", K::Lasting, false, "大小"},
        {9, "No space left on device", K::Lasting, false, "磁盘空间不足"},
        {8, "Resume not supported", K::Lasting, false, "断点续传"},
        {1, "Something nobody has seen", K::Lasting, false, "未知错误"},
    };
    for (const ClassCase &c : cases) {
        const ErrorClass error = ClassifyEngineError(c.code, QString::fromUtf8(c.message));
        SCOPED_TRACE(c.message);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.unreachable, c.unreachable);
        EXPECT_TRUE(error.reason.contains(QString::fromUtf8(c.reasonPart)))
            << error.reason.toStdString();
    }
    EXPECT_TRUE(ClassifyEngineError(9, QString()).diskFull);
    EXPECT_TRUE(ClassifyEngineError(22, QStringLiteral("status=429")).tooManyRequests);
    EXPECT_FALSE(ClassifyEngineError(22, QStringLiteral("status=503")).tooManyRequests);
}

const QString Link = QStringLiteral("http://files.example:8080/a.bin");
const QString OtherHost = QStringLiteral("http://mirror.example/b.bin");

class RecoveryRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recovery.setJitterSource([this] { return stretch; });
        Recovery::Timing timing;
        timing.firstWaitMs = 5000;
        timing.longestWaitMs = 600000;
        timing.probeEveryMs = 2000;
        timing.jitter = 0.2;
        recovery.setTiming(timing);
    }
    // A full pass that reads the rows in this order.
    void pass(const std::vector<Recovery::Row> &rows)
    {
        recovery.beginFullPass();
        for (const Recovery::Row &row : rows)
            recovery.see(row, now);
        recovery.endFullPass();
    }
    static Recovery::Row failed(const QString &gid, const QString &link = Link,
                                const char *message = "Connection refused", int code = 1)
    {
        return {gid, QStringLiteral("error"), code, QString::fromUtf8(message), link, 100};
    }
    static Recovery::Row row(const QString &gid, const char *status, qint64 completed = 100)
    {
        return {gid, QString::fromLatin1(status), 0, QString(), Link, completed};
    }

    Recovery recovery;
    qint64 now = 1000000;
    double stretch = 0;
};

TEST_F(RecoveryRules, AWaitingDownloadSaysWhenItIsTriedNextAndKeepsItsSizeWhileTriedAgain)
{
    auto clock = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss"));
    };
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    pass({row("a", "active"), row("b", "waiting"), row("s", "waiting")});
    Recovery::Row failedA = failed(a), failedB = failed(b);
    failedA.total = failedB.total = 1000;
    pass({failedA, failedB, failed("s", OtherHost, "status=503", 29)});
    // The time of the next try comes first, then why: a narrow column cuts
    // the end. A host that does not answer is tried when it does, at the
    // latest after the longest wait.
    QString reason = recovery.reasonOf(a, now);
    EXPECT_TRUE(reason.startsWith(clock(now + 600000) + QStringLiteral(" 前重试")))
        << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("拒绝连接"))) << reason.toStdString();
    reason = recovery.reasonOf(QStringLiteral("s"), now);
    EXPECT_TRUE(reason.startsWith(clock(now + 5000))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("503"))) << reason.toStdString();
    recovery.setOnline(false);
    EXPECT_TRUE(recovery.reasonOf(a, now).startsWith(QStringLiteral("网络恢复后")));
    recovery.setOnline(true);
    // Its time has come: it is tried now, and so the other says.
    now += 5000;
    EXPECT_EQ(recovery.due(now), (QStringList{a, QStringLiteral("s")}));
    EXPECT_TRUE(recovery.reasonOf(b, now).startsWith(QStringLiteral("正在重试")))
        << recovery.reasonOf(b, now).toStdString();

    // Given back to the engine, which knows no size until the server
    // answers: the size and bytes it had are still known, for it only.
    qint64 total = 0, completed = 0;
    EXPECT_FALSE(recovery.sizeBeforeRetry(b, &total, &completed)) << "it waits, not tried";
    pass({row("a", "active", 0), failedB, row("s", "waiting", 0)});
    ASSERT_TRUE(recovery.sizeBeforeRetry(a, &total, &completed));
    EXPECT_EQ(total, 1000);
    EXPECT_EQ(completed, 100);
    // Its bytes flow: the engine knows them again.
    pass({row("a", "active", 150), failedB, row("s", "waiting", 0)});
    EXPECT_FALSE(recovery.sizeBeforeRetry(a, &total, &completed));
}

TEST_F(RecoveryRules, AHostThatStaysAwayIsOnlyTestedAndLessOftenTheLongerItIsAway)
{
    pass({failed("a"), failed("b")});
    const qint64 failedAt = now;
    auto probeOnce = [&](bool reached) {
        const auto probes = recovery.probesDue(now);
        ASSERT_EQ(probes.size(), 1u);
        EXPECT_EQ(recovery.nextProbeAt(now), -1) << "its test is under way";
        recovery.probeAnswered(probes[0].key, reached, now);
    };
    EXPECT_EQ(recovery.nextProbeAt(now), now);
    probeOnce(false);
    // Its test says it is away: no scout when the back-off ends, only at
    // the longest wait after its failure.
    EXPECT_TRUE(recovery.due(failedAt + 5000).isEmpty());
    EXPECT_TRUE(recovery.due(failedAt + 599999).isEmpty());
    // Tested each probeEveryMs (2 s here) while the outage is young...
    EXPECT_EQ(recovery.nextProbeAt(now), now + 2000);
    now = failedAt + 30000;
    probeOnce(false);
    EXPECT_EQ(recovery.nextProbeAt(now), now + 2000);
    // ...then less often the longer it lasts, up to the longest wait.
    now = failedAt + 300000;
    probeOnce(false);
    EXPECT_EQ(recovery.nextProbeAt(now), now + 10000);
    now = failedAt + 3600000 - 1;
    probeOnce(false);
    EXPECT_EQ(recovery.nextProbeAt(now), now + 30000);
    // Should the tests never reach it, a scout still goes at the longest wait.
    EXPECT_EQ(recovery.due(now), QStringList{QStringLiteral("a")});
    // The tests go on while the scout is out, at their pace.
    EXPECT_EQ(recovery.nextProbeAt(now), now + 30000);

    // The scout fails too, and the tests go on at their pace; one that
    // reaches the host sends a scout at once, back-off or not.
    pass({failed("a"), failed("b")});
    EXPECT_TRUE(recovery.probesDue(now + 29999).empty());
    now += 30000;
    probeOnce(false);
    EXPECT_TRUE(recovery.due(now).isEmpty());
    now += 30000;
    probeOnce(true);
    EXPECT_EQ(recovery.due(now), QStringList{QStringLiteral("a")});
    recovery.setOnline(false);
    EXPECT_EQ(recovery.nextProbeAt(now), -1);
}

TEST_F(RecoveryRules, OneScoutPerHostAfterABackOffThatDoublesToItsCap)
{
    pass({row("a", "active"), row("b", "waiting"), row("c", "waiting")});
    pass({failed("c"), failed("a"), failed("b")});
    EXPECT_TRUE(recovery.waitsForRetry(QStringLiteral("a")));
    EXPECT_TRUE(recovery.reasonOf(QStringLiteral("a")).contains(QStringLiteral("重试")));
    now += 4999;
    EXPECT_TRUE(recovery.due(now).isEmpty());
    now += 1;
    // The first in the old queue goes alone.
    EXPECT_EQ(recovery.due(now), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(recovery.due(now + 60000).isEmpty()) << "a scout is out";
    // It fails again: the next one waits twice as long, and so on up to the cap.
    qint64 expected = 10000;
    for (int i = 0; i < 12; ++i) {
        pass({row("a", "waiting"), failed("b"), failed("c")});
        pass({failed("a"), failed("b"), failed("c")});
        EXPECT_TRUE(recovery.due(now + expected - 1).isEmpty()) << i;
        now += expected;
        EXPECT_EQ(recovery.due(now), QStringList{QStringLiteral("a")}) << i;
        expected = std::min<qint64>(expected * 2, 600000);
    }
    EXPECT_EQ(recovery.backOff(30, 0), 600000);
}

TEST_F(RecoveryRules, JitterStretchesAWaitWithinItsBounds)
{
    stretch = 1;
    EXPECT_EQ(recovery.backOff(0, 0), 6000);
    stretch = -1;
    EXPECT_EQ(recovery.backOff(0, 0), 4000);
    EXPECT_EQ(recovery.backOff(30, 0), 480000);
    // A server that asked for fewer requests waits at least as long as asked.
    EXPECT_EQ(recovery.backOff(0, 60000), 60000);
}

TEST_F(RecoveryRules, WhenTheScoutsBytesFlowEveryDownloadOfItsHostGoesOnInOldOrder)
{
    pass({row("a", "active"), row("b", "active"), row("x", "active"), row("c", "waiting")});
    pass({failed("c"), failed("b"), failed("x", OtherHost), failed("a")});
    now += 5000;
    EXPECT_EQ(recovery.due(now), (QStringList{QStringLiteral("a"), QStringLiteral("x")}));
    // Connected but nothing came yet: still out.
    pass({row("a", "active", 100), row("x", "active", 100), failed("b"), failed("c")});
    EXPECT_TRUE(recovery.due(now).isEmpty());
    pass({row("a", "active", 4096), row("x", "active", 100), failed("b"), failed("c")});
    EXPECT_EQ(recovery.due(now), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_TRUE(recovery.reasonOf(QStringLiteral("a")).isEmpty());
}

TEST_F(RecoveryRules, DownloadsThatFailOneAfterTheOtherKeepTheirOldOrder)
{
    // Two slots: as the head fails, the engine starts the next ones, which
    // then stand at the head of the active list.
    pass({row("a", "active"), row("b", "active"), row("c", "waiting"), row("d", "waiting"),
          row("e", "waiting")});
    pass({row("c", "active"), row("d", "active"), row("e", "waiting"), failed("a"), failed("b")});
    pass({row("e", "active"), failed("a"), failed("b"), failed("c"), failed("d")});
    pass({failed("a"), failed("b"), failed("c"), failed("d"), failed("e")});
    recovery.nudge(now);
    EXPECT_EQ(recovery.due(now),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d"), QStringLiteral("e")}));
}

TEST_F(RecoveryRules, AHeadThatFailsAfterTheOnesBehindItStillGoesFirst)
{
    // b fails at once; a, at the head, fails only after the engine's own
    // tries, while c and d already stand in the queue behind it.
    pass({row("a", "active"), row("b", "active"), row("c", "waiting"), row("d", "waiting")});
    pass({row("a", "active"), row("c", "active"), row("d", "waiting"), failed("b")});
    pass({row("c", "active"), row("d", "active"), failed("b"), failed("a")});
    pass({failed("b"), failed("a"), failed("c"), failed("d")});
    recovery.nudge(now);
    EXPECT_EQ(recovery.due(now),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d")}));
}

TEST_F(RecoveryRules, AMovedOrNewDownloadTakesItsPlaceInTheQueue)
{
    pass({row("a", "waiting"), row("b", "waiting"), row("c", "waiting")});
    // The user moved c to the head, then added n before it.
    pass({row("c", "waiting"), row("a", "waiting"), row("b", "waiting")});
    pass({row("n", "active"), row("c", "waiting"), row("a", "waiting"), row("b", "waiting")});
    pass({failed("a"), failed("b"), failed("c"), failed("n")});
    recovery.nudge(now);
    EXPECT_EQ(recovery.due(now),
              (QStringList{QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("a"),
                           QStringLiteral("b")}));
}

TEST_F(RecoveryRules, OneAddedAtTheEndAfterTheLastFailedGoesBehindIt)
{
    pass({row("x", "waiting"), row("y", "waiting"), row("z", "waiting")});
    pass({row("x", "waiting"), row("y", "waiting"), failed("z")});
    pass({row("x", "waiting"), row("y", "waiting"), row("w", "waiting"), failed("z")});
    pass({failed("x"), failed("y"), failed("z"), failed("w")});
    recovery.nudge(now);
    EXPECT_EQ(recovery.due(now),
              (QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"),
                           QStringLiteral("w")}));
}

TEST_F(RecoveryRules, OneThatFailedBeforeItWasSeenQueuedGoesAfterTheQueue)
{
    pass({row("a", "active"), row("b", "waiting")});
    // x was added and failed between two passes.
    pass({row("b", "active"), failed("a"), failed("x")});
    pass({failed("a"), failed("x"), failed("b")});
    recovery.nudge(now);
    EXPECT_EQ(recovery.due(now),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}));
}

TEST_F(RecoveryRules, LastingErrorsAreNeverTriedAndAuthorisationOnlyOnceMore)
{
    pass({failed("gone", Link, "status=404", 3),
          failed("auth", OtherHost, "Authorization failed.", 24)});
    EXPECT_FALSE(recovery.waitsForRetry(QStringLiteral("gone")));
    EXPECT_TRUE(recovery.reasonOf(QStringLiteral("gone")).contains(QStringLiteral("404")));
    EXPECT_TRUE(recovery.waitsForRetry(QStringLiteral("auth")));
    now += 5000;
    EXPECT_EQ(recovery.due(now), QStringList{QStringLiteral("auth")});
    pass({failed("gone", Link, "status=404", 3),
          failed("auth", OtherHost, "Authorization failed.", 24)});
    EXPECT_FALSE(recovery.waitsForRetry(QStringLiteral("auth")));
    EXPECT_TRUE(recovery.reasonOf(QStringLiteral("auth")).contains(QStringLiteral("401")));
    EXPECT_TRUE(recovery.due(now + 3600000).isEmpty());
    // A torrent's error (no link) is told but not tried by the program.
    pass({failed("t", QString(), "Connection refused")});
    EXPECT_FALSE(recovery.waitsForRetry(QStringLiteral("t")));
}

TEST_F(RecoveryRules, TheRetryLimitEndsTriesWithTheirCount)
{
    recovery.setMaxRetries(2);
    pass({failed("a")});
    for (int i = 0; i < 2; ++i) {
        now += 3600000;
        ASSERT_EQ(recovery.due(now), QStringList{QStringLiteral("a")});
        pass({failed("a")});
    }
    EXPECT_FALSE(recovery.waitsForRetry(QStringLiteral("a")));
    EXPECT_TRUE(recovery.reasonOf(QStringLiteral("a")).contains(QStringLiteral("2 次")))
        << recovery.reasonOf(QStringLiteral("a")).toStdString();
}

TEST_F(RecoveryRules, OfflineNothingIsTriedAndTheNetworksReturnReleasesAll)
{
    pass({row("a", "active"), row("b", "waiting"), row("x", "waiting")});
    pass({failed("a"), failed("b"), failed("x", OtherHost)});
    recovery.setOnline(false);
    EXPECT_TRUE(recovery.due(now + 3600000).isEmpty());
    EXPECT_TRUE(recovery.probesDue(now + 3600000).empty());
    EXPECT_TRUE(recovery.reasonOf(QStringLiteral("a")).contains(QStringLiteral("网络恢复")));
    recovery.setOnline(true);
    recovery.nudge(now);
    EXPECT_EQ(recovery.due(now),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x")}));
}

TEST_F(RecoveryRules, AHostThatComesBackIsScoutedAtOnceButOnlyOnItsReturn)
{
    pass({failed("a"), failed("b")});
    auto probes = recovery.probesDue(now);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].host, QStringLiteral("files.example"));
    EXPECT_EQ(probes[0].port, 8080);
    EXPECT_TRUE(recovery.probesDue(now).empty()) << "one probe at a time";
    recovery.probeAnswered(probes[0].key, false, now);
    EXPECT_TRUE(recovery.probesDue(now + 1999).empty());
    now += 2000;
    probes = recovery.probesDue(now);
    ASSERT_EQ(probes.size(), 1u);
    recovery.probeAnswered(probes[0].key, true, now);
    EXPECT_EQ(recovery.due(now), QStringList{QStringLiteral("a")});
    // It takes connections but the request times out: no more early scouts.
    pass({failed("a", Link, "Timeout.", 2), failed("b")});
    now += 2000;
    probes = recovery.probesDue(now);
    ASSERT_EQ(probes.size(), 1u);
    recovery.probeAnswered(probes[0].key, true, now);
    EXPECT_TRUE(recovery.due(now).isEmpty());
    // A host that answers HTTP errors is not probed at all.
    pass({failed("s", OtherHost, "status=503", 29)});
    for (const auto &probe : recovery.probesDue(now + 100000))
        EXPECT_NE(probe.host, QStringLiteral("mirror.example"));
}

TEST_F(RecoveryRules, HostsAreTestedOnlyWhileADownloadWaitsForOneThatDoesNotAnswer)
{
    int told = 0;
    recovery.setProbesWanted([&] { ++told; });
    // A server that answers, even with an error, is not tested.
    pass({failed("s", OtherHost, "status=503", 29)});
    EXPECT_FALSE(recovery.wantsProbes());
    EXPECT_EQ(told, 0);

    pass({failed("a"), failed("s", OtherHost, "status=503", 29)});
    EXPECT_TRUE(recovery.wantsProbes());
    EXPECT_EQ(told, 1);
    // Offline, nothing is tested; back online, the same host is.
    recovery.setOnline(false);
    EXPECT_FALSE(recovery.wantsProbes());
    recovery.setOnline(true);
    EXPECT_TRUE(recovery.wantsProbes());

    // The scout fails again without an answer: the watcher is told again.
    now += 3600000;
    ASSERT_TRUE(recovery.due(now).contains(QStringLiteral("a")));
    pass({row("a", "waiting"), failed("s", OtherHost, "status=503", 29)});
    EXPECT_FALSE(recovery.wantsProbes()) << "the scout is out, nothing waits";
    pass({failed("a"), failed("s", OtherHost, "status=503", 29)});
    EXPECT_TRUE(recovery.wantsProbes());
    EXPECT_EQ(told, 2);

    // The download is gone: nothing waits for the host any more.
    pass({failed("s", OtherHost, "status=503", 29)});
    EXPECT_FALSE(recovery.wantsProbes());
    recovery.setProbesWanted({});
    pass({failed("b")});
    EXPECT_EQ(told, 2) << "no watcher any more";
    EXPECT_TRUE(recovery.wantsProbes());
}

TEST_F(RecoveryRules, DownloadsNoLongerListedAreForgotten)
{
    pass({failed("a")});
    pass({});
    EXPECT_FALSE(recovery.waitsForRetry(QStringLiteral("a")));
    EXPECT_TRUE(recovery.due(now + 3600000).isEmpty());
}

} // namespace
