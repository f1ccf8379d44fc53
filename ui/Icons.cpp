/*
 * Loads numbered resource images as icons; out-of-range indexes give an empty icon, and
 * small-image names pad to two digits.
 */
#include "ui/Icons.h"

#include <QString>

QIcon IcoSam(int index)
{
    if (index < 0 || index >= IcoSamCount)
        return QIcon();
    return QIcon(QStringLiteral(":/icons/sam/%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

QIcon IcoBit(int index)
{
    if (index < 0 || index >= IcoBitCount)
        return QIcon();
    return QIcon(QStringLiteral(":/icons/bit/%1.png").arg(index));
}
