#pragma once

#include <QString>

// Named texts that outlive the program, in the per-user settings file
// (readable by the user only). All access goes through GetOrSet.

// Passed as the value, it makes GetOrSet a plain read.
inline constexpr char ReadOnlySentinel[] = "**Nxnwiu**";

// Reads name; when value is not the sentinel and differs from the stored
// text, writes it and reads it back. Errors are swallowed: the text as it
// stood is returned, the empty text when nothing could be read.
QString GetOrSet(const QString &name, const QString &value);
inline QString ReadSetting(const QString &name)
{
    return GetOrSet(name, QLatin1String(ReadOnlySentinel));
}

// A stored decimal text as a 64-bit integer; 0 when missing or not a number.
qint64 ReadSettingAsInteger(const QString &name);

// Path of the settings file.
QString SettingsFilePath();
