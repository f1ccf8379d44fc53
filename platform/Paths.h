#pragma once

#include <QString>

namespace platform {

// $XDG_DATA_HOME, default ~/.local/share
QString dataHome();
// $XDG_CONFIG_HOME, default ~/.config
QString configHome();
// $XDG_RUNTIME_DIR, or the temporary folder when unset
QString runtimeDir();
// The XDG desktop folder
QString desktopFolder();
QString tempFolder();
// The installed engine found on PATH, "" when there is none.
QString installedEngine();
// Absolute path of this program's executable.
QString ownExecutable();

} // namespace platform
