// The one-second refresh cycle of the download list: the service reads the
// engine on the worker, the window shows what it found.
#include "ui/window/aindex.h"

#include "engine/Exec.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/Taskbar.h"
#include "service/rows/DownloadRows.h"
#include "sys/AppState.h"
#include "sys/Fun.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "ui/Messages.h"
#include "ui/window/RateText.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

void Tfrm_index::DownlistRefresh()
{
    if (g_closing)
        return;
    DownloadService::Pass pass = m_service.refreshPass();
    if (g_closing)
        return;
    // Runs on the worker thread; the window shows the pass on the UI thread while we wait.
    QMetaObject::invokeMethod(
        this,
        [this, &pass] {
            try {
                ShowPass(pass);
            } catch (const std::exception &e) {
                // The next pass tries again; the details are for the log.
                qWarning("Showing the download list failed: %s", e.what());
                setCaption(tr("Velmo2 暂时无法读取下载列表"));
            }
        },
        Qt::BlockingQueuedConnection);
}

void Tfrm_index::DownlistRebuild(JsonNode &R)
{
    DownloadService::Pass pass = m_service.readAnswer(R);
    ShowPass(pass);
}

void Tfrm_index::ShowPass(DownloadService::Pass &pass)
{
    if (g_closing)
        return;
    speedAfterPass(pass);
    // Outcomes of forwarded items; their boxes must not hold up the worker.
    for (const DownloadService::Outcome &outcome : pass.outcomes)
        showAddOutcome(outcome, true);
    // Kept as a count: a local time would cost a time-zone look-up every second.
    m_lastRefreshMs = QDateTime::currentMSecsSinceEpoch();
    if (!pass.failure.isEmpty()) {
        qWarning("A refresh of the download list failed: %s", qPrintable(pass.failure));
        setCaption(tr("Velmo2 暂时无法读取下载列表"));
        return;
    }
    const EngineInUse &engine = m_service.engine();
    m_remoteLive = !engine.isLocal() && pass.live;
    // While the engine is being stopped its last answers are no news.
    if (!pass.live || m_stoppingEngine) {
        UpdateServiceButton();
        if (pass.stoppedList || !m_listStopped)
            showStoppedList(pass.stoppedList ? pass.rows : ListRows());
        showStopped();
        showStoppedCaption(pass.error);
        return;
    }
    m_runningDownloads =
        pass.counts.of[StateCounts::Active] + pass.counts.of[StateCounts::Waiting];
    if (m_listStopped) {
        // The engine is back: the whole list comes from it again.
        m_listStopped = false;
        if (pass.leadingOnly || pass.unchanged) {
            m_service.wantFullPass();
            return;
        }
    }
    if (pass.unchanged)
        return;

    QString caption = engine.caption();
    if (!engine.isLocal() && btn_admin->toolTip() != tr("远程服务: 已连接"))
        UpdateServiceButton();
    if (pass.leadingOnly && !showLeadingRows(pass))
        return;
    // A full pass knows every download; gone ones are forgotten with it.
    if (!pass.leadingOnly)
        DownloadKinds.clear();
    for (int i = 0; i < pass.statuses.count(); ++i) {
        const JsonNode &status = pass.statuses.at(i);
        const JsonNode *torrent = status.find(QStringLiteral("bittorrent"));
        DownloadKinds.insert(status.name(),
                             {torrent != nullptr, torrent && torrent->find(QStringLiteral("info"))});
    }

    if (!pass.leadingOnly) {
        // The rows the view showed until now; the new ones are compared with them.
        ListRows previous;
        previous.swap(DatalistJson);
        DatalistJson.swap(pass.rows);
        // Rows keep their index, so a selected row stays selected, and the view
        // stays where the user scrolled it, while its download stays on it. When
        // the engine's order moved a selected download to another row (or it went),
        // the selection is cleared first: the view would otherwise select and scroll
        // to a neighbour of a removed row. It is put back by gid afterwards.
        QItemSelectionModel *selection = lv_downlist->selectionModel();
        const int newCount = DatalistJson.count();
        auto gidAt = [&](const ListRows &rows, int row) {
            return row >= 0 && row < rows.count() ? rows.at(row).name() : QString();
        };
        bool moved = false;
        QStringList selectedGids;
        for (const QModelIndex &index : selection->selectedRows()) {
            const int row = downlistProxy->mapToSource(index).row();
            selectedGids << gidAt(previous, row);
            moved = moved || row >= newCount || gidAt(DatalistJson, row) != selectedGids.last();
        }
        const int currentRow = downlistProxy->mapToSource(lv_downlist->currentIndex()).row();
        const QString currentGid = gidAt(previous, currentRow);
        moved = moved || (currentRow >= 0 && gidAt(DatalistJson, currentRow) != currentGid);
        if (moved)
            selection->clear();
        downlistModel->rowsRebuilt(previous);
        if (moved)
            reselect(selectedGids, currentGid);
    }
    ShowCounts(pass.counts);
    ShowCategories(pass.categories, pass.counts);
    // The user looking at the window sees the change there.
    if (!isActiveWindow())
        for (const FinishedDownload &download : pass.finished)
            AnnounceFinished(download);

    showTotals(pass);
    if (pass.speedSum > 0)
        caption += QLatin1Char('-') + RateText(pass.speedSum);
    setCaption(caption);
}

void Tfrm_index::showStoppedList(const ListRows &recordRows)
{
    m_listStopped = true;
    ListRows previous;
    previous.swap(DatalistJson);
    // The rows shown keep their place and sizes; the record adds those the
    // list did not show (a start without the engine).
    auto take = [this](const ListRow &shown) {
        ListRow &row = DatalistJson.child(shown.gid);
        row = shown;
        StopRow(row);
    };
    for (int i = 0; i < previous.count(); ++i)
        take(previous.at(i));
    for (int i = 0; i < recordRows.count(); ++i)
        if (!DatalistJson.find(recordRows.at(i).gid))
            take(recordRows.at(i));
    m_stoppedCounts = StateCounts{};
    for (int i = 0; i < DatalistJson.count(); ++i)
        m_stoppedCounts.count(DatalistJson.at(i).status, DatalistJson.at(i).category);
    downlistModel->rowsRebuilt(previous);
}

void Tfrm_index::showStoppedCaption(const JsonNode &error)
{
    const EngineInUse &engine = m_service.engine();
    // The other machine's engine refused the secret: the one thing the user can mend here.
    const bool refused = error.count() > 0 &&
                         error.toJson(JsonNode::Layout::Compact).contains(QLatin1String("Unauthorized"));
    if (!engine.isLocal() && refused)
        setCaption(tr("Velmo2 远程服务拒绝了密钥 ") + engine.address());
    else if (!engine.isLocal())
        setCaption(tr("Velmo2 远程服务已经停止 ") + engine.address());
    else if (m_stoppingEngine)
        setCaption(tr("Velmo2 正在停止服务…"));
    else if (engine.processRuns())
        setCaption(tr("Velmo2 服务没有响应"));
    else
        setCaption(tr("Velmo2 服务已经停止"));
}

bool Tfrm_index::showLeadingRows(DownloadService::Pass &pass)
{
    // The service sends only the active downloads when they are the ones the
    // list starts with; should the list not hold them (a pass it never
    // showed), the next pass reads everything.
    const int count = pass.rows.count();
    bool same = count <= DatalistJson.count();
    for (int i = 0; same && i < count; ++i)
        same = DatalistJson.at(i).name() == pass.rows.at(i).name();
    if (!same) {
        m_service.wantFullPass();
        return false;
    }
    ListRows previous;
    previous.reserve(count);
    for (int i = 0; i < count; ++i) {
        ListRow &row = DatalistJson.at(i);
        std::swap(previous.child(row.gid), row);
        std::swap(row, pass.rows.at(i));
    }
    downlistModel->leadingRowsChanged(previous, count);
    return true;
}

void Tfrm_index::AnnounceFinished(const FinishedDownload &download)
{
    if (download.outcome == FinishWatch::Outcome::Failed) {
        m_notifications->notify(tr("下载失败"), download.name);
        return;
    }
    const QString path = download.path;
    m_notifications->notify(tr("下载完成"), download.name, tr("打开文件夹"),
                            [path] { platform::showInFileManager(path); });
}
