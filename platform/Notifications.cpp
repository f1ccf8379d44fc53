/*
 * Shows desktop notifications by calling Notify on the freedesktop notification service over
 * D-Bus. For a notification that offers an action, it remembers the callback under the id the
 * service returns. The service's ActionInvoked signal runs and forgets that callback, and
 * NotificationClosed only forgets it. Calls are asynchronous, so a notification's callback is
 * stored only once its reply has arrived.
 */
#include "platform/Notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString ActionKey = QStringLiteral("open");
constexpr int CallTimeoutMs = 5000;

} // namespace

DesktopNotifications::DesktopNotifications(QObject *parent)
    : DesktopNotifications(QDBusConnection::sessionBus(), parent)
{
}

DesktopNotifications::DesktopNotifications(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    // Without a bus no signal is subscribed and notify does nothing, so m_actions stays empty.
    if (!m_bus.isConnected())
        return;
    m_bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(actionInvoked(uint, QString)));
    m_bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                  SLOT(notificationClosed(uint, uint)));
}

void DesktopNotifications::notify(const QString &summary, const QString &body,
                                  const QString &actionText, std::function<void()> onAction)
{
    if (!m_bus.isConnected())
        return;
    QStringList actions;
    // Actions go as key and label pairs; the only key is ActionKey, which actionInvoked checks.
    if (!actionText.isEmpty() && onAction)
        actions << ActionKey << actionText;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velmo2"));
    // Arguments follow Notify's order: application name, id to replace (0 for a new one), icon,
    // summary, body, actions, hints, and an expiry of -1 for the server's default.
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // Notification servers read the body as markup; names and links are text.
    call << QStringLiteral("Velmo2") << uint(0) << QStringLiteral("velmo2") << summary
         << body.toHtmlEscaped() << actions << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, CallTimeoutMs), this);
    // The callback is captured only when an action was offered, so without an action text the
    // reply stores nothing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, onAction = actions.isEmpty() ? std::function<void()>() : std::move(onAction)](
                QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                // No service, or one that failed: the notification is just not there.
                if (!reply.isError() && onAction)
                    m_actions.insert(reply.value(), onAction);
            });
}

void DesktopNotifications::actionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != ActionKey)
        return;
    // take removes the entry, so a callback runs at most once per notification.
    const auto action = m_actions.take(id);
    if (action)
        action();
}

void DesktopNotifications::notificationClosed(uint id, uint)
{
    m_actions.remove(id);
}

} // namespace platform
