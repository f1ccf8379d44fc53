// Driving an engine on another machine instead of the local one.
#include "ui/window/aindex.h"

#include "rpc/RemoteEngine.h"
#include "store/RemoteSecret.h"
#include "store/SettingsStore.h"
#include "ui/AppearanceMenus.h"
#include "ui/ClipboardWatch.h"
#include "ui/DownloadListModel.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/OptionsTab.h"
#include "ui/RemoteEngineDialog.h"

#include "service/torrents/TrackerSubscription.h"
#include "ui/TrackerDialog.h"
#include "ui/tray/TrayIcon.h"
#include "ui/window/ClosingChoice.h"

#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

void Tfrm_index::ShowStatusMenu(const QPoint &globalPosition)
{
    // Filled as it opens (aboutToShow).
    statusMenu->popup(globalPosition);
}

void Tfrm_index::FillStatusMenu()
{
    // The menu is rebuilt on every opening, so the checked states and the optional entries follow
    // the current settings and engine.
    statusMenu->clear();
    // The submenus of the last opening go with their entries.
    qDeleteAll(statusMenu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly));
    QAction *history = statusMenu->addAction(tr("下载历史…"));
    history->setObjectName(QStringLiteral("historyAction"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(history, &QAction::triggered, this, &Tfrm_index::ShowHistoryWindow);
    statusMenu->addSeparator();
    QAction *remote = statusMenu->addAction(IcoSam(8), tr("远程服务..."));
    remote->setObjectName(QStringLiteral("remoteEngineAction"));
    connect(remote, &QAction::triggered, this, &Tfrm_index::ShowRemoteEngineDialog);
    // The tracker entry appears only when a TrackerSubscription child with that object name
    // exists. The dialog runs modally on the subscription the lambda captured.
    if (auto *trackers = findChild<TrackerSubscription *>(QStringLiteral("trackerSubscription"))) {
        QAction *subscription = statusMenu->addAction(tr("Tracker 订阅…"));
        subscription->setObjectName(QStringLiteral("trackerSubscriptionAction"));
        connect(subscription, &QAction::triggered, this, [this, trackers] {
            TrackerDialog dialog(*trackers, this);
            dialog.exec();
        });
    }
    QAction *watch = statusMenu->addAction(tr("监视剪贴板"));
    watch->setObjectName(QStringLiteral("clipboardWatchAction"));
    watch->setCheckable(true);
    watch->setChecked(m_clipboardWatch->isOn());
    // Toggling the entry goes straight to ClipboardWatch::setOn.
    connect(watch, &QAction::toggled, m_clipboardWatch, &ClipboardWatch::setOn);
    // Only an engine that can be started and stopped here gets the stop-on-quit entry.
    if (m_service.engine().canStartStop()) {
        QAction *stopOnQuit = statusMenu->addAction(tr("退出时停止下载服务"));
        stopOnQuit->setObjectName(QStringLiteral("stopOnQuitAction"));
        stopOnQuit->setCheckable(true);
        stopOnQuit->setChecked(ClosingChoice::stopsEngineOnQuit());
        connect(stopOnQuit, &QAction::toggled, this,
                [](bool on) { ClosingChoice::setStopsEngineOnQuit(on); });
    }
    // This entry appears only when a tray icon exists.
    if (m_tray) {
        QAction *keep = statusMenu->addAction(tr("关闭窗口时留在托盘"));
        keep->setObjectName(QStringLiteral("keepInTrayAction"));
        keep->setCheckable(true);
        keep->setChecked(TrayIcon::keepsRunningOnClose());
        connect(keep, &QAction::toggled, this,
                [](bool on) { TrayIcon::setKeepsRunningOnClose(on); });
    }
    statusMenu->addSeparator();
    AddLanguageMenu(statusMenu);
    AddThemeMenu(statusMenu);
}

void Tfrm_index::ShowRemoteEngineDialog()
{
    RunShowingErrors(tr("远程服务设置失败:\r"), [this] {
        // The URL offered is the current remote engine's, or else the last one used. A stored
        // secret is looked up only for a non-empty URL.
        const std::optional<RemoteEngine> current = CurrentRemoteEngine();
        const QString url = current ? current->Url : LastRemoteUrl();
        SecretPlace place = SecretPlace::Keyring;
        const QString stored = url.isEmpty() ? QString() : LoadRemoteSecret(url, &place);
        // The current engine's secret takes precedence over the stored one.
        const QString secret = current ? current->Secret : stored;
        // kept follows the stored secret only. Nothing stored gives NotKept, even when the current
        // engine has a secret; otherwise it is wherever LoadRemoteSecret reported the secret.
        const RemoteEngineDialog::SecretKept kept = stored.isEmpty() ? RemoteEngineDialog::NotKept
                                                    : place == SecretPlace::SettingsFile
                                                        ? RemoteEngineDialog::InSettingsFile
                                                        : RemoteEngineDialog::InKeyring;
        RemoteEngineDialog dialog(url, secret, kept, current.has_value(), this);
        // exec runs its own event loop, during which the window may be destroyed; in that case
        // nothing more is done.
        if (dialog.exec() != QDialog::Accepted || m_destroyed)
            return;
        // Any other choice changes nothing.
        if (dialog.choice() == RemoteEngineDialog::UseRemote)
            SwitchToRemote(dialog.url(), dialog.secret());
        else if (dialog.choice() == RemoteEngineDialog::UseLocal)
            SwitchToLocal();
    });
}

void Tfrm_index::SwitchToRemote(const QString &url, const QString &secret)
{
    QString reason;
    // An invalid URL leaves the engine as it was and stores no secret.
    if (!IsRemoteEngineUrl(url, &reason)) {
        ShowMessage(tr("远程服务地址无效:\r") + reason, MsgError);
        return;
    }
    // The secret is stored before the switch. The note appears only when the secret is non-empty
    // and went to the settings file, and it does not hold up the switch.
    if (StoreRemoteSecret(url, secret) == SecretPlace::SettingsFile && !secret.isEmpty())
        ShowMessageWithoutWaiting(
            tr("没有可用的桌面密钥环: 远程服务的密钥保存在设置文件中(仅您本人可读)。"));
    m_service.engine().useRemote(url, secret);
    engineChanged();
}

void Tfrm_index::SwitchToLocal()
{
    // Read before useLocal, which makes the engine local.
    const bool wasRemote = !m_service.engine().isLocal();
    m_service.engine().useLocal();
    engineChanged();
    // Back to what a start with the local engine does: start it when none runs.
    if (wasRemote)
        startJob();
}

void Tfrm_index::ApplyEngineChoice(const QString &choice)
{
    // The literal "local" selects the local engine; anything else is taken as a remote URL.
    if (choice == QLatin1String("local")) {
        SwitchToLocal();
        return;
    }
    QString reason;
    if (!IsRemoteEngineUrl(choice, &reason)) {
        ShowMessage(tr("远程服务地址无效:\r") + reason, MsgError);
        return;
    }
    // Unlike SwitchToRemote, the secret comes from the store, and nothing is stored here.
    const QString secret = LoadRemoteSecret(choice);
    m_service.engine().useRemote(choice, secret);
    engineChanged();
    // Asked once the caller is done: a later start waits for its answer.
    if (secret.isEmpty())
        QTimer::singleShot(0, this, &Tfrm_index::ShowRemoteEngineDialog);
}

void Tfrm_index::engineChanged()
{
    // Nothing from the previous engine stays. The engine counts as not live, speed is applied
    // again, and the view is emptied before the rows behind it are cleared.
    m_remoteLive = false;
    m_speedApplied = false;
    m_service.engineChanged();
    downlistModel->setItemCount(0);
    DatalistJson.clear();
    DownloadKinds.clear();
    UpdateServiceButton();
    setCaption(m_service.engine().caption());
    // The options are read again only when their tab is the one shown.
    if (cxpg_index->currentWidget() == cst_conf)
        optionsTab->RefreshOptionList();
}
