#include "sys/app_Time.h"

#include "sys/AppState.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include "platform/System.h"

qint64 Uptime()
{
    return platform::uptimeMs();
}

void Pause(int ms)
{
    const int limit = ms == 0 ? 1000 : ms;
    const qint64 start = Uptime();
    if (!QCoreApplication::instance())
        return;
    // Sleep in the event loop instead of polling: events wake us, the timer ends the wait.
    while (!ApplicationTerminating()) {
        const qint64 left = limit - (Uptime() - start);
        if (left <= 0)
            break;
        QEventLoop loop;
        QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit); // re-check the end flag now and then
        loop.exec();
    }
}
