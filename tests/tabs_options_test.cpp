/*
 * Tests the rules behind the global options page, then the page itself. EditorKindFor picks bool,
 * int, dir or file from the value first and the name second. OptionCellLookFor picks a cell's
 * colour and weight, and ManualLinkFor builds the manual address. GlobalOptionEditor is checked as
 * a dialog, and EditorAnswer answers it while its modal loop runs. OptionsTabTest builds the page
 * over the fixture's controller, fills RPC_Conf through setOptions, and checks the cells, the
 * context menu, and edits with and without a running engine.
 */
#include "support/ProgramFixture.h"
#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "rpc/ZirorA.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "sys_printers.h"
#include "tabs_support.h"
#include "ui/GlobalOptionEditor.h"
#include "ui/OptionListModel.h"
#include "ui/OptionsTab.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Refusals show the option name, a carriage return and one of these two reasons.
const QString LimitedReason =
    QStringLiteral("部分全局配置值有限制/或者是禁止修改的,请重新操作多几次");
const QString StoppedReason = QStringLiteral("服务未启动,无法全局修改");

TEST(OptionRules, EditorKindFollowsValueThenName)
{
    struct Case
    {
        const char *name;
        const char *value;
        const char *kind;
    };
    // bool needs exactly "true" or "false". int needs a value that fits a 32-bit int, so
    // 2147483648 falls through. After that, only the exact name "dir" gives dir; everything else
    // is file.
    const Case cases[] = {
        {"allow-overwrite", "true", "bool"},
        {"allow-overwrite", "false", "bool"},
        {"allow-overwrite", "True", "file"},
        {"allow-overwrite", "FALSE", "file"},
        {"split", "5", "int"},
        {"dscp", "0", "int"},
        {"retry-wait", "-1", "int"},
        {"x", "2147483647", "int"},
        {"x", "-2147483648", "int"},
        {"x", "2147483648", "file"},
        {"max-mmap-limit", "9223372036854775807", "file"},
        {"max-overall-download-limit", "1M", "file"},
        {"seed-ratio", "1.0", "file"},
        {"dir", "/home/user/Downloads", "dir"},
        {"dir", "", "dir"},
        {"log", "/tmp", "file"},
        {"log", "", "file"},
        // The value's rules come first, even for the folder option.
        {"dir", "true", "bool"},
        {"dir", "42", "int"},
        {"Dir", "/tmp", "file"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorKindFor(QString::fromUtf8(c.name), QString::fromUtf8(c.value)),
                  QLatin1String(c.kind))
            << c.name << " = " << c.value;
}

TEST(OptionRules, CellLookMarksDifferencesInBothValueCells)
{
    const OptionCellLook none;
    const OptionCellLook redBold{ThemeColour(Theme::Colour::Alarm), true};
    const OptionCellLook blue{ThemeColour(Theme::Colour::Notice), false};
    struct Case
    {
        int column;
        const char *value;
        const char *defaultValue;
        OptionCellLook look;
    };
    // Column 0 is never marked. Column 1 is red and bold when the value differs from the default,
    // and blue when they match. Column 2 is marked only when they differ. Columns past 2 stay
    // plain. Values are compared as exact strings, with an empty default treated like any other.
    const Case cases[] = {
        {0, "3", "5", none},
        {0, "5", "5", none},
        {1, "3", "5", redBold},
        {2, "3", "5", redBold},
        {1, "5", "5", blue},
        {2, "5", "5", none},
        // Exact comparison: letter case counts.
        {1, "True", "true", redBold},
        {2, "True", "true", redBold},
        // No default known: differing unless the value is empty too.
        {1, "x", "", redBold},
        {1, "", "", blue},
        {2, "", "", none},
        {3, "3", "5", none},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OptionCellLookFor(c.column, QString::fromUtf8(c.value),
                                    QString::fromUtf8(c.defaultValue)),
                  c.look)
            << "column " << c.column << " value " << c.value << " default " << c.defaultValue;
}

TEST(OptionRules, ManualLinkPointsAtTheOptionsEntry)
{
    // The address is the manual page followed by "#cmdoption-" and the option name.
    EXPECT_EQ(
        ManualLinkFor(QStringLiteral("max-tries")),
        QStringLiteral("https://aria2.github.io/manual/en/html/aria2c.html#cmdoption-max-tries"));
}

// Waits for the option editor to be open (inside its own event loop) and
// hands it to action, which must close it.
class EditorAnswer
{
public:
    // A dialog opened with exec blocks the caller, so a 10 ms timer polls from inside its loop for
    // a modal GlobalOptionEditor. The timer stops at the first find so the action runs once. kind
    // is recorded before the action closes the editor.
    explicit EditorAnswer(std::function<void(GlobalOptionEditor &)> action)
        : m_action(std::move(action))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *editor = qobject_cast<GlobalOptionEditor *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            m_timer.stop();
            ++opened;
            kind = editor->kind();
            m_action(*editor);
        });
        m_timer.start(10);
    }

    int opened = 0;
    QString kind;

private:
    std::function<void(GlobalOptionEditor &)> m_action;
    QTimer m_timer;
};

// Puts text into the editor's path field, or rejects an editor without one.
void setPath(GlobalOptionEditor &editor, const QString &text)
{
    // Only path kinds carry valueEdit; rejecting ends the modal loop so the test cannot hang.
    auto *field = editor.findChild<QLineEdit *>(QStringLiteral("valueEdit"));
    if (!field) {
        ADD_FAILURE() << "no path field in an editor of kind " << editor.kind().toStdString();
        editor.reject();
        return;
    }
    field->setText(text);
}

void setSpin(GlobalOptionEditor &editor, int value)
{
    auto *spin = editor.findChild<QSpinBox *>(QStringLiteral("valueSpin"));
    if (!spin) {
        ADD_FAILURE() << "no spin field in an editor of kind " << editor.kind().toStdString();
        editor.reject();
        return;
    }
    spin->setValue(value);
}

TEST(OptionEditor, BuildsTheControlOfTheKind)
{
    struct Case
    {
        const char *name;
        const char *value;
        const char *control;
        const char *newValue;
    };
    // newValue trims spaces from paths ("  /srv/files  " gives "/srv/files") and keeps negative
    // integers as they are.
    const Case cases[] = {
        {"allow-overwrite", "true", "valueCheck", "true"},
        {"allow-overwrite", "false", "valueCheck", "false"},
        {"split", "-7", "valueSpin", "-7"},
        {"dir", "  /srv/files  ", "valueEdit", "/srv/files"},
        {"log", "", "valueEdit", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GlobalOptionEditor editor(QString::fromUtf8(c.name), QString::fromUtf8(c.value),
                                  QStringLiteral("def"));
        EXPECT_EQ(editor.windowTitle(), QStringLiteral("编辑全局配置"));
        QWidget *control = editor.findChild<QWidget *>(QLatin1String(c.control));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(editor.newValue(), QLatin1String(c.newValue));

        auto *defaultEdit = editor.findChild<QLineEdit *>(QStringLiteral("defaultEdit"));
        ASSERT_NE(defaultEdit, nullptr);
        // The default field is disabled and shows the default as both its text and its
        // placeholder.
        EXPECT_FALSE(defaultEdit->isEnabled());
        EXPECT_EQ(defaultEdit->text(), QStringLiteral("def"));
        EXPECT_EQ(defaultEdit->placeholderText(), QStringLiteral("def"));

        auto *link = editor.findChild<QLabel *>(QStringLiteral("manualLink"));
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->text().startsWith(QStringLiteral("具体可以参考: <a href=\"")));
        EXPECT_TRUE(link->text().contains(ManualLinkFor(QString::fromUtf8(c.name))));
        // The link text ends with the option name followed by a question mark.
        EXPECT_TRUE(link->text().contains(QString::fromUtf8(c.name) + QStringLiteral("?</a>")));
        EXPECT_EQ(link->font().pointSize(), 10);

        auto *ok = editor.findChild<QPushButton *>(QStringLiteral("okButton"));
        auto *cancel = editor.findChild<QPushButton *>(QStringLiteral("cancelButton"));
        ASSERT_TRUE(ok && cancel);
        EXPECT_EQ(ok->text(), QStringLiteral("确认"));
        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    }

    GlobalOptionEditor check(QStringLiteral("allow-overwrite"), QStringLiteral("true"), QString());
    auto *box = check.findChild<QCheckBox *>(QStringLiteral("valueCheck"));
    // The caption begins with an ideographic space, U+3000.
    EXPECT_EQ(box->text(), QStringLiteral("\u3000开启(True)"));
    EXPECT_EQ(box->width(), 410);
    box->setChecked(false);
    EXPECT_EQ(check.newValue(), QStringLiteral("false"));

    GlobalOptionEditor spin(QStringLiteral("split"), QStringLiteral("5"), QString());
    auto *spinBox = spin.findChild<QSpinBox *>(QStringLiteral("valueSpin"));
    EXPECT_EQ(spinBox->width(), 120);
    // The spin box covers the whole int range, so any value EditorKindFor classes as int fits.
    EXPECT_EQ(spinBox->minimum(), std::numeric_limits<int>::min());
    EXPECT_EQ(spinBox->maximum(), std::numeric_limits<int>::max());
    EXPECT_EQ(spinBox->value(), 5);

    // Both path kinds carry a browse button beside the free text.
    for (const char *name : {"dir", "log"}) {
        GlobalOptionEditor path(QString::fromUtf8(name), QStringLiteral("/tmp"), QString());
        EXPECT_NE(path.findChild<QPushButton *>(QStringLiteral("browseButton")), nullptr) << name;
    }
}

TEST(OptionEditor, OpensOnlyWebLinks)
{
    GlobalOptionEditor editor(QStringLiteral("split"), QStringLiteral("5"), QStringLiteral("5"));
    QStringList opened;
    editor.setUrlOpener([&](const QString &url) {
        opened << url;
        return true;
    });
    auto *link = editor.findChild<QLabel *>(QStringLiteral("manualLink"));
    Q_EMIT link->linkActivated(ManualLinkFor(QStringLiteral("split")));
    // Only the https manual address is opened; the file: and javascript: addresses and the bare
    // option name are all ignored.
    editor.golink(QStringLiteral("file:///etc/passwd"));
    editor.golink(QStringLiteral("javascript:alert(1)"));
    editor.golink(QStringLiteral("split"));
    EXPECT_EQ(opened, QStringList{ManualLinkFor(QStringLiteral("split"))});
}

// A sandbox with its controller, for the page over the controller's lists.
class OptionsTabTest : public ProgramFixture
{
protected:
    void SetUp() override
    {
        startProgram();
    }
    void TearDown() override
    {
        tab.reset();
        endProgram();
    }
    OptionsTab &makeTab()
    {
        tab = std::make_unique<OptionsTab>(*service, menu, [this](const QString &name) { commands << name; });
        return *tab;
    }
    // Returns -1 when no row carries the name.
    int rowOf(const QString &name) const
    {
        for (int row = 0; row < tab->model()->rowCount(); ++row)
            if (tab->model()->optionName(row) == name)
                return row;
        return -1;
    }
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return tab->model()->data(tab->model()->index(row, column), role);
    }
    // Both the alarm colour and a bold font are required.
    bool isRedBold(int row, int column) const
    {
        return cell(row, column, Qt::ForegroundRole).value<QColor>() == ThemeColour(Theme::Colour::Alarm) &&
               cell(row, column, Qt::FontRole).value<QFont>().bold();
    }
    void setOptions(const QList<std::pair<QString, QString>> &options)
    {
        // setNull empties the list first, so each call replaces the whole list, keeping the given
        // order.
        JsonNode &conf = runExec->RPC_Conf();
        conf.setNull();
        for (const auto &[name, value] : options)
            conf.addString(name, value);
    }

    Sandbox sandbox;
    MessageLog messages;
    QMenu menu;
    QStringList commands;
    std::unique_ptr<OptionsTab> tab;
};

TEST_F(OptionsTabTest, ShowsTheControllersListsAtPaintTime)
{
    // No engine: the defaults come from the built-in table.
    setOptions({{QStringLiteral("split"), QStringLiteral("5")},
                {QStringLiteral("max-tries"), QStringLiteral("3")},
                {QStringLiteral("no-such-option"), QStringLiteral("x")}});
    OptionsTab &page = makeTab();
    QTableView *view = page.lv_conf();
    // Rows are read only when the page is shown.
    EXPECT_EQ(page.model()->rowCount(), 0);
    page.show();
    // The unknown option still gets a row, with an empty default (cell 2,2).
    ASSERT_EQ(page.model()->rowCount(), 3);

    const QStringList headers = {QStringLiteral("配置名"), QStringLiteral("配置值"),
                                 QStringLiteral("默认值")};
    const int widths[] = {120, 180, 180};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(page.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  headers[column]);
        EXPECT_EQ(view->columnWidth(column), widths[column]);
    }
    EXPECT_EQ(view->font().pixelSize(), 13);
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(view->showGrid());
    EXPECT_FALSE(view->horizontalHeader()->sectionsClickable());

    // The value columns keep 100 pixels at least; the name column does not.
    view->setColumnWidth(1, 40);
    view->setColumnWidth(0, 40);
    EXPECT_EQ(view->columnWidth(1), 100);
    EXPECT_EQ(view->columnWidth(0), 40);

    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("split"));
    EXPECT_EQ(cell(0, 2).toString(), QStringLiteral("5"));
    // split's value of 5 equals its default, so column 1 is blue and column 2 is plain.
    EXPECT_EQ(cell(0, 1, Qt::ForegroundRole).value<QColor>(), ThemeColour(Theme::Colour::Notice));
    EXPECT_FALSE(cell(0, 2, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(cell(0, 0, Qt::ForegroundRole).isValid());
    // max-tries at 3 differs from its default, so both value columns are red and bold.
    EXPECT_TRUE(isRedBold(1, 1));
    EXPECT_TRUE(isRedBold(1, 2));
    EXPECT_FALSE(cell(1, 0, Qt::FontRole).isValid());
    EXPECT_EQ(cell(2, 2).toString(), QString());
    // The unknown option has no default and a non-empty value, so it counts as differing.
    EXPECT_TRUE(isRedBold(2, 1));

    // The view reads the controller's list, not a copy of it.
    runExec->RPC_Conf().find(QStringLiteral("max-tries"))->setString(QStringLiteral("5"));
    // The cell shows the changed value straight away, with no refresh.
    EXPECT_EQ(cell(1, 1).toString(), QStringLiteral("5"));
    EXPECT_EQ(cell(1, 1, Qt::ForegroundRole).value<QColor>(), ThemeColour(Theme::Colour::Notice));
    // Rows beyond a list that shrank since the refresh stay blank.
    runExec->RPC_Conf().remove(QStringLiteral("no-such-option"));
    // Row 2 now lies past the shrunken list, so data returns an invalid QVariant.
    EXPECT_FALSE(cell(2, 0).isValid());

    // Every showing of the page refreshes: the row count follows the list.
    runExec->RPC_Conf().addString(QStringLiteral("timeout"), QStringLiteral("60"));
    page.hide();
    page.show();
    // no-such-option is gone and timeout was added, giving split, max-tries and timeout.
    EXPECT_EQ(page.model()->rowCount(), 3);
    EXPECT_EQ(page.model()->optionName(2), QStringLiteral("timeout"));
}

TEST_F(OptionsTabTest, ContextMenuOffersOnlyTheForcedRefresh)
{
    OptionsTab &page = makeTab();
    page.show();
    menu.addAction(QStringLiteral("left over"));
    page.FillContextMenu();
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->objectName(), QStringLiteral("confRf"));
    EXPECT_EQ(actions[0]->text(), QStringLiteral("强制刷新"));
    EXPECT_TRUE(actions[0]->isEnabled());
    // Unlike the favourites page, this entry goes to the shared dispatcher.
    actions[0]->trigger();
    EXPECT_EQ(commands, QStringList{QStringLiteral("confRf")});
}

TEST_F(OptionsTabTest, DoubleClickOpensTheEditorAndEnterDoesNot)
{
    setOptions({{QStringLiteral("split"), QStringLiteral("5")},
                {QStringLiteral("dir"), QStringLiteral("/tmp")}});
    OptionsTab &page = makeTab();
    page.resize(600, 300);
    page.show();
    QTableView *view = page.lv_conf();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

    {
        EditorAnswer answer([](GlobalOptionEditor &editor) { editor.reject(); });
        view->setCurrentIndex(page.model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTest::keyClick(view, Qt::Key_Enter);
        // The wait gives the polling timer time to find a dialog if one had opened.
        QTest::qWait(100);
        EXPECT_EQ(answer.opened, 0);
    }
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) { editor.reject(); });
        DoubleClickCell(view, page.model()->index(1, 1));
        // The editor opens inside its own event loop, so the test waits until the timer has seen
        // it.
        ASSERT_TRUE(WaitFor([&] { return answer.opened == 1; }, 3000));
        EXPECT_EQ(answer.kind, QStringLiteral("dir"));
    }
    // Cancelled: nothing was sent, nothing was said.
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(OptionsTabTest, RefusedChangesWithoutAnEngine)
{
    setOptions(
        {{QStringLiteral("split"), QStringLiteral("5")}, {QStringLiteral("log"), QString()}});
    OptionsTab &page = makeTab();
    page.show();
    // The engine was never started; the flag is set here explicitly.
    runExec->IsRuning = false;

    // An empty value sends nothing and says nothing.
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) {
            // Row 1 is log, a path kind; spaces alone trim to empty.
            setPath(editor, QStringLiteral("   "));
            editor.accept();
        });
        page.EditGlobalOption(1);
        EXPECT_EQ(answer.opened, 1);
        EXPECT_TRUE(messages.texts.isEmpty());
    }
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) {
            setSpin(editor, 8);
            editor.accept();
        });
        page.EditGlobalOption(0);
        ASSERT_EQ(messages.texts.size(), 1);
        EXPECT_EQ(messages.texts[0], QStringLiteral("split\r") + StoppedReason);
        EXPECT_EQ(messages.captions[0], QStringLiteral("Velmo2错误信息"));
        // The refused value leaves the cell at 5.
        EXPECT_EQ(cell(0, 1).toString(), QStringLiteral("5"));
    }
    // While the engine is believed to run, the refusal reads differently.
    runExec->IsRuning = true;
    {
        // Accepting the unchanged value still ends in a refusal, this time with LimitedReason.
        EditorAnswer answer([](GlobalOptionEditor &editor) { editor.accept(); });
        page.EditGlobalOption(0);
        EXPECT_EQ(messages.last(), QStringLiteral("split\r") + LimitedReason);
    }
    // A row past the list opens nothing.
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) { editor.reject(); });
        page.EditGlobalOption(7);
        QTest::qWait(50);
        EXPECT_EQ(answer.opened, 0);
    }
}

TEST_F(OptionsTabTest, ChangesTheRunningEngine)
{
    ASSERT_TRUE(runExec->RPC_ForceStart());
    OptionsTab &page = makeTab();
    page.show();
    // A running engine reports more than 50 options.
    ASSERT_GT(page.model()->rowCount(), 50);

    // The engine takes "1M" but reports it back in bytes: the change counts as
    // refused, and the refreshed list marks the value as differing.
    const QString limitName = QStringLiteral("max-overall-download-limit");
    int limit = rowOf(limitName);
    ASSERT_GE(limit, 0);
    // 0 matches the table default, so the cell is blue.
    EXPECT_EQ(cell(limit, 1).toString(), QStringLiteral("0"));
    EXPECT_EQ(cell(limit, 1, Qt::ForegroundRole).value<QColor>(), ThemeColour(Theme::Colour::Notice));
    JsonNode megabyte;
    megabyte.addString(limitName, QStringLiteral("1M"));
    // "1M" is 1024 × 1024 = 1048576 bytes, which the engine reports back, so the read-back differs
    // from what was sent.
    EXPECT_FALSE(runExec->UpdateGlobalConf(megabyte));
    page.RefreshOptionList();
    // The row is looked up again after the refresh.
    limit = rowOf(limitName);
    EXPECT_EQ(cell(limit, 1).toString(), QStringLiteral("1048576"));
    // 1048576 differs from the default of 0.
    EXPECT_TRUE(isRedBold(limit, 1));
    EXPECT_TRUE(isRedBold(limit, 2));

    // A number the engine keeps as given shows at once, without a refresh.
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) {
            setSpin(editor, 2048);
            editor.accept();
        });
        page.EditGlobalOption(limit);
        EXPECT_EQ(answer.kind, QStringLiteral("int"));
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(cell(limit, 1).toString(), QStringLiteral("2048"));

    // A check box change goes through and shows at once.
    const int overwrite = rowOf(QStringLiteral("allow-overwrite"));
    ASSERT_GE(overwrite, 0);
    ASSERT_EQ(cell(overwrite, 1).toString(), QStringLiteral("false"));
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) {
            editor.findChild<QCheckBox *>(QStringLiteral("valueCheck"))->setChecked(true);
            editor.accept();
        });
        page.EditGlobalOption(overwrite);
        EXPECT_EQ(answer.kind, QStringLiteral("bool"));
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.last().toStdString();
    EXPECT_EQ(cell(overwrite, 1).toString(), QStringLiteral("true"));
    // true differs from the default of false.
    EXPECT_TRUE(isRedBold(overwrite, 1));
    {
        TVelmo2 client;
        // A separate client confirms the engine itself now holds true.
        client.Ac_getGlobalOption();
        ASSERT_TRUE(client.ExecList());
        EXPECT_EQ(client.Q_Result().valueText(QStringLiteral("allow-overwrite")),
                  QStringLiteral("true"));
    }

    // The secret is fixed by the start. The engine does not list it, so the
    // row is put in by hand: the change is refused and the engine still
    // answers with the old secret.
    runExec->RPC_Conf().addString(QStringLiteral("rpc-secret"), QStringLiteral("0123"));
    // Rebuilds the rows from RPC_Conf without asking the engine.
    page.model()->setRowsFromOptions();
    const int secret = rowOf(QStringLiteral("rpc-secret"));
    ASSERT_GE(secret, 0);
    {
        EditorAnswer answer([](GlobalOptionEditor &editor) {
            // "0123" is all digits, so the editor is an int kind with a spin box.
            setSpin(editor, 4567);
            editor.accept();
        });
        page.EditGlobalOption(secret);
        EXPECT_EQ(answer.opened, 1);
        EXPECT_EQ(messages.last(), QStringLiteral("rpc-secret\r") + LimitedReason);
    }
    TVelmo2 client;
    client.Ac_getVersion();
    // A fresh call succeeding shows the engine still accepts its original secret.
    EXPECT_TRUE(client.ExecList());
}

} // namespace
