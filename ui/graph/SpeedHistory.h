#pragma once

#include <QtGlobal>
#include <array>

// The download and upload speeds of the last minutes, in a ring of fixed
// size. A sample is kept only when the speeds change: a quiet program writes
// nothing, and a reader takes each speed to hold until the next sample.
class SpeedHistory
{
public:
    struct Sample
    {
        qint64 atMs = 0; // milliseconds since the epoch
        qint64 down = 0;
        qint64 up = 0;
    };
    static constexpr int Capacity = 512;
    // The span a graph shows.
    static constexpr qint64 SpanMs = 5 * 60 * 1000;

    // False when the speeds are those of the last sample (nothing is kept).
    bool add(qint64 atMs, qint64 down, qint64 up);
    int size() const { return m_size; }
    // The i-th sample, oldest first.
    const Sample &at(int i) const { return m_ring[(m_first + i) % Capacity]; }
    // The sample in force at atMs (the last one at or before it); nullptr
    // before the first.
    const Sample *inForceAt(qint64 atMs) const;
    // The highest speed (either way) since fromMs, counting the one in force then.
    qint64 peakSince(qint64 fromMs) const;
    void clear() { m_first = m_size = 0; }

private:
    std::array<Sample, Capacity> m_ring{};
    int m_first = 0;
    int m_size = 0;
};
