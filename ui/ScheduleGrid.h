#pragma once

#include "service/speed/Schedule.h"

#include <QWidget>

// The week as a grid of hours: a row per day, a column per hour. Pressing
// and dragging paints the cells passed over with the chosen state.
class ScheduleGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ScheduleGrid(QWidget *parent = nullptr);

    const WeekPlan &plan() const { return m_plan; }
    void setPlan(const WeekPlan &plan);
    void setBrush(HourState state) { m_brush = state; }
    HourState brush() const { return m_brush; }

    // The cell's rectangle, for a test that drags across it.
    QRect cellRect(int day, int hour) const;
    static QColor colourOf(HourState state);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void paintAt(const QPoint &position);

    WeekPlan m_plan;
    HourState m_brush = HourState::Limited;
};
