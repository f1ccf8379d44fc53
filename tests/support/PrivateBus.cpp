/*
 * Writes a session-type bus config into the temporary folder, runs dbus-daemon on it and exports
 * the address the daemon prints under the chosen variable; the destructor kills the daemon.
 */
#include "PrivateBus.h"

#include <QFile>

bool PrivateBus::start(bool asSystemBus)
{
    const QString config = m_dir.path() + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The socket lies in this instance's temporary folder, and the default policy allows any send,
    // receive, eavesdrop and name ownership.
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:path=%1/bus</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
                              "<allow own=\"*\"/></policy>"
                              "</busconfig>")
                   .arg(m_dir.path())
                   .toUtf8());
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(10000))
        return false;
    // With --print-address=1 the daemon writes its address as the first line of standard output,
    // the line waitForReadyRead waited for.
    address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    qputenv(asSystemBus ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return !address.isEmpty();
}

PrivateBus::~PrivateBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(5000);
}
