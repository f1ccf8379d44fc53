/*
 * Tests Pause and Uptime. Pause must block for at least the given number of milliseconds, or for a
 * full second when given zero, and must keep running timers and queued calls while it waits.
 * Uptime must give milliseconds since boot that never decrease between reads.
 */
#include "sys/app_Time.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

TEST(Pause, ZeroWaitsASecondAndKeepsEventsFlowing)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 start = Uptime();
    qint64 firedAt = -1;
    // The 100 ms single-shot can only fire if Pause runs the event loop while it waits; if it does
    // not, firedAt stays at -1.
    QTimer::singleShot(100, [&] { firedAt = Uptime(); });
    Pause(0);
    const qint64 end = Uptime();
    EXPECT_GE(end - start, 1000);
    EXPECT_GE(clock.elapsed(), 1000);
    ASSERT_NE(firedAt, -1) << "the timer did not run during the pause";
    EXPECT_LT(firedAt, end);
}

TEST(Pause, WaitsAtLeastTheGivenTime)
{
    for (const int ms : {1, 200, 350}) {
        QElapsedTimer clock;
        clock.start();
        Pause(ms);
        EXPECT_GE(clock.elapsed(), ms) << ms;
    }
}

TEST(Pause, QueuedWorkRunsInsideThePause)
{
    // Work posted before the pause (as a refresh hand-over would be) runs during it.
    int runs = 0;
    for (int i = 0; i < 3; ++i)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { ++runs; }, Qt::QueuedConnection);
    Pause(50);
    EXPECT_EQ(runs, 3);
}

TEST(Uptime, CountsFromBootAndNeverGoesBack)
{
    QFile procUptime(QStringLiteral("/proc/uptime"));
    ASSERT_TRUE(procUptime.open(QIODevice::ReadOnly));
    // The first number in /proc/uptime is seconds since boot. Uptime is in milliseconds, hence the
    // division by 1000 and the 5-second tolerance.
    const double seconds = procUptime.readAll().split(' ').first().toDouble();
    const qint64 ours = Uptime();
    // Both count time since boot; they are read a moment apart.
    EXPECT_NEAR(double(ours) / 1000.0, seconds, 5.0);
    qint64 last = ours;
    // A thousand back-to-back reads check that no later value is below an earlier one.
    for (int i = 0; i < 1000; ++i) {
        const qint64 now = Uptime();
        ASSERT_GE(now, last);
        last = now;
    }
}
