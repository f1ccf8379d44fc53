// The window on the desktop: its tray icon, and the totals of a pass as the
// totals line, the caption's speed, the speed graph and the tray show them.
#include "ui/window/aindex.h"

#include "platform/Taskbar.h"
#include "sys/AppState.h"
#include "sys/Fun.h"
#include "ui/graph/SpeedGraph.h"
#include "ui/tray/TrayIcon.h"
#include "ui/window/RateText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QToolButton>

void Tfrm_index::buildTray()
{
    // No tray on this desktop: no icon, and closing the window quits as ever.
    if (!TrayIcon::available())
        return;
    TrayIcon::Commands commands;
    commands.pauseAll = [this] { PopupMenuCommand(QStringLiteral("itemPauseAll")); };
    commands.resumeAll = [this] { PopupMenuCommand(QStringLiteral("itemResumeAll")); };
    commands.setLimited = [this](bool on) { SetSpeedLimited(on); };
    commands.limited = [this] { return btn_speed->isChecked(); };
    commands.fillWhenDone = [this](QMenu *menu) { FillWhenDoneMenu(menu); };
    commands.quit = [this] { quitProgram(); };
    commands.showHistory = [this] { ShowHistoryWindow(); };
    m_tray = new TrayIcon(*this, std::move(commands), this);
    // With the window hidden in the tray, a box closing is not the end:
    // the program ends through its window (closeEvent) alone.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void Tfrm_index::quitProgram()
{
    m_quitting = true;
    close();
}

void Tfrm_index::showTotals(const DownloadService::Pass &pass)
{
    const QString totals = tr("速度:%1 总大小:%2 已下载:%3")
                               .arg(RateText(pass.speedSum), SizeText(2, pass.sizeSum),
                                    SizeText(2, pass.completedSum));
    if (txt_list->text() != totals)
        txt_list->setText(totals);
    const QString tip =
        tr("下载 %1  上传 %2").arg(RateText(pass.speedSum), RateText(pass.uploadSum));
    if (txt_list->toolTip() != tip)
        txt_list->setToolTip(tip);
    speedGraph->addSpeeds(pass.speedSum, pass.uploadSum);
    if (m_tray)
        m_tray->showSpeeds(pass.speedSum, pass.uploadSum, pass.counts.of[StateCounts::Active]);

    const qint64 total = std::max<qint64>(pass.progressTotal, 0);
    const qint64 position = std::max<qint64>(pass.completedSum, 0);
    const bool progressOn = total != 0 && position != total;
    platform::setTaskbarProgress(total > 0 ? double(position) / double(total) : 0.0, progressOn);
}

void Tfrm_index::showStopped()
{
    ShowCounts(m_stoppedCounts);
    ShowCategories(m_categoryNames, m_stoppedCounts);
    const QString stopped = m_stoppingEngine ? tr("下载服务正在停止…") : tr("下载服务未运行");
    if (m_service.engine().isLocal() && txt_list->text() != stopped)
        txt_list->setText(stopped);
    if (!txt_list->toolTip().isEmpty())
        txt_list->setToolTip(QString());
    speedGraph->addSpeeds(0, 0);
    if (m_tray)
        m_tray->showSpeeds(0, 0, -1);
    platform::setTaskbarProgress(0.0, false);
}
