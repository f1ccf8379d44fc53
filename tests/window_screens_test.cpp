// Pictures of the main window's own parts on a real X server with a window
// manager: the empty list's hint, the list of a stopped engine, the question
// the first closing asks, the English window and the dark skin at the
// smallest size.
#include "support/ScreenWindow.h"

#include "store/SettingsStore.h"
#include "ui/LinkPanel.h"
#include "ui/Messages.h"
#include "ui/Theme.h"
#include "ui/Translations.h"
#include "ui/window/ClosingChoice.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using WindowScreens = ScreenWindow;

TEST_F(WindowScreens, EmptyStoppedClosingEnglishAndDark)
{
    window->resize(window->minimumSize());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    IdleFor(1500);
    EXPECT_TRUE(window->emptyHint->isVisible());
    picture(window.get(), QStringLiteral("window-empty.png"));

    WriteFile(files.path() + QStringLiteral("/report-2026.pdf"), QByteArray(4000, 'r'));
    WriteFile(files.path() + QStringLiteral("/ubuntu-24.04-desktop-amd64.iso"),
              QByteArray(8 * 1024 * 1024, 'u'));
    window->AddDownloads(server->url(QStringLiteral("report-2026.pdf")), QString(), folder);
    ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == 1; }, 10000));
    IdleFor(2000);
    server->setRateLimit(200 * 1024);
    window->AddDownloads(server->url(QStringLiteral("ubuntu-24.04-desktop-amd64.iso")), QString(),
                         folder);
    IdleFor(4000);
    EXPECT_FALSE(window->emptyHint->isVisible());
    messages.answer = true;
    window->btn_adminClick();
    ASSERT_TRUE(WaitFor(
        [&] { return window->windowTitle() == QStringLiteral("Velmo2 服务已经停止"); }, 8000));
    IdleFor(1500);
    picture(window.get(), QStringLiteral("window-stopped.png"));

    // The question of the first closing, as the desktop shows it.
    SetMessageHook({});
    QTimer::singleShot(1500, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        picture(box, QStringLiteral("window-closing.png"));
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(ClosingChoice::ask(window.get(), true, 2), CloseAction::Cancel);

    // The dark skin at the smallest size: the side panel ends above the speed switch.
    // Colours change, and nothing else: every text keeps its size and face.
    auto fonts = [&] {
        QStringList seen;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisible())
                seen << w->objectName() + QLatin1Char(' ') + QFontInfo(w->font()).family() +
                            QString::number(QFontInfo(w->font()).pixelSize());
        return seen.join(QLatin1Char('|')).toStdString();
    };
    const std::string light = fonts();
    Theme::instance().setChoice(Theme::Choice::Dark);
    IdleFor(1000);
    EXPECT_EQ(fonts(), light);
    picture(window.get(), QStringLiteral("window-dark.png"));
    EXPECT_LT(window->pnl1->geometry().bottom(), window->btn_speed->geometry().top());
    Theme::instance().setChoice(Theme::Choice::Light);

    // The same list in English.
    window.reset();
    ASSERT_TRUE(InstallTranslations(*qApp, UiLanguage::English));
    window = newWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    IdleFor(3000);
    picture(window.get(), QStringLiteral("window-english.png"));
    window.reset();
    InstallTranslations(*qApp, UiLanguage::Chinese);
}

} // namespace
