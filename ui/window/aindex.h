#pragma once

#include "service/DownloadService.h"
#include "sys/Json.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <vector>

class ClipboardWatch;
class DownloadDetailsWindow;
class HistoryWindow;
class DownloadListModel;
class DownloadListProxy;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QToolButton;
class FavouritesTab;
class ForwardingReceiver;
class LinkPanel;
class OptionsTab;
class ProcessTab;
class QLabel;
class QMimeData;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class RefreshJob;
class SpeedGraph;
class TrayIcon;
class Schedule;
class QToolButton;
class WhenDone;
namespace platform {
class DesktopNotifications;
class Power;
} // namespace platform

// The program's only window: four tabs on the left (downloads, options,
// connections, favourites), the refresh cycle of the download list, the
// service and status buttons, and the ways items arrive from outside.
class Tfrm_index : public QWidget
{
    Q_OBJECT
public:
    // arguments: the program's command line (argument 0 the program, 1 the verb).
    Tfrm_index(DownloadService &service, const QStringList &arguments, QWidget *parent = nullptr);
    ~Tfrm_index() override;

    // The rows of the download list and the rows of the process tab.
    ListRows DatalistJson;
    // What the window reads of a download beyond its row. The engine's status
    // objects stay with the pass that read them: kept for every download they
    // would take more of the window's memory than everything else together.
    struct DownloadKind
    {
        bool torrent = false;
        bool withMetadata = false; // a torrent whose files are known
    };
    QHash<QString, DownloadKind> DownloadKinds;
    JsonNode ProcelistJson;

    QTabWidget *cxpg_index = nullptr;
    QWidget *cst_downlist = nullptr;
    QWidget *cst_conf = nullptr;
    QWidget *cst_presslist = nullptr;
    QWidget *cst_Histlist = nullptr;
    QTableView *lv_downlist = nullptr;
    // How to begin, over the list while it is empty.
    QLabel *emptyHint = nullptr;
    DownloadListModel *downlistModel = nullptr;
    // What the view shows of the model: filtered by state and name, sorted.
    DownloadListProxy *downlistProxy = nullptr;
    // The state filter (全部, 下载中, ...) with its counts, and the name search.
    QButtonGroup *stateFilter = nullptr;
    // The categories with their counts, shown while categories are on.
    QComboBox *categoryFilter = nullptr;
    QStringList m_categoryNames; // what its items were made for
    StateCounts m_counts; // of the last pass, for the filter buttons
    QLineEdit *txt_search = nullptr;
    QPushButton *btn_Add = nullptr;
    QLabel *rzclcksts1 = nullptr;
    QLabel *txt_list = nullptr;
    QPushButton *btn_admin = nullptr;
    QPushButton *btn1 = nullptr;
    // The history of every download, beside the search.
    QPushButton *btn_history = nullptr;
    // The settings that are not about downloads: the engine's place, the
    // clipboard, closing, the language and the skin (statusMenu).
    QToolButton *btn_more = nullptr;
    // The quick limit's switch; its menu holds the limit's settings, the
    // schedule and what to do when all is done.
    QToolButton *btn_speed = nullptr;
    QMenu *speedMenu = nullptr;
    LinkPanel *pnl1 = nullptr;
    QMenu *pmeun = nullptr;
    OptionsTab *optionsTab = nullptr;
    ProcessTab *processTab = nullptr;
    FavouritesTab *favouritesTab = nullptr;

    quint64 Handle() const { return m_handle; }

    // One pass of the refresh cycle (worker thread), and its UI half.
    void DownlistRefresh();
    void ShowPass(DownloadService::Pass &pass);
    // A pass of the active downloads alone: their rows are replaced in place.
    bool showLeadingRows(DownloadService::Pass &pass);
    // The UI half for an engine answer R read on this thread (the status
    // objects are taken out of R rather than copied).
    void DownlistRebuild(JsonNode &R);
    // Adds the items in one batch and says what was added and what could not be.
    void AddForwardedItems(const JsonNode &Items);
    // Browser items whose name and size match a paused or failed download of
    // the list: the user may give that download the new link instead (the
    // item then leaves the list).
    void offerNewLinks(JsonNode &list);
    // later: the box is queued (the caller holds up the refresh worker).
    void showAddOutcome(const DownloadService::Outcome &outcome, bool later);
    // Asks about the items held back as already there, and adds those the
    // user wants again; "显示已有的" selects the row, or shows the file.
    void askAboutPresent(const DownloadService::PresentQuestion &question);
    // A forwarded record: dwData, cbData and the UTF-16LE text.
    void ReceiveForwardedRecord(const QByteArray &record);
    // The media dialog for a web page: its video or audio chosen and added.
    void openMedia(const QString &page);
    void DropFiles(const QStringList &paths);

    void PopupMenuCommand(const QString &name);
    // A download the menu's commands act on.
    struct ListPick
    {
        QString gid;
        QString name;
        QString status;
    };
    // The entries of the download list's menu for picks (none: the list itself).
    JsonNode DownloadMenuEntries(const std::vector<ListPick> &picks);
    // Rows dragged within the list's queued rows move in the engine's queue.
    void buildQueueDragging();
    // The drop of dragged rows at a point of the list's viewport; false when
    // nothing can go there.
    bool dropQueuedRows(const QMimeData &data, const QPoint &position, bool dropNow);
    // A torrent download whose selection the engine can still change.
    bool canChooseFiles(const ListPick &pick) const;
    // The picks "重新下载" applies to: failed or removed, or kept by the record alone.
    DownloadService::Picks retriablePicks(const std::vector<ListPick> &picks) const;
    JsonNode DownloadMenuEntries(const QString &gid, const QString &status);
    // The selected rows of the view, in the list's order.
    std::vector<ListPick> selectedPicks() const;
    // The commands act on picks from now on (the menu takes the selection when it opens).
    void pickForMenu(const std::vector<ListPick> &picks);
    // The sort of the list: a column and its order; column -1 is the engine's order.
    void sortList(int column, Qt::SortOrder order);
    void ShowCounts(const StateCounts &counts);
    // The categories of the pass (none: categories are off) with their counts.
    void ShowCategories(const QStringList &names, const StateCounts &counts);
    // The menu for the download at row (-1: none), opened at globalPosition.
    void ShowDownloadMenu(int row, const QPoint &globalPosition);
    // The details window of a download: one per download, raised when open.
    void ShowDownloadInfo(const QString &gid);
    // The history of every recorded download (one window, raised when open).
    void ShowHistoryWindow();
    QPointer<HistoryWindow> historyWindow;
    DownloadDetailsWindow *detailsWindow(const QString &gid) const;
    // "选择文件…": the files of a torrent download, chosen in a dialog.
    void ChooseFiles(const QString &gid);
    // "更换链接…": the download fetched from link; a paused one that took the
    // link in place goes on when resume, and is said to wait otherwise.
    void ReplaceLink(const QString &gid, const QString &link, bool resume);
    // A double-click or Enter on a row: its files when it waits for that
    // choice, its details otherwise.
    void OpenDownload(int sourceRow);

    void btn_AddClick();
    // What the add dialog sends on "确认": links one per line, a torrent, a folder.
    void AddDownloads(const QString &links, const QString &torrent, const QString &folder,
                      const QString &selectFile = QString(), bool chooseMagnetFiles = false);
    // The same with the options of "更多选项" and the dialog's folder choice.
    void AddDownloads(const DownloadService::DialogAddition &addition);
    void btn_adminClick();
    void btn1Click();
    // The status report text (without showing it).
    QString StatusReport() { return m_service.statusReport(); }
    void UpdateServiceButton();

    // The engine in use: the local one, or one on another machine ("远程服务").
    void ShowRemoteEngineDialog();
    void SwitchToRemote(const QString &url, const QString &secret);
    void SwitchToLocal();
    // A later start's "--local" ("local") or "--remote=URL" (the address);
    // that start has recorded the choice and any secret it was given.
    void ApplyEngineChoice(const QString &choice);
    // The "更多" menu; also the service and status buttons' context menu.
    QMenu *statusMenu = nullptr;
    void ShowStatusMenu(const QPoint &globalPosition);
    void FillStatusMenu();
    bool remoteAnswered() const { return m_remoteLive; }
    DownloadService &service() { return m_service; }
    ClipboardWatch *clipboardWatch() const { return m_clipboardWatch; }

    // Speed and power (ui/window/aindex_speed.cpp).
    void SetSpeedLimited(bool on);
    void ShowLimitSettings();
    void ShowScheduleDialog();
    void ShowDownloadLimitDialog(const QString &gid);
    // Reads the global limits back from the engine and shows them on the switch.
    void UpdateSpeedSwitch();
    // Fills the menu for the moment it opens (what logind offers is asked then).
    void FillSpeedMenu();
    Schedule &schedule() { return *m_schedule; }
    WhenDone &whenDone() { return *m_whenDone; }
    platform::Power &power() { return *m_power; }

    // The desktop's side (ui/window/aindex_desktop.cpp): the tray, when the
    // desktop has one, and the graph of the program's speed behind the totals.
    TrayIcon *tray() const { return m_tray; }
    SpeedGraph *speedGraph = nullptr;
    // The entries of "全部完成后" in a menu (the speed switch's, the tray's).
    void FillWhenDoneMenu(QMenu *after);
    // Quits even when closing the window would keep the program in the tray.
    void quitProgram();

    QDateTime lastRefreshTime() const
    {
        return m_lastRefreshMs ? QDateTime::fromMSecsSinceEpoch(m_lastRefreshMs) : QDateTime();
    }
    QString selectedGid() const { return m_selectedGid; }
    void selectGidForMenu(const QString &gid, const QString &status);
    bool refreshScheduled() const;
    RefreshJob *refreshJob() const { return m_refresh; }

protected:
    void closeEvent(QCloseEvent *event) override;
    // What closing does, asked the first time: false keeps the window open.
    bool settleClosing(QCloseEvent *event);
    // Hidden in the tray: told once that the downloads go on.
    void hideInTray();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate(const QStringList &arguments);
    void FormDestroy();
    void buildControls();
    // The tabs fill the window; the links and the speed switch keep to its left edge.
    void layOutPages();
    void startJob();
    void cst_downlistShow();
    void startForwardChannel();
    void runMenuCommand(const QString &name);
    void serviceClick();
    // The add dialog, with text (the clipboard's) in its link box or read as a command.
    void addClick(const QString &text = QString());
    void bringToFront();
    // A desktop notification for a download that finished or failed.
    void AnnounceFinished(const FinishedDownload &download);
    void setCaption(const QString &caption);
    void buildEmptyHint();
    void buildListSorting();
    void buildListFinding();
    void buildListKeys();
    // The selected downloads by gid, kept over a rebuild that moves them to other rows.
    QStringList selectedGids() const;
    void reselect(const QStringList &gids, const QString &current);
    // Space: pauses the selected downloads that run, or resumes them when none does.
    void toggleSelected();
    void runBatchCommand(const QString &name);
    QString selectedRowCell(int column) const;

    void buildSpeedControls();
    void buildTray();
    // The totals line, the caption's speed, the graph and the tray after a pass.
    void showTotals(const DownloadService::Pass &pass);
    // No engine: the counts of the rows shown, no totals, no speed anywhere.
    void showStopped();
    // The list while no engine answers: the rows shown, none of them running,
    // and the record's rows (from a pass) the list did not show.
    void showStoppedList(const ListRows &recordRows);
    // The caption while no engine answers, in words; error: what the engine
    // call said, read for a refused secret alone.
    void showStoppedCaption(const JsonNode &error = JsonNode());
    // The question before the engine is stopped, with what it stops.
    QString stopQuestion() const;
    // After a pass: the engine that just answered gets the limit and the
    // schedule's state; the list's states go to "when done".
    void speedAfterPass(const DownloadService::Pass &pass);

    DownloadService &m_service;
    platform::Power *m_power = nullptr;
    Schedule *m_schedule = nullptr;
    WhenDone *m_whenDone = nullptr;
    bool m_speedApplied = false;
    RefreshJob *m_refresh = nullptr;
    platform::DesktopNotifications *m_notifications = nullptr;
    ForwardingReceiver *m_forwardReceiver = nullptr;
    ClipboardWatch *m_clipboardWatch = nullptr;
    quint64 m_handle = 0;
    qint64 m_lastRefreshMs = 0;
    QString m_selectedGid;
    QHash<QString, QPointer<DownloadDetailsWindow>> m_detailWindows;
    QString m_selectedStatus;
    std::vector<ListPick> m_picks;
    bool m_downlistShown = false;
    // The last refresh reached the remote engine.
    bool m_remoteLive = false;
    // Empties the lists of the engine left and reloads its options.
    void engineChanged();
    bool m_destroyed = false;
    TrayIcon *m_tray = nullptr;
    bool m_quitting = false;
    // Between the user's yes to stopping the engine and the engine's end.
    bool m_stoppingEngine = false;
    // The rows shown are the stopped list, and their counts.
    bool m_listStopped = false;
    StateCounts m_stoppedCounts;
    // Downloads running or queued at the last pass that found the engine.
    int m_runningDownloads = 0;
};
