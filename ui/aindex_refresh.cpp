// The one-second refresh cycle of the download list.
#include "ui/aindex.h"

#include "engine/Exec.h"
#include "platform/Notifications.h"
#include "platform/Shell.h"
#include "platform/Taskbar.h"
#include "rpc/DData.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "sys/AppState.h"
#include "sys/Fun.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadRows.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

// One refresh: the pass runs on the calling thread and fills result, then this thread waits while
// the UI thread rebuilds the list from it. If the pass throws, result becomes an object with an
// Err message and Live false, so the rebuild shows the reason in the caption.
void Tfrm_index::DownlistRefresh()
{
    // Checked before and after the pass, since the pass can take a while; once closing, nothing is
    // queued to a window that is being torn down.
    if (g_closing)
        return;
    JsonNode result;
    try {
        refreshPass(result);
    } catch (const std::exception &e) {
        // No client to be had (the program folder or the engine copy is
        // gone): the caption says why, every second, until it is back.
        result.setObject();
        result.child(QStringLiteral("Err")).addString(QStringLiteral("msg"), QString::fromUtf8(e.what()));
        result.addBool(QStringLiteral("Live"), false);
    }
    if (g_closing)
        return;
    // Runs on the worker thread; the rebuild happens on the UI thread while we wait.
    QMetaObject::invokeMethod(
        this,
        [this, &result] {
            try {
                // An exception from the rebuild ends in the caption instead of escaping into the
                // event loop.
                DownlistRebuild(result);
            } catch (const std::exception &e) {
                setCaption(QStringLiteral("Velmo2 服务错误状态:") + QString::fromUtf8(e.what()));
            }
        },
        Qt::BlockingQueuedConnection);
}

// Forwards items that are waiting to be added, then asks the engine for all three lists in one
// call and reduces the answer to a result object that always has Live and, on failure, Err.
void Tfrm_index::refreshPass(JsonNode &result)
{
    TVelmo2 client;
    client.AbortWhenClosing = true;
    bool pending = false;
    {
        // The lock covers only the count: the liveness call is a network round trip and must not
        // hold up the window thread that adds files.
        std::lock_guard lock(m_runExec.AddFileLock);
        pending = m_runExec.AddFile().count() > 0;
    }
    if (pending && client.RPC_Live()) {
        // Take the list over in one step; the window may refill it meanwhile.
        JsonNode waiting;
        {
            // Read again under the lock because the list may have grown since the count; copying
            // and clearing in one locked step means no item is forwarded twice or lost.
            std::lock_guard lock(m_runExec.AddFileLock);
            waiting.assign(m_runExec.AddFile());
            m_runExec.AddFile().clear();
        }
        AddForwardedItems(waiting);
    }
    client.Ac_tellAll();
    // Most seconds the engine's answer is what it was: then neither the reply
    // nor the rows need to be read again.
    if (!m_fullPassWanted.exchange(false))
        client.SkipReplyLike = m_lastReplyDigest;
    const bool sent = client.Exec();
    // A failed call clears the digest, so the first reply after an outage is never matched against
    // one from before it.
    m_lastReplyDigest = sent ? client.ReplyDigest : QByteArray();
    // The status objects move over with the result rather than being copied.
    result.swapValue(client.Q_Result());
    // The swapped-in value need not be an object when nothing usable came back; the keys below
    // need one.
    if (!result.isObject())
        result.setObject();
    if (sent) {
        result.addBool(QStringLiteral("Live"), true);
    } else {
        result.child(QStringLiteral("Err")).assign(client.Q_Error());
        // Live comes from a separate probe here, so it can be true while Err is set; the rebuild
        // then goes on to read the lists.
        result.addBool(QStringLiteral("Live"), client.RPC_Live());
    }
}

// Runs on the UI thread. When the engine is not live it sets the button and caption, requests a
// full pass and drops history records not marked keep; when it is live and the reply changed, it
// rebuilds every row, sums sizes and speeds, and updates selection, notifications, status text,
// taskbar and caption.
void Tfrm_index::DownlistRebuild(JsonNode &R)
{
    if (g_closing)
        return;
    m_lastRefresh = QDateTime::currentDateTime();
    const JsonNode *live = R.find(QStringLiteral("Live"));
    const std::optional<RemoteEngine> remote = CurrentRemoteEngine();
    // True only with a remote engine configured that answered; UpdateServiceButton reads it.
    m_remoteLive = remote && live && live->toBool();
    if (!live || !live->toBool()) {
        UpdateServiceButton();
        const JsonNode *err = R.find(QStringLiteral("Err"));
        if (remote)
            setCaption(QStringLiteral("Velmo2 远程服务已经停止 ") +
                       RemoteEngineAddress(remote->Url) +
                       (err && err->count() > 0
                            ? QStringLiteral(" ") + err->toJson(JsonNode::Layout::Compact)
                            : QString()));
        else if (err && err->count() > 0)
            setCaption(QStringLiteral("Velmo2 服务错误状态:") + err->toJson(JsonNode::Layout::Compact));
        else
            setCaption(QStringLiteral("Velmo2 服务已经停止"));
        // The first pass after the engine returns then reads everything instead of comparing with
        // an earlier reply.
        m_fullPassWanted = true;
        std::lock_guard lock(m_runExec.HistoryLock);
        JsonNode &history = m_runExec.HistoryDownList();
        // Walks backwards so a removal does not shift entries not yet visited. Example: [a keep,
        // b, c keep] keeps c, removes b, keeps a.
        for (int i = history.count() - 1; i >= 0; --i) {
            const JsonNode *keep = history.at(i).find(QStringLiteral("keep"));
            if (!keep || !keep->toBool())
                history.remove(i);
        }
        return;
    }

    // Rows, totals, taskbar and caption stay as last shown.
    if (const JsonNode *unchanged = R.find(QStringLiteral("Unchanged")); unchanged && unchanged->toBool())
        return;

    QString caption = remote ? QStringLiteral("Velmo2 远程服务 ") + RemoteEngineAddress(remote->Url)
                             : QStringLiteral("Velmo2");
    // The tooltip shows whether the button already says connected, so it is refreshed once after a
    // reconnection, not every second.
    if (remote && btn_admin->toolTip() != QStringLiteral("远程服务: 已连接"))
        UpdateServiceButton();
    // The rows the view showed until now; the new ones are compared with them.
    JsonNode previous;
    // DatalistJson starts empty, so downloads missing from this reply lose their rows; the model
    // compares against previous.
    previous.swapValue(DatalistJson);
    DatalistJson.setObject();
    std::vector<FinishedDownload> finished;
    qint64 speedSum = 0, sizeSum = 0, completedSum = 0, progressTotal = 0;
    // Lists are read in this order, so rows of active downloads come before waiting and stopped
    // ones.
    static const char *const Lists[] = {"aria2.tellActive", "aria2.tellWaiting", "aria2.tellStopped"};
    // Held across the loop because ShownName, the renames and the name updates read and write the
    // history; released before any UI work.
    std::unique_lock historyLock(m_runExec.HistoryLock);
    JsonNode &history = m_runExec.HistoryDownList();
    for (const char *listName : Lists) {
        if (g_closing)
            return;
        JsonNode *list = R.find(QLatin1String(listName));
        if (!list || !list->isArray())
            continue;
        for (int i = 0; i < list->count(); ++i) {
            if (g_closing)
                return;
            JsonNode &S = list->at(i);
            // D is built before S is swapped away below; reversed, it would read an emptied node.
            TDData D(S);
            TDDataList &d = D.List;
            const QString name = ShownName(d, S, history);
            // The pass result is ours: move the status object over instead of copying it.
            DownDataList.child(d.gid).swapValue(S);

            JsonNode &row = DatalistJson.child(d.gid);
            // DatalistJson was just emptied, so only a gid met a second time in this pass finds a
            // row, and the later list's values replace the earlier ones.
            if (row.isNull()) {
                row.add(QStringLiteral("name"));
                row.add(QStringLiteral("totalLength"));
                row.add(QStringLiteral("completedLength"));
                row.add(QStringLiteral("downloadSpeed"));
                row.add(QStringLiteral("status"));
                row.add(QStringLiteral("gid"));
                row.add(QStringLiteral("dir"));
                row.add(QStringLiteral("xtime"));
                row.add(QStringLiteral("ico"));
            }
            row.child(QStringLiteral("name")).setString(RowName(name, d.connections));
            row.child(QStringLiteral("totalLength")).setString(SizeText(2, d.totalLength));
            row.child(QStringLiteral("completedLength")).setString(SizeText(2, d.completedLength));
            row.child(QStringLiteral("downloadSpeed")).setString(SizeText(2, d.downloadSpeed));
            row.child(QStringLiteral("status")).setString(d.status);
            row.child(QStringLiteral("gid")).setString(d.gid);
            row.child(QStringLiteral("dir")).setString(d.dir);

            speedSum += d.downloadSpeed;
            sizeSum += d.totalLength;
            if (speedSum != 0)
                progressTotal += d.totalLength;
            completedSum += d.completedLength;

            // The row reads done at once, before the engine reports the pause.
            if (d.status == QLatin1String("active") && AllBytesPresent(d.totalLength, d.completedLength)) {
                d.status = QStringLiteral("done");
                row.child(QStringLiteral("status")).setString(d.status);
                TVelmo2 pause;
                pause.Ac_forcePause(d.gid);
                // Should the engine not take it, the next pass asks again.
                m_fullPassWanted = true;
                pause.Exec();
            }
            // A paused download with every byte present is shown as done without any engine call.
            if (d.status == QLatin1String("paused") && AllBytesPresent(d.totalLength, d.completedLength)) {
                d.status = QStringLiteral("done");
                row.child(QStringLiteral("status")).setString(d.status);
            }
            // Gets the status after the done rewrite above.
            m_runExec.TrackUpload(d.gid, d.status);
            row.child(QStringLiteral("xtime")).setString(TimeLeftText(d.totalLength, d.completedLength, d.downloadSpeed));
            row.child(QStringLiteral("ico")).setInt(StateImageIndex(d.status));
            // Outcomes are collected and announced only after the rows are handed to the model;
            // the third argument tells the watch whether another download follows this one.
            const FinishWatch::Outcome outcome = m_finishWatch.see(d.gid, d.status, !d.followedBy.isEmpty());
            if (outcome != FinishWatch::Outcome::None)
                finished.push_back({outcome, name, d.path});

            // The successor takes over its predecessor's history record by renaming the key, so
            // the lookup below finds it under the new gid.
            if (!d.following.isEmpty())
                if (JsonNode *from = history.find(d.following))
                    from->setName(d.gid);
            if (JsonNode *record = history.find(d.gid)) {
                if (!record->isObject())
                    record->setObject();
                record->child(QStringLiteral("name")).setString(d.title);
            }

            // A completed download with a successor has its result and entry removed from the
            // engine; the full pass makes the next reply show the list without it.
            if (d.status == QLatin1String("complete") && !d.followedBy.isEmpty()) {
                TVelmo2 cleanUp;
                cleanUp.Ac_removeDownloadResult(d.gid);
                cleanUp.Ac_forceremove(d.gid);
                cleanUp.Exec();
                m_fullPassWanted = true;
            }
        }
    }
    // Released before the view, notifications and taskbar are touched.
    historyLock.unlock();
    m_finishWatch.passDone();

    // Rows keep their index, so the selected index stays selected while it
    // exists, and the view stays where the user scrolled it. A selection
    // beyond the new end goes first: the view would otherwise select and
    // scroll to a neighbour of the removed row.
    QItemSelectionModel *selection = lv_downlist->selectionModel();
    const QModelIndexList selected = selection->selectedRows();
    // Example: five rows with row 4 current, now three rows: 4 >= 3, so the selection is cleared.
    if (lv_downlist->currentIndex().row() >= DatalistJson.count() ||
        (!selected.isEmpty() && selected.first().row() >= DatalistJson.count()))
        selection->clear();
    downlistModel->rowsRebuilt(previous);
    // The user looking at the window sees the change there.
    if (!isActiveWindow())
        for (const FinishedDownload &download : finished)
            AnnounceFinished(download);

    txt_list->setText(QStringLiteral("速度:") + SizeText(2, speedSum) + QStringLiteral(" 总大小:") +
                      SizeText(2, sizeSum) + QStringLiteral(" 已下载:") + SizeText(2, completedSum));

    // Negative sums count as 0. Example: total 1000, position 250 shows 0.25; at 1000 of 1000, or
    // with a total of 0, progress is turned off.
    const qint64 total = std::max<qint64>(progressTotal, 0);
    const qint64 position = std::max<qint64>(completedSum, 0);
    const bool progressOn = total != 0 && position != total;
    platform::setTaskbarProgress(total > 0 ? double(position) / double(total) : 0.0, progressOn);

    // The speed is appended only while something moves.
    if (speedSum > 0)
        caption += QLatin1Char('-') + SizeText(2, speedSum);
    setCaption(caption);
}

// A failure gets a plain notification; a finished download gets one with an action that opens its
// folder. The path is copied into the action, which may run long after download is gone.
void Tfrm_index::AnnounceFinished(const FinishedDownload &download)
{
    if (download.outcome == FinishWatch::Outcome::Failed) {
        m_notifications->notify(QStringLiteral("下载失败"), download.name);
        return;
    }
    const QString path = download.path;
    m_notifications->notify(QStringLiteral("下载完成"), download.name, QStringLiteral("打开文件夹"),
                            [path] { platform::showInFileManager(path); });
}
