#pragma once

#include "store/RecordStore.h"
#include "sys/Json.h"

#include <QString>
#include <vector>

// Records written out as a list another program (or this one) can read back:
// an aria2 input file (the links of one download on one line, separated by
// tabs, its folder and options indented on the lines below it) or a plain
// list of links, one a line.
QString ExportInputFile(const std::vector<DownloadRecord> &records);
QString ExportLinks(const std::vector<DownloadRecord> &records);

// One download read from such a list.
struct ImportedDownload
{
    int line = 0; // where its links stand, from 1
    QStringList links;
    JsonNode options; // "dir" among them when the list names a folder
};
struct ImportedList
{
    std::vector<ImportedDownload> downloads;
    // Why the list cannot be taken, naming the line; empty when it can.
    QString error;
};
// Reads an input file or a plain list. Anything that is not an addable link,
// an option a download may carry, or a comment makes the whole list refused:
// nothing of a list is added half.
ImportedList ReadDownloadList(const QString &text);
// The options a list may give one download.
bool IsImportableOption(const QString &name);
// Options as the program's files keep them (the record of every download,
// an export): no password, no header but User-Agent and Referer, the
// Referer without its query, a proxy without its login.
JsonNode OptionsWithoutSecrets(const JsonNode &options);
