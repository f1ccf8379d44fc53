/*
 * Tracks whether the application is ending, either through its own request flag or through Qt's
 * closing-down state.
 */
#include "sys/AppState.h"

#include <QCoreApplication>

std::atomic<bool> g_closing{false};

namespace {
std::atomic<bool> endRequested{false};
}

bool ApplicationTerminating()
{
    return endRequested.load() || QCoreApplication::closingDown();
}

void RequestApplicationEnd()
{
    endRequested = true;
    QCoreApplication::quit();
}

void ClearApplicationEnd()
{
    endRequested = false;
}
