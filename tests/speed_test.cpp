// The user's hand on the speed, against the real engine: the quick limit and
// the user's own limits, one download's limits, and the weekly schedule
// driven by a clock of the test's own.
#include "support/LiveWindow.h"
#include "sys_printers.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/SpeedDialogs.h"

#include "store/SettingsStore.h"
#include "rpc/ZirorA.h"
#include "service/speed/Schedule.h"
#include "service/speed/SpeedControl.h"
#include "support/RemoteAria2.h"
#include "ui/SpeedDialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// Readable failure output for limits.
void PrintTo(const SpeedLimits &limits, std::ostream *os)
{
    *os << "{" << limits.download << ", " << limits.upload << "}";
}

namespace {

class SpeedTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        LiveWindow::SetUp();
        // Slow enough that a download stays active for the whole test.
        WriteFile(files.path() + QStringLiteral("/slow.bin"), QByteArray(4 * 1024 * 1024, 's'));
        server->setRateLimit(8 * 1024);
    }

    QString globalOption(const QString &name)
    {
        TVelmo2 client;
        client.Ac_getGlobalOption();
        return client.ExecList() ? client.Q_Result().valueText(name) : QStringLiteral("?");
    }
    QString option(const QString &gid, const QString &name)
    {
        TVelmo2 client;
        client.Ac_getOption(gid);
        return client.ExecList() ? client.Q_Result().valueText(name) : QStringLiteral("?");
    }
    // A download of the slow file, running (or paused when asked) in its own folder.
    QString addSlow(const QString &name, bool paused = false)
    {
        JsonNode options;
        options.addString(QStringLiteral("dir"), folder);
        options.addString(QStringLiteral("out"), name);
        if (paused)
            options.addString(QStringLiteral("pause"), QStringLiteral("true"));
        TVelmo2 client;
        client.Ac_addUri(server->url(QStringLiteral("slow.bin")), options, -1);
        return client.ExecList() ? client.Q_Result().text() : QString();
    }
};

TEST_F(SpeedTest, TheSwitchLimitsTheEngineAndGivesTheUsersOwnLimitsBack)
{
    SpeedControl &speed = service->speed();
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-overall-download-limit"),
                                            QStringLiteral("307200")));
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-overall-upload-limit"),
                                            QStringLiteral("0")));
    SpeedControl::setProfile({500 * 1024, 100 * 1024});

    window->SetSpeedLimited(true);
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("512000"));
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-upload-limit")), QStringLiteral("102400"));
    EXPECT_TRUE(window->btn_speed->isChecked());
    EXPECT_EQ(window->btn_speed->text(), QStringLiteral("限速 500 KiB/s"));
    // Switched on again (a restart, another engine): the profile is not
    // mistaken for the user's own limits.
    EXPECT_TRUE(speed.reapply());
    EXPECT_TRUE(speed.setLimited(true));

    window->SetSpeedLimited(false);
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("307200"));
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-upload-limit")), QStringLiteral("0"));
    EXPECT_FALSE(window->btn_speed->isChecked());
    EXPECT_EQ(window->btn_speed->text(), QStringLiteral("限速"));

    // The choice outlives the window: a new one finds it and the engine gets it.
    speed.setLimited(true);
    window.reset();
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-overall-download-limit"),
                                            QStringLiteral("0")));
    window = newWindow();
    window->show();
    ASSERT_TRUE(WaitFor(
        [&] { return window->btn_speed->text() == QStringLiteral("限速 500 KiB/s"); }, 20000))
        << window->btn_speed->text().toStdString();
    EXPECT_TRUE(window->btn_speed->isChecked());
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("512000"));
}

// The dialog that opens next is handed to answer once it shows.
void whenDialogShows(std::function<void(SpeedLimitDialog &)> answer)
{
    auto *poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (auto *dialog = qobject_cast<SpeedLimitDialog *>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            answer(*dialog);
        }
    });
    poll->start();
}

TEST_F(SpeedTest, WithNoLimitSetTheSwitchAsksForOneFirst)
{
    ASSERT_EQ(SpeedControl::profile(), SpeedLimits{});
    // Cancelled: nothing is switched, the engine keeps its own limit.
    QString title;
    whenDialogShows([&](SpeedLimitDialog &dialog) {
        title = dialog.windowTitle();
        dialog.reject();
    });
    window->SetSpeedLimited(true);
    EXPECT_EQ(title, QStringLiteral("限速设置"));
    EXPECT_FALSE(window->btn_speed->isChecked());
    EXPECT_FALSE(SpeedControl::limitChosen());
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("0"));

    // A limit given: the switch turns on with it.
    whenDialogShows([](SpeedLimitDialog &dialog) {
        dialog.downloadField->setBytesPerSecond(200 * 1024);
        dialog.accept();
    });
    window->SetSpeedLimited(true);
    EXPECT_TRUE(window->btn_speed->isChecked());
    EXPECT_TRUE(SpeedControl::limitChosen());
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("204800"));
    EXPECT_EQ(window->btn_speed->text(), QStringLiteral("限速 200 KiB/s"));
}

TEST_F(SpeedTest, TheLimitFollowsTheUserToARemoteEngine)
{
    SpeedControl::setProfile({500 * 1024, 0});
    window->SetSpeedLimited(true);
    const QString secret = QStringLiteral("speed-remote-secret");
    RemoteAria2 remote(sandbox.root() + QStringLiteral("/nas"), secret);
    ASSERT_TRUE(remote.start());
    window->SwitchToRemote(remote.url(), secret);
    ASSERT_FALSE(service->engine().isLocal());
    // The client asks the engine in use: the remote one.
    EXPECT_TRUE(WaitFor(
        [&] {
            return globalOption(QStringLiteral("max-overall-download-limit")) ==
                   QStringLiteral("512000");
        },
        20000));
    EXPECT_TRUE(WaitFor(
        [&] { return window->btn_speed->text() == QStringLiteral("限速 500 KiB/s"); }, 10000));
    window->SwitchToLocal();
}

TEST_F(SpeedTest, ALimitThatDidNotApplyIsSeenOnTheSwitch)
{
    SpeedControl::setProfile({500 * 1024, 0});
    window->SetSpeedLimited(true);
    ASSERT_EQ(window->btn_speed->text(), QStringLiteral("限速 500 KiB/s"));
    // Someone else lifted the engine's limit.
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-overall-download-limit"),
                                            QStringLiteral("0")));
    window->UpdateSpeedSwitch();
    EXPECT_EQ(window->btn_speed->text(), QStringLiteral("限速 未生效"));
}

TEST_F(SpeedTest, ADownloadsOwnLimitReachesTheEngine)
{
    const QString gid = addSlow(QStringLiteral("one.bin"), true);
    ASSERT_TRUE(IsGid(gid)) << gid.toStdString();
    SpeedControl &speed = service->speed();
    ASSERT_TRUE(speed.setDownloadLimits(gid, {200 * 1024, 50 * 1024}));
    EXPECT_EQ(option(gid, QStringLiteral("max-download-limit")), QStringLiteral("204800"));
    EXPECT_EQ(option(gid, QStringLiteral("max-upload-limit")), QStringLiteral("51200"));
    EXPECT_EQ(speed.downloadLimits(gid), (SpeedLimits{200 * 1024, 50 * 1024}));
    // The details say so.
    ASSERT_TRUE(WaitFor([&] { return window->DownloadKinds.contains(gid); }, 20000));
    window->ShowDownloadInfo(gid);
    ASSERT_TRUE(window->detailsWindow(gid));
    EXPECT_EQ(window->detailsWindow(gid)->overview(QStringLiteral("限速")),
              QStringLiteral("下载 200 KiB/s，上传 50 KiB/s"));
    window->detailsWindow(gid)->close();
    // 0 lifts it.
    ASSERT_TRUE(speed.setDownloadLimits(gid, {0, 0}));
    EXPECT_EQ(option(gid, QStringLiteral("max-download-limit")), QStringLiteral("0"));
    // What is not a gid never reaches the engine.
    for (const QString &bad : {QString(), QStringLiteral("0123456789abcdef\n"),
                               QStringLiteral("0123456789abcde\t"), QStringLiteral("all")})
        EXPECT_FALSE(speed.setDownloadLimits(bad, {1, 1})) << bad.toStdString();
}

TEST_F(SpeedTest, TheScheduleAppliesEachHourAndResumesOnlyWhatItPaused)
{
    SpeedControl::setProfile({300 * 1024, 0});
    QDateTime now(QDate(2026, 12, 14), QTime(10, 30)); // a Monday
    Schedule schedule(service->speed(), [&] { return now; });
    WeekPlan plan;
    plan.set(0, 11, HourState::Stopped);
    plan.set(0, 13, HourState::Limited);
    plan.set(0, 14, HourState::Stopped);

    // One runs at a time: the second waits in the queue.
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-concurrent-downloads"),
                                            QStringLiteral("1")));
    const QString running = addSlow(QStringLiteral("running.bin"));
    const QString userPaused = addSlow(QStringLiteral("held.bin"), true);
    ASSERT_TRUE(IsGid(running) && IsGid(userPaused));
    ASSERT_TRUE(WaitFor([&] { return engineStatus(running) == QStringLiteral("active"); }, 10000));
    const QString queued = addSlow(QStringLiteral("queued.bin"));
    ASSERT_EQ(engineStatus(queued), QStringLiteral("waiting"));

    schedule.setPlan(plan, true);
    EXPECT_TRUE(schedule.timerArmed());
    EXPECT_EQ(schedule.msToNextHour(), 30 * 60 * 1000);
    EXPECT_EQ(engineStatus(running), QStringLiteral("active"));

    // Within the hour nothing changes; the boundary stops the running one only.
    now = now.addSecs(20 * 60);
    schedule.applyNow();
    EXPECT_EQ(engineStatus(running), QStringLiteral("active"));
    now = QDateTime(now.date(), QTime(11, 0, 1));
    schedule.applyNow();
    EXPECT_EQ(engineStatus(running), QStringLiteral("paused"));
    // The queued one too, or it would start the moment the running one stopped.
    EXPECT_EQ(engineStatus(queued), QStringLiteral("paused"));
    EXPECT_EQ(schedule.pausedBySchedule(), (QStringList{running, queued}));

    // 全速 again: only the downloads the schedule paused go on.
    now = QDateTime(now.date(), QTime(12, 0, 1));
    schedule.applyNow();
    EXPECT_NE(engineStatus(running), QStringLiteral("paused"));
    EXPECT_NE(engineStatus(queued), QStringLiteral("paused"));
    EXPECT_EQ(engineStatus(userPaused), QStringLiteral("paused"));
    EXPECT_TRUE(schedule.pausedBySchedule().isEmpty());
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("0"));

    // 限速 applies the profile; the next 停止 keeps it and stops again.
    now = QDateTime(now.date(), QTime(13, 0, 1));
    schedule.applyNow();
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("307200"));
    now = QDateTime(now.date(), QTime(14, 0, 1));
    schedule.applyNow();
    EXPECT_EQ(engineStatus(running), QStringLiteral("paused"));

    // Switched off: what it stopped runs again, at the user's own speed, and
    // no timer is left.
    schedule.setPlan(plan, false);
    EXPECT_FALSE(schedule.timerArmed());
    EXPECT_NE(engineStatus(running), QStringLiteral("paused"));
    EXPECT_EQ(engineStatus(userPaused), QStringLiteral("paused"));
    EXPECT_EQ(globalOption(QStringLiteral("max-overall-download-limit")), QStringLiteral("0"));
}

TEST(WeekPlanText, ReadsOnlyWhatItWrote)
{
    WeekPlan plan;
    plan.set(6, 23, HourState::Stopped);
    plan.set(2, 0, HourState::Limited);
    EXPECT_EQ(WeekPlan::fromText(plan.toText()), plan);
    EXPECT_EQ(plan.at(QDateTime(QDate(2026, 12, 20), QTime(23, 59))), HourState::Stopped); // Sunday
    const QString damaged[] = {QString(), plan.toText().left(100),
                               plan.toText().replace(5, 1, QLatin1Char('\n')),
                               plan.toText().replace(5, 1, QLatin1Char('x'))};
    for (const QString &text : damaged)
        EXPECT_EQ(WeekPlan::fromText(text), WeekPlan()) << text.size();
}

TEST(SpeedTextTest, KilobytesAndMegabytes)
{
    const struct
    {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "不限"}, {512000, "500 KiB/s"}, {1536, "1.5 KiB/s"}, {1572864, "1.5 MiB/s"}};
    for (const auto &c : cases)
        EXPECT_EQ(SpeedText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(SpeedFieldTest, ALimitReopensAsItWasSetInEitherUnit)
{
    constexpr qint64 KB = 1024, MB = 1024 * 1024;
    const struct
    {
        qint64 bytes;
        double shown;
        const char *unit;
    } cases[] = {{0, 0, "KiB/s"},          {512 * KB, 512, "KiB/s"}, {1536, 1.5, "KiB/s"},
                 {MB - KB, 1023, "KiB/s"}, {MB, 1, "MiB/s"},         {2 * MB, 2, "MiB/s"},
                 {MB * 3 / 2, 1.5, "MiB/s"}};
    for (const auto &c : cases) {
        SpeedField field;
        field.setBytesPerSecond(c.bytes);
        EXPECT_EQ(field.unit->currentText(), QLatin1String(c.unit)) << c.bytes;
        EXPECT_DOUBLE_EQ(field.number->value(), c.shown) << c.bytes;
        // "确定" without a change gives back the same limit.
        EXPECT_EQ(field.bytesPerSecond(), c.bytes);
    }
}

} // namespace
