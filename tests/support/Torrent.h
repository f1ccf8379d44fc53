#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// .torrent files whose source is a web seed ("url-list"), so that
// aria2.addTorrent downloads them completely from a local HttpServer with no
// peer and no tracker, or peers found through a Tracker's announce URL (then
// webSeed may be empty, which leaves the web seed out).

struct TorrentEntry
{
    QString path; // relative, "/"-separated, e.g. "sub/b.bin"
    QByteArray content;
};

// A single-file torrent named name. With webSeed ending in "/" the seed must
// serve the content at webSeed + name. isPrivate sets "private" to 1.
QByteArray MakeSingleFileTorrent(const QString &name, const QByteArray &content,
                                 const QString &webSeed, int pieceLength = 16384,
                                 const QString &announce = QString(), bool isPrivate = false);

// A multi-file torrent whose folder is name; the seed must serve each entry
// at webSeed + name + "/" + entry path (webSeed ending in "/").
QByteArray MakeMultiFileTorrent(const QString &name, const QList<TorrentEntry> &entries,
                                const QString &webSeed, int pieceLength = 16384,
                                const QString &announce = QString());

// Writes the entries below folder + "/" + name, which is where an HttpServer
// serving folder offers them to a web seed of its url().
void WriteTorrentPayload(const QString &folder, const QString &name,
                         const QList<TorrentEntry> &entries);

// The SHA-1 of the torrent's bencoded info dictionary, 40 lower-case hex
// digits; empty when torrent is not a well-formed dictionary with an info.
QString InfoHashOfTorrent(const QByteArray &torrent);

// "magnet:?xt=urn:btih:<hash>&dn=<name>&tr=<announce>", the name and announce
// percent-encoded, "&tr=" left out when the torrent has no announce.
QString TorrentMagnetLink(const QByteArray &torrent);
