/*
 * Talks to systemd-logind on the system bus. It turns the PrepareForSleep signal into goingToSleep
 * and wokeUp, asks logind asynchronously to suspend or power off, and reports errors through
 * failed. It can also hold a sleep-blocking inhibitor, whose state is shared by
 * holdSleepInhibitor, its reply handler and releaseSleepInhibitor through m_wanted, m_request and
 * m_inhibitor. unavailableReason is the only blocking call.
 */
#include "platform/Power.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Interface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int CallTimeoutMs = 5000;
constexpr int LookTimeoutMs = 2000;

} // namespace

Power::Power(QObject *parent) : Power(QDBusConnection::systemBus(), parent) {}

Power::Power(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    if (m_bus.isConnected())
        m_bus.connect(Service, Path, Interface, QStringLiteral("PrepareForSleep"), this,
                      SLOT(prepareForSleep(bool)));
}

void Power::prepareForSleep(bool sleeping)
{
    // logind sends true just before sleeping and false after resuming.
    if (sleeping)
        Q_EMIT goingToSleep();
    else
        Q_EMIT wokeUp();
}

QString Power::unavailableReason() const
{
    if (!m_bus.isConnected())
        return QCoreApplication::translate("Power", "无法连接系统总线 (D-Bus)，不能挂起或关机");
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << Service;
    // Blocks up to LookTimeoutMs; an error reply, a timeout or a false answer all count as logind
    // being absent.
    const QDBusMessage answer = m_bus.call(ask, QDBus::Block, LookTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty() ||
        !answer.arguments().first().toBool())
        return QCoreApplication::translate("Power",
                                           "系统中没有 logind (systemd-logind)，不能挂起或关机");
    return QString();
}

void Power::suspend()
{
    call(QStringLiteral("Suspend"));
}

void Power::powerOff()
{
    call(QStringLiteral("PowerOff"));
}

void Power::call(const QString &method)
{
    if (!m_bus.isConnected()) {
        Q_EMIT failed(QCoreApplication::translate("Power", "无法连接系统总线 (D-Bus)"));
        return;
    }
    QDBusMessage request = QDBusMessage::createMethodCall(Service, Path, Interface, method);
    // The boolean is logind's interactive flag, which lets it ask the user for authorisation where
    // policy requires it.
    request << true;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<> reply = *finished;
                if (reply.isError())
                    Q_EMIT failed(reply.error().message());
            });
}

void Power::holdSleepInhibitor(const QString &who, const QString &why)
{
    // A second hold while one is wanted is ignored; m_wanted is set even without a bus, so later
    // holds stay ignored until a release.
    if (m_wanted)
        return;
    m_wanted = true;
    if (!m_bus.isConnected())
        return;
    QDBusMessage request =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Inhibit"));
    request << QStringLiteral("sleep") << who << why << QStringLiteral("block");
    // A reply counts only if no hold or release came after its request. For example, a hold gets
    // id 1 and a release raises m_request to 2, so the late reply for 1 is dropped.
    const quint64 id = ++m_request;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(request, CallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, id](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                // Released (or asked again) meanwhile: the descriptor closes here.
                if (reply.isError() || id != m_request || !m_wanted)
                    return;
                // Keeping the descriptor keeps the inhibitor; logind blocks sleep as long as it
                // stays open.
                m_inhibitor = reply.value();
            });
}

void Power::releaseSleepInhibitor()
{
    m_wanted = false;
    ++m_request;
    // Replacing the stored descriptor with an empty one closes it, which ends the inhibitor.
    m_inhibitor = QDBusUnixFileDescriptor();
}

} // namespace platform
