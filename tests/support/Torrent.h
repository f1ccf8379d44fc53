#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// .torrent files whose only source is a web seed ("url-list"), so that
// aria2.addTorrent downloads them completely from a local HttpServer with no
// peer and no tracker.

struct TorrentEntry
{
    QString path; // relative, "/"-separated, e.g. "sub/b.bin"
    QByteArray content;
};

// A single-file torrent named name. With webSeed ending in "/" the seed must
// serve the content at webSeed + name.
QByteArray MakeSingleFileTorrent(const QString &name, const QByteArray &content,
                                 const QString &webSeed, int pieceLength = 16384);

// A multi-file torrent whose folder is name; the seed must serve each entry
// at webSeed + name + "/" + entry path (webSeed ending in "/").
QByteArray MakeMultiFileTorrent(const QString &name, const QList<TorrentEntry> &entries,
                                const QString &webSeed, int pieceLength = 16384);

// Writes the entries below folder + "/" + name, which is where an HttpServer
// serving folder offers them to a web seed of its url().
void WriteTorrentPayload(const QString &folder, const QString &name,
                         const QList<TorrentEntry> &entries);
