#pragma once

#include <QString>

class JsonNode;

// One download's status, flattened from the engine's status object.
struct TDDataList
{
    bool isbittorrent = false;
    qint64 completedLength = 0;
    QString bitfield;
    qint64 connections = 0;
    QString dir;
    qint64 downloadSpeed = 0;
    QString gid;
    qint64 numPieces = 0;
    qint64 pieceLength = 0;
    QString status;
    qint64 totalLength = 0;
    qint64 uploadLength = 0;
    qint64 uploadSpeed = 0;
    QString path;     // main file or torrent folder, "/" separators
    bool selected = false;
    QString title;    // display name
    QString uri;      // first source link, or the expected torrent file path
    QString followedBy;
    QString following;
};

class TDData
{
public:
    TDData() = default;
    explicit TDData(const JsonNode &Tq) { Parse(Tq); }
    void Parse(const JsonNode &Tq);

    TDDataList List;
};
