#pragma once

#include "service/wayin/AddRequest.h"

#include <QString>

// What "重新下载" adds for a download's source, from the list or from the
// favourites. A link the engine can add goes as a link. A file is read and
// sent to the engine only when it is the program's own copy of a torrent or
// metalink in its torrent folder and the program's own record names it: a
// path the engine hands back is never read, since an engine on another
// machine (or anyone between it and us) could name any file of the user's.
struct AgainSource
{
    bool accepted = false;
    AddRequest::Item item{AddRequest::Kind::Link, QString()};
    QString refusal; // why nothing is added, in words for the user
};

AgainSource SourceToAddAgain(const QString &source, bool fromOwnRecord,
                             const QString &torrentFolder);

// Whether path is a file directly in torrentFolder, links resolved.
bool IsOwnTorrentCopy(const QString &path, const QString &torrentFolder);
