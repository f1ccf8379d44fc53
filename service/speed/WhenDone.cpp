/*
 * Starts a countdown to the chosen action when the downloads it is told about go from running to
 * none left running or paused. The same observations hold or release the power sleep inhibitor.
 * observe drives both; tick counts down once a second and carries out the action at zero.
 */
#include "service/speed/WhenDone.h"
#include <QCoreApplication>

#include "store/SettingsStore.h"
#include "platform/Power.h"

namespace {

const QString InhibitSetting = QStringLiteral("InhibitSleep");

} // namespace

WhenDone::WhenDone(platform::Power &power, int countdownSeconds, QObject *parent)
    : QObject(parent), m_power(power), m_countdownSeconds(std::max(countdownSeconds, 1))
{
    // Anything but "0", an unset setting included, leaves it on.
    m_inhibit = ReadSetting(InhibitSetting) != QLatin1String("0");
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, &WhenDone::tick);
}

void WhenDone::setAction(Action action)
{
    m_action = action;
}

void WhenDone::setInhibitsSleep(bool on)
{
    m_inhibit = on;
    GetOrSet(InhibitSetting, on ? QStringLiteral("1") : QStringLiteral("0"));
    // Turning it on holds the inhibitor at once only when the last look saw downloads running on a
    // local engine.
    if (!on)
        m_power.releaseSleepInhibitor();
    else if (m_wasRunning && m_local)
        m_power.holdSleepInhibitor(QStringLiteral("Velmo2"),
                                   QCoreApplication::translate("WhenDone", "下载进行中"));
}

void WhenDone::observe(int running, int paused, bool engineIsLocal)
{
    m_local = engineIsLocal;
    if (running > 0 && m_inhibit && engineIsLocal)
        m_power.holdSleepInhibitor(QStringLiteral("Velmo2"),
                                   QCoreApplication::translate("WhenDone", "下载进行中"));
    else if (running == 0 || !engineIsLocal)
        m_power.releaseSleepInhibitor();

    // Needs an earlier look with downloads running. observe(2, 0) then observe(0, 0) starts it.
    // observe(2, 0), observe(0, 1), observe(0, 0) does not, because the middle call cleared
    // m_wasRunning.
    const bool allDone = m_wasRunning && running == 0 && paused == 0;
    m_wasRunning = running > 0;
    // New downloads while counting: the machine has work again.
    if (running > 0 && counting())
        cancel();
    if (!allDone || m_action == Action::Nothing || counting())
        return;
    m_counting = m_action;
    m_left = m_countdownSeconds;
    m_tick.start();
    Q_EMIT countdownStarted(m_counting, m_left);
}

void WhenDone::engineGone()
{
    m_wasRunning = false;
    m_power.releaseSleepInhibitor();
}

void WhenDone::cancel()
{
    m_tick.stop();
    m_left = 0;
    // The chosen action is dropped too, so a countdown cancelled by new downloads does not come
    // back when they finish.
    m_action = Action::Nothing;
    m_counting = Action::Nothing;
    Q_EMIT countdownEnded();
}

void WhenDone::tick()
{
    if (--m_left > 0) {
        Q_EMIT countdownTick(m_left);
        return;
    }
    // Saved first, because cancel clears m_counting. With 60 seconds, the ticks emit 59 down to 1
    // and the sixtieth tick carries the action out.
    const Action action = m_counting;
    cancel();
    carryOut(action);
}

void WhenDone::carryOut(Action action)
{
    switch (action) {
    case Action::Nothing:
        break;
    case Action::Quit:
        Q_EMIT quitRequested();
        break;
    case Action::Suspend:
        m_power.suspend();
        break;
    case Action::PowerOff:
        m_power.powerOff();
        break;
    }
}
