#pragma once

#include "sys/Json.h"
#include "ui/FinishWatch.h"

#include <QDateTime>
#include <QWidget>
#include <atomic>

class ClipboardWatch;
class DownloadListModel;
class FavouritesTab;
class LinkPanel;
class OptionsTab;
class ProcessTab;
class QLabel;
class QLocalServer;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class RefreshJob;
struct RemoteEngine;
class tRunExec;
namespace platform {
class DesktopNotifications;
}

// The program's only window: four tabs on the left (downloads, options,
// connections, favourites), the refresh cycle of the download list, the
// service and status buttons, and the ways items arrive from outside.
class Tfrm_index : public QWidget
{
    Q_OBJECT
public:
    // arguments: the program's command line (argument 0 the program, 1 the verb).
    Tfrm_index(tRunExec &runExec, const QStringList &arguments, QWidget *parent = nullptr);
    ~Tfrm_index() override;

    // The rows of the download list, the engine's last status object per gid,
    // and the rows of the process tab.
    JsonNode DatalistJson;
    JsonNode DownDataList;
    JsonNode ProcelistJson;

    QTabWidget *cxpg_index = nullptr;
    QWidget *cst_downlist = nullptr;
    QWidget *cst_conf = nullptr;
    QWidget *cst_presslist = nullptr;
    QWidget *cst_Histlist = nullptr;
    QTableView *lv_downlist = nullptr;
    DownloadListModel *downlistModel = nullptr;
    QPushButton *btn_Add = nullptr;
    QLabel *rzclcksts1 = nullptr;
    QLabel *txt_list = nullptr;
    QPushButton *btn_admin = nullptr;
    QPushButton *btn1 = nullptr;
    LinkPanel *pnl1 = nullptr;
    QMenu *pmeun = nullptr;
    OptionsTab *optionsTab = nullptr;
    ProcessTab *processTab = nullptr;
    FavouritesTab *favouritesTab = nullptr;

    // Name of the local socket a forwarding instance sends its items to.
    static QString ForwardChannelName(quint64 handle);
    quint64 Handle() const { return m_handle; }

    // One pass of the refresh cycle (worker thread), and its UI half. The
    // rebuild takes the status objects out of R rather than copying them.
    void DownlistRefresh();
    void DownlistRebuild(JsonNode &R);
    // Adds the items in one batch: links, and existing files as torrents or
    // metalinks. Says what was added and what could not be.
    void AddForwardedItems(const JsonNode &Items);
    // A forwarded record: dwData, cbData and the UTF-16LE text.
    void ReceiveForwardedRecord(const QByteArray &record);
    void DropFiles(const QStringList &paths);

    void PopupMenuCommand(const QString &name);
    // The entries of the download list's menu for the current selection.
    JsonNode DownloadMenuEntries(const QString &gid, const QString &status);
    // The menu for the download at row (-1: none), opened at globalPosition.
    void ShowDownloadMenu(int row, const QPoint &globalPosition);
    void ShowDownloadInfo(const QString &gid);

    void btn_AddClick();
    // What the add dialog sends on "确认": links one per line, a torrent, a folder.
    void AddDownloads(const QString &links, const QString &torrent, const QString &folder);
    void btn_adminClick();
    void btn1Click();
    // The status report text (without showing it).
    QString StatusReport();
    void UpdateServiceButton();

    // The engine in use: the local one, or one on another machine ("远程服务").
    void ShowRemoteEngineDialog();
    void SwitchToRemote(const QString &url, const QString &secret);
    void SwitchToLocal();
    // A later start's "--local" ("local") or "--remote=URL" (the address);
    // that start has recorded the choice and any secret it was given.
    void ApplyEngineChoice(const QString &choice);
    // The status button's context menu, which offers the dialog.
    QMenu *statusMenu = nullptr;
    void ShowStatusMenu(const QPoint &globalPosition);
    bool remoteAnswered() const { return m_remoteLive; }
    ClipboardWatch *clipboardWatch() const { return m_clipboardWatch; }

    QDateTime lastRefreshTime() const { return m_lastRefresh; }
    QString selectedGid() const { return m_selectedGid; }
    void selectGidForMenu(const QString &gid, const QString &status);
    bool refreshScheduled() const;
    RefreshJob *refreshJob() const { return m_refresh; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    void FormDestroy();
    void buildControls();
    void startJob();
    void cst_downlistShow();
    void startForwardChannel();
    void addItems(const JsonNode &Items);
    // The gids of one addition's answer (a metalink's is a list).
    static QStringList gidsOf(const JsonNode &answer);
    // source copied into the program's torrent store (an existing copy of
    // that name is kept); its path there, "" when the store cannot be made.
    QString keepTorrentCopy(const QString &source);
    void runMenuCommand(const QString &name);
    void serviceClick();
    // The worker's half of a refresh: the engine's lists, "Live" and "Err".
    void refreshPass(JsonNode &result);
    void addClick();
    void addFromDialog(const QString &links, const QString &torrent, const QString &folder);
    // Appends items to the list waiting for the next refresh, renumbered.
    void appendWaitingItems(const JsonNode &items);
    void bringToFront();
    // A desktop notification for a download that finished or failed.
    void AnnounceFinished(const FinishedDownload &download);
    void setCaption(const QString &caption);
    // The folder of new downloads when none was remembered.
    QString fallbackFolder();
    QString selectedRowCell(int column) const;

    tRunExec &m_runExec;
    // The next refresh reads the engine's answer even when it is unchanged:
    // the rows were emptied, or an engine call of the rebuild is to be retried.
    std::atomic<bool> m_fullPassWanted{true};
    // Refresh worker only: the fingerprint of the last answer it read.
    QByteArray m_lastReplyDigest;
    RefreshJob *m_refresh = nullptr;
    platform::DesktopNotifications *m_notifications = nullptr;
    FinishWatch m_finishWatch;
    QLocalServer *m_forwardServer = nullptr;
    ClipboardWatch *m_clipboardWatch = nullptr;
    quint64 m_handle = 0;
    QDateTime m_lastRefresh;
    QString m_selectedGid;
    QString m_selectedStatus;
    bool m_downlistShown = false;
    // The last refresh reached the remote engine.
    bool m_remoteLive = false;
    // Takes the engine choice remembered in the settings store.
    void restoreEngineChoice();
    QString remoteStatusReport(const RemoteEngine &remote);
    // Empties the lists of the engine left and reloads its options.
    void engineChanged();
    // The folder of new downloads on the engine in use.
    QString downloadFolder();
    void rememberDownloadFolder(const QString &folder);
    bool m_destroyed = false;
};
