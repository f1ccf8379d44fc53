// Failed downloads go on when the machine wakes up or the network comes
// back: logind and NetworkManager are faked on a private system bus that
// the test starts before anything connects to it.
#include "support/LiveWindow.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString NetworkPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString NetworkInterface = QStringLiteral("org.freedesktop.NetworkManager");
constexpr uint Connected = 70;    // NM_STATE_CONNECTED_GLOBAL
constexpr uint Disconnected = 20; // NM_STATE_DISCONNECTED

// NetworkManager as far as Qt's backend reads it: its State property.
class FakeNetworkManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State READ state)
    Q_PROPERTY(uint Connectivity READ connectivity)
public:
    uint state() const { return m_state; }
    uint connectivity() const { return m_state == Connected ? 4 : 1; }
    std::atomic<uint> m_state{Connected};
};

class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
};

class RecoveryBusTest : public LiveWindow
{
protected:
    static void SetUpTestSuite()
    {
        bus = new PrivateBus;
        if (!bus->start(true))
            return;
        services = new QThread;
        services->start();
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus->address, QStringLiteral("fakes"));
        logind = new FakeLogind;
        network = new FakeNetworkManager;
        logind->moveToThread(services);
        network->moveToThread(services);
        ready =
            connection.registerObject(LogindPath, logind, QDBusConnection::ExportAllSlots) &&
            connection.registerObject(NetworkPath, network, QDBusConnection::ExportAllProperties) &&
            connection.registerService(QStringLiteral("org.freedesktop.login1")) &&
            connection.registerService(NetworkInterface);
    }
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
        LiveWindow::SetUp();
        // No scout and no probe comes before the end of the test: only the
        // wake-up or the network can start the downloads.
        Recovery::Timing timing;
        timing.firstWaitMs = 600000;
        timing.probeEveryMs = 600000;
        service->recovery().setTiming(timing);
    }
    static void send(const QDBusMessage &message)
    {
        QDBusConnection(QStringLiteral("fakes")).send(message);
    }
    static void prepareForSleep(bool sleeping)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(LogindPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                       QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        send(signal);
    }
    static void networkState(uint state)
    {
        network->m_state = state;
        QDBusMessage signal = QDBusMessage::createSignal(
            NetworkPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << NetworkInterface
               << QVariantMap{{QStringLiteral("State"), QVariant::fromValue(state)}}
               << QStringList();
        send(signal);
    }
    // A download that failed while the server was away, with the server back.
    QString failedWhileAway(const QString &name)
    {
        WriteFile(files.path() + QLatin1Char('/') + name, QByteArray(64 * 1024, 'v'));
        server->setAway(true);
        DownloadService::AddRequest request;
        request.folder = folder;
        request.items.push_back({DownloadService::AddRequest::Kind::Link, server->url(name)});
        const QStringList gids = service->add(request).gids;
        if (gids.isEmpty())
            return QString();
        const QString gid = gids.first();
        const bool failed = WaitFor(
            [&] {
                return engineStatus(gid) == QLatin1String("error") &&
                       service->recovery().waitsForRetry(gid);
            },
            20000);
        // The first look at the host (right after the failure) finds it away.
        IdleFor(2000);
        server->setAway(false);
        // Back, but nothing tells the program so: it stays failed.
        IdleFor(3000);
        return failed && engineStatus(gid) == QLatin1String("error") ? gid : QString();
    }

    static inline PrivateBus *bus = nullptr;
    static inline QThread *services = nullptr;
    static inline FakeLogind *logind = nullptr;
    static inline FakeNetworkManager *network = nullptr;
    static inline bool ready = false;
};

TEST_F(RecoveryBusTest, AfterTheMachineWakesUpAFailedDownloadGoesOn)
{
    const QString gid = failedWhileAway(QStringLiteral("sleep.bin"));
    ASSERT_FALSE(gid.isEmpty());
    // Going to sleep changes nothing; waking up starts it within 5 s.
    prepareForSleep(true);
    IdleFor(1000);
    EXPECT_EQ(engineStatus(gid), QStringLiteral("error"));
    prepareForSleep(false);
    EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) != QLatin1String("error"); }, 5000));
    EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("complete"); }, 20000));
}

TEST_F(RecoveryBusTest, WhenTheNetworkComesBackAFailedDownloadGoesOn)
{
    const QString gid = failedWhileAway(QStringLiteral("network.bin"));
    ASSERT_FALSE(gid.isEmpty());
    networkState(Disconnected);
    ASSERT_TRUE(WaitFor([&] { return !service->recovery().isOnline(); }, 5000))
        << "the program did not hear NetworkManager";
    EXPECT_TRUE(service->recovery().reasonOf(gid).contains(QStringLiteral("网络恢复")));
    networkState(Connected);
    EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) != QLatin1String("error"); }, 5000));
    EXPECT_TRUE(service->recovery().isOnline());
    EXPECT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("complete"); }, 20000));
}

} // namespace

#include "recovery_bus_test.moc"
