#pragma once

#include <QString>
#include <QStringList>

// What the command line, a second instance or a drop hands over: file paths
// of torrents and metalinks, and links.

// "scheme://…" or "magnet:?…".
bool IsLinkItem(const QString &text);
// A link the engine downloads: http, https, ftp, sftp or magnet.
bool IsAddableLink(const QString &text);
// A "file://" URL (as file managers pass them) as its local path; any other
// text unchanged.
QString LocalItemPath(const QString &text);
// A metalink file, by its name; anything else is taken for a torrent.
bool IsMetalinkFile(const QString &path);
// Index of the first item argument: 2 after the verb "AddItem" or any other
// word, 1 when argument 1 is itself an item (an existing file or a link).
int FirstItemArgument(const QStringList &arguments);
