/*
 * Checks the program's English translation. One test runs the repository's update script on a copy
 * of the English .ts catalogue and requires each message to be finished and to keep its %n markers
 * and carriage returns, with no CJK ideographs left. Another walks a table of stored choices and
 * preferred locales through ResolveLanguage. The EnglishWindow fixture installs English before
 * starting the program and Chinese again after it ends. Its tests check the main window and four
 * dialogs for leftover Chinese or clipped text, and check that the language menu stores a choice
 * and reports a change only when it differs from the language in use.
 */
#include "store/RemoteSecret.h"
#include "store/SettingsStore.h"
#include "service/speed/Schedule.h"
#include "support/MessageLog.h"
#include "support/ProgramFixture.h"
#include "support/Sandbox.h"
#include "sys/AppState.h"
#include "ui/AddDownloadDialog.h"
#include "ui/Messages.h"
#include "ui/RemoteEngineDialog.h"
#include "ui/SpeedDialogs.h"
#include "ui/Translations.h"
#include "ui/window/aindex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include "ui/LinkPanel.h"
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// One message of a catalogue, tagged with the name of the context it sits in.
struct Message
{
    QString context, source, translation;
    bool finished = false;
};

// The messages of a .ts file. lupdate writes a carriage return as <byte value="xd"/>.
std::vector<Message> readCatalogue(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader xml(&file);
    std::vector<Message> messages;
    QString context;
    // Points into messages.back() only between a source or translation start tag and its end tag,
    // so the push_back for the next message, which can move the vector's elements, happens while
    // it is null in a catalogue whose messages do not nest inside those elements.
    QString *text = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                // A message starts as finished and only its translation's type attribute can clear
                // that.
                messages.push_back({context, QString(), QString(), true});
            } else if (name == QLatin1String("source")) {
                text = &messages.back().source;
            } else if (name == QLatin1String("translation")) {
                text = &messages.back().translation;
                const auto type = xml.attributes().value(QLatin1String("type"));
                // Any type attribute, such as "unfinished", marks the translation as not finished.
                messages.back().finished = type.isEmpty();
            } else if (name == QLatin1String("byte") && text) {
                // The value is read as hex after its first character: "xd" becomes "d", which is
                // 13, a carriage return.
                text->append(QChar(
                    xml.attributes().value(QLatin1String("value")).mid(1).toInt(nullptr, 16)));
            }
        } else if (xml.isCharacters() && text) {
            // Text split by byte elements is joined back in document order.
            text->append(xml.text());
        } else if (xml.isEndElement() && (xml.name() == QLatin1String("source") ||
                                          xml.name() == QLatin1String("translation"))) {
            text = nullptr;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return messages;
}

QSet<QString> placeholders(const QString &text)
{
    // Only one digit is matched, so "%10" counts as "%1". Being a set, a marker used twice counts
    // once: "%1 of %2, %1" gives {"%1", "%2"}.
    static const QRegularExpression marker(QStringLiteral("%\\d"));
    QSet<QString> found;
    for (const auto &match : marker.globalMatch(text))
        found.insert(match.captured());
    return found;
}

QString sourceDir()
{
    // Empty when the variable is unset, which the catalogue test rejects before using it.
    return QString::fromLocal8Bit(qgetenv("VELMO2_SOURCE_DIR"));
}

} // namespace

// The catalogue in the repository, brought up to date with the sources in a
// copy: a text of the sources it lacks arrives there unfinished.
TEST(Translations, EnglishCatalogueCoversEveryText)
{
    // Without the source directory the catalogue and the update script cannot be found.
    ASSERT_FALSE(sourceDir().isEmpty());
    // The update runs on a copy, so the repository's catalogue is never rewritten by the test.
    QTemporaryDir temp;
    const QString copy = temp.filePath(QStringLiteral("velmo2_en.ts"));
    ASSERT_TRUE(QFile::copy(sourceDir() + QStringLiteral("/res/translations/velmo2_en.ts"), copy));
    QProcess update;
    // Merging stderr into stdout lets readAll report everything the script printed when it fails.
    update.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script is told which lupdate to run through LUPDATE, taken from the build's
    // VELMO2_LUPDATE macro.
    env.insert(QStringLiteral("LUPDATE"), QStringLiteral(VELMO2_LUPDATE));
    update.setProcessEnvironment(env);
    update.start(QStringLiteral("sh"),
                 {sourceDir() + QStringLiteral("/scripts/update-translations.sh"), copy});
    // Waits up to 120000 ms, two minutes, for the script to finish.
    ASSERT_TRUE(update.waitForFinished(120000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAll().toStdString();

    const std::vector<Message> messages = readCatalogue(copy);
    // A floor on the count keeps a parse that finds almost nothing from passing the loop with no
    // failures.
    EXPECT_GT(messages.size(), 300u);
    for (const Message &m : messages) {
        // Fails both for unfinished messages and for finished ones whose translation is blank, and
        // the remaining checks run only on finished ones.
        EXPECT_TRUE(m.finished && !m.translation.trimmed().isEmpty())
            << "untranslated in " << m.context.toStdString() << ": " << m.source.toStdString();
        if (!m.finished)
            continue;
        // A lost or extra %1 shows the wrong figure or none.
        EXPECT_EQ(placeholders(m.source), placeholders(m.translation))
            << m.context.toStdString() << ": " << m.source.toStdString();
        // Line breaks build the messages' layout.
        EXPECT_EQ(m.source.count(QLatin1Char('\r')), m.translation.count(QLatin1Char('\r')))
            << m.context.toStdString() << ": " << m.source.toStdString();
        // The range U+4E00 to U+9FFF covers the CJK Unified Ideographs.
        EXPECT_FALSE(
            m.translation.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))))
            << "Chinese left in " << m.translation.toStdString();
    }
}

TEST(Translations, LanguageFollowsTheChoiceThenTheLocale)
{
    // The table shows that "system" and an empty choice go by the first preferred locale only:
    // zh-TW before en-US gives Chinese, while de-DE before zh-CN gives English. "C" or no locale
    // gives English, an explicit zh_CN or en wins over the locale, and an unknown choice behaves
    // like "system".
    const struct
    {
        const char *choice;
        QStringList preferred;
        UiLanguage expected;
    } cases[] = {
        {"system", {QStringLiteral("zh-CN")}, UiLanguage::Chinese},
        {"system", {QStringLiteral("zh-TW"), QStringLiteral("en-US")}, UiLanguage::Chinese},
        {"system", {QStringLiteral("zh")}, UiLanguage::Chinese},
        {"system", {QStringLiteral("en-GB")}, UiLanguage::English},
        {"system", {QStringLiteral("de-DE"), QStringLiteral("zh-CN")}, UiLanguage::English},
        {"system", {QStringLiteral("C")}, UiLanguage::English},
        {"system", {}, UiLanguage::English},
        {"", {QStringLiteral("zh-CN")}, UiLanguage::Chinese},
        {"zh_CN", {QStringLiteral("en-US")}, UiLanguage::Chinese},
        {"en", {QStringLiteral("zh-CN")}, UiLanguage::English},
        {"klingon", {QStringLiteral("zh-CN")}, UiLanguage::Chinese},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveLanguage(QLatin1String(c.choice), c.preferred), c.expected)
            << c.choice << " " << c.preferred.join(QLatin1Char(',')).toStdString();
}

namespace {

// Text that does not fit its widget: a label or button narrower than its
// text needs, a header section narrower than its caption.
QStringList clippedTexts(QWidget *top)
{
    QStringList clipped;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        // Widgets hidden from the top one are skipped, since their sizes say nothing about what is
        // shown.
        if (!w->isVisibleTo(top))
            continue;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Word-wrapped and rich-text labels are left out, because their width cannot be
            // compared with the advance of their raw text.
            if (!label->wordWrap() && !label->text().isEmpty() &&
                label->textFormat() != Qt::RichText && !label->text().contains(QLatin1Char('<')) &&
                label->width() < label->fontMetrics().horizontalAdvance(label->text()))
                clipped << QStringLiteral("label \"%1\" %2 < %3")
                               .arg(label->text())
                               .arg(label->width())
                               .arg(label->fontMetrics().horizontalAdvance(label->text()));
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // A button is clipped when it is narrower than the minimum size its style asks for its
            // text.
            if (!button->text().isEmpty() && button->width() < button->minimumSizeHint().width())
                clipped << QStringLiteral("button \"%1\" %2 < %3")
                               .arg(button->text())
                               .arg(button->width())
                               .arg(button->minimumSizeHint().width());
        } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect r = tabs->tabRect(i);
                // The side tabs too are read across: a margin, the icon (up to
                // 32 pixels), a gap, then the text.
                const bool side = tabs->shape() == QTabBar::RoundedWest;
                const int room = r.width();
                // A side tab needs its text plus 14 plus an icon of at most height minus 8: a
                // 30-pixel-high tab adds 14 + 22 = 36. A top tab adds the icon width only when it
                // has an icon.
                const int need = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)) +
                                 (side ? 14 + std::min(32, r.height() - 8)
                                       : (tabs->tabIcon(i).isNull() ? 0 : tabs->iconSize().width()));
                if (room < need)
                    clipped << QStringLiteral("tab \"%1\" %2 < %3")
                                   .arg(tabs->tabText(i))
                                   .arg(room)
                                   .arg(need);
            }
        } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
            // Only horizontal headers with a model have captions to measure.
            if (header->orientation() != Qt::Horizontal || !header->model())
                continue;
            for (int i = 0; i < header->count(); ++i) {
                // Hidden and zero-width sections are skipped, since they show no caption.
                if (header->isSectionHidden(i) || header->sectionSize(i) == 0)
                    continue;
                const QString text = header->model()->headerData(i, Qt::Horizontal).toString();
                // Eight pixels are allowed for the section's margins around the caption.
                const int need = header->fontMetrics().horizontalAdvance(text) + 8;
                if (header->sectionSize(i) < need)
                    clipped << QStringLiteral("column \"%1\" %2 < %3")
                                   .arg(text)
                                   .arg(header->sectionSize(i))
                                   .arg(need);
            }
        }
    }
    return clipped;
}

} // namespace

// The program in English: its own texts, Qt's buttons and the dates, and no
// text cut off in the window or its dialogs.
class EnglishWindow : public ProgramFixture
{
protected:
    void SetUp() override
    {
        // Asserting here stops the test when English cannot be installed, rather than checking a
        // Chinese window.
        ASSERT_TRUE(InstallTranslations(*qApp, UiLanguage::English));
        startProgram();
    }
    void TearDown() override
    {
        endProgram();
        // Chinese is put back so tests that follow see the other language.
        InstallTranslations(*qApp, UiLanguage::Chinese);
    }
    Sandbox sandbox;
    MessageLog messages;
};

TEST_F(EnglishWindow, SpeaksEnglishAndCutsNothingOff)
{
    g_closing = false;
    auto window = newWindow({QStringLiteral("velmo2")});
    window->show();
    // Processing events lets the layout settle before texts and widths are read.
    QApplication::processEvents();
    EXPECT_EQ(window->btn_Add->text(), QStringLiteral("Add…"));
    EXPECT_EQ(window->btn1->text(), QStringLiteral("Engine Info"));
    // Only the start "St" and the end " Engine" of this button's text are fixed.
    EXPECT_EQ(window->btn_admin->text().startsWith(QLatin1String("St")) &&
                  window->btn_admin->text().endsWith(QLatin1String(" Engine")),
              true)
        << window->btn_admin->text().toStdString();
    // Nothing of the window is left in Chinese: texts, tips, names, the panel's sites.
    {
        const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
        QStringList left;
        auto check = [&](const QString &where, const QString &text) {
            if (text.contains(chinese))
                left << where + QStringLiteral(": ") + text;
        };
        check(QStringLiteral("title"), window->windowTitle());
        for (QWidget *w : window->findChildren<QWidget *>()) {
            // Like clippedTexts, only widgets visible in the window are checked.
            if (!w->isVisibleTo(window.get()))
                continue;
            check(w->objectName() + QStringLiteral(" tip"), w->toolTip());
            check(w->objectName() + QStringLiteral(" name"), w->accessibleName());
            if (auto *label = qobject_cast<QLabel *>(w))
                check(w->objectName(), label->text());
            else if (auto *button = qobject_cast<QAbstractButton *>(w))
                check(w->objectName(), button->text());
            else if (auto *edit = qobject_cast<QLineEdit *>(w))
                check(w->objectName(), edit->placeholderText());
        }
        for (int t = 0; t < window->cxpg_index->count(); ++t)
            check(QStringLiteral("tab"), window->cxpg_index->tabText(t));
        const QAbstractItemModel *list = window->lv_downlist->model();
        for (int c = 0; c < list->columnCount(); ++c)
            check(QStringLiteral("column"), list->headerData(c, Qt::Horizontal).toString());
        // The status menu is filled first so that its actions exist to be read.
        window->FillStatusMenu();
        for (QAction *action : window->statusMenu->actions())
            check(QStringLiteral("menu"), action->text());
        // Making the hint visible also lets clippedTexts below measure it, since that function
        // skips hidden widgets.
        window->emptyHint->setVisible(true);
        check(QStringLiteral("hint"), window->emptyHint->text());
        EXPECT_EQ(left.join(QLatin1Char('\n')).toStdString(), "");
        EXPECT_FALSE(window->pnl1->jvlnklbl1()->text().contains(QLatin1String("uump4")));
    }
    EXPECT_EQ(window->cxpg_index->tabText(0), QStringLiteral("Tasks"));
    EXPECT_EQ(MessageCaption(MsgError), QStringLiteral("Velmo2 Error"));
    // The short weekday name from WindowLocale must come out in English.
    EXPECT_EQ(WindowLocale().toString(QDate(2026, 12, 13), QStringLiteral("ddd")),
              QStringLiteral("Sun"));
    EXPECT_EQ(clippedTexts(window.get()).join(QLatin1Char('\n')).toStdString(), "");

    // The standard buttons' texts come from Qt's own translations, and '&' is removed because it
    // only marks a shortcut key.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Velmo2"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Yes"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Cancel"));

    // Each dialog is shown and given events before it is measured, like the main window.
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.push_back(std::make_unique<AddDownloadDialog>(sandbox.root()));
    dialogs.push_back(
        std::make_unique<RemoteEngineDialog>(QStringLiteral("https://192.168.1.2:6800/jsonrpc"),
                                             QString(), RemoteEngineDialog::NotKept, true));
    // The title and prompt go through translate with the Tfrm_index context, so they reach the
    // dialog already in English. 1 << 20 is 1048576.
    dialogs.push_back(std::make_unique<SpeedLimitDialog>(
        QCoreApplication::translate("Tfrm_index", "限速设置"),
        QCoreApplication::translate("Tfrm_index", "开启“限速”时使用的速度上限；0 表示不限。"),
        SpeedLimits{1 << 20, 0}, true));
    dialogs.push_back(std::make_unique<ScheduleDialog>(WeekPlan(), true, SpeedLimits{1 << 20, 0}));
    for (const auto &dialog : dialogs) {
        dialog->show();
        QApplication::processEvents();
        EXPECT_EQ(clippedTexts(dialog.get()).join(QLatin1Char('\n')).toStdString(), "")
            << dialog->windowTitle().toStdString();
        EXPECT_FALSE(dialog->windowTitle().contains(
            QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))));
    }
}

// "状态" → "语言": the choice is kept in the settings store and used at the next
// start; a choice other than the language in use says so.
TEST_F(EnglishWindow, TheLanguageChoiceIsKeptForTheNextStart)
{
    g_closing = false;
    auto window = newWindow({QStringLiteral("velmo2")});
    window->ShowStatusMenu(QPoint(10, 10));
    // The language submenu is found by its object name once ShowStatusMenu has built it.
    auto *menu = window->statusMenu->findChild<QMenu *>(QStringLiteral("languageMenu"));
    ASSERT_TRUE(menu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, QStringList({QStringLiteral("System Default"), QStringLiteral("简体中文"),
                                  QStringLiteral("English")}));
    // With nothing chosen yet in the sandbox, "System Default" is the checked entry.
    EXPECT_TRUE(menu->findChild<QAction *>(QStringLiteral("language_system"))->isChecked());

    // Choosing Chinese stores LanguageChinese under LanguageSettingName, and ChosenLanguage
    // reports it at once.
    menu->findChild<QAction *>(QStringLiteral("language_zh_CN"))->trigger();
    EXPECT_EQ(ReadSetting(QLatin1String(LanguageSettingName)), QLatin1String(LanguageChinese));
    EXPECT_EQ(ChosenLanguage(), UiLanguage::Chinese);
    // Exactly one message must be logged, because Chinese differs from the English in use.
    ASSERT_EQ(messages.texts.size(), 1) << "a change for the next start goes untold";
    // Told in the language chosen, for one who reads that one.
    EXPECT_EQ(messages.last(), QStringLiteral("重新启动 Velmo2 后将使用所选的语言。"));
    // English is in use: choosing it again changes nothing now and needs no word.
    menu->findChild<QAction *>(QStringLiteral("language_en"))->trigger();
    EXPECT_EQ(ChosenLanguage(), UiLanguage::English);
    EXPECT_EQ(messages.texts.size(), 1);
    // The menu is hidden before the window goes away at the end of the test.
    window->statusMenu->hide();
}
