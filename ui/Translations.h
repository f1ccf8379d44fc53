#pragma once

class QCoreApplication;

// Installs Qt's own Simplified Chinese texts (standard buttons, file dialogs)
// from Qt's translations folder, so dialogs speak the window's language
// whatever the user's locale. False when they are not installed; Qt's English
// texts stay then.
bool InstallQtTranslations(QCoreApplication &app);
