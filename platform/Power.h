#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace platform {

// The machine's power through logind (org.freedesktop.login1 on the system
// bus): suspend, power off, and a "sleep" inhibitor held while the program
// has work to finish. Nothing waits on logind except the look whether it is
// there; without it every request does nothing.
class Power : public QObject
{
    Q_OBJECT
public:
    // On the system bus.
    explicit Power(QObject *parent = nullptr);
    Power(const QDBusConnection &bus, QObject *parent);

    // Why suspend and power off cannot be asked here; empty when they can.
    QString unavailableReason() const;

    // Interactive: logind may ask the user (or the desktop's agent) first.
    void suspend();
    void powerOff();

    // Takes the inhibitor once (further calls while held do nothing) and
    // lets it go; who and why are shown by tools like systemd-inhibit.
    void holdSleepInhibitor(const QString &who, const QString &why);
    void releaseSleepInhibitor();
    bool holdsSleepInhibitor() const { return m_wanted; }

Q_SIGNALS:
    // A request logind answered with an error (or did not answer).
    void failed(const QString &text);
    // logind's PrepareForSleep: the machine is about to sleep, or woke up.
    void goingToSleep();
    void wokeUp();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void call(const QString &method);

    QDBusConnection m_bus;
    // The inhibitor lasts as long as this descriptor is open.
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_wanted = false;
    // Answers to an older request that arrive after a release are dropped.
    quint64 m_request = 0;
};

} // namespace platform
