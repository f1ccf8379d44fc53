#pragma once

#include "ui/graph/SpeedHistory.h"

#include <QWidget>
#include <functional>

class QTimer;

// The speeds of the last minutes as two lines (download filled, upload
// drawn over it), with a scale (the peak and its half) and the speeds at the
// time under the pointer. It paints only while it is visible: a sample that
// arrives while it is hidden is kept and shown when it is shown again, and
// the graph moves on with the clock (every few seconds) only while it is on
// screen and has a speed above zero to move. A bare graph (a strip behind a
// text) opens a large one of the same speeds when clicked.
class SpeedGraph : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedGraph(QWidget *parent = nullptr);
    // A new pair of speeds, now.
    void addSpeeds(qint64 down, qint64 up);
    // Forget the past (the engine went away).
    void clear();
    const SpeedHistory &history() const { return m_history; }
    // The clock the graph reads, for tests (milliseconds since the epoch).
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }
    // Whether the clock moves the graph (it shows a speed above zero), so
    // that the timer runs.
    bool ticking() const;
    // The number of times the graph was painted (it costs nothing hidden).
    int paintCount() const { return m_paints; }
    // Whether the curve is drawn bare: no frame, no scale (behind a text).
    void setBare(bool bare);
    // What the graph says of the time at x: the time and both speeds; empty
    // where it has no speed.
    QString textAt(int x) const;
    // The large graph a bare one opens (a popup, fed while it lives).
    void openLarge();
    SpeedGraph *largeGraph() const { return m_large; }

    QSize sizeHint() const override { return {240, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool moving() const;
    // The span shown, ending now: a minute to five, as much as there is.
    qint64 span(qint64 now) const;
    SpeedHistory m_history;
    std::function<qint64()> m_now;
    QTimer *m_tick = nullptr;
    int m_paints = 0;
    bool m_bare = false;
    int m_pointerX = -1; // where the pointer marks a time; -1 for none
    SpeedGraph *m_large = nullptr;
};
