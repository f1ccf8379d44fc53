#pragma once

#include <QString>

// A speed as the window shows it: "0 B/s", "500 B/s", "1.50 MiB/s".
QString RateText(qint64 bytesPerSecond);
