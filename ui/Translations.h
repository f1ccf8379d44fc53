#pragma once

#include <QString>

class QCoreApplication;
class QLocale;

// The language of the window. Chinese is the language of the sources; English
// comes from the translation built into the program.
enum class UiLanguage { Chinese, English };

// The choice kept in the settings store: follow the desktop's locale, or one
// of the languages. A change takes effect at the next start.
inline constexpr char LanguageSettingName[] = "UiLanguage";
inline constexpr char LanguageFollowsSystem[] = "system";
inline constexpr char LanguageChinese[] = "zh_CN";
inline constexpr char LanguageEnglish[] = "en";

// The language for a stored choice and the user's preferred languages (as
// QLocale::uiLanguages gives them): Chinese for any Chinese locale, English
// for every other one.
UiLanguage ResolveLanguage(const QString &choice, const QStringList &preferred);

// The language this start uses, from the settings store and the locale.
UiLanguage ChosenLanguage();

// Installs the program's texts in the chosen language and Qt's own (standard
// buttons, file dialogs) to match. The language is also the one WindowLocale
// answers for from then on. False when a translation could not be loaded;
// the texts that were not translated stay in the source language then.
bool InstallTranslations(QCoreApplication &app, UiLanguage language);
inline bool InstallQtTranslations(QCoreApplication &app)
{
    return InstallTranslations(app, ChosenLanguage());
}

// The language installed last (Chinese before any).
UiLanguage InstalledLanguage();

// The locale of the window's texts, for dates and day names.
QLocale WindowLocale();
