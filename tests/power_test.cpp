// "When all is done" and the sleep inhibitor, against a fake logind on a
// private system bus that the test starts with dbus-daemon.
#include "platform/Power.h"
#include "service/speed/WhenDone.h"
#include "support/PrivateBus.h"
#include "support/ProgramFixture.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/SpeedDialogs.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QMenu>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <cstdio>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

// What logind was asked. The inhibitor is a pipe: the program holds the
// write end; the read end hangs up once every copy of it is closed.
struct Asked
{
    // Guards calls and inhibitorEnd, because the FakeLogind slots run on the services thread while
    // the test thread reads both.
    QMutex lock;
    QStringList calls;
    // The read end of the newest inhibitor pipe, or -1 before any Inhibit call has succeeded.
    int inhibitorEnd = -1;

    // Returns a copy taken under the lock, so a test can search it while the slots keep appending.
    QStringList all()
    {
        QMutexLocker locker(&lock);
        return calls;
    }
    // Polls the read end with a zero timeout. While a write end is still open and nothing is
    // written, no event is ready and poll returns 0, so the inhibitor counts as held. Once every
    // write end is closed, the hang-up makes poll return 1, so it counts as released. An error
    // result (-1) also counts as not held.
    bool inhibitorHeld()
    {
        QMutexLocker locker(&lock);
        if (inhibitorEnd < 0)
            return false;
        pollfd end{inhibitorEnd, POLLIN, 0};
        return poll(&end, 1, 0) == 0;
    }
};

// With ExportAllSlots, each public slot becomes a method of the logind Manager interface on the
// private bus. Each call is recorded into the shared Asked.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(Asked &asked) : m_asked(asked) {}

public Q_SLOTS:
    // The tests match this record as "Suspend 1" for an interactive request.
    void Suspend(bool interactive)
    {
        QMutexLocker locker(&m_asked.lock);
        m_asked.calls << QStringLiteral("Suspend %1").arg(interactive);
    }
    void PowerOff(bool interactive)
    {
        QMutexLocker locker(&m_asked.lock);
        m_asked.calls << QStringLiteral("PowerOff %1").arg(interactive);
    }
    // Records the four arguments, space-joined, in call order. It then makes a pipe, keeps its
    // read end in Asked and hands the write end to the caller as the inhibitor.
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode)
    {
        QMutexLocker locker(&m_asked.lock);
        m_asked.calls << QStringLiteral("Inhibit %1 %2 %3 %4").arg(what, who, why, mode);
        int ends[2];
        // If the pipe fails, an empty descriptor goes back and the previous read end stays in
        // place.
        if (pipe(ends) != 0)
            return {};
        // A newer inhibitor replaces the older one, so inhibitorHeld always watches the most
        // recent one.
        if (m_asked.inhibitorEnd >= 0)
            close(m_asked.inhibitorEnd);
        m_asked.inhibitorEnd = ends[0];
        QDBusUnixFileDescriptor handed(ends[1]); // a copy of its own
        // The local write end must be closed. Otherwise this process would keep a writer open
        // itself, and the read end would never hang up when the program lets go.
        close(ends[1]);
        return handed;
    }

private:
    Asked &m_asked;
};

// One private bus with the fake logind serves the whole suite. Each test gets a fresh Power on the
// system bus connection.
class PowerTest : public ProgramFixture
{
protected:
    static void SetUpTestSuite()
    {
        // Without dbus-daemon, ready stays false and every test skips in SetUp.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        bus = new PrivateBus;
        if (!bus->start(true))
            return;
        // The fake's slots run on this thread, independent of the test thread's waits, which is
        // why Asked needs its lock.
        services = new QThread;
        services->start();
        // The connection name "logind" is used again later, so a test can drop and restore the
        // service name.
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus->address, QStringLiteral("logind"));
        auto *logind = new FakeLogind(asked);
        logind->moveToThread(services);
        connection.registerObject(QStringLiteral("/org/freedesktop/login1"), logind,
                                  QDBusConnection::ExportAllSlots);
        // Tests run only once the fake owns the logind well-known name. On failure, the bus
        // address and the error are printed.
        ready = connection.registerService(QStringLiteral("org.freedesktop.login1"));
        if (!ready)
            std::fprintf(stderr, "bus %s: %s\n", qPrintable(bus->address),
                         qPrintable(connection.lastError().message()));
    }
    // The thread is stopped, waiting up to five seconds, before the bus it serves is deleted.
    static void TearDownTestSuite()
    {
        if (services) {
            services->quit();
            services->wait(5000);
        }
        delete bus;
        bus = nullptr;
    }
    void SetUp() override
    {
        if (!ready)
            GTEST_SKIP() << "no private system bus (dbus-daemon is in the dbus package)";
        {
            QMutexLocker locker(&asked.lock);
            // Each test counts calls from zero.
            asked.calls.clear();
        }
        power = std::make_unique<platform::Power>(QDBusConnection::systemBus(), nullptr);
    }
    // Polls for an exact recorded call, for up to ten seconds by default.
    bool askedFor(const QString &call, int timeoutMs = 10000)
    {
        return WaitFor([&] { return asked.all().contains(call); }, timeoutMs);
    }

    static inline PrivateBus *bus = nullptr;
    static inline QThread *services = nullptr;
    static inline Asked asked;
    static inline bool ready = false;

    Sandbox sandbox;
    std::unique_ptr<platform::Power> power;
};

// The exact record the Inhibit slot writes: what, who, why and mode, in that order.
const QString InhibitCall = QStringLiteral("Inhibit sleep Velmo2 下载进行中 block");

TEST_F(PowerTest, TheInhibitorIsHeldWhileADownloadRunsAndReleasedAfter)
{
    WhenDone whenDone(*power, 1);
    ASSERT_TRUE(whenDone.inhibitsSleep()); // on by default
    // From how the tests use it, the first argument counts running downloads and the second counts
    // paused ones.
    whenDone.observe(2, 0);
    ASSERT_TRUE(askedFor(InhibitCall));
    // The held state is checked on its own, because the record appears when the slot runs, not
    // when the program holds the descriptor.
    ASSERT_TRUE(WaitFor([&] { return asked.inhibitorHeld(); }, 5000));
    // Further passes with downloads running do not ask again.
    whenDone.observe(1, 1);
    whenDone.observe(1, 0);
    // Gives any extra Inhibit request time to arrive before the count is checked.
    IdleFor(300);
    EXPECT_EQ(asked.all().count(InhibitCall), 1);
    // Only paused downloads remain, so the inhibitor is let go.
    whenDone.observe(0, 1);
    EXPECT_TRUE(WaitFor([&] { return !asked.inhibitorHeld(); }, 5000));

    // Switched off: not taken while downloads run.
    whenDone.setInhibitsSleep(false);
    whenDone.observe(1, 0);
    IdleFor(300);
    EXPECT_EQ(asked.all().count(InhibitCall), 1);
    EXPECT_FALSE(asked.inhibitorHeld());
    whenDone.setInhibitsSleep(true); // while running: taken now
    EXPECT_TRUE(WaitFor([&] { return asked.inhibitorHeld(); }, 5000));
    whenDone.observe(0, 0);
    EXPECT_TRUE(WaitFor([&] { return !asked.inhibitorHeld(); }, 5000));

    // The engine gone while downloading: released, and nothing counts as done.
    whenDone.setAction(WhenDone::Action::Suspend);
    whenDone.observe(1, 0);
    EXPECT_TRUE(WaitFor([&] { return asked.inhibitorHeld(); }, 5000));
    // The inhibitor is released, and the following idle observation must not start a countdown.
    whenDone.engineGone();
    EXPECT_TRUE(WaitFor([&] { return !asked.inhibitorHeld(); }, 5000));
    whenDone.observe(0, 0);
    EXPECT_FALSE(whenDone.counting());
}

TEST_F(PowerTest, TheActionFollowsTheCountdownAndNotACancelledOne)
{
    struct Case
    {
        WhenDone::Action action;
        QString call;
    } cases[] = {{WhenDone::Action::Suspend, QStringLiteral("Suspend 1")},
                 {WhenDone::Action::PowerOff, QStringLiteral("PowerOff 1")}};
    for (const Case &c : cases) {
        WhenDone whenDone(*power, 2);
        whenDone.setAction(c.action);
        whenDone.observe(1, 0);
        // Paused downloads are not finished ones: nothing starts.
        whenDone.observe(0, 1);
        EXPECT_FALSE(whenDone.counting());
        whenDone.observe(1, 0);
        // Timed from the observation that ends the last download. A request before about 1900 ms
        // means the countdown was skipped.
        QElapsedTimer sinceDone;
        sinceDone.start();
        whenDone.observe(0, 0);
        ASSERT_TRUE(whenDone.counting());
        EXPECT_TRUE(askedFor(c.call, 10000)) << c.call.toStdString();
        EXPECT_GE(sinceDone.elapsed(), 1900) << "asked before the countdown ended";
        // For this time only.
        EXPECT_EQ(whenDone.action(), WhenDone::Action::Nothing);

        // Cancelled: nothing is asked, and the choice is gone.
        {
            // Cleared so that the wait below sees only calls made after the cancel.
            QMutexLocker locker(&asked.lock);
            asked.calls.clear();
        }
        // The action fell back to Nothing after it fired, so it is chosen again.
        whenDone.setAction(c.action);
        whenDone.observe(1, 0);
        whenDone.observe(0, 0);
        ASSERT_TRUE(whenDone.counting());
        whenDone.cancel();
        EXPECT_FALSE(askedFor(c.call, 3500));
        EXPECT_EQ(whenDone.action(), WhenDone::Action::Nothing);
    }

    // "退出 Velmo2" asks nobody; a download starting meanwhile cancels it.
    WhenDone whenDone(*power, 1);
    int quits = 0;
    QObject::connect(&whenDone, &WhenDone::quitRequested, [&] { ++quits; });
    whenDone.setAction(WhenDone::Action::Quit);
    whenDone.observe(1, 0);
    whenDone.observe(0, 0);
    // A download starting during the countdown cancels it, so the quit is never signalled.
    whenDone.observe(1, 0);
    EXPECT_FALSE(whenDone.counting());
    IdleFor(1500);
    EXPECT_EQ(quits, 0);
    // Cancelling reset the action, so Quit is chosen again before the downloads finish.
    whenDone.setAction(WhenDone::Action::Quit);
    whenDone.observe(0, 0);
    EXPECT_TRUE(WaitFor([&] { return quits == 1; }, 5000));
}

TEST_F(PowerTest, WithoutLogindTheEntriesAreGreyedAndSayWhy)
{
    startProgram();
    auto window = newWindow();
    // Refills the speed menu on each call, so the enabled state reflects whether logind is on the
    // bus right now. Returns null when the submenu or the entry is missing.
    auto entry = [&](const QString &text) -> QAction * {
        window->FillSpeedMenu();
        QMenu *after = window->speedMenu->findChild<QMenu *>(QStringLiteral("whenDoneMenu"));
        for (QAction *action : after ? after->actions() : QList<QAction *>())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    ASSERT_TRUE(entry(QStringLiteral("挂起")));
    EXPECT_TRUE(entry(QStringLiteral("挂起"))->isEnabled());
    EXPECT_TRUE(entry(QStringLiteral("关机"))->isEnabled());

    // Refers by name to the connection SetUpTestSuite opened, the one that owns the service name.
    QDBusConnection logind(QStringLiteral("logind"));
    ASSERT_TRUE(logind.unregisterService(QStringLiteral("org.freedesktop.login1")));
    for (const QString &text : {QStringLiteral("挂起"), QStringLiteral("关机")}) {
        EXPECT_FALSE(entry(text)->isEnabled()) << text.toStdString();
        EXPECT_TRUE(entry(text)->toolTip().contains(QStringLiteral("logind")));
    }
    EXPECT_TRUE(entry(QStringLiteral("退出 Velmo2"))->isEnabled());
    // Restored, so later tests in the suite find logind again.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    window.reset();
    endProgram();

    // No bus at all.
    platform::Power none(QDBusConnection(QStringLiteral("no such bus")), nullptr);
    EXPECT_TRUE(none.unavailableReason().contains(QStringLiteral("系统总线")));
    // These only have to return when there is no bus; nothing is asserted about them.
    none.holdSleepInhibitor(QStringLiteral("Velmo2"), QStringLiteral("x"));
    none.suspend();
}

} // namespace

#include "power_test.moc"
