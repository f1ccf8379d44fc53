#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A bus of the test's own, started with dbus-daemon. As the system bus it
// must be started before anything in the process connects to that bus.
class PrivateBus
{
public:
    // Starts the daemon; with asSystemBus, DBUS_SYSTEM_BUS_ADDRESS points to it.
    bool start(bool asSystemBus);
    ~PrivateBus();
    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};
