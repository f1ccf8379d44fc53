#pragma once

#include <QtGlobal>

// Milliseconds since the system started (monotonic).
qint64 Uptime();

// Waits ms milliseconds (1000 when 0) while the event loop keeps running, so
// the window stays responsive. Returns early when the application is ending.
void Pause(int ms);
