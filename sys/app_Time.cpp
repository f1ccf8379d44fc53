#include "sys/app_Time.h"

#include "sys/AppState.h"

#include "platform/System.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

qint64 Uptime()
{
    return platform::uptimeMs();
}

void Pause(int ms)
{
    const qint64 limit = ms == 0 ? 1000 : ms;
    if (limit <= 0)
        return;
    if (!QCoreApplication::instance()) {
        // No event loop to keep alive: a plain sleep still honours the wait.
        QThread::msleep(ulong(limit));
        return;
    }
    // Measured in nanoseconds so that whole milliseconds are never cut short.
    QElapsedTimer clock;
    clock.start();
    const qint64 limitNs = limit * 1000000;
    // Sleep in the event loop instead of polling: events wake us, the timer ends the wait.
    while (!ApplicationTerminating()) {
        const qint64 leftNs = limitNs - clock.nsecsElapsed();
        if (leftNs <= 0)
            break;
        QEventLoop loop;
        QTimer::singleShot(int((leftNs + 999999) / 1000000), Qt::PreciseTimer, &loop,
                           &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit); // re-check the end flag now and then
        loop.exec();
    }
}
