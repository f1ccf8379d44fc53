#pragma once

#include "service/wayin/DownloadOptions.h"

#include <QString>
#include <QStringList>

// A "curl …" command (as browsers copy a request, with bash or cmd quoting)
// or an "aria2c …" command pasted where links go. Only the link, headers,
// cookie, user agent, referer, output name and login are taken from it, into
// the fields the user sees; every other option is named in `refused`, never
// passed on.
struct PastedCommand
{
    enum class Tool { None, Curl, Aria2 };
    Tool tool = Tool::None;
    QStringList links;
    // aria2c's several links of one command are mirrors of one file.
    bool linksAreMirrors = false;
    DownloadOptions options;
    // Options not taken, by name (their values may be secrets).
    QStringList refused;
    // Words that are neither an option nor a link (an option's value among them).
    int otherWords = 0;
    QString error; // the command could not be read (an open quote)

    // The text starts with a curl or aria2c command.
    static bool LooksLikeCommand(const QString &text);
    static PastedCommand Parse(const QString &text);
    // The command's words with bash quoting ('…', "…", $'…', \ and
    // continued lines) or with cmd quoting (^ and "…"), whichever it uses;
    // false for an unfinished quote.
    static bool Split(const QString &text, QStringList &words);
    // What to tell the user of the words not taken; empty for none.
    QString refusedMessage() const;
};
