#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// Desktop notifications through the freedesktop notification service on a
// bus (org.freedesktop.Notifications). Nothing waits for the service: without
// one, or without a bus, a notification is not shown and nothing else happens.
class DesktopNotifications : public QObject
{
    Q_OBJECT
public:
    // On the session bus.
    explicit DesktopNotifications(QObject *parent = nullptr);
    DesktopNotifications(const QDBusConnection &bus, QObject *parent);

    // With an action text the notification offers one action; onAction runs
    // on this object's thread when the user chooses it.
    void notify(const QString &summary, const QString &body, const QString &actionText = QString(),
                std::function<void()> onAction = {});

private Q_SLOTS:
    void actionInvoked(uint id, const QString &actionKey);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QHash<uint, std::function<void()>> m_actions;
};

} // namespace platform
