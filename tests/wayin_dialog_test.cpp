#include "service/wayin/Categories.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "sys_printers.h"
#include "ui/AddDownloadDialog.h"
#include "ui/CategoriesDialog.h"
#include "ui/DownloadOptionsPanel.h"
#include "ui/PresentQuestion.h"
#include "ui/ReplaceLinkDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Pastes text into the link box as the clipboard would.
void paste(AddDownloadDialog &dialog, const QString &text)
{
    // QPlainTextEdit::paste goes through insertFromMimeData, as Ctrl+V does.
    QGuiApplication::clipboard()->setText(text);
    dialog.linkBox->paste();
}

TEST(AddDialog, APastedCurlCommandFillsTheFields)
{
    Sandbox sandbox;
    MessageLog messages;
    AddDownloadDialog dialog(sandbox.root());
    paste(dialog, QStringLiteral("curl 'https://h.example/a.iso' -H 'Referer: https://h.example/' "
                                 "-b 'sid=1' -u ann:pw -o disk.iso --data x=1"));
    EXPECT_EQ(dialog.links(), QStringLiteral("https://h.example/a.iso"));
    const DownloadOptions o = dialog.options();
    EXPECT_EQ(o.referer, QStringLiteral("https://h.example/"));
    EXPECT_EQ(o.cookie, QStringLiteral("sid=1"));
    EXPECT_EQ(o.user, QStringLiteral("ann"));
    EXPECT_EQ(o.password, QStringLiteral("pw"));
    EXPECT_EQ(o.out, QStringLiteral("disk.iso"));
    EXPECT_TRUE(dialog.moreToggle->isChecked());
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("--data")))
        << dialog.linkNote->text().toStdString();
    EXPECT_FALSE(dialog.linkNote->text().contains(QStringLiteral("x=1")));
    EXPECT_FALSE(dialog.more->secretNote->isHidden());

    // Into a box that already holds links, a paste is text like any other.
    paste(dialog, QStringLiteral("\ncurl http://other.example/b"));
    EXPECT_TRUE(dialog.links().contains(QStringLiteral("curl http://other.example/b")));
}

// A command typed into the link box, set there by a screen reader or pasted
// beside other text is read at "确认" as a paste is, never sent as a link.
TEST(AddDialog, ACommandInTheLinkBoxIsReadAtConfirmTime)
{
    Sandbox sandbox;
    MessageLog messages;
    AddDownloadDialog dialog(sandbox.root());
    dialog.show();
    dialog.linkBox->setPlainText(QStringLiteral(
        "curl 'https://h.example/2.0' -H 'Cookie: session=abc123; other=1' -A 'UA 1'"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.links(), QStringLiteral("https://h.example/2.0"));
    EXPECT_EQ(dialog.options().cookie, QStringLiteral("session=abc123; other=1"));
    EXPECT_EQ(dialog.options().userAgent, QStringLiteral("UA 1"));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("粘贴的命令")))
        << dialog.linkNote->text().toStdString();
    // Read, it goes at the next "确认".
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted)) << messages.last().toStdString();

    // After a link, the line is named and nothing goes.
    AddDownloadDialog beside(sandbox.root());
    beside.show();
    beside.linkBox->setPlainText(QStringLiteral("https://h.example/1\n"
                                                "curl 'https://h.example/2.0' -H 'Cookie: s=1'"));
    beside.accept();
    EXPECT_TRUE(beside.isVisible());
    EXPECT_NE(beside.result(), int(QDialog::Accepted));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("第 2 行"))) << messages.last().toStdString();
    EXPECT_FALSE(messages.last().contains(QStringLiteral("s=1"))) << messages.last().toStdString();
}

// A line the engine would refuse is named under the box as it is typed, and
// at "确认", with the reason; nothing goes.
TEST(AddDialog, NamesTheLinesItWillNotTake)
{
    Sandbox sandbox;
    MessageLog messages;
    AddDownloadDialog dialog(sandbox.root());
    dialog.show();
    dialog.linkBox->setPlainText(
        QStringLiteral("https://h.example/a.bin\nfile:///etc/passwd\njavascript:alert(1)\nhttps://"
                       "h.example/b.bin"));
    const QString note = dialog.linkNote->text();
    EXPECT_FALSE(dialog.linkNote->isHidden());
    for (const char *part :
         {"第 2 行", "file:///etc/passwd", "本机文件", "第 3 行", "“javascript:”"})
        EXPECT_TRUE(note.contains(QString::fromUtf8(part))) << part << " in " << note.toStdString();
    EXPECT_FALSE(note.contains(QStringLiteral("第 1 行")));
    EXPECT_FALSE(note.contains(QStringLiteral("第 4 行")));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("第 2 行")))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(QStringLiteral("第 3 行")))
        << messages.last().toStdString();
    // Put right, the note goes and the links go.
    dialog.linkBox->setPlainText(
        QStringLiteral("https://h.example/a.bin\nhttps://h.example/b.bin"));
    EXPECT_TRUE(dialog.linkNote->isHidden()) << dialog.linkNote->text().toStdString();
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted)) << messages.last().toStdString();

    // Many bad lines: the first five named, the rest counted.
    AddDownloadDialog many(sandbox.root());
    QStringList words;
    for (int i = 0; i < 8; ++i)
        words << QStringLiteral("word%1 here").arg(i);
    many.linkBox->setPlainText(words.join(QLatin1Char('\n')));
    EXPECT_TRUE(many.linkNote->text().contains(QStringLiteral("第 5 行")));
    EXPECT_FALSE(many.linkNote->text().contains(QStringLiteral("第 6 行")));
    EXPECT_TRUE(many.linkNote->text().contains(QStringLiteral("另有 3 行")))
        << many.linkNote->text().toStdString();
}

// "确认" on nothing, or on a torrent that has gone since it was chosen, says
// what is missing and leaves the dialog open.
TEST(AddDialog, SaysWhatIsMissing)
{
    Sandbox sandbox;
    MessageLog messages;
    AddDownloadDialog dialog(sandbox.root());
    dialog.show();
    dialog.linkBox->setPlainText(QStringLiteral("  \n "));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("没有要下载的内容")))
        << messages.last().toStdString();
    EXPECT_TRUE(dialog.linkBox->hasFocus() || !QApplication::activeWindow());
    dialog.torrentField->setText(sandbox.root() + QStringLiteral("/gone.torrent"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("gone.torrent")))
        << messages.last().toStdString();
}

// The note of a paste speaks of the links the paste put into the box: it
// goes when they go.
TEST(AddDialog, APastesNoteGoesWithItsLinks)
{
    Sandbox sandbox;
    MessageLog messages;
    AddDownloadDialog dialog(sandbox.root());
    const QString command = QStringLiteral("curl 'https://h.example/a.iso' -b 'sid=1' --data x=1");
    paste(dialog, command);
    EXPECT_FALSE(dialog.linkNote->isHidden());
    // Another line beside it: the paste's links are still there.
    dialog.linkBox->appendPlainText(QStringLiteral("https://h.example/b.iso"));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("粘贴的命令")));
    dialog.linkBox->clear();
    EXPECT_TRUE(dialog.linkNote->isHidden()) << dialog.linkNote->text().toStdString();
    // Put back by a new paste, replaced by other links: gone as well.
    paste(dialog, command);
    EXPECT_FALSE(dialog.linkNote->isHidden());
    dialog.linkBox->setPlainText(QStringLiteral("https://other.example/c.iso"));
    EXPECT_TRUE(dialog.linkNote->isHidden()) << dialog.linkNote->text().toStdString();
    // A command that cannot be read: its note stays until the box changes.
    dialog.linkBox->clear();
    paste(dialog, QStringLiteral("curl 'https://h.example/a.iso"));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("引号")))
        << dialog.linkNote->text().toStdString();
    dialog.linkBox->setPlainText(QStringLiteral("https://h.example/a.iso"));
    EXPECT_TRUE(dialog.linkNote->isHidden()) << dialog.linkNote->text().toStdString();
}

// With every part open the dialog stays on the screen and "确认" in reach;
// the fields scroll above the buttons.
TEST(AddDialog, FitsTheScreenWithEverythingOpen)
{
    Sandbox sandbox;
    MessageLog messages;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A parent at the bottom edge: the dialog is not placed below it.
    QWidget parent;
    parent.setGeometry(screen.left() + 20, screen.bottom() - 120, 400, 100);
    parent.show();
    AddDownloadDialog dialog(sandbox.root(), &parent);
    dialog.linkBox->setPlainText(QStringLiteral("https://h.example/file[001-120].zip"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.moreToggle->setChecked(true);
    dialog.more->cookie->setText(QStringLiteral("sid=1"));
    ASSERT_FALSE(dialog.more->secretNote->isHidden());
    QTest::qWait(50);
    const QRect place = dialog.frameGeometry();
    EXPECT_TRUE(screen.contains(place))
        << place.x() << "," << place.y() << " " << place.width() << "x" << place.height();
    QPushButton *confirm = nullptr;
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("确认"))
            confirm = button;
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(
        dialog.rect().contains(QRect(confirm->mapTo(&dialog, QPoint(0, 0)), confirm->size())));
    EXPECT_FALSE(confirm->visibleRegion().isEmpty());
    // The last field is reached by scrolling.
    dialog.scroll->ensureWidgetVisible(dialog.more->secretNote);
    EXPECT_FALSE(dialog.more->secretNote->visibleRegion().isEmpty());
    // Closed again, it stays where it was, on the screen.
    dialog.moreToggle->setChecked(false);
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
}

// The question names the file and the download it meets, never a password
// or a signed query of the link.
TEST(AddDialog, TheSameFileQuestionKeepsTheLinksSecrets)
{
    DownloadService::Present present;
    present.link = QStringLiteral("https://ann:pw123@h.example/a.iso?sig=s3cr3t");
    present.name = QStringLiteral("a.iso");
    present.path = QStringLiteral("/dl/a.iso");
    present.gid = QStringLiteral("0123456789abcdef");
    present.state = QStringLiteral("complete");
    present.onDisk = true;
    const QString text = PresentQuestionText(present);
    for (const char *part : {"a.iso", "/dl/a.iso", "h.example"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
    for (const char *secret : {"pw123", "s3cr3t"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << text.toStdString();
}

TEST(AddDialog, ShowsTheBatchAndStaysOpenOnABadValue)
{
    Sandbox sandbox;
    MessageLog messages;
    AddDownloadDialog dialog(sandbox.root());
    dialog.show();
    dialog.linkBox->setPlainText(QStringLiteral("http://h/file[001-120].zip"));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("共 120 个")));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("http://h/file001.zip")));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("http://h/file120.zip")));
    dialog.more->out->setText(QStringLiteral("one.zip"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("文件名")))
        << messages.last().toStdString();

    dialog.more->out->clear();
    dialog.linkBox->setPlainText(QStringLiteral("http://h/[1-4][1-5][1-6][1-7]"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    dialog.linkBox->setPlainText(QStringLiteral("http://h/[1-2][0-99][0-99]"));
    EXPECT_TRUE(dialog.linkNote->text().contains(QStringLiteral("超过 10000 个")));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("10000")));
}

TEST(AddDialog, ShowsTheFolderTheRulesChoose)
{
    Sandbox sandbox;
    MessageLog messages;
    ASSERT_TRUE(Categories::SetEnabled(true));
    AddDownloadDialog dialog(QStringLiteral("/dl"));
    dialog.linkBox->setPlainText(QStringLiteral("http://h/song.flac"));
    EXPECT_EQ(dialog.categoryNote->text(), QStringLiteral("此链接将保存到 /dl/音乐（音乐）"));
    EXPECT_EQ(dialog.sortIntoCategories(), std::optional<bool>(true));
    dialog.sortByCategory->setChecked(false);
    EXPECT_EQ(dialog.categoryNote->text(), QStringLiteral("保存到：/dl"));
    EXPECT_EQ(dialog.sortIntoCategories(), std::optional<bool>(false));
}

TEST(CategoryDialog, EditsOrdersAndSavesTheRules)
{
    Sandbox sandbox;
    MessageLog messages;
    CategoriesDialog dialog(QStringLiteral("/dl"));
    dialog.sampleLink->setText(QStringLiteral("https://school.example/l1.mp4"));
    EXPECT_EQ(dialog.preview->text(), QStringLiteral("此链接将保存到 /dl/视频（视频）"));
    // Each rule shows the folder it leads to, following its folder cell.
    const int savedTo = dialog.table->columnCount() - 1;
    EXPECT_EQ(dialog.table->item(0, savedTo)->text(), QStringLiteral("/dl/视频"));
    EXPECT_FALSE(dialog.table->item(0, savedTo)->flags().testFlag(Qt::ItemIsEditable));
    dialog.table->item(0, 3)->setText(QStringLiteral("."));
    EXPECT_EQ(dialog.table->item(0, savedTo)->text(), QStringLiteral("/dl"));
    dialog.table->item(0, 3)->setText(QStringLiteral("/media/影片"));
    EXPECT_EQ(dialog.table->item(0, savedTo)->text(), QStringLiteral("/media/影片"));
    dialog.table->item(0, 3)->setText(QString());
    EXPECT_EQ(dialog.table->item(0, savedTo)->text(), QStringLiteral("/dl/视频"));
    // A new rule for the school's videos, moved to the top.
    const int rows = dialog.table->rowCount();
    dialog.findChild<QPushButton *>(QStringLiteral("addRule"))->click();
    ASSERT_EQ(dialog.table->rowCount(), rows + 1);
    dialog.table->item(rows, 0)->setText(QStringLiteral("课程"));
    dialog.table->item(rows, 1)->setText(QStringLiteral(".MP4 mkv"));
    dialog.table->item(rows, 2)->setText(QStringLiteral("school.example"));
    EXPECT_EQ(dialog.table->item(rows, savedTo)->text(), QStringLiteral("/dl/课程"));
    for (int i = 0; i < rows; ++i)
        dialog.findChild<QPushButton *>(QStringLiteral("ruleUp"))->click();
    EXPECT_EQ(dialog.table->item(0, 0)->text(), QStringLiteral("课程"));
    EXPECT_EQ(dialog.preview->text(), QStringLiteral("此链接将保存到 /dl/课程（课程）"));
    dialog.enabled->setChecked(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted)) << messages.last().toStdString();
    const Categories::Rules saved = Categories::Load();
    ASSERT_EQ(int(saved.size()), rows + 1);
    EXPECT_EQ(saved[0].extensions, (QStringList{"mp4", "mkv"}));
    EXPECT_TRUE(Categories::Enabled());

    // A rule that cannot be used is refused, and nothing is saved.
    CategoriesDialog again(QStringLiteral("/dl"));
    again.table->item(0, 4)->setText(QStringLiteral("100"));
    again.accept();
    EXPECT_NE(again.result(), int(QDialog::Accepted));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("课程")));
    EXPECT_TRUE(Categories::Load()[0].connections.isEmpty());
}

} // namespace

namespace {

// "更换链接…" shows the link the download comes from, never its password,
// and offers to go on at once only for a paused download.
TEST(ReplaceLink, ShowsTheCurrentLinkAndOffersToGoOn)
{
    ReplaceLinkDialog paused(QStringLiteral("https://user:secret@mirror.example/a/file.iso"), true);
    EXPECT_EQ(paused.currentField->text(), QStringLiteral("https://user@mirror.example/a/file.iso"));
    EXPECT_TRUE(paused.currentField->isReadOnly());
    EXPECT_FALSE(paused.currentField->accessibleName().isEmpty());
    QPushButton *ok = paused.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    EXPECT_FALSE(ok->isEnabled());
    paused.linkField->setText(QStringLiteral("  https://other.example/file.iso "));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(paused.link(), QStringLiteral("https://other.example/file.iso"));
    ASSERT_NE(paused.resumeBox, nullptr);
    EXPECT_TRUE(paused.resumeAfter());
    paused.resumeBox->setChecked(false);
    EXPECT_FALSE(paused.resumeAfter());

    ReplaceLinkDialog failed(QStringLiteral("http://host.example/f.bin"), false);
    EXPECT_EQ(failed.currentField->text(), QStringLiteral("http://host.example/f.bin"));
    EXPECT_EQ(failed.resumeBox, nullptr);
    EXPECT_FALSE(failed.resumeAfter());
}

} // namespace
