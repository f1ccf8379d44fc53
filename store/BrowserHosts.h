#pragma once

#include <QString>
#include <QStringList>

// The browsers find the program that carries their extension's messages
// (velmo2-capture-host, beside the program) through a manifest per browser.

inline constexpr char BrowserHostName[] = "org.velmo2.capture";
// The extension's id in Chromium and Chrome (fixed by the key in its
// manifest) and in Firefox.
inline constexpr char ChromiumExtensionId[] = "fljopnlkklehidmajaemkfgicbmkmkil";
inline constexpr char FirefoxExtensionId[] = "velmo2-capture@velmo2.org";

// The host program that belongs to a program path.
QString BrowserHostPath(const QString &programPath);
// The text of a manifest for a host path: Chromium's form (allowed_origins)
// or Firefox's (allowed_extensions).
QString BrowserHostManifest(const QString &hostPath, bool firefox);
// The user's manifest files: Chromium's, Google Chrome's and Firefox's.
QStringList BrowserHostManifestPaths();
// Writes each manifest that is missing or says something else; true when
// all are present and current. Nothing is written without the host program.
bool EnsureBrowserHostManifests(const QString &programPath);
