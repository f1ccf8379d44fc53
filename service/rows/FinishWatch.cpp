#include "service/rows/FinishWatch.h"

namespace {

FinishWatch::Outcome outcomeOf(const QString &status)
{
    // "done" is a seeding torrent with every byte, paused by the refresh.
    if (status == QLatin1String("complete") || status == QLatin1String("done"))
        return FinishWatch::Outcome::Finished;
    if (status == QLatin1String("error"))
        return FinishWatch::Outcome::Failed;
    return FinishWatch::Outcome::None;
}

} // namespace

FinishWatch::Outcome FinishWatch::see(const QString &gid, const QString &status, bool followedUp)
{
    const Outcome now = followedUp ? Outcome::None : outcomeOf(status);
    auto last = m_last.find(gid);
    if (last == m_last.end()) {
        m_last.insert(gid, now);
        // A download first seen finished after the first pass finished since.
        return m_started ? now : Outcome::None;
    }
    if (*last == now)
        return Outcome::None;
    *last = now;
    return now;
}
