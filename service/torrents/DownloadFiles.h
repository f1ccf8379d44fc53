#pragma once

#include "sys/Json.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// The files of a download: read from a torrent before it is added, or from
// the engine's status of a running one. The engine numbers them from 1 in
// the torrent's order, and "select-file" names them by those numbers.
struct DownloadFile
{
    int index = 0;
    QString path; // relative to the download's folder, "/"-separated
    qint64 length = 0;
    qint64 completed = -1; // -1 while nothing is known (a torrent not added yet)
    bool selected = true;
};

struct TorrentContent
{
    bool ok = false;
    QString name; // the torrent's own name (its folder for several files)
    std::vector<DownloadFile> files;
    QString error; // why the torrent was refused, when ok is false
    // "private" is 1 in its info dictionary: only its own trackers may be
    // told of it (no other tracker, no DHT, no peer exchange).
    bool isPrivate = false;
};

// total + more into sum; false, and sum untouched, when it would pass what a
// 64-bit size holds.
inline bool CheckedAdd(qint64 total, qint64 more, qint64 &sum)
{
    qint64 result = 0;
    if (__builtin_add_overflow(total, more, &result))
        return false;
    sum = result;
    return true;
}

// The mark on a download's history record while it waits for its files to
// be chosen (a magnet link added with "下载前选择文件").
inline const QString ChoiceMark = QStringLiteral("choose");
// The mark on the history record of a private torrent: the subscribed
// trackers are never given to it.
inline const QString PrivateMark = QStringLiteral("private");
// What a row's status reads while the download waits for that choice.
inline const QString WaitingForChoice = QStringLiteral("等待选择文件");

bool IsMagnetLink(const QString &link);

// The files a .torrent file holds; ok is false, with the reason in error,
// for anything that is not a readable torrent: a number written two ways, a
// negative length or a total past 64 bits, a path deeper than 256 folders or
// longer than the system allows.
TorrentContent ReadTorrentContent(const QByteArray &bytes);
TorrentContent ReadTorrentFile(const QString &path);

// The files of an engine status object ("files", "dir"), with their
// progress and whether they are selected.
std::vector<DownloadFile> FilesOfStatus(const JsonNode &status);

// The "select-file" value for the selected files ("1,3-5"); empty when
// none is.
QString SelectFileOption(const std::vector<DownloadFile> &files);

// What an engine error code means, as a sentence; the number itself for a
// code the engine has added since.
QString EngineErrorText(int code);

// The pieces a download has, from the engine's hexadecimal "bitfield"
// (the highest bit of the first digit is piece 0).
std::vector<bool> PiecesOfBitfield(const QString &bitfield, int pieceCount);
