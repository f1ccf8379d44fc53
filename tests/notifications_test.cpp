// Desktop notifications of finished and failed downloads, against a fake
// notification service (and file manager) on a private session bus that the
// test starts with dbus-daemon.
#include "support/ProgramFixture.h"
#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "platform/Notifications.h"
#include "support/HttpServer.h"
#include "support/MessageLog.h"
#include "support/PrivateBus.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "service/DownloadService.h"
#include "ui/window/aindex.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// One Notify call as received; id is the number the fake service returned for it.
struct Notification
{
    uint id;
    QString app, summary, body;
    QStringList actions;
};

// What the desktop's notification service and file manager received.
struct Received
{
    // Guards both lists: the fake services run on the services thread while the test reads from
    // its own thread.
    QMutex lock;
    QList<Notification> notifications;
    QStringList shownItems;

    int count()
    {
        QMutexLocker locker(&lock);
        return int(notifications.size());
    }
    // QList::value returns a default Notification for an out-of-range index, so a missing one
    // fails comparisons instead of crashing.
    Notification at(int i)
    {
        QMutexLocker locker(&lock);
        return notifications.value(i);
    }
};

class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit FakeNotificationService(Received &received) : m_received(received) {}

public Q_SLOTS:
    // Keeps only app name, summary, body and actions. Ids run from 1 in arrival order, so a test
    // can send ActionInvoked back for the id it read.
    uint Notify(const QString &app, uint, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int)
    {
        QMutexLocker locker(&m_received.lock);
        const uint id = uint(m_received.notifications.size()) + 1;
        m_received.notifications.push_back({id, app, summary, body, actions});
        return id;
    }
    // Advertising body-markup tells the program that the body is read as markup, which is why
    // names must be escaped.
    QStringList GetCapabilities()
    {
        return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")};
    }

private:
    Received &m_received;
};

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManager(Received &received) : m_received(received) {}

public Q_SLOTS:
    // Collects the URIs asked to be shown, which the action test then looks for.
    void ShowItems(const QStringList &uris, const QString &)
    {
        QMutexLocker locker(&m_received.lock);
        m_received.shownItems += uris;
    }

private:
    Received &m_received;
};

// Builds a download status in the shape the list reads: a complete one has completedLength equal
// to totalLength, any other state has 10 of 100, and there is a single file entry with the given
// path.
JsonNode statusObject(const QString &gid, const QString &state, const QString &path)
{
    JsonNode s;
    s.addString(QStringLiteral("gid"), gid);
    s.addString(QStringLiteral("status"), state);
    s.addString(QStringLiteral("totalLength"), QStringLiteral("100"));
    s.addString(QStringLiteral("completedLength"),
                state == QLatin1String("complete") ? QStringLiteral("100") : QStringLiteral("10"));
    s.addString(QStringLiteral("downloadSpeed"), QStringLiteral("0"));
    s.addString(QStringLiteral("dir"), QFileInfo(path).absolutePath());
    s.add(QStringLiteral("files")).append().addString(QStringLiteral("path"), path);
    return s;
}

// Bus, thread, fakes and received are static and outlive single tests, so received keeps growing
// over the suite and each test counts from the size it starts with.
class Notifications : public ProgramFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Any early return leaves ready false, and SetUp then skips every test.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        bus = new PrivateBus;
        if (!bus->start())
            return;
        services = new QThread;
        services->start();
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus->address, QStringLiteral("services"));
        notifications = new FakeNotificationService(received);
        fileManager = new FakeFileManager(received);
        // Moved to the services thread so their slots run there rather than on the test thread;
        // this is why Received is locked.
        notifications->moveToThread(services);
        fileManager->moveToThread(services);
        connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), notifications,
                                  QDBusConnection::ExportAllSlots);
        connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), fileManager,
                                  QDBusConnection::ExportAllSlots);
        connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
        // ready depends only on the notification service name; the file manager name is registered
        // first, and its result is not checked.
        ready = connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    static void TearDownTestSuite()
    {
        // Everything the suite made goes, so that a leak check at the end
        // of the process sees only what the program itself kept.
        QDBusConnection::disconnectFromBus(QStringLiteral("services"));
        // The thread is stopped before the objects it runs are deleted; if setup returned early,
        // the pointers are null and deleting them does nothing.
        if (services) {
            services->quit();
            services->wait(5000);
        }
        delete notifications;
        notifications = nullptr;
        delete fileManager;
        fileManager = nullptr;
        delete services;
        services = nullptr;
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "no private session bus (dbus-daemon is in the dbus package)";
        // The window is made after the program starts, and TearDown destroys it before the program
        // ends.
        startProgram();
        window = newWindow();
    }
    void TearDown() override
    {
        window.reset();
        endProgram();
    }

    // One pass of the list with the downloads given as gid and status.
    void rebuild(const std::vector<std::pair<const char *, const char *>> &downloads)
    {
        // R stands for one poll reply: the active list under aria2.tellActive, with Live set true.
        JsonNode R;
        JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
        active.setArray();
        for (const auto &[gid, state] : downloads)
            active.appendCopy(statusObject(QLatin1String(gid), QLatin1String(state), fileOf(gid)));
        R.addBool(QStringLiteral("Live"), true);
        window->DownlistRebuild(R);
    }
    // Every download's file is down/<gid>.bin in the sandbox, so b's notification body is b.bin.
    QString fileOf(const char *gid) const
    {
        return sandbox.root() + QStringLiteral("/down/%1.bin").arg(gid);
    }
    // Waits until the service has count notifications; the calls are asynchronous.
    bool notified(int count)
    {
        // Waits for at least count, not exactly count; the tests check exact counts separately
        // where that matters.
        return WaitFor([&] { return received.count() >= count; }, 10000);
    }

    static inline PrivateBus *bus = nullptr;
    static inline QThread *services = nullptr;
    static inline FakeNotificationService *notifications = nullptr;
    static inline FakeFileManager *fileManager = nullptr;
    static inline Received received;
    static inline bool ready = false;

    Sandbox sandbox;
    MessageLog messages;
    std::unique_ptr<Tfrm_index> window;
};

} // namespace

TEST_F(Notifications, OncePerFinishedOrFailedDownloadAndNoneAtStart)
{
    // received holds notifications from earlier tests, so every index here is taken relative to
    // this count.
    const int before = received.count();
    // The first look: "old" had finished before the program started.
    rebuild({{"old", "complete"}, {"b", "active"}, {"c", "active"}, {"d", "active"}});
    // b finishing and c failing in one pass give two notifications, b's first, following the list
    // order.
    rebuild({{"old", "complete"}, {"b", "complete"}, {"c", "error"}, {"d", "active"}});
    ASSERT_TRUE(notified(before + 2));
    const Notification done = received.at(before);
    EXPECT_EQ(done.app, QStringLiteral("Velmo2"));
    EXPECT_EQ(done.summary, QStringLiteral("下载完成"));
    EXPECT_EQ(done.body, QStringLiteral("b.bin"));
    // Actions come as key and label pairs: the key open with the folder label.
    EXPECT_EQ(done.actions, QStringList({QStringLiteral("open"), QStringLiteral("打开文件夹")}));
    const Notification failed = received.at(before + 1);
    EXPECT_EQ(failed.summary, QStringLiteral("下载失败"));
    EXPECT_EQ(failed.body, QStringLiteral("c.bin"));
    // A failure offers no action.
    EXPECT_TRUE(failed.actions.isEmpty());

    // Nothing new for the same states: the next notification is d's.
    rebuild({{"old", "complete"}, {"b", "complete"}, {"c", "error"}, {"d", "active"}});
    rebuild({{"old", "complete"}, {"b", "complete"}, {"c", "error"}, {"d", "complete"}});
    ASSERT_TRUE(notified(before + 3));
    EXPECT_EQ(received.at(before + 2).body, QStringLiteral("d.bin"));
    // Exactly three since the start, so repeating the same states notified nothing further.
    EXPECT_EQ(received.count(), before + 3);

    // "打开文件夹" shows the file in the file manager.
    WriteFile(fileOf("b"), "b");
    // The user may only click once the notification is up; the window may
    // not have had its answer yet, so the click is repeated until it counts.
    QDBusMessage invoked = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                      QStringLiteral("org.freedesktop.Notifications"),
                                                      QStringLiteral("ActionInvoked"));
    // The signal carries the notification id and the action key, as a notification service sends
    // them.
    invoked << done.id << QStringLiteral("open");
    const QString url = QUrl::fromLocalFile(fileOf("b")).toString();
    auto shown = [&] {
        QMutexLocker locker(&received.lock);
        return received.shownItems.contains(url);
    };
    // Up to 20 sends, each followed by a wait of up to 500.
    for (int click = 0; click < 20 && !shown(); ++click) {
        // Sent on the connection that owns the notification service name.
        QDBusConnection(QStringLiteral("services")).send(invoked);
        WaitFor(shown, 500);
    }
    EXPECT_TRUE(shown());
}

TEST_F(Notifications, NoneWhileTheWindowIsActive)
{
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!window->isActiveWindow())
        GTEST_SKIP() << "this platform cannot activate a window";
    const int before = received.count();
    rebuild({{"e", "active"}});
    // e completes while the window is active, so it produces no notification.
    rebuild({{"e", "complete"}});
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window->isActiveWindow());
    // This pass repeats e's completion; the next notification being f's shows that e's was
    // dropped, not held back.
    rebuild({{"e", "complete"}, {"f", "error"}});
    ASSERT_TRUE(notified(before + 1));
    EXPECT_EQ(received.at(before).body, QStringLiteral("f.bin"));
}

TEST_F(Notifications, ADownloadFromTheBrowserIsConfirmedWithoutABox)
{
    QTemporaryDir files;
    HttpServer server(files.path());
    WriteFile(files.path() + QStringLiteral("/setup.exe"), QByteArray(3000, 's'));
    // Points downloads into the sandbox.
    GetOrSet(QStringLiteral("Dir"), sandbox.root() + QStringLiteral("/down"));
    window->show();
    // A forwarded item needs the engine running before it can be added.
    ASSERT_TRUE(WaitFor([&] { return runExec->QSett.IsLive(); }, 20000)) << "the engine did not start";
    // Deactivates the window, since an active window suppresses notifications.
    QApplication::setActiveWindow(nullptr);
    ASSERT_FALSE(window->isActiveWindow());
    const int before = received.count();
    JsonNode items;
    items.setObject();
    JsonNode &item = items.add(QStringLiteral("0"));
    item.setObject();
    item.addString(QStringLiteral("url"), server.url(QStringLiteral("setup.exe")));
    item.addString(QStringLiteral("out"), QStringLiteral("安装程序.exe"));
    item.addString(QStringLiteral("from"), QStringLiteral("browser"));
    // from is set to browser, so the download is confirmed by a notification.
    window->AddForwardedItems(items);
    ASSERT_TRUE(notified(before + 1));
    EXPECT_EQ(received.at(before).summary, QStringLiteral("已添加浏览器下载"));
    EXPECT_EQ(received.at(before).body, QStringLiteral("安装程序.exe"));
    // The message log stays empty, so the confirmation took no box.
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(QLatin1Char('|')).toStdString();

    // Without a name from the browser the download is named as the list
    // names it: the link's user, password and signed query stay out of the
    // daemon's history.
    QString secretLink = server.url(QStringLiteral("setup.exe"));
    // Adds a user, a password and a signed query to the link; the expected body is only the file
    // name from the path.
    secretLink.replace(QStringLiteral("http://"), QStringLiteral("http://user:hunter2@"));
    secretLink += QStringLiteral("?signature=s3cr3t");
    JsonNode bare;
    bare.setObject();
    JsonNode &linkOnly = bare.add(QStringLiteral("0"));
    linkOnly.setObject();
    linkOnly.addString(QStringLiteral("url"), secretLink);
    linkOnly.addString(QStringLiteral("from"), QStringLiteral("browser"));
    window->AddForwardedItems(bare);
    ASSERT_TRUE(notified(before + 2));
    EXPECT_EQ(received.at(before + 1).body, QStringLiteral("setup.exe"));
}

// The body of a notification is markup to the notification service: a name
// from a server or a torrent is escaped, so that it reads as it is.
TEST_F(Notifications, ANameIsShownAsTextNeverAsMarkup)
{
    // Holds tags, an ampersand and an img element; if read as markup, the text would be lost or
    // changed.
    const QString name = QStringLiteral("<b>x<b>&<img src=y>.bin");
    auto pass = [&](const char *state) {
        JsonNode R;
        JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
        active.setArray();
        active.appendCopy(statusObject(QStringLiteral("hostile"), QLatin1String(state),
                                       sandbox.root() + QStringLiteral("/down/") + name));
        R.addBool(QStringLiteral("Live"), true);
        window->DownlistRebuild(R);
    };
    const int before = received.count();
    pass("active");
    pass("complete");
    ASSERT_TRUE(notified(before + 1));
    QTextDocument shown;
    // Parsing the body as HTML must return the name character for character, which holds only when
    // the body was escaped.
    shown.setHtml(received.at(before).body);
    EXPECT_EQ(shown.toPlainText(), name) << received.at(before).body.toStdString();
}

TEST_F(Notifications, NothingBreaksWithoutAServiceOrABus)
{
    QDBusConnection services(QStringLiteral("services"));
    // With the name gone, the program's notifications have no receiver.
    ASSERT_TRUE(services.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    rebuild({{"g", "active"}});
    rebuild({{"g", "complete"}});
    // The list still takes in the new state even though its notification went nowhere.
    EXPECT_EQ(window->DatalistJson.at(0).valueText(QStringLiteral("status")),
              QStringLiteral("complete"));
    // The bus handles a connection's messages in order: once it answers this,
    // g's notification has gone nowhere.
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    // Without a bus at all.
    platform::DesktopNotifications none(QDBusConnection(QStringLiteral("no such bus")), nullptr);
    // A connection named after no bus is not connected; notify, with an action callback, must
    // still return.
    none.notify(QStringLiteral("下载完成"), QStringLiteral("x"), QStringLiteral("打开文件夹"),
                [] {});
    // The service back: the window notifies again.
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.Notifications")));
    const int before = received.count();
    // g is still complete and has already been seen, so only h, newly complete, notifies.
    rebuild({{"g", "complete"}, {"h", "complete"}});
    ASSERT_TRUE(notified(before + 1));
    EXPECT_EQ(received.at(before).body, QStringLiteral("h.bin"));
    // Nothing in this test logged a message.
    EXPECT_TRUE(messages.texts.isEmpty());
}

#include "notifications_test.moc"
