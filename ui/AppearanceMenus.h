#pragma once

class QMenu;

// Adds the "语言" submenu to menu: follow the system, Simplified Chinese or
// English, kept in the settings store. The choice is used from the next start;
// the user is told so when it differs from the language in use.
void AddLanguageMenu(QMenu *menu);

// Adds the "外观" submenu: follow the desktop's colour scheme, light or dark.
// The choice applies at once and is kept in the settings store.
void AddThemeMenu(QMenu *menu);
