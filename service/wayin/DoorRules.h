#pragma once

#include "service/wayin/AddRequest.h"
#include "sys/Json.h"

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

// The rules DownloadService::add applies to every addition, whatever way it
// came in, as pure functions: what may be sent as a link, where a download
// may be written, what a file name may be, which options an addition may
// carry and with which values, when a download may take over a file that is
// already there, and what of its options the program keeps.

// A link the engine may be sent: an addable link (http, https, ftp, sftp,
// magnet) with no white space, quote or control character in it. A command
// or a line of text is not a link.
bool IsSendableLink(const QString &text);
// A web page whose video may be looked for: an http or https link the
// engine may be sent, with a host.
bool IsPageLink(const QString &text);
// Why text cannot be sent as a link, in the user's words ("" when it can):
// a scheme the engine does not download (a local file, a script), a space,
// a quote, a control or an invisible character.
QString LinkProblem(const QString &text);

// A file name and nothing else: no folder separator, not "." or "..", no
// leading dot or space, no trailing space, no control character, nothing
// that hides or reorders text (direction overrides, zero-width characters),
// at most 255 bytes.
bool IsPlainFileName(const QString &name);

// The n-th other name of a file beside one of the same name: "a (1).iso";
// a double suffix stays together ("b (2).tar.gz"), a name without a suffix
// takes it at its end ("README (1)").
QString NumberedFileName(const QString &name, int n);

// Whether folder lies in base or is base itself, both absolute paths; "."
// and ".." are resolved first, and on this machine the parts that exist
// are followed through their links.
bool IsInsideFolder(const QString &folder, const QString &base, bool onThisMachine);

// The options an addition may carry; anything else (a hook that runs a
// program, the engine's own settings, files it reads) is refused.
bool IsAddOption(const QString &name);
// Why value cannot go as option name; "" when it can. Names the option.
QString OptionProblem(const QString &name, const JsonNode &value);

// The header lines of a "header" option: an array of lines, or one text
// holding lines joined by line breaks as the engine's getOption answers.
QStringList HeaderLines(const JsonNode &value);

// What of a download's own options goes with it when it is added again:
// those of the list above that differ from the engine's global ones (or
// are its folder), the header lines split, never "pause", "continue" or
// "gid", nothing the door would refuse (OptionProblem).
JsonNode OptionsToAddAgain(const JsonNode &own, const JsonNode *global);

// Whether path is a partial file its download wrote itself: the engine
// counts bytes of it (completedLength), or on this machine the engine's
// control file lies beside it.
bool IsOwnPartialFile(const QString &path, qint64 completedLength, bool onThisMachine);

// Where the door stands for one addition.
struct DoorContext
{
    // The request's folder (an empty one counts as none: the engine's own).
    std::optional<QString> folder;
    bool onThisMachine = true;
    // The program's own copies of torrents and metalinks.
    QString torrentFolder;
    // The category rules: the folder, and the default options, of an item
    // without a folder of its own; none when they do not apply.
    std::function<void(const AddRequest::Item &, JsonNode &options, QString &folder)> sort;
};
// An item as the door lets it through: its options in full, its folder.
struct AdmittedItem
{
    size_t index = 0; // in the request
    AddRequest::Item item{AddRequest::Kind::Link, QString()};
    JsonNode options;
    QString folder;
};
// The request's own options, with its folder as "dir".
JsonNode RequestOptions(const AddRequest &request, const DoorContext &context);
// The door's rules for item, in their order: the source rule, the folder
// rule (the category rules choosing a folder where none is given), the
// "continue" rule, the name rule and the options' allow-list with their
// values, a gid of its own. "" when it may go, with admitted filled in;
// otherwise why not. The cookies' scope, which follows the redirects, is
// the door's last step and not among these.
QString AdmitItem(const AddRequest &request, size_t index, const JsonNode &requestOptions,
                  const DoorContext &context, AdmittedItem &admitted);
// How a refusal names an item: a link without its query or user part, a
// file by its name.
QString RefusedItemName(const AddRequest::Item &item);
