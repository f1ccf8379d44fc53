// Pictures need a real X server when there is one; without, the tests that
// take them skip.
#include "ui/Translations.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The tests read the window in the language of its sources; a program
    // they start takes it from the locale.
    qputenv("LANGUAGE", "zh_CN");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    // Qt's own buttons and file dialogs in the window's language, as the
    // program shows them.
    InstallTranslations(app, UiLanguage::Chinese);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
