#pragma once

#include <QString>

namespace platform {

// $XDG_DATA_HOME, default ~/.local/share
QString dataHome();
// $XDG_CONFIG_HOME, default ~/.config
QString configHome();
// $XDG_RUNTIME_DIR, or the temporary folder when unset
QString runtimeDir();
// A folder only this user can enter: $XDG_RUNTIME_DIR, or else
// velmo2-runtime in $XDG_CACHE_HOME (~/.cache), made with mode 0700 and
// checked to be the user's own folder. "" when it cannot be made or is not
// (a link, someone else's).
QString privateRuntimeDir();
// The XDG desktop folder
QString desktopFolder();
// The user's download folder as the desktop names it (XDG_DOWNLOAD_DIR,
// what `xdg-user-dir DOWNLOAD` prints), ~/Downloads when none is named.
QString downloadFolder();
QString tempFolder();
// The installed engine found on PATH, "" when there is none.
QString installedEngine();
// Absolute path of this program's executable.
QString ownExecutable();
// path with every symbolic link in it resolved, the way /proc/PID/exe names
// a file; the file itself need not exist any more.
QString resolvedPath(const QString &path);

} // namespace platform
