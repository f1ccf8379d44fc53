#pragma once

#include "service/records/RecordExport.h"
#include "service/wayin/AddRequest.h"

// What an imported list asks the door for: each download one item, in the
// list's order, with its links and options, into the download folder (a
// "dir=" of its own only inside it or among confirmedFolders, which the
// user agreed to); nothing of the list is added when the door refuses a line.
inline AddRequest ImportRequest(const ImportedList &list, const QString &downloadFolder,
                                const QStringList &confirmedFolders)
{
    AddRequest request;
    request.appendToQueue = true;
    // A line without a folder of its own goes where every other way in puts
    // it: into the download folder, sorted by the category rules when on.
    request.folder = downloadFolder;
    request.confirmedFolders = confirmedFolders;
    request.allOrNothing = true;
    request.options.setObject();
    for (const ImportedDownload &download : list.downloads) {
        AddRequest::Item item{AddRequest::Kind::Link, download.links.value(0)};
        item.mirrors = download.links.mid(1);
        item.options.assign(download.options);
        request.items.push_back(std::move(item));
    }
    return request;
}
