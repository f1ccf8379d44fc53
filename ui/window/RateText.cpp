/*
 * Below 1024 plain bytes are shown, with negatives as 0; from 1024 up, SizeText's form is shown
 * followed by "/s".
 */
#include "ui/window/RateText.h"

#include "sys/Fun.h"

#include <algorithm>

QString RateText(qint64 bytesPerSecond)
{
    if (bytesPerSecond < 1024)
        return QString::number(std::max<qint64>(bytesPerSecond, 0)) + QStringLiteral(" B/s");
    return SizeText(2, bytesPerSecond) + QStringLiteral("/s");
}
