#pragma once

class QCoreApplication;
class QLocale;

// Installs Qt's own Simplified Chinese texts (standard buttons, file dialogs)
// from Qt's translations folder, so dialogs speak the window's language
// whatever the user's locale. False when they are not installed; Qt's English
// texts stay then.
bool InstallQtTranslations(QCoreApplication &app);

// The locale of the window's texts (Simplified Chinese), for dates and day names.
QLocale WindowLocale();
