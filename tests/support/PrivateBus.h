#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A bus of the test's own, started with dbus-daemon. The program's connection
// goes to it because the address is set before anything in the process
// connects to that bus; fake desktop services answer on a connection of their
// own, from a thread of their own, so that a call that waited would show as a
// hang, not pass unnoticed.
class PrivateBus
{
public:
    // Starts the daemon; DBUS_SYSTEM_BUS_ADDRESS (asSystemBus) or
    // DBUS_SESSION_BUS_ADDRESS points to it.
    bool start(bool asSystemBus = false);
    ~PrivateBus();
    QString address;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
};
