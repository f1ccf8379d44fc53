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
    };
    std::vector<Item> items;
    // The "dir" option; unset leaves the folder to the engine.
    std::optional<QString> folder;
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
};
