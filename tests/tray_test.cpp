// The tray icon as a desktop's tray sees it: a StatusNotifierItem on a private
// session bus, found through a StatusNotifierWatcher of the test's own, its
// tooltip read and its menu clicked over D-Bus (com.canonical.dbusmenu).
#include "store/SettingsStore.h"
#include "support/MessageLog.h"
#include "support/PrivateBus.h"
#include "support/ProgramFixture.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/Json.h"
#include "ui/window/aindex.h"
#include "ui/tray/TrayIcon.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMenu>
#include <QMutex>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// The desktop's side: it learns the items that register.
class FakeWatcher : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    // Fixed answers: a host is always reported as registered and the protocol version as 0, so
    // only the item list ever changes.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const
    {
        // The watcher's slots run on the services thread it is moved to, while the test reads the
        // list from the main thread, so reads and writes go through the same mutex.
        QMutexLocker locker(&m_lock);
        return m_items;
    }

public Q_SLOTS:
    // Each call appends the service string it was given, duplicates included; the test only ever
    // reads the first entry.
    void RegisterStatusNotifierItem(const QString &service)
    {
        QMutexLocker locker(&m_lock);
        m_items << service;
    }
    // Hosts are accepted and not recorded.
    void RegisterStatusNotifierHost(const QString &) {}

private:
    // Mutable so that the const getter items() can lock it.
    mutable QMutex m_lock;
    QStringList m_items;
};

// Set up in main before any test runs; ready is true only when the private bus started, the
// platform is xcb and the watcher's name was registered, and every Tray test skips otherwise.
PrivateBus *bus = nullptr;
QThread *services = nullptr;
FakeWatcher *watcher = nullptr;
bool ready = false;

// Looks up, by name, the connection main opened to the private bus, so every call goes through
// that one connection.
QDBusConnection desktop()
{
    return QDBusConnection(QStringLiteral("desktop"));
}

// A call from the desktop's connection, waited for while the program's
// event loop runs (the item answers from it).
QDBusMessage ask(const QString &service, const QString &path, const QString &interface,
                 const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // The call is sent asynchronously with a 5 s D-Bus timeout and waited for up to 8 s, so that
    // the program's own event loop can keep running and its item can answer; a timed-out call ends
    // as an error reply.
    QDBusPendingCall pending = desktop().asyncCall(call, 5000);
    WaitFor([&] { return pending.isFinished(); }, 8000);
    return pending.reply();
}

QVariant property(const QString &service, const QString &path, const QString &name)
{
    // Reads one StatusNotifierItem property through the standard Properties.Get call. The reply's
    // first argument is a variant wrapping the value, which is unwrapped; an error reply, or one
    // without arguments, gives an invalid QVariant.
    const QDBusMessage reply =
        ask(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
            {QStringLiteral("org.kde.StatusNotifierItem"), name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// The title of the item's tooltip, of type (sa(iiay)ss).
QString toolTipTitle(const QString &service)
{
    const QVariant value =
        property(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("ToolTip"));
    // A structured D-Bus value arrives as a QDBusArgument still to be demarshalled; anything else,
    // including the invalid QVariant of a failed call, gives an empty title.
    if (!value.canConvert<QDBusArgument>())
        return QString();
    const QDBusArgument argument = value.value<QDBusArgument>();
    QString icon, title, text;
    // The fields have to be read in signature order: the icon name, then the array of (width,
    // height, pixel bytes) images, which is read only to get past it, then the title and the text.
    argument.beginStructure();
    argument >> icon;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0, height = 0;
        QByteArray pixels;
        argument.beginStructure();
        argument >> width >> height >> pixels;
        argument.endStructure();
    }
    argument.endArray();
    argument >> title >> text;
    argument.endStructure();
    return title;
}

// An entry of a dbusmenu layout: (ia{sv}av).
struct MenuEntry
{
    // The root has id 0, which is why idOf can use 0 as its not-found value.
    int id = 0;
    QString label;
    QList<MenuEntry> children;
};

// Reads one (ia{sv}av) entry and, depth first, all its children; each child comes wrapped in a
// variant holding another QDBusArgument of the same shape. Underscores are removed from labels so
// they compare equal to the plain text the test looks for.
void readEntry(const QDBusArgument &argument, MenuEntry &entry)
{
    QVariantMap properties;
    argument.beginStructure();
    argument >> entry.id >> properties;
    entry.label = properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'));
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuEntry childEntry;
        readEntry(child.variant().value<QDBusArgument>(), childEntry);
        entry.children << childEntry;
    }
    argument.endArray();
    argument.endStructure();
}

// Depth-first search for the first entry whose label matches exactly; returns 0 when nothing
// matches, and also when the only match is the root, whose id is 0.
int idOf(const MenuEntry &menu, const QString &label)
{
    if (menu.label == label)
        return menu.id;
    for (const MenuEntry &child : menu.children)
        if (const int id = idOf(child, label); id != 0)
            return id;
    return 0;
}

class Tray : public ProgramFixture
{
protected:
    void SetUp() override
    {
        // The skip comes before startProgram, so nothing is started when there is no bus or X
        // server.
        if (!ready)
            GTEST_SKIP() << "no private session bus or no X server for the tray";
        startProgram();
        window = newWindow();
    }
    void TearDown() override
    {
        // The window is destroyed before endProgram runs.
        window.reset();
        endProgram();
    }
    // The bus name the window's item registered with the watcher.
    QString registeredItem()
    {
        QString item;
        // Polls the watcher for up to 10 s; returns the first service that registered, or an empty
        // string if none did in that time.
        WaitFor(
            [&] {
                item = watcher->items().value(0);
                return !item.isEmpty();
            },
            10000);
        return item;
    }
    // A pass with one running download at down and up bytes per second.
    void showSpeeds(qint64 down, qint64 up)
    {
        // A pass result in the shape the window reads: the active downloads under the
        // aria2.tellActive key, with numbers as strings, and Live true for a running engine. A
        // total of 100000000 bytes with 1000 done keeps the download far from finished.
        JsonNode R;
        JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
        active.setArray();
        JsonNode &s = active.append();
        s.addString(QStringLiteral("gid"), QStringLiteral("00000000000000a1"));
        s.addString(QStringLiteral("status"), QStringLiteral("active"));
        s.addString(QStringLiteral("totalLength"), QStringLiteral("100000000"));
        s.addString(QStringLiteral("completedLength"), QStringLiteral("1000"));
        s.addString(QStringLiteral("downloadSpeed"), QString::number(down));
        s.addString(QStringLiteral("uploadSpeed"), QString::number(up));
        s.addString(QStringLiteral("dir"), sandbox.root());
        R.addBool(QStringLiteral("Live"), true);
        window->DownlistRebuild(R);
    }
    MenuEntry layout(const QString &item)
    {
        // The item names its menu's object path in its Menu property; when it gives none, /MenuBar
        // is used. GetLayout is asked from the root id 0 with depth -1 and no property filter, and
        // the layout is the reply's second argument, after the revision.
        const QString path =
            property(item, QStringLiteral("/StatusNotifierItem"), QStringLiteral("Menu"))
                .value<QDBusObjectPath>()
                .path();
        const QDBusMessage reply = ask(item, path.isEmpty() ? QStringLiteral("/MenuBar") : path,
                                       QStringLiteral("com.canonical.dbusmenu"),
                                       QStringLiteral("GetLayout"), {0, -1, QStringList()});
        MenuEntry root;
        if (reply.arguments().size() >= 2)
            readEntry(reply.arguments().at(1).value<QDBusArgument>(), root);
        // click sends its events to this path, so layout has to run before any click.
        m_menuPath = path.isEmpty() ? QStringLiteral("/MenuBar") : path;
        return root;
    }
    void click(const QString &item, int id)
    {
        // A dbusmenu Event call: the entry id, the event name, a variant with the event data and a
        // timestamp of 0.
        ask(item, m_menuPath, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
            {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    }

    Sandbox sandbox;
    MessageLog messages;
    std::unique_ptr<Tfrm_index> window;
    QString m_menuPath;
};

TEST_F(Tray, TheItemRegistersShowsTheSpeedAndItsMenuActs)
{
    // The window stays hidden: no refresh cycle runs, the passes are the test's.
    ASSERT_NE(window->tray(), nullptr);
    const QString item = registeredItem();
    ASSERT_FALSE(item.isEmpty()) << "no item registered with the watcher";

    // 2 * 1048576 bytes per second shows as 2.00 MiB/s and 300 * 1024 as 300.00 KiB/s; the tooltip
    // is read over D-Bus until the first of them appears.
    showSpeeds(2 * 1048576, 300 * 1024);
    QString title;
    EXPECT_TRUE(WaitFor(
        [&] {
            title = toolTipTitle(item);
            return title.contains(QStringLiteral("2.00 MiB/s"));
        },
        5000))
        << title.toStdString();
    EXPECT_TRUE(title.contains(QStringLiteral("300.00 KiB/s"))) << title.toStdString();
    // The count of active downloads, one in this pass.
    EXPECT_TRUE(title.contains(QStringLiteral("1 个下载"))) << title.toStdString();

    // The same figures again do not set the tooltip again.
    const int changes = window->tray()->toolTipChanges();
    showSpeeds(2 * 1048576, 300 * 1024);
    // toolTipChanges counts how often the tooltip text was set, so an unchanged count shows that
    // the identical second pass set nothing.
    EXPECT_EQ(window->tray()->toolTipChanges(), changes);

    // The menu: every entry is there, and they act.
    MenuEntry menu = layout(item);
    // Each expected entry has to be found below the root with a nonzero id.
    for (const char *label : {"显示主窗口", "全部暂停", "全部开始", "限速", "全部完成后…",
                              "关闭窗口时留在托盘", "退出"})
        EXPECT_NE(idOf(menu, QString::fromUtf8(label)), 0) << label;

    ASSERT_FALSE(window->isVisible());
    // The click arrives over D-Bus and is handled by the program's event loop, hence the wait for
    // the window to show.
    click(item, idOf(menu, QStringLiteral("显示主窗口")));
    EXPECT_TRUE(WaitFor([&] { return window->isVisible(); }, 5000));

    // Kept in the tray: closing the window hides it, the program goes on.
    ASSERT_FALSE(TrayIcon::keepsRunningOnClose());
    click(item, idOf(menu, QStringLiteral("关闭窗口时留在托盘")));
    EXPECT_TRUE(WaitFor([&] { return TrayIcon::keepsRunningOnClose(); }, 5000));
    // With the option on, closing only hides the window and g_closing stays false.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(g_closing) << "closing the window ended the program";

    // A click on the icon brings it back, a second one hides it.
    window->tray()->icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window->isVisible());
    window->tray()->icon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(window->isVisible());

    // 退出 ends the program even so.
    click(item, idOf(menu, QStringLiteral("退出")));
    // Exit sets g_closing even though the option keeps the program running when the window closes.
    EXPECT_TRUE(WaitFor([&] { return g_closing.load(); }, 5000));
}

TEST_F(Tray, AStoppedEngineShowsOnTheTooltip)
{
    ASSERT_NE(window->tray(), nullptr);
    showSpeeds(4096, 0);
    // 4096 bytes per second shows as 4.00 KiB/s; toolTip() is read from the object itself, not
    // over D-Bus, so no wait is needed.
    EXPECT_TRUE(window->tray()->toolTip().contains(QStringLiteral("4.00 KiB/s")));
    JsonNode R;
    // A pass with Live false replaces the speeds with the fixed two-line text for a stopped
    // engine.
    R.addBool(QStringLiteral("Live"), false);
    window->DownlistRebuild(R);
    EXPECT_EQ(window->tray()->toolTip(), QStringLiteral("Velmo2\n下载服务未运行"));
}

} // namespace

int main(int argc, char **argv)
{
    // The bus comes first: the platform connects to the session bus as the
    // application starts. The item needs a real X server (xcb's desktop theme).
    PrivateBus privateBus;
    // The bus counts as up only if dbus-daemon is found on the PATH and the private bus started.
    const bool busUp = !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() &&
                       privateBus.start();
    // An explicit QT_QPA_PLATFORM is kept; otherwise the platform is offscreen without a display
    // and xcb with one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    QApplication app(argc, argv);
    // The fake desktop is set up only on xcb with a bus; in every other case ready stays false.
    if (busUp && QGuiApplication::platformName() == QLatin1String("xcb")) {
        bus = &privateBus;
        // The watcher is moved to its own running thread before it is exported, so its slots are
        // served there and not by the main thread.
        services = new QThread;
        services->start();
        QDBusConnection connection =
            QDBusConnection::connectToBus(privateBus.address, QStringLiteral("desktop"));
        watcher = new FakeWatcher;
        watcher->moveToThread(services);
        connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher,
                                  QDBusConnection::ExportAllSlots |
                                      QDBusConnection::ExportAllProperties);
        // ready rests on owning the watcher's well-known name, the name under which the item looks
        // for it.
        ready = connection.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // The connection is dropped first, then the services thread is stopped and waited for, and
    // only then are the watcher and the thread deleted, so no slot runs on a deleted watcher.
    QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    if (services) {
        services->quit();
        services->wait(5000);
    }
    delete watcher;
    delete services;
    return result;
}

#include "tray_test.moc"
