/*
 * Builds the tray icon and its menu around the window and the callbacks it hands in; each entry
 * does nothing when its callback is empty. The limit and keep checkmarks are read again each time
 * the menu opens, because the window or the settings can change them elsewhere. The keep setting
 * is written as "1" or "0" under "CloseToTray", the same key ClosingChoice reads as KeepInTrayKey.
 */
#include "ui/tray/TrayIcon.h"

#include "store/SettingsStore.h"
#include "ui/window/RateText.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

const QString KeepKey = QStringLiteral("CloseToTray");

} // namespace

TrayIcon::TrayIcon(QWidget &window, Commands commands, QObject *parent)
    : QObject(parent), m_window(window), m_commands(std::move(commands))
{
    m_icon = new QSystemTrayIcon(QIcon(QStringLiteral(":/icons/app/velmo2.png")), this);
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    // The menu is parented to the window, so Qt deletes it with the window and not with this
    // object.
    m_menu = new QMenu(&window);
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_menu->addAction(tr("显示主窗口"), this, &TrayIcon::showWindow);
    m_menu->addAction(tr("下载历史…"), this, [this] {
        if (m_commands.showHistory)
            m_commands.showHistory();
    });
    m_menu->addSeparator();
    m_menu->addAction(tr("全部暂停"), this, [this] {
        if (m_commands.pauseAll)
            m_commands.pauseAll();
    });
    m_menu->addAction(tr("全部开始"), this, [this] {
        if (m_commands.resumeAll)
            m_commands.resumeAll();
    });
    m_limit = m_menu->addAction(tr("限速"));
    m_limit->setCheckable(true);
    connect(m_limit, &QAction::triggered, this, [this](bool on) {
        if (m_commands.setLimited)
            m_commands.setLimited(on);
        // The window may have refused (no limit set yet, no engine).
        if (m_commands.limited)
            m_limit->setChecked(m_commands.limited());
    });
    m_whenDone = m_menu->addMenu(tr("全部完成后…"));
    m_whenDone->setObjectName(QStringLiteral("trayWhenDone"));
    // The submenu is cleared before each fill, so entries from the last opening do not pile up.
    connect(m_whenDone, &QMenu::aboutToShow, this, [this] {
        m_whenDone->clear();
        if (m_commands.fillWhenDone)
            m_commands.fillWhenDone(m_whenDone);
    });
    m_menu->addSeparator();
    m_keep = m_menu->addAction(tr("关闭窗口时留在托盘"));
    m_keep->setCheckable(true);
    m_keep->setChecked(keepsRunningOnClose());
    // Because this uses toggled, the refresh on opening also fires it when the value changes, and
    // it then writes back the value just read.
    connect(m_keep, &QAction::toggled, this, [](bool on) { setKeepsRunningOnClose(on); });
    m_menu->addSeparator();
    m_menu->addAction(tr("退出"), this, [this] {
        if (m_commands.quit)
            m_commands.quit();
    });
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        if (m_commands.limited)
            m_limit->setChecked(m_commands.limited());
        m_keep->setChecked(keepsRunningOnClose());
    });
    // The when-done submenu has entries before it first opens (a tray over
    // D-Bus lists them ahead).
    if (m_commands.fillWhenDone)
        m_commands.fillWhenDone(m_whenDone);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only a plain click toggles the window; double, middle and context clicks do
                // nothing here.
                if (reason == QSystemTrayIcon::Trigger)
                    toggleWindow();
            });
    // A running count of -1 sets the engine-not-running tooltip until the window feeds its first
    // pass.
    showSpeeds(0, 0, -1);
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    m_icon->hide();
}

bool TrayIcon::available()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::keepsRunningOnClose()
{
    return ReadSetting(KeepKey) == QLatin1String("1");
}

void TrayIcon::setKeepsRunningOnClose(bool on)
{
    GetOrSet(KeepKey, on ? QStringLiteral("1") : QStringLiteral("0"));
}

void TrayIcon::showSpeeds(qint64 down, qint64 up, int running)
{
    const QString tip = running < 0
                            ? tr("Velmo2\n下载服务未运行")
                            : tr("Velmo2\n下载 %1  上传 %2\n%n 个下载进行中", nullptr, running)
                                  .arg(RateText(down), RateText(up));
    // With equal text there is no setToolTip call and no count, so a pass with unchanged speeds
    // leaves toolTipChanges as it was.
    if (tip == m_tip)
        return;
    m_tip = tip;
    ++m_tipChanges;
    m_icon->setToolTip(tip);
}

void TrayIcon::toggleWindow()
{
    // A minimised window counts as not shown, so the click restores it instead of hiding it.
    if (m_window.isVisible() && !m_window.isMinimized())
        m_window.hide();
    else
        showWindow();
}

void TrayIcon::showWindow()
{
    // show() alone would leave a minimised window minimised.
    if (m_window.isMinimized())
        m_window.showNormal();
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}
