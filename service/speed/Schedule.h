#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <array>
#include <functional>
#include <optional>

class SpeedControl;

// What an hour of the week does with the downloads.
enum class HourState : char { Full = 'F', Limited = 'L', Stopped = 'S' };

// The weekly plan: 7 days (Monday first) of 24 hours.
class WeekPlan
{
public:
    static constexpr int Days = 7, Hours = 24;
    WeekPlan() { m_hours.fill(HourState::Full); }

    HourState at(int day, int hour) const { return m_hours[size_t(day * Hours + hour)]; }
    void set(int day, int hour, HourState state) { m_hours[size_t(day * Hours + hour)] = state; }
    HourState at(const QDateTime &when) const;

    // One letter per hour, F, L or S; a text of another length or with
    // another letter reads as a plan of full speed throughout.
    QString toText() const;
    static WeekPlan fromText(const QString &text);
    bool operator==(const WeekPlan &) const = default;

private:
    std::array<HourState, Days * Hours> m_hours;
};

// Applies the plan while the program runs: at start, when switched on, and
// at each hour boundary where the state changes (one timer armed for the
// next boundary, nothing in between). Stopping pauses the running
// downloads and remembers them (in the settings store, so a restart in a
// stopped hour still knows them); full speed and the limit resume only those.
class Schedule : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    explicit Schedule(SpeedControl &speed, Clock clock = &QDateTime::currentDateTime,
                      QObject *parent = nullptr);

    bool isOn() const { return m_on; }
    const WeekPlan &plan() const { return m_plan; }
    // Saves the plan and the switch, and applies the hour in force.
    void setPlan(const WeekPlan &plan, bool on);
    // The hour in force, applied when it differs from the state last applied
    // (the timer calls it; so may a caller whose engine just came up).
    void applyNow();
    // After a change of engine: the state is applied again.
    void forgetApplied() { m_applied.reset(); }

    QStringList pausedBySchedule() const;
    // Milliseconds from the clock's now to the next hour boundary.
    qint64 msToNextHour() const;
    bool timerArmed() const { return m_timer.isActive(); }

Q_SIGNALS:
    // A state was applied; failed is true when the engine did not take all of it.
    void applied(HourState state, bool failed);

private:
    void arm();
    bool apply(HourState state);

    SpeedControl &m_speed;
    Clock m_clock;
    WeekPlan m_plan;
    bool m_on = false;
    std::optional<HourState> m_applied;
    QTimer m_timer;
};
