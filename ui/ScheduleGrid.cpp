/*
 * Draws a WeekPlan as a grid, with hour numbers over every second column and day names down the
 * left, each cell filled with its HourState colour. A left press or drag sets the cells under the
 * pointer to the brush. sizeHint, cellRect, paintEvent and paintAt all derive from the same
 * constants, so the cells hit by the pointer are the cells drawn. Edits change m_plan in place and
 * are read back through plan().
 */
#include "ui/ScheduleGrid.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int LabelWidth = 34, HeaderHeight = 18, CellWidth = 21, CellHeight = 22;
const char *const DayNames[] = {
    QT_TRANSLATE_NOOP("ScheduleGrid", "周一"), QT_TRANSLATE_NOOP("ScheduleGrid", "周二"),
    QT_TRANSLATE_NOOP("ScheduleGrid", "周三"), QT_TRANSLATE_NOOP("ScheduleGrid", "周四"),
    QT_TRANSLATE_NOOP("ScheduleGrid", "周五"), QT_TRANSLATE_NOOP("ScheduleGrid", "周六"),
    QT_TRANSLATE_NOOP("ScheduleGrid", "周日")};

} // namespace

ScheduleGrid::ScheduleGrid(QWidget *parent) : QWidget(parent)
{
    // With H hours and D days, the widget is fixed at 34 + H·21 + 1 pixels wide and 18 + D·22 + 1
    // high.
    setFixedSize(sizeHint());
    setCursor(Qt::CrossCursor);
}

QSize ScheduleGrid::sizeHint() const
{
    return {LabelWidth + WeekPlan::Hours * CellWidth + 1,
            HeaderHeight + WeekPlan::Days * CellHeight + 1};
}

void ScheduleGrid::setPlan(const WeekPlan &plan)
{
    m_plan = plan;
    update();
}

QRect ScheduleGrid::cellRect(int day, int hour) const
{
    return {LabelWidth + hour * CellWidth, HeaderHeight + day * CellHeight, CellWidth, CellHeight};
}

QColor ScheduleGrid::colourOf(HourState state)
{
    switch (state) {
    case HourState::Full:
        return QColor(0x8f, 0xd1, 0x8f);
    case HourState::Limited:
        return QColor(0xf4, 0xc4, 0x5a);
    case HourState::Stopped:
        return QColor(0xd9, 0x6b, 0x6b);
    }
    // Reached only for a value outside the three handled states.
    return Qt::white;
}

void ScheduleGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Each hour number gets a two-cell-wide box, so labels appear at 0, 2, 4 and so on.
    for (int hour = 0; hour < WeekPlan::Hours; hour += 2)
        painter.drawText(QRect(LabelWidth + hour * CellWidth, 0, CellWidth * 2, HeaderHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::number(hour));
    for (int day = 0; day < WeekPlan::Days; ++day) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, HeaderHeight + day * CellHeight, LabelWidth, CellHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, tr(DayNames[day]));
        for (int hour = 0; hour < WeekPlan::Hours; ++hour) {
            const QRect cell = cellRect(day, hour);
            painter.fillRect(cell, colourOf(m_plan.at(day, hour)));
            painter.setPen(QColor(255, 255, 255));
            // A white outline one pixel inside each cell separates neighbouring cells.
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
}

void ScheduleGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        paintAt(event->position().toPoint());
}

void ScheduleGrid::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton)
        paintAt(event->position().toPoint());
}

void ScheduleGrid::paintAt(const QPoint &position)
{
    // Integer division truncates toward zero, so x = 20 gives (20 − 34) / 21 = 0. The explicit x <
    // LabelWidth and y < HeaderHeight tests reject such points, and hour ≥ Hours or day ≥ Days
    // rejects points past the last cell.
    const int hour = (position.x() - LabelWidth) / CellWidth;
    const int day = (position.y() - HeaderHeight) / CellHeight;
    if (position.x() < LabelWidth || position.y() < HeaderHeight || hour >= WeekPlan::Hours ||
        day >= WeekPlan::Days || m_plan.at(day, hour) == m_brush)
        return;
    m_plan.set(day, hour, m_brush);
    // Only the changed cell is repainted.
    update(cellRect(day, hour));
}
