#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

// What the resolver found on a page, read from its JSON answer (yt-dlp -J)
// into what the program uses: the title, the formats it can fetch, the
// subtitles, a playlist's entries and the choices the user is offered.
// Everything here came from a web site and is checked as it is read.
namespace media {

// How a format's bytes are fetched.
enum class Transfer {
    Plain,     // one http or https file: the engine fetches it
    Fragments, // HLS or DASH fragments: the resolver's own downloader fetches them
};

struct Format
{
    QString id;       // the resolver's format id, a plain token
    QString ext;      // the container's file ending, a plain token
    QString protocol; // as the resolver names it ("https", "m3u8_native", ...)
    QString url;
    Transfer transfer = Transfer::Plain;
    bool hasVideo = true; // unknown counts as present, as the resolver counts it
    bool hasAudio = true;
    QString vcodec; // empty when unknown
    QString acodec;
    int height = 0;   // 0: unknown
    double fps = 0;   // 0: unknown
    double tbr = 0;   // kbit/s, 0: unknown
    qint64 size = 0;  // bytes, 0: unknown
    bool sizeApprox = false;
    QString language;
    // The headers the resolver would send for it (User-Agent, Referer, ...),
    // each checked: a header name, and no control character in the value.
    // A Cookie header is never among them; see cookies.
    QList<QPair<QString, QString>> headers;
    // Cookies the resolver gives for the format, as it wrote them
    // ("name=value; Domain=...; ..."); scoped to the format's host before use.
    QString cookies;
};

struct Subtitle
{
    QString language;
    QString ext;
    QString url;
};

// One entry of a playlist page: a page of its own, resolved when chosen.
struct Entry
{
    QString title;
    QString url;
    double duration = 0;
};

// One thing the user may choose: video with its audio (one format, or a
// video format with an audio format joined afterwards), or audio alone.
struct Option
{
    enum class Kind { VideoAudio, AudioOnly };
    Kind kind = Kind::VideoAudio;
    int video = -1; // index into formats; -1 for audio alone
    int audio = -1; // index into formats; -1 when video carries its audio
    QString container; // the ending of the file made
    qint64 size = 0;   // 0: unknown
    bool sizeApprox = false;
    bool needsJoin() const { return video >= 0 && audio >= 0; }
};

struct MediaInfo
{
    QString id;
    QString title;
    QString pageUrl;
    double duration = 0; // seconds, 0: unknown
    bool playlist = false;
    std::vector<Entry> entries; // a playlist's, at most MaxEntries
    int entriesLeftOut = 0;     // entries past MaxEntries
    std::vector<Format> formats;
    std::vector<Subtitle> subtitles;
    std::vector<Option> options; // video ones first, best first
    int preferred = -1;          // index into options, -1 when there is none

    static constexpr int MaxEntries = 10000;
    static constexpr int MaxFormats = 1000;
};

struct Reading
{
    bool ok = false;
    MediaInfo info;
    QString error; // why the answer could not be read
};

// Reads the resolver's JSON answer. Formats with a link that is not http or
// https, a protocol the program cannot fetch, or DRM are left out.
Reading ReadResolverAnswer(const QByteArray &json);

// The file name for a title: the program's own name rules (control, format
// and direction characters and "/" become "_", no leading dot), at most
// MaxNameBytes bytes of UTF-8 with the ending, never empty.
constexpr int MaxNameBytes = 200;
QString MediaFileName(const QString &title, const QString &ext);

// The container a video and an audio format are joined into without
// re-encoding: mp4 for mp4 with m4a, webm for webm with webm, else mkv.
QString JoinedContainer(const QString &videoExt, const QString &audioExt);

} // namespace media
