#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Milliseconds since boot, suspended time included.
qint64 uptimeMs();
// The machine runs a 64-bit kernel on a 64-bit processor.
bool is64BitSystem();
// The file is an ELF executable of class 64; false for a missing file.
bool is64BitExecutable(const QString &path);
qint64 currentProcessId();

// A per-user lock that vanishes with its holder, even after SIGKILL. Returns
// true when this process got it (no other live process holds it); the lock is
// kept until the process ends. waitMs > 0 keeps trying that long (for an
// instance that has just asked the holder to end).
bool acquireInstanceLock(const QString &name, int waitMs = 0);

// Replaces the file at path with bytes, readable by the user only (0600) from
// the moment it exists: written to a fresh file beside it and renamed over the
// old one, so a symbolic link planted at path is replaced, never followed; in
// a sticky folder such as /tmp another user's file stays as it is. False on any failure.
bool writePrivateFile(const QString &path, const QByteArray &bytes);
// Like writePrivateFile, but only when nothing is at path yet: the file appears
// whole or not at all, and of two processes racing to make it exactly one
// succeeds. False when path exists or on any failure.
bool createPrivateFile(const QString &path, const QByteArray &bytes);

} // namespace platform
