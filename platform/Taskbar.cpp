/*
 * Sends a launcher-entry Update signal on the session bus with the progress and its visibility,
 * but only when they differ from what was last sent.
 */
#include "platform/Taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

void setTaskbarProgress(double progress, bool visible)
{
    static bool lastVisible = false;
    static double lastProgress = -1;
    // qFuzzyCompare fails near zero, hence the +1 on both sides. The starting -1 makes the first
    // visible call always send, while a first hidden call is skipped.
    if (visible == lastVisible && (!visible || qFuzzyCompare(progress + 1, lastProgress + 1)))
        return;
    lastVisible = visible;
    lastProgress = progress;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/velmo2"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // Values outside 0..1 are clamped, so 1.3 is sent as 1.0.
    properties.insert(QStringLiteral("progress"), std::clamp(progress, 0.0, 1.0));
    properties.insert(QStringLiteral("progress-visible"), visible);
    signal << QStringLiteral("application://velmo2.desktop") << properties;
    bus.send(signal);
}

} // namespace platform
