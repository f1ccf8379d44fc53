/*
 * Builds bencoded .torrent files by joining already-sorted key/value pieces, hashes the payload
 * into SHA-1 pieces, writes that payload to disk, and reads a torrent back far enough to get its
 * info hash and magnet link. Encoding uses the text and integer helpers. Reading uses a small
 * scanner, skipValue, on which dictionaryValue builds to find a key's raw bytes without decoding
 * the whole file. The info hash is taken over those raw bytes, so it matches exactly what the Make
 * functions wrote.
 */
#include "Torrent.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray text(const QByteArray &bytes)
{
    // A bencoded string is its byte length, a colon and the bytes: "abc" becomes 3:abc. The length
    // counts bytes, which is why the QString overload encodes to UTF-8 first.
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
    // The last piece may be short: 40000 bytes in 16384-byte pieces give pieces of 16384, 16384
    // and 7232 bytes, so 60 bytes of hashes. Empty content gives no hash at all.
    for (qsizetype i = 0; i < data.size(); i += pieceLength)
        hashes += QCryptographicHash::hash(data.mid(i, pieceLength), QCryptographicHash::Sha1);
    return hashes;
}

// Dictionary keys are written in sorted order, as bencoding requires.
QByteArray torrent(const QByteArray &info, const QString &webSeed, const QString &announce)
{
    QByteArray bytes = "d";
    // The keys sort as announce, info, url-list, so each optional key is placed where sorting puts
    // it.
    if (!announce.isEmpty())
        bytes += "8:announce" + text(announce);
    bytes += "4:info" + info;
    if (!webSeed.isEmpty())
        bytes += "8:url-list" + text(webSeed);
    return bytes + 'e';
}

// Where the bencoded value starting at from ends, or -1 when it is malformed.
qsizetype skipValue(const QByteArray &bytes, qsizetype from)
{
    if (from >= bytes.size())
        return -1;
    const char kind = bytes[from];
    // An integer ends at its first 'e'; its digits are not checked.
    if (kind == 'i') {
        const qsizetype end = bytes.indexOf('e', from);
        return end < 0 ? -1 : end + 1;
    }
    if (kind == 'l' || kind == 'd') {
        qsizetype at = from + 1;
        // Lists and dictionaries are skipped item by item; a dictionary's keys and values are
        // simply alternating items here.
        while (at < bytes.size() && bytes[at] != 'e') {
            at = skipValue(bytes, at);
            if (at < 0)
                return -1;
        }
        return at < bytes.size() ? at + 1 : -1;
    }
    const qsizetype colon = bytes.indexOf(':', from);
    bool ok = false;
    // Anything else must be a string: the digits before the colon give its length, and a string
    // running past the end is malformed.
    const qint64 length = colon < 0 ? -1 : bytes.mid(from, colon - from).toLongLong(&ok);
    if (!ok || length < 0 || colon + 1 + length > bytes.size())
        return -1;
    return colon + 1 + length;
}

// The raw bencoded value of key in the dictionary at from; empty when missing.
QByteArray dictionaryValue(const QByteArray &bytes, qsizetype from, const QByteArray &key)
{
    if (from >= bytes.size() || bytes[from] != 'd')
        return QByteArray();
    qsizetype at = from + 1;
    while (at < bytes.size() && bytes[at] != 'e') {
        const qsizetype keyEnd = skipValue(bytes, at);
        const qsizetype valueEnd = keyEnd < 0 ? -1 : skipValue(bytes, keyEnd);
        if (valueEnd < 0)
            return QByteArray();
        // Keys are compared in encoded form, so "name" matches only 4:name.
        if (bytes.mid(at, keyEnd - at) == text(key))
            return bytes.mid(keyEnd, valueEnd - keyEnd);
        at = valueEnd;
    }
    return QByteArray();
}

// The bytes of a bencoded string.
QByteArray stringOf(const QByteArray &value)
{
    const qsizetype colon = value.indexOf(':');
    // An empty or missing value yields empty bytes.
    return colon < 0 ? QByteArray() : value.mid(colon + 1);
}

} // namespace

QByteArray MakeSingleFileTorrent(const QString &name, const QByteArray &content,
                                 const QString &webSeed, int pieceLength, const QString &announce,
                                 bool isPrivate)
{
    // The keys are in sorted order: length, name, piece length, pieces, then private only when it
    // is set.
    const QByteArray info = "d6:length" + integer(content.size()) + "4:name" + text(name) +
                            "12:piece length" + integer(pieceLength) + "6:pieces" +
                            text(pieceHashes(content, pieceLength)) +
                            (isPrivate ? QByteArray("7:privatei1e") : QByteArray()) + 'e';
    return torrent(info, webSeed, announce);
}

QByteArray MakeMultiFileTorrent(const QString &name, const QList<TorrentEntry> &entries,
                                const QString &webSeed, int pieceLength, const QString &announce)
{
    QByteArray files = "l";
    QByteArray all;
    for (const TorrentEntry &entry : entries) {
        QByteArray path = "l";
        // Each "/"-separated part becomes one list element: "sub/b.bin" becomes l3:sub5:b.bine.
        for (const QString &part : entry.path.split(QLatin1Char('/')))
            path += text(part);
        path += 'e';
        files += "d6:length" + integer(entry.content.size()) + "4:path" + path + 'e';
        // Pieces run across file boundaries, so the hashes are taken over all contents joined in
        // entry order.
        all += entry.content;
    }
    files += 'e';
    const QByteArray info = "d5:files" + files + "4:name" + text(name) + "12:piece length" +
                            integer(pieceLength) + "6:pieces" +
                            text(pieceHashes(all, pieceLength)) + 'e';
    return torrent(info, webSeed, announce);
}

void WriteTorrentPayload(const QString &folder, const QString &name,
                         const QList<TorrentEntry> &entries)
{
    for (const TorrentEntry &entry : entries) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('/') + entry.path;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // A file that cannot be opened is skipped without a report.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(entry.content);
    }
}

QString InfoHashOfTorrent(const QByteArray &torrent)
{
    const QByteArray info = dictionaryValue(torrent, 0, "info");
    if (info.isEmpty())
        return QString();
    // The 20-byte digest in hex gives 40 lower-case characters.
    return QString::fromLatin1(QCryptographicHash::hash(info, QCryptographicHash::Sha1).toHex());
}

QString TorrentMagnetLink(const QByteArray &torrent)
{
    const QString hash = InfoHashOfTorrent(torrent);
    if (hash.isEmpty())
        return QString();
    const QByteArray info = dictionaryValue(torrent, 0, "info");
    QString link = QStringLiteral("magnet:?xt=urn:btih:") + hash;
    // An absent name or announce gives an empty string, and its parameter is then left out of the
    // link.
    const QByteArray name = stringOf(dictionaryValue(info, 0, "name"));
    if (!name.isEmpty())
        link += QStringLiteral("&dn=") + QString::fromLatin1(name.toPercentEncoding());
    const QByteArray announce = stringOf(dictionaryValue(torrent, 0, "announce"));
    if (!announce.isEmpty())
        link += QStringLiteral("&tr=") + QString::fromLatin1(announce.toPercentEncoding());
    return link;
}
