// What a screen reader hears: every control a user can reach by keyboard
// says what it is, in every window and dialog of the program.
#include "service/speed/Schedule.h"
#include "service/speed/WhenDone.h"
#include "support/MessageLog.h"
#include "support/ProgramFixture.h"
#include "support/Sandbox.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/GlobalOptionEditor.h"
#include "ui/RemoteEngineDialog.h"
#include "ui/SpeedDialogs.h"
#include "ui/window/aindex.h"

#include "platform/Power.h"

#include <QAccessible>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds the label printed for a control that fails the check. When the interface has a QObject,
// the label is its class name and object name; otherwise it is the accessible role in hexadecimal,
// so a push button with role 0x2B shows as "2b".
QString describe(QAccessibleInterface *iface)
{
    QObject *object = iface->object();
    QString text = QString::number(iface->role(), 16);
    if (object)
        text = QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ') +
               object->objectName();
    return text;
}

// The focusable controls under root whose accessible name is empty. The
// cells of a list are its content, not controls: a list is checked as a whole.
void findUnnamed(QAccessibleInterface *iface, QStringList &unnamed, int depth = 0)
{
    // The walk stops quietly at 40 levels deep and on a null interface, so a deep or broken tree
    // cannot recurse without end.
    if (!iface || depth > 40)
        return;
    const QAccessible::State state = iface->state();
    // A hidden subtree is skipped whole. The pages of a tab widget that are not current are
    // hidden, so only the current page is checked on each call.
    if (state.invisible)
        return;
    // Only enabled controls that take focus must have a name, because those are the ones a
    // keyboard reaches. A name made only of spaces counts as empty.
    if (state.focusable && !state.disabled && iface->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describe(iface);
    // The container itself was checked above. Its rows, cells and menu items are not walked, so an
    // unnamed cell is never reported.
    switch (iface->role()) {
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::MenuBar:
    case QAccessible::PopupMenu:
        return;
    default:
        break;
    }
    for (int i = 0; i < iface->childCount(); ++i)
        findUnnamed(iface->child(i), unnamed, depth + 1);
}

// The unnamed controls of a window, "" when there are none.
std::string unnamedIn(QWidget *top)
{
    // Showing the window and handling pending events gives its widgets real visibility. Without
    // this, every child of an unshown window would count as invisible, and the walk would find
    // nothing.
    top->show();
    QApplication::processEvents();
    QStringList unnamed;
    findUnnamed(QAccessible::queryAccessibleInterface(top), unnamed);
    // An empty list joins to "", so a passing window compares equal to "" and a failing one prints
    // every label at once.
    return unnamed.join(QStringLiteral(", ")).toStdString();
}

class Accessible : public ProgramFixture
{
protected:
    // Each test gets a running program from the fixture, and TearDown ends it again.
    void SetUp() override { startProgram(); }
    void TearDown() override { endProgram(); }

    // Members are built before SetUp runs and destroyed after TearDown, so both outlive the
    // program started for each test.
    Sandbox sandbox;
    MessageLog messages;
};

TEST_F(Accessible, EveryTabOfTheWindowNamesItsControls)
{
    std::unique_ptr<Tfrm_index> window = newWindow();
    window->show();
    // Each tab is made current in turn, because findUnnamed skips the hidden pages of tabs that
    // are not current.
    for (int tab = 0; tab < window->cxpg_index->count(); ++tab) {
        window->cxpg_index->setCurrentIndex(tab);
        EXPECT_EQ(unnamedIn(window.get()), "")
            << "tab " << window->cxpg_index->tabText(tab).toStdString();
    }
    window->close();
}

TEST_F(Accessible, EveryDialogNamesItsControls)
{
    // The add dialog, with and without a torrent's files shown.
    {
        AddDownloadDialog dialog(sandbox.root());
        EXPECT_EQ(unnamedIn(&dialog), "") << "增加下载资源";
    }
    {
        SpeedLimitDialog dialog(QStringLiteral("限速设置"), QString(), SpeedLimits{}, true);
        EXPECT_EQ(unnamedIn(&dialog), "") << "限速设置";
    }
    {
        ScheduleDialog dialog(WeekPlan(), false, SpeedLimits{1024, 0});
        EXPECT_EQ(unnamedIn(&dialog), "") << "计划";
    }
    {
        platform::Power power;
        WhenDone whenDone(power, 60);
        CountdownDialog dialog(whenDone, WhenDone::Action::Quit, 60);
        EXPECT_EQ(unnamedIn(&dialog), "") << "countdown";
    }
    {
        RemoteEngineDialog dialog(QStringLiteral("http://127.0.0.1:6800/jsonrpc"), QString(),
                                  RemoteEngineDialog::NotKept, false);
        EXPECT_EQ(unnamedIn(&dialog), "") << "远程服务";
    }
    for (const auto &[name, value] :
         {std::pair{"split", "5"}, std::pair{"continue", "true"}, std::pair{"dir", "/tmp"}}) {
        const QString text = QLatin1String(value);
        GlobalOptionEditor dialog(QLatin1String(name), text, text);
        EXPECT_EQ(unnamedIn(&dialog), "") << name;
    }
    {
        ChooseFilesDialog dialog(QStringLiteral("a.torrent"), nullptr);
        EXPECT_EQ(unnamedIn(&dialog), "") << "选择文件";
    }
    {
        // service comes from ProgramFixture and exists only after startProgram has run in SetUp.
        DownloadDetailsWindow details(*service, QStringLiteral("0123456789abcdef"), nullptr);
        EXPECT_EQ(unnamedIn(&details), "") << "details";
    }
}

} // namespace
