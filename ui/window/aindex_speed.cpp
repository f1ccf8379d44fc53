// Speed and power under the user's hand: the quick limit's switch, the
// limit of one download, the schedule and what happens when all is done.
#include "ui/window/aindex.h"

#include "engine/Exec.h"
#include "platform/Power.h"
#include "service/RecoveryWatch.h"
#include "service/speed/Schedule.h"
#include "service/torrents/TrackerSubscription.h"
#include "service/speed/WhenDone.h"
#include "ui/Messages.h"
#include "ui/SpeedDialogs.h"

#include <QActionGroup>
#include <QMenu>
#include <QToolButton>

// Builds and drives the main window's speed controls: a checkable split button whose click toggles
// the global limit and whose menu, rebuilt at each opening, leads to the limit profile, the
// schedule, the when-done action and sleep inhibition. buildSpeedControls creates the power,
// schedule and when-done helpers and must run first, since every other method here uses m_power,
// m_schedule, m_whenDone or btn_speed. UpdateSpeedSwitch brings the button's check, text and
// tooltip in line with the stored choice and the limits the engine has in force. speedAfterPass
// ties everything to the service's passes, reapplying limits and the schedule once per live engine
// and feeding download counts to the when-done logic.
void Tfrm_index::buildSpeedControls()
{
    m_power = new platform::Power(this);
    // The schedule reads the clock through QDateTime::currentDateTime and acts on the same speed
    // object that the switch and the per-download dialog use.
    m_schedule = new Schedule(m_service.speed(), &QDateTime::currentDateTime, this);
    m_whenDone = new WhenDone(*m_power, 60, this);
    // Failed downloads go on when the network comes back or the machine wakes up.
    new RecoveryWatch(m_service, *m_power, this);
    // The tracker lists the user subscribes to, fetched at start and daily.
    auto *trackers = new TrackerSubscription(m_service.controller().QSett.BaseDir(), this);
    trackers->setObjectName(QStringLiteral("trackerSubscription"));
    // The subscription is parented to this window and reaches the service through a captured
    // pointer to ask whether a gid is a private torrent.
    trackers->setPrivateCheck(
        [service = &m_service](const QString &gid) { return service->isPrivateTorrent(gid); });
    connect(m_power, &platform::Power::failed, this, [](const QString &text) {
        ShowMessageLater(tr("系统未能执行该操作：\r") + text, MsgError);
    });
    connect(m_whenDone, &WhenDone::countdownStarted, this,
            [this](WhenDone::Action action, int seconds) {
                // Each countdown opens its own modeless dialog, parented to the window and working
                // on the shared WhenDone.
                auto *dialog = new CountdownDialog(*m_whenDone, action, seconds, this);
                dialog->show();
            });
    connect(m_whenDone, &WhenDone::quitRequested, this, &Tfrm_index::quitProgram);
    // After the schedule applies an hour, the switch is refreshed and a full pass is requested so
    // that speedAfterPass sees the new state; a partial failure only shows in the caption.
    connect(m_schedule, &Schedule::applied, this, [this](HourState, bool failed) {
        UpdateSpeedSwitch();
        m_service.wantFullPass();
        if (failed)
            setCaption(tr("Velmo2 计划未能全部执行"));
    });

    // Beside the bottom row, under the links: the only free place of the
    // fixed window that every tab shares.
    btn_speed = new QToolButton(this);
    btn_speed->setObjectName(QStringLiteral("btn_speed"));
    btn_speed->setCheckable(true);
    btn_speed->setText(tr("限速"));
    btn_speed->setPopupMode(QToolButton::MenuButtonPopup);
    // Reached by Tab, not taken by a click: the list keeps the focus.
    btn_speed->setFocusPolicy(Qt::TabFocus);
    speedMenu = new QMenu(btn_speed);
    speedMenu->setObjectName(QStringLiteral("speedMenu"));
    speedMenu->setToolTipsVisible(true);
    btn_speed->setMenu(speedMenu);
    connect(speedMenu, &QMenu::aboutToShow, this, &Tfrm_index::FillSpeedMenu);
    // clicked carries the check the button has already taken, and SetSpeedLimited may undo it.
    connect(btn_speed, &QToolButton::clicked, this, [this](bool on) { SetSpeedLimited(on); });
    // Only the check is set here; the text and tooltip stay plain until UpdateSpeedSwitch runs.
    btn_speed->setChecked(SpeedControl::limitChosen());
}

// Turns the global limit on or off at the engine and resynchronises the button on every path,
// because the click flipped its check before the service answered.
void Tfrm_index::SetSpeedLimited(bool on)
{
    // A limit of nothing would change nothing: the user sets one first, and
    // the switch turns on once there is one.
    if (on && SpeedControl::profile() == SpeedLimits{}) {
        btn_speed->setChecked(false);
        ShowLimitSettings();
        // Stop if the dialog was cancelled or left an empty profile, or if the limit is already
        // chosen; otherwise fall through with on still true.
        if (SpeedControl::profile() == SpeedLimits{} || SpeedControl::limitChosen())
            return;
    }
    // With no engine, the check goes back to the stored choice, undoing the click.
    if (!m_service.engine().isLive()) {
        btn_speed->setChecked(SpeedControl::limitChosen());
        ShowMessage(tr("下载服务未运行，无法切换限速"), MsgWarning);
        return;
    }
    if (!m_service.speed().setLimited(on))
        ShowMessage(on ? tr("下载服务未接受限速设置") : tr("下载服务未能恢复原来的速度上限"),
                    MsgError);
    UpdateSpeedSwitch();
}

// The check follows the stored choice even with the engine down; the limits in force are read only
// from a live engine, and without them the label is plain and the tooltip has no figures.
void Tfrm_index::UpdateSpeedSwitch()
{
    const bool chosen = SpeedControl::limitChosen();
    btn_speed->setChecked(chosen);
    const std::optional<SpeedLimits> inForce =
        m_service.engine().isLive() ? m_service.speed().globalLimits() : std::nullopt;
    QString text = tr("限速");
    QString tip = chosen ? tr("限速已开启") : tr("正常速度 (点击开启限速)");
    if (inForce) {
        // When the limit is chosen, the label gains the download limit in force, or a
        // not-in-effect note when that limit is 0.
        if (chosen)
            text += QLatin1Char(' ') +
                    (inForce->download > 0 ? SpeedText(inForce->download) : tr("未生效"));
        tip += tr("\n当前上限：下载 %1，上传 %2")
                   .arg(SpeedText(inForce->download), SpeedText(inForce->upload));
    }
    btn_speed->setText(text);
    btn_speed->setToolTip(tip);
}

void Tfrm_index::ShowLimitSettings()
{
    SpeedLimitDialog dialog(tr("限速设置"), tr("开启“限速”时使用的速度上限；0 表示不限。"),
                            SpeedControl::profile(), true, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The profile is stored even while the switch is off; it reaches the engine here only if the
    // limit is chosen and the engine is live.
    SpeedControl::setProfile(dialog.limits());
    if (SpeedControl::limitChosen() && m_service.engine().isLive() && !m_service.speed().reapply())
        ShowMessage(tr("下载服务未接受限速设置"), MsgError);
    UpdateSpeedSwitch();
}

void Tfrm_index::ShowScheduleDialog()
{
    ScheduleDialog dialog(m_schedule->plan(), m_schedule->isOn(), SpeedControl::profile(), this);
    // Nothing changes unless the dialog is accepted; then the plan and its on/off state are set
    // together.
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_schedule->setPlan(dialog.plan(), dialog.isOn());
    UpdateSpeedSwitch();
}

void Tfrm_index::ShowDownloadLimitDialog(const QString &gid)
{
    // The current limits are read first so the dialog opens with them; if the read fails, an error
    // is shown and no dialog opens.
    const std::optional<SpeedLimits> limits = m_service.speed().downloadLimits(gid);
    if (!limits) {
        ShowMessage(tr("无法读取该下载的速度上限"), MsgError);
        return;
    }
    const bool torrent = DownloadKinds.value(gid).torrent;
    SpeedLimitDialog dialog(tr("限制速度"), tr("只对这个下载生效；0 表示不限。"), *limits, torrent,
                            this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!m_service.speed().setDownloadLimits(gid, dialog.limits()))
        ShowMessage(tr("下载服务未接受该下载的速度上限"), MsgError);
}

// Rebuilt on every aboutToShow, so checks and enabled states match the helpers at the moment of
// opening.
void Tfrm_index::FillSpeedMenu()
{
    speedMenu->clear();
    // clear() leaves the submenus of the last opening behind.
    qDeleteAll(speedMenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
    speedMenu->addAction(tr("限速设置…"), this, &Tfrm_index::ShowLimitSettings);
    speedMenu->addAction(tr("计划…"), this, &Tfrm_index::ShowScheduleDialog);
    speedMenu->addSeparator();
    QMenu *after = speedMenu->addMenu(tr("全部完成后"));
    after->setObjectName(QStringLiteral("whenDoneMenu"));
    FillWhenDoneMenu(after);
    const QString unavailable = m_power->unavailableReason();
    QAction *inhibit = speedMenu->addAction(tr("下载时阻止系统休眠"));
    inhibit->setCheckable(true);
    inhibit->setChecked(m_whenDone->inhibitsSleep());
    // A non-empty reason means the power actions are unavailable, so the entry is disabled and
    // explains why.
    if (!unavailable.isEmpty()) {
        inhibit->setEnabled(false);
        inhibit->setToolTip(unavailable);
    }
    // The signal is connected after setChecked, so building the menu does not call
    // setInhibitsSleep.
    connect(inhibit, &QAction::toggled, this,
            [this](bool on) { m_whenDone->setInhibitsSleep(on); });
}

void Tfrm_index::FillWhenDoneMenu(QMenu *after)
{
    after->setToolTipsVisible(true);
    // The group is owned by the submenu, makes the four choices exclusive and is deleted along
    // with it.
    auto *choices = new QActionGroup(after);
    const QString unavailable = m_power->unavailableReason();
    for (const WhenDone::Action action : {WhenDone::Action::Nothing, WhenDone::Action::Quit,
                                          WhenDone::Action::Suspend, WhenDone::Action::PowerOff}) {
        QAction *entry = after->addAction(WhenDoneActionName(action));
        entry->setCheckable(true);
        entry->setChecked(m_whenDone->action() == action);
        choices->addAction(entry);
        const bool needsLogind =
            action == WhenDone::Action::Suspend || action == WhenDone::Action::PowerOff;
        // Quit needs no power action, so only suspend and power off are disabled when power is
        // unavailable.
        if (needsLogind && !unavailable.isEmpty()) {
            entry->setEnabled(false);
            entry->setToolTip(unavailable);
        }
        connect(entry, &QAction::triggered, this,
                [this, action] { m_whenDone->setAction(action); });
    }
}

void Tfrm_index::speedAfterPass(const DownloadService::Pass &pass)
{
    // A failed pass changes nothing here.
    if (!pass.failure.isEmpty())
        return;
    if (!pass.live) {
        // The engine that comes back (or the next one) gets the limit again.
        m_speedApplied = false;
        m_whenDone->engineGone();
        return;
    }
    // The first live pass after start, or after the engine went away, reapplies the global limit,
    // makes the schedule forget what it applied and apply the current hour again, then refreshes
    // the switch.
    if (!m_speedApplied) {
        m_speedApplied = true;
        m_service.speed().reapply();
        m_schedule->forgetApplied();
        m_schedule->applyNow();
        UpdateSpeedSwitch();
    }
    if (pass.unchanged)
        return;
    // Active and waiting downloads are passed as one count, paused ones apart, together with
    // whether the engine is local.
    m_whenDone->observe(pass.counts.of[StateCounts::Active] + pass.counts.of[StateCounts::Waiting],
                        pass.counts.of[StateCounts::Paused], m_service.engine().isLocal());
}
