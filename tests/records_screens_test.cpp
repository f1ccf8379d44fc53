// Pictures of the list that remembers finished downloads and of the history,
// on a real X server with a window manager.
#include "support/ScreenWindow.h"

#include "store/RecordStore.h"
#include "ui/HistoryWindow.h"
#include "ui/ReplaceLinkDialog.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QApplication>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using RecordsScreens = ScreenWindow;

TEST_F(RecordsScreens, TheRememberedListAndTheHistory)
{
    const QStringList names{QStringLiteral("debian-12.8.0-amd64-netinst.iso"),
                            QStringLiteral("发布说明 2026.pdf"), QStringLiteral("照片合集.zip")};
    for (const QString &name : names)
        WriteFile(files.path() + QLatin1Char('/') + name, QByteArray(96 * 1024, 'x'));
    for (const QString &name : names) {
        window->AddDownloads(server->url(name), QString(), folder);
        const QString gid = lastGid();
        ASSERT_TRUE(WaitFor([&] { return !cell(gid, "status").isEmpty() &&
                                         engineStatus(gid) == QLatin1String("complete"); },
                            30000));
    }
    // One that fails: the server does not have it.
    window->AddDownloads(server->url(QStringLiteral("已删除的文件.iso")), QString(), folder);
    const QString failed = lastGid();
    ASSERT_TRUE(WaitFor([&] { return engineStatus(failed) == QLatin1String("error"); }, 30000));
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == 4; }, 30000));
    picture(window.get(), QStringLiteral("velmo2-list-remembered.png"));
    // Wider: the state column takes its part of the room, and the failed
    // row's reason can be read whole.
    window->resize(1260, 560);
    QApplication::processEvents();
    picture(window.get(), QStringLiteral("velmo2-list-failed-reason.png"));
    window->resize(860, 510);

    // "更换链接…" shows where the download comes from now.
    {
        ReplaceLinkDialog dialog(server->url(QStringLiteral("已删除的文件.iso")), true, window.get());
        dialog.linkField->setText(QStringLiteral("https://mirror.example.org/已删除的文件.iso"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        picture(&dialog, QStringLiteral("velmo2-replace-link.png"));
        dialog.reject();
    }

    window->ShowHistoryWindow();
    HistoryWindow *history = window->historyWindow;
    ASSERT_TRUE(history);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    history->searchField->setText(QStringLiteral(".iso"));
    history->search();
    history->table->selectRow(0);
    picture(history, QStringLiteral("velmo2-history.png"));

    // Export: the menu that says what it writes, then the file dialog with
    // its two forms for everything. Each looked for until it shows (and
    // closed then), for a bounded time.
    bool menuPictured = false, pictured = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    poll.setInterval(250);
    QObject::connect(&poll, &QTimer::timeout, history, [&] {
        if (QWidget *menu = QApplication::activePopupWidget()) {
            if (!menuPictured && waited.elapsed() >= 800) {
                picture(menu, QStringLiteral("velmo2-history-export-menu.png"));
                menuPictured = true;
            }
            if (menuPictured || waited.elapsed() > Scaled(20000)) {
                menu->close();
                QTimer::singleShot(0, history->exportAllAction, &QAction::trigger);
            }
            return;
        }
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            if (!pictured && waited.elapsed() >= 1000) {
                picture(dialog, QStringLiteral("velmo2-history-export.png"));
                pictured = true;
            }
            if (pictured || waited.elapsed() > Scaled(20000))
                dialog->close();
        } else if (waited.elapsed() > Scaled(20000)) {
            poll.stop();
        }
    });
    poll.start();
    history->table->selectRow(0);
    history->exportButton->click();
    // The menu's choice opens the file dialog after the menu closed.
    WaitFor([&] { return pictured; }, Scaled(25000));
    poll.stop();
    EXPECT_TRUE(menuPictured);
    EXPECT_TRUE(pictured);
}

} // namespace
