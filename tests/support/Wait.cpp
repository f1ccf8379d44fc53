/*
 * Scales test timeouts by a factor read once from the environment, and polls conditions while
 * keeping the Qt event loop running, so tests can wait for signals and timers without event loops
 * of their own.
 */
#include "Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>

double TestTimeFactor()
{
    static const double factor = [] {
        bool ok = false;
        const double given = qEnvironmentVariable("VELMO2_TEST_TIME_FACTOR").toDouble(&ok);
        // A value that does not parse or lies outside 1 to 100 falls back to 3: "1.5" gives 1.5,
        // "0.5" gives 3.
        return ok && given >= 1 && given <= 100 ? given : 3.0;
    }();
    return factor;
}

int Scaled(int ms)
{
    // Truncated toward zero: 333 ms at 1.5 gives 499.
    return int(double(ms) * TestTimeFactor());
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs, std::source_location where)
{
    const int limit = Scaled(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limit) {
            // One last check, so a condition that became true during the final sleep is not
            // reported as a timeout.
            if (condition())
                return true;
            std::fprintf(stderr,
                         "WaitFor at %s:%u ran out after %lld ms (%d ms x time factor %.1f)\n",
                         where.file_name(), unsigned(where.line()),
                         static_cast<long long>(timer.elapsed()), timeoutMs, TestTimeFactor());
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

void IdleFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Ends only on time, never early.
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}
