#pragma once

#include "service/media/MediaInfo.h"
#include "service/wayin/AddRequest.h"

#include <QString>
#include <QStringList>
#include <vector>

// What a choice of the media dialog becomes at the door: one link for the
// engine per file, named by the program, with the headers the resolver gives
// for it. No output template of a site or a configuration is ever used.
namespace media {

// The choices the program carries out: a single plain http or https file
// (video with its audio, or audio alone), or a plain video file and a plain
// audio file joined afterwards.
bool CanFetch(const MediaInfo &info, const Option &option);

struct MediaItems
{
    std::vector<AddRequest::Item> items; // the media first, then its subtitles
    QString error;                       // why nothing can be added
    // Set when items[0] (the video) and items[1] (the audio) are parts to be
    // joined: the name of the file made from them and its container.
    QString joinedName;
    QString joinedContainer;
};
// The items for option of info, and the subtitles of the languages named.
MediaItems ItemsFor(const MediaInfo &info, int option, const QStringList &subtitleLanguages);

// The header lines for a format: its User-Agent, Referer (and the other
// plain headers the resolver sends), and a Cookie only when the format lies
// on the page's own host (or, for cookies the resolver names a domain for,
// only those whose domain is the format's host or a parent of it).
QStringList HeaderLinesFor(const Format &format, const QString &pageUrl);

} // namespace media
