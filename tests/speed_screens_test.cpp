// Pictures of the quick limit's switch, the limit dialog and the schedule's
// grid, taken on a real X server (the suite runs under Xvfb) with a window
// manager, as a desktop shows them. The grid is painted by dragging across it.
#include "support/ScreenWindow.h"

#include "service/speed/Schedule.h"
#include "service/speed/SpeedControl.h"
#include "ui/ScheduleGrid.h"
#include "ui/SpeedDialogs.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using SpeedScreens = ScreenWindow;

TEST_F(SpeedScreens, TheSwitchTheLimitDialogAndTheScheduleGrid)
{
    WriteFile(files.path() + QStringLiteral("/film.mkv"), QByteArray(8 * 1024 * 1024, 'f'));
    server->setRateLimit(200 * 1024);
    window->AddDownloads(server->url(QStringLiteral("film.mkv")), QString(), folder);
    SpeedControl::setProfile({500 * 1024, 100 * 1024});
    window->SetSpeedLimited(true);
    ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == 1; }, 20000));
    ASSERT_EQ(window->btn_speed->text(), QStringLiteral("限速 500 KiB/s"));
    picture(window.get(), QStringLiteral("velmo2-speed-switch.png"));

    SpeedLimitDialog limits(QStringLiteral("限速设置"),
                            QStringLiteral("开启“限速”时使用的速度上限；0 表示不限。"),
                            SpeedControl::profile(), true, window.get());
    limits.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&limits));
    picture(&limits, QStringLiteral("velmo2-speed-limit-dialog.png"));
    EXPECT_EQ(limits.limits(), (SpeedLimits{500 * 1024, 100 * 1024}));
    limits.close();

    ScheduleDialog schedule(WeekPlan(), true, SpeedControl::profile(), window.get());
    schedule.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&schedule));
    ScheduleGrid *grid = schedule.grid;
    // Work days 9 to 18 limited, nights of the weekend stopped: two drags.
    auto drag = [&](HourState brush, int fromDay, int fromHour, int toDay, int toHour) {
        grid->setBrush(brush);
        for (int day = fromDay; day <= toDay; ++day) {
            QTest::mousePress(grid, Qt::LeftButton, {}, grid->cellRect(day, fromHour).center());
            for (int hour = fromHour; hour <= toHour; ++hour) {
                QMouseEvent move(QEvent::MouseMove, grid->cellRect(day, hour).center(),
                                 grid->mapToGlobal(grid->cellRect(day, hour).center()),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(grid, &move);
            }
            QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->cellRect(day, toHour).center());
        }
    };
    drag(HourState::Limited, 0, 9, 4, 17);
    drag(HourState::Stopped, 5, 0, 6, 6);
    EXPECT_EQ(schedule.plan().at(2, 12), HourState::Limited);
    EXPECT_EQ(schedule.plan().at(6, 3), HourState::Stopped);
    EXPECT_EQ(schedule.plan().at(2, 20), HourState::Full);
    picture(&schedule, QStringLiteral("velmo2-schedule.png"));
    schedule.close();
}

} // namespace
