#include "engine/TorrentStore.h"

#include "platform/System.h"
#include "sys/Items.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Torrents nest a few levels (info, files, path); anything far deeper is
// no torrent, and must not run the parser out of stack.
constexpr int MaximumNesting = 64;
// Far above any real torrent or metalink; a bound on what is read into memory.
constexpr qint64 MaximumSize = 64 * 1024 * 1024;

// The end of the bencoded value at position, or -1 when it is malformed.
qsizetype skipValue(const QByteArray &b, qsizetype position, int depth)
{
    if (position >= b.size() || depth > MaximumNesting)
        return -1;
    const char kind = b[position];
    if (kind == 'i') {
        const qsizetype end = b.indexOf('e', position + 1);
        return end < 0 ? -1 : end + 1;
    }
    if (kind >= '0' && kind <= '9') {
        const qsizetype colon = b.indexOf(':', position);
        if (colon < 0)
            return -1;
        bool ok = false;
        const qint64 length = b.mid(position, colon - position).toLongLong(&ok);
        if (!ok || length < 0 || length > b.size() - colon - 1)
            return -1;
        return colon + 1 + length;
    }
    if (kind == 'l' || kind == 'd') {
        qsizetype next = position + 1;
        while (next < b.size() && b[next] != 'e') {
            next = skipValue(b, next, depth + 1);
            if (next < 0)
                return -1;
        }
        return next < b.size() ? next + 1 : -1;
    }
    return -1;
}

} // namespace

QString TorrentInfoHash(const QByteArray &bytes)
{
    if (!bytes.startsWith('d'))
        return QString();
    qsizetype next = 1;
    while (next < bytes.size() && bytes[next] != 'e') {
        const qsizetype keyStart = next;
        const qsizetype valueStart = skipValue(bytes, keyStart, 1);
        if (valueStart < 0 || bytes[keyStart] < '0' || bytes[keyStart] > '9')
            return QString();
        const qsizetype valueEnd = skipValue(bytes, valueStart, 1);
        if (valueEnd < 0)
            return QString();
        const QByteArray key = bytes.mid(keyStart, valueStart - keyStart);
        if (key == "4:info" && bytes[valueStart] == 'd') {
            const QByteArray info = bytes.mid(valueStart, valueEnd - valueStart);
            return QString::fromLatin1(
                QCryptographicHash::hash(info, QCryptographicHash::Sha1).toHex());
        }
        next = valueEnd;
    }
    return QString();
}

QString KeepTorrentCopy(const QString &storeFolder, const QString &source)
{
    QFile file(source);
    if (file.size() > MaximumSize || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.read(MaximumSize + 1);
    if (bytes.size() > MaximumSize || file.error() != QFileDevice::NoError)
        return QString();

    QString name;
    if (IsMetalinkFile(source)) {
        name =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()) +
            QLatin1Char('.') + QFileInfo(source).suffix().toLower();
    } else {
        const QString infoHash = TorrentInfoHash(bytes);
        if (infoHash.isEmpty())
            return QString();
        name = infoHash + QStringLiteral(".torrent");
    }
    if (!QDir().mkpath(storeFolder))
        return QString();
    const QString target = QDir(storeFolder).filePath(name);
    QFile existing(target);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() &&
        existing.readAll() == bytes)
        return target;
    existing.close();
    // The same torrent with other trackers replaces the older copy: the
    // download it names is the same.
    return platform::writePrivateFile(target, bytes) ? target : QString();
}
