#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace platform {
class Power;
}

// What happens once every download is finished, and keeping the machine
// awake while downloads run.
class WhenDone : public QObject
{
    Q_OBJECT
public:
    enum class Action { Nothing, Quit, Suspend, PowerOff };

    // countdownSeconds: how long the user has to cancel.
    explicit WhenDone(platform::Power &power, int countdownSeconds = 60, QObject *parent = nullptr);

    // Chosen for this time only: back to Nothing once carried out or cancelled.
    Action action() const { return m_action; }
    void setAction(Action action);
    // The inhibitor switch (on unless the user turned it off; remembered).
    bool inhibitsSleep() const { return m_inhibit; }
    void setInhibitsSleep(bool on);

    // What one look at the list found: downloads running (active or
    // waiting) and downloads paused. The last running one finishing (none
    // left running nor paused) starts the countdown. The inhibitor is only
    // for downloads on this machine: a remote engine's run whatever this one does.
    void observe(int running, int paused, bool engineIsLocal = true);

    // The engine stopped answering: what ran is not known to have finished,
    // and the machine need not stay awake for it.
    void engineGone();

    bool counting() const { return m_left > 0; }
    int secondsLeft() const { return m_left; }
    void cancel();

Q_SIGNALS:
    void countdownStarted(WhenDone::Action action, int seconds);
    void countdownTick(int secondsLeft);
    // Carried out or cancelled: the dialog goes.
    void countdownEnded();
    void quitRequested();

private:
    void tick();
    void carryOut(Action action);

    platform::Power &m_power;
    int m_countdownSeconds;
    Action m_action = Action::Nothing;
    Action m_counting = Action::Nothing;
    bool m_inhibit = true;
    bool m_wasRunning = false;
    bool m_local = true;
    int m_left = 0;
    QTimer m_tick;
};
