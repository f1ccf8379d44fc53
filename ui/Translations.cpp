/*
 * Decides the window language from the stored setting and the desktop locale, and installs the
 * matching translators. The installed language and the two translators live in file-scope
 * variables. Each InstallTranslations call removes and deletes the previous translators first, so
 * repeated calls replace them rather than stack. WindowLocale answers from the language of the
 * last call.
 */
#include "ui/Translations.h"

#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

UiLanguage installed = UiLanguage::Chinese;
QTranslator *programTexts = nullptr;
QTranslator *qtTexts = nullptr;

void dropTranslator(QTranslator *&translator)
{
    // Accepts a null pointer and resets the pointer after deleting, so dropping an empty or
    // already dropped slot has no effect.
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator);
    delete translator;
    translator = nullptr;
}

} // namespace

UiLanguage ResolveLanguage(const QString &choice, const QStringList &preferred)
{
    if (choice == QLatin1String(LanguageChinese))
        return UiLanguage::Chinese;
    if (choice == QLatin1String(LanguageEnglish))
        return UiLanguage::English;
    // Only the first preference counts: a user who put English before
    // Chinese reads English.
    if (!preferred.isEmpty() && QLocale(preferred.first()).language() == QLocale::Chinese)
        return UiLanguage::Chinese;
    return UiLanguage::English;
}

UiLanguage ChosenLanguage()
{
    return ResolveLanguage(ReadSetting(QLatin1String(LanguageSettingName)),
                           QLocale::system().uiLanguages());
}

bool InstallTranslations(QCoreApplication &app, UiLanguage language)
{
    dropTranslator(programTexts);
    dropTranslator(qtTexts);
    // Set before anything is loaded, so WindowLocale follows the requested language even when
    // loading fails.
    installed = language;
    bool complete = true;
    if (language == UiLanguage::English) {
        // The sources are Chinese; English comes from the built-in catalogue.
        // Qt's own texts are English already.
        programTexts = new QTranslator(&app);
        complete = programTexts->load(QStringLiteral(":/i18n/velmo2_en.qm")) &&
                   QCoreApplication::installTranslator(programTexts);
        if (!complete)
            dropTranslator(programTexts);
        return complete;
    }
    // For Chinese only Qt's own texts need a translator, loaded from Qt's installed translations
    // folder; if that fails they stay English and false is returned.
    qtTexts = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qtTexts->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                       QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(qtTexts)) {
        dropTranslator(qtTexts);
        return false;
    }
    return true;
}

UiLanguage InstalledLanguage()
{
    return installed;
}

QLocale WindowLocale()
{
    if (installed == UiLanguage::English)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}
