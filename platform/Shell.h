#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The interpreter and its arguments that run command and print marker when
// the command fails: /bin/sh -c '( (command) || echo marker )'.
QStringList shellCommandWithFailureMarker(const QString &command, const QString &marker);
// Quotes text so that the shell passes it on as one word, unchanged.
QString shellQuote(const QString &text);

// Opens a web address or a file with the desktop's default handler.
bool openTarget(const QString &target);
// Shows the file selected in the file manager; opens its folder when no file
// manager answers the request; a folder or missing path is opened itself.
bool showInFileManager(const QString &path);
// Deletes a folder and everything in it, for good.
bool deleteTree(const QString &path);
bool copyToClipboard(const QString &text);

} // namespace platform
