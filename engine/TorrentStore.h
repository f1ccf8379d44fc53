#pragma once

#include <QByteArray>
#include <QString>

// The program keeps its own copy of every torrent and metalink it added, so
// that "重新下载" and the next engine start find them after the original is
// gone. Copies are named by what they hold, never by the file's own name: two
// different torrents called "ubuntu.torrent" must not share one copy.

// The SHA-1 of a torrent's bencoded "info" dictionary, as 40 lower-case hex
// digits; empty when bytes is no torrent.
QString TorrentInfoHash(const QByteArray &bytes);

// Copies source into storeFolder (created if needed) as <info hash>.torrent,
// or, for a metalink (.metalink, .meta4), as <SHA-1 of its content>.<suffix>;
// returns the copy's path. An identical copy already there is used as it is.
// Written atomically; empty when source cannot be read, is no torrent, or the
// copy cannot be written.
QString KeepTorrentCopy(const QString &storeFolder, const QString &source);
