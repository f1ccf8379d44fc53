#pragma once

#include <QString>

// The desktop entry that puts Velmo2 into the file manager's "Open With" for
// torrent and metalink files; it starts the program as "AddItem <files>".
QString SendToEntryPath();
// Writes the entry when it is missing or the program has moved (its
// fingerprint, kept in the setting "ShellLinkInfo", no longer matches).
// True when the entry is present and current.
bool EnsureSendToEntry(const QString &programPath);
// The text of the entry for a program path.
QString SendToEntryText(const QString &programPath, const QString &iconPath);
