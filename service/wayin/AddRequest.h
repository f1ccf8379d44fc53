#pragma once

#include "sys/Json.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One addition: its items in order, and the rules that differ between the
// ways items arrive (each a field rather than a copy of the code).
struct AddRequest
{
    enum class Kind { Link, Torrent, Metalink };
    struct Item
    {
        Kind kind;
        QString source; // the link, or the torrent or metalink file
        // Options of this item alone, beside the request's folder (a
        // browser's file name and headers).
        JsonNode options = JsonNode();
        // A magnet link whose files the user chooses once its metadata
        // is there: the download that follows waits, paused, until then.
        bool chooseFilesFirst = false;
        // Further links of the same file (mirrors), for a link.
        QStringList mirrors = {};
        // Where a torrent or metalink file comes from: the door uploads a
        // file only when the user named it (a drop, the command line, the
        // dialog) or when it is the program's own copy; never a path an
        // engine or a list names.
        enum class From { User, Elsewhere };
        From from = From::Elsewhere;
        // The partial file this download wrote itself (IsOwnPartialFile):
        // only then may "continue" take over a file that is there, and it
        // then goes on in that file. Empty: "continue" is dropped.
        QString ownPartialFile = {};
        // Its Cookie header was scoped already (a browser's item).
        bool cookiesScoped = false;
        // The same download again under the gid it had (recovery), at a
        // place of the queue of its own.
        QString gid = {};
        std::optional<int> position = {};
        // What to do when its link is in the list already or its file lies
        // in its folder (with askIfPresent): hold it back for the user's
        // answer, add it again under a free name, or replace the program's
        // own earlier download and file; or add it as it is (the engine's
        // own link of a download that comes back).
        enum class IfPresent { Ask, NewName, Replace, AsItIs };
        IfPresent ifPresent = IfPresent::Ask;
    };
    std::vector<Item> items;
    // The "dir" option; unset leaves the folder to the engine.
    std::optional<QString> folder;
    // What folder is: the download folder the program offers (an item's
    // own "dir" must lie inside it), one the user chose in the dialog, or
    // the folder the download had (it goes back there).
    enum class FolderFrom { DownloadFolder, User, Own };
    FolderFrom folderFrom = FolderFrom::DownloadFolder;
    // Folders outside the download folder that the user named for this
    // addition (an import's "dir=" the user agreed to).
    QStringList confirmedFolders;
    // Downloads whose results go from the engine in the same batch, before
    // the items (recovery gives a download back under its own gid).
    QStringList replacing;
    // The items go on as the downloads they were: no new history record
    // and no new entry in the record of every download.
    bool sameDownloads = false;
    // Nothing is sent when the door refuses any item (a list is not added half).
    bool allOrNothing = false;
    // The dialog and the favourites put a link first in the engine's
    // queue; forwarded items are appended so they keep their order.
    bool appendToQueue = false;
    // "Download again" from the favourites makes no new history record:
    // the favourite already has one.
    bool recordHistory = true;
    // Whether the history records take the folder (the dialog asks
    // whether it existed before the engine could make it).
    bool recordFolder = true;
    // Further options of the new downloads (name -> text), besides "dir".
    JsonNode options;
    // The category rules choose each new item's folder inside the folder
    // above, and its default options; unset follows the user's setting.
    // Off for what comes back into the folder it had.
    std::optional<bool> sortIntoCategories;
    // The ways the user adds through ask before a link already in the list,
    // or one whose file already lies in the folder, is added again; what
    // comes back as the download it was (recovery, "重新下载", a new link)
    // is not asked about.
    bool askIfPresent = false;
};
