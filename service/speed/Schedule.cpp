#include "service/speed/Schedule.h"

#include "store/SettingsStore.h"
#include "service/speed/SpeedControl.h"

#include <QTimeZone>

namespace {

const QString PlanSetting = QStringLiteral("SchedulePlan");
const QString OnSetting = QStringLiteral("ScheduleOn");
const QString PausedSetting = QStringLiteral("SchedulePaused");

} // namespace

HourState WeekPlan::at(const QDateTime &when) const
{
    return at(when.date().dayOfWeek() - 1, when.time().hour());
}

QString WeekPlan::toText() const
{
    QString text;
    text.reserve(int(m_hours.size()));
    for (const HourState state : m_hours)
        text += QLatin1Char(char(state));
    return text;
}

WeekPlan WeekPlan::fromText(const QString &text)
{
    WeekPlan plan;
    if (text.size() != Days * Hours)
        return plan;
    for (int i = 0; i < text.size(); ++i) {
        const char letter = text[i].toLatin1();
        if (letter != 'F' && letter != 'L' && letter != 'S')
            return WeekPlan();
        plan.m_hours[size_t(i)] = HourState(letter);
    }
    return plan;
}

Schedule::Schedule(SpeedControl &speed, Clock clock, QObject *parent)
    : QObject(parent), m_speed(speed), m_clock(std::move(clock))
{
    m_plan = WeekPlan::fromText(ReadSetting(PlanSetting));
    m_on = ReadSetting(OnSetting) == QLatin1String("1");
    m_timer.setSingleShot(true);
    // Coarse: a boundary a few hundred ms late does not matter, a wake-up
    // saved does.
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Schedule::applyNow);
}

void Schedule::setPlan(const WeekPlan &plan, bool on)
{
    m_plan = plan;
    GetOrSet(PlanSetting, plan.toText());
    GetOrSet(OnSetting, on ? QStringLiteral("1") : QStringLiteral("0"));
    const bool wasOn = m_on;
    m_on = on;
    m_applied.reset();
    if (on) {
        applyNow();
        return;
    }
    m_timer.stop();
    // Switched off: what it stopped runs again at the user's own speed.
    if (wasOn)
        apply(HourState::Full);
    m_applied.reset();
}

void Schedule::applyNow()
{
    if (!m_on) {
        m_timer.stop();
        return;
    }
    const HourState state = m_plan.at(m_clock());
    if (m_applied != state) {
        const bool ok = apply(state);
        // Applied in part: the next boundary tries again.
        m_applied = ok ? std::optional(state) : std::nullopt;
        Q_EMIT applied(state, !ok);
    }
    arm();
}

bool Schedule::apply(HourState state)
{
    bool ok = true;
    QStringList paused = pausedBySchedule();
    if (state == HourState::Stopped) {
        // Downloads it paused before stay in the list: they are still its own.
        for (const QString &gid : m_speed.pauseAll())
            if (!paused.contains(gid))
                paused << gid;
    } else {
        ok = m_speed.setLimited(state == HourState::Limited);
        // One the engine refused (removed meanwhile) is not tried again.
        m_speed.resume(paused);
        paused.clear();
    }
    GetOrSet(PausedSetting, paused.join(QLatin1Char(',')));
    return ok;
}

QStringList Schedule::pausedBySchedule() const
{
    QStringList gids = ReadSetting(PausedSetting).split(QLatin1Char(','), Qt::SkipEmptyParts);
    gids.removeIf([](const QString &gid) { return !IsGid(gid); });
    return gids;
}

qint64 Schedule::msToNextHour() const
{
    const QDateTime now = m_clock();
    const QDateTime hourStart(now.date(), QTime(now.time().hour(), 0), now.timeZone());
    return std::max<qint64>(now.msecsTo(hourStart.addSecs(3600)), 1);
}

void Schedule::arm()
{
    // Past the boundary by a little, so that the clock reads the new hour.
    m_timer.start(int(std::min<qint64>(msToNextHour() + 500, 3600 * 1000 + 500)));
}
