#include "Torrent.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray text(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size()) + ':' + bytes;
}

QByteArray text(const QString &value)
{
    return text(value.toUtf8());
}

QByteArray integer(qint64 value)
{
    return 'i' + QByteArray::number(value) + 'e';
}

QByteArray pieceHashes(const QByteArray &data, int pieceLength)
{
    QByteArray hashes;
    for (qsizetype i = 0; i < data.size(); i += pieceLength)
        hashes += QCryptographicHash::hash(data.mid(i, pieceLength), QCryptographicHash::Sha1);
    return hashes;
}

// Dictionary keys are written in sorted order, as bencoding requires.
QByteArray torrent(const QByteArray &info, const QString &webSeed)
{
    return "d4:info" + info + "8:url-list" + text(webSeed) + 'e';
}

} // namespace

QByteArray MakeSingleFileTorrent(const QString &name, const QByteArray &content,
                                 const QString &webSeed, int pieceLength)
{
    const QByteArray info = "d6:length" + integer(content.size()) + "4:name" + text(name) +
                            "12:piece length" + integer(pieceLength) + "6:pieces" +
                            text(pieceHashes(content, pieceLength)) + 'e';
    return torrent(info, webSeed);
}

QByteArray MakeMultiFileTorrent(const QString &name, const QList<TorrentEntry> &entries,
                                const QString &webSeed, int pieceLength)
{
    QByteArray files = "l";
    QByteArray all;
    for (const TorrentEntry &entry : entries) {
        QByteArray path = "l";
        for (const QString &part : entry.path.split(QLatin1Char('/')))
            path += text(part);
        path += 'e';
        files += "d6:length" + integer(entry.content.size()) + "4:path" + path + 'e';
        all += entry.content;
    }
    files += 'e';
    const QByteArray info = "d5:files" + files + "4:name" + text(name) + "12:piece length" +
                            integer(pieceLength) + "6:pieces" +
                            text(pieceHashes(all, pieceLength)) + 'e';
    return torrent(info, webSeed);
}

void WriteTorrentPayload(const QString &folder, const QString &name,
                         const QList<TorrentEntry> &entries)
{
    for (const TorrentEntry &entry : entries) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('/') + entry.path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(entry.content);
    }
}
