// Pictures of the add dialog with "更多选项" open after a pasted command, of
// a batch of links, of the category rules and of the list by category, on a
// real X server.
#include "support/ScreenWindow.h"

#include "service/wayin/Categories.h"
#include "ui/AddDownloadDialog.h"
#include "ui/CategoriesDialog.h"
#include "ui/DownloadOptionsPanel.h"
#include "ui/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using WayInScreens = ScreenWindow;

// Each dialog lives in its own block, so it is destroyed before the next one is made; reject()
// closes each one after its picture.
TEST_F(WayInScreens, MoreOptionsBatchLinksAndCategories)
{
    // Categories are switched on first, because the rules dialog and the category choice depend on
    // them.
    ASSERT_TRUE(Categories::SetEnabled(true));
    {
        AddDownloadDialog dialog(folder, window.get());
        // Filled before it shows, so that it is mapped at its full height.
        ASSERT_TRUE(dialog.takePastedCommand(QStringLiteral(
            "curl 'https://mirror.example.org/debian/debian-12.5.0-amd64-netinst.iso' \\\n"
            "  -H 'accept: */*' \\\n"
            "  -H 'referer: https://mirror.example.org/debian/' \\\n"
            "  -H 'user-agent: Mozilla/5.0 (X11; Linux x86_64) Firefox/115.0' \\\n"
            "  -b 'session=4f2a' \\\n"
            "  --data-raw 'x=1' --compressed")));
        // The options panel's fields are filled directly, so the picture shows them holding
        // values.
        dialog.more->connections->setText(QStringLiteral("8"));
        // The checksum is an algorithm name, "=", and a 64-digit hex digest.
        dialog.more->checksum->setText(
            QStringLiteral("sha-256=") +
            QStringLiteral("04396d12b0f377958a070c38a923c227832fa3b3e18ddc013936ecf492e9fbb3"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        picture(&dialog, QStringLiteral("velmo2-add-more-options.png"));
        dialog.reject();
    }
    {
        AddDownloadDialog dialog(folder, window.get());
        // The bracketed range in the file name is the batch form this picture is meant to show.
        dialog.linkBox->setPlainText(
            QStringLiteral("https://photos.example.com/trip/IMG_[0001-0250].jpg"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        picture(&dialog, QStringLiteral("velmo2-add-batch.png"));
        dialog.reject();
    }
    {
        CategoriesDialog dialog(folder, window.get());
        // A sample link fills the field, so the rules dialog is not pictured with it empty.
        dialog.sampleLink->setText(QStringLiteral("https://cdn.example.com/movies/trailer.mkv"));
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        picture(&dialog, QStringLiteral("velmo2-categories.png"));
        dialog.reject();
    }
}

// On a laptop's screen (the test command gives this one 1366×768) the dialog
// with everything open stays on the screen, "确认" in reach, the fields
// scrolling above it.
TEST_F(WayInScreens, TheAddDialogOnALaptopScreen)
{
    // availableGeometry leaves out panels and docks, so this is the room a dialog can really use.
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    if (room.height() > 800)
        GTEST_SKIP() << "for a screen at most 800 pixels high (VELMO2_TEST_SCREEN=1366x768x24)";
    // The window low on the screen, as a user may leave it.
    window->move(window->x(), room.bottom() - window->frameGeometry().height() / 2);
    // With its parent low on the screen, the dialog has to be placed back within the screen.
    AddDownloadDialog dialog(folder, window.get());
    ASSERT_TRUE(dialog.takePastedCommand(QStringLiteral(
        "curl 'https://mirror.example.org/debian/debian-12.5.0-amd64-netinst.iso' "
        "-H 'referer: https://mirror.example.org/debian/' -b 'session=4f2a' --compressed")));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    IdleFor(800);
    // The frame geometry includes the window manager's frame and title bar, so those must fit as
    // well.
    const QRect place = dialog.frameGeometry();
    EXPECT_TRUE(room.contains(place))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    // The confirm button is found by its caption; if none matches, the test fails below.
    QPushButton *confirm = nullptr;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("确认"))
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    // The button's top-left corner is mapped to screen coordinates, so the whole button must lie
    // inside the usable area.
    EXPECT_TRUE(room.contains(QRect(confirm->mapToGlobal(QPoint(0, 0)), confirm->size())));
    picture(&dialog, QStringLiteral("velmo2-add-laptop.png"));
    dialog.reject();
}

// The question when a link comes again whose file the program downloaded.
TEST_F(WayInScreens, TheSameFileTwice)
{
    const QString name = QStringLiteral("debian-12.8.0-amd64-netinst.iso");
    // The test server serves this 64 KiB file.
    WriteFile(files.path() + QLatin1Char('/') + name, QByteArray(64 * 1024, 'x'));
    DownloadService::DialogAddition addition;
    addition.links = server->url(name);
    addition.folder = folder;
    // Sorting is off, so the second add looks for the file in the same folder.
    addition.sortIntoCategories = false;
    window->AddDownloads(addition);
    const QString gid = lastGid();
    ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("complete"); }, 30000));
    // The real question on the screen, not a test's answer.
    SetMessageHook(nullptr);
    bool pictured = false;
    // AddDownloads does not return while the question is open, so this timer fires inside the
    // question's own loop. It pictures the box and answers "跳过"; if no modal box is showing,
    // pictured stays false.
    QTimer::singleShot(500, window.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        picture(box, QStringLiteral("velmo2-same-file.png"));
        pictured = true;
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("跳过"))
                button->click();
    });
    const int before = historyCount();
    window->AddDownloads(addition);
    EXPECT_TRUE(pictured);
    // Skipping adds no history record.
    EXPECT_EQ(historyCount(), before);
}

TEST_F(WayInScreens, TheListByCategory)
{
    ASSERT_TRUE(Categories::SetEnabled(true));
    // The service is told that categories changed, after switching them on.
    service->categoriesChanged();
    const QString downloadFolder = service->engine().offeredFolder();
    QDir().mkpath(downloadFolder);
    // The eight names cover several kinds of file, non-ASCII names and a name without an
    // extension.
    const QStringList names{QStringLiteral("debian-12.8.0-amd64-netinst.iso"),
                            QStringLiteral("发布说明 2026.pdf"), QStringLiteral("年度报告.docx"),
                            QStringLiteral("旅行 01.mp4"), QStringLiteral("旅行 02.mp4"),
                            QStringLiteral("主题曲.flac"), QStringLiteral("照片合集.zip"),
                            QStringLiteral("README")};
    QStringList links;
    for (const QString &name : names) {
        WriteFile(files.path() + QLatin1Char('/') + name, QByteArray(96 * 1024, 'x'));
        links << server->url(name);
    }
    DownloadService::DialogAddition addition;
    // All links go in one addition, one per line, into the folder the engine offers.
    addition.links = links.join(QLatin1Char('\n'));
    addition.folder = downloadFolder;
    window->AddDownloads(addition);
    // The filter's first item reads "全部分类 8" once all eight downloads are counted; the wait allows
    // 30 s.
    ASSERT_TRUE(WaitFor(
        [&] {
            return window->categoryFilter->isVisible() &&
                   window->categoryFilter->itemText(0) == QStringLiteral("全部分类 8");
        },
        30000));
    window->categoryFilter->setCurrentIndex(1); // 视频
    IdleFor(300);
    // The popup is opened so the picture shows the category list, and it is hidden again
    // afterwards.
    window->categoryFilter->showPopup();
    picture(window.get(), QStringLiteral("velmo2-list-categories.png"));
    window->categoryFilter->hidePopup();
}

} // namespace
