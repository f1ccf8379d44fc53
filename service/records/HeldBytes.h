#pragma once

#include <QString>
#include <QStringList>

// Whether another link serves the same file as the one a download has part
// of: a few of the pieces the download holds (the engine's bitfield, hex,
// the first piece in the highest bit) are read from the file and fetched
// from link with Range requests carrying headers; every byte must match.
// No redirect is followed (the headers are for link alone). Blocks, at most
// timeoutMs in all.
struct HeldBytesCheck
{
    bool same = false;
    QString why; // when not: what could not be compared, or what differed
};
HeldBytesCheck CompareHeldBytes(const QString &path, const QString &link, const QStringList &headers,
                                const QString &bitfield, qint64 pieceLength, qint64 totalLength,
                                int timeoutMs = 10000);
