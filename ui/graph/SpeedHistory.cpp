/*
 * Keeps speed samples in a fixed ring, appending one only when the pair changes and dropping the
 * oldest once full. Both lookups walk newest first and stop at the first sample at or before the
 * asked time.
 */
#include "ui/graph/SpeedHistory.h"

#include <algorithm>

bool SpeedHistory::add(qint64 atMs, qint64 down, qint64 up)
{
    down = std::max<qint64>(down, 0);
    up = std::max<qint64>(up, 0);
    if (m_size > 0) {
        const Sample &last = at(m_size - 1);
        if (last.down == down && last.up == up)
            return false;
    }
    // When the ring is full, advancing m_first frees the oldest slot, and the write below lands in
    // it.
    if (m_size == Capacity) {
        m_first = (m_first + 1) % Capacity;
        --m_size;
    }
    m_ring[(m_first + m_size) % Capacity] = {atMs, down, up};
    ++m_size;
    return true;
}

qint64 SpeedHistory::peakSince(qint64 fromMs) const
{
    qint64 peak = 0;
    for (int i = m_size - 1; i >= 0; --i) {
        const Sample &s = at(i);
        peak = std::max({peak, s.down, s.up});
        if (s.atMs <= fromMs)
            break;
    }
    return peak;
}

const SpeedHistory::Sample *SpeedHistory::inForceAt(qint64 atMs) const
{
    for (int i = m_size - 1; i >= 0; --i)
        if (at(i).atMs <= atMs)
            return &at(i);
    return nullptr;
}
