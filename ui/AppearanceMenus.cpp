/*
 * Builds the "语言" and "外观" submenus, each as checkable actions in a QActionGroup so that only one
 * entry in a submenu is checked at a time, and each action gets an object name so it can be found
 * by name. The language entries are checked from the stored setting, and a trigger writes the
 * setting, then compares the language it resolves to with the one installed to decide whether to
 * show a notice. The theme entries are checked from the Theme singleton's current choice, and a
 * trigger hands the new choice straight back to it.
 */
#include "ui/AppearanceMenus.h"

#include "store/SettingsStore.h"
#include "ui/Messages.h"
#include "ui/Theme.h"
#include "ui/Translations.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QTranslator>

namespace {

// A text in the language chosen rather than the one shown: the notice of a
// change of language is for a reader of the new one.
QString InLanguage(UiLanguage language, const char *context, const char *text)
{
    // Only English loads a translator; for any other language the source text, written in Chinese,
    // is already the wanted text and is returned as is.
    if (language == UiLanguage::English) {
        QTranslator english;
        // translate gives an empty string when the catalogue lacks the text, and then the source
        // text below is used instead.
        if (english.load(QStringLiteral(":/i18n/velmo2_en.qm")))
            if (const QString translated = english.translate(context, text); !translated.isEmpty())
                return translated;
    }
    return QString::fromUtf8(text);
}

} // namespace

void AddLanguageMenu(QMenu *menu)
{
    QMenu *languages = menu->addMenu(QCoreApplication::translate("LanguageMenu", "语言"));
    languages->setObjectName(QStringLiteral("languageMenu"));
    auto *group = new QActionGroup(languages);
    QString stored = ReadSetting(QLatin1String(LanguageSettingName));
    // Any other stored value, including an empty or unknown one, is shown as following the system,
    // so one of the three entries is always checked.
    if (stored != QLatin1String(LanguageChinese) && stored != QLatin1String(LanguageEnglish))
        stored = QLatin1String(LanguageFollowsSystem);
    const struct
    {
        const char *value;
        QString text;
    } choices[] = {
        {LanguageFollowsSystem, QCoreApplication::translate("LanguageMenu", "跟随系统")},
        // Each language is named in itself, so that it can be found whatever the
        // language shown.
        {LanguageChinese, QStringLiteral("简体中文")},
        {LanguageEnglish, QStringLiteral("English")},
    };
    for (const auto &choice : choices) {
        QAction *action = languages->addAction(choice.text);
        action->setObjectName(QStringLiteral("language_") + QLatin1String(choice.value));
        action->setCheckable(true);
        action->setChecked(stored == QLatin1String(choice.value));
        group->addAction(action);
        const QString value = QLatin1String(choice.value);
        // The value is copied into the lambda because choice only lives for this loop pass, and
        // using languages as the context drops the connection along with the menu.
        QObject::connect(action, &QAction::triggered, languages, [value] {
            // A result from GetOrSet other than the chosen value counts as a failed save; the
            // error is shown and no restart notice follows.
            if (GetOrSet(QLatin1String(LanguageSettingName), value) != value) {
                ShowMessage(QCoreApplication::translate("LanguageMenu", "无法保存语言设置。"),
                            MsgError);
                return;
            }
            // The stored value is resolved against the system's UI languages, so "跟随系统" is
            // compared by the language it leads to, not by its name.
            const UiLanguage next = ResolveLanguage(value, QLocale::system().uiLanguages());
            if (next != InstalledLanguage())
                ShowMessage(InLanguage(next, "LanguageMenu",
                                       QT_TRANSLATE_NOOP("LanguageMenu",
                                                         "重新启动 Velmo2 后将使用所选的语言。")));
        });
    }
}

void AddThemeMenu(QMenu *menu)
{
    QMenu *themes = menu->addMenu(QCoreApplication::translate("LanguageMenu", "外观"));
    themes->setObjectName(QStringLiteral("themeMenu"));
    auto *group = new QActionGroup(themes);
    const struct
    {
        Theme::Choice choice;
        const char *name;
        QString text;
    } choices[] = {
        {Theme::Choice::FollowDesktop, "theme_system",
         QCoreApplication::translate("LanguageMenu", "跟随系统")},
        {Theme::Choice::Light, "theme_light", QCoreApplication::translate("LanguageMenu", "浅色")},
        {Theme::Choice::Dark, "theme_dark", QCoreApplication::translate("LanguageMenu", "深色")},
    };
    for (const auto &choice : choices) {
        QAction *action = themes->addAction(choice.text);
        action->setObjectName(QLatin1String(choice.name));
        action->setCheckable(true);
        // The check mark reflects the theme choice at the time the menu is built.
        action->setChecked(Theme::instance().choice() == choice.choice);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, themes,
                         [c = choice.choice] { Theme::instance().setChoice(c); });
    }
}
