// The refresh pass: the engine's lists turned into the rows of the list, with
// the rules that act on what a pass finds.
#include "service/DownloadService.h"

#include "engine/Exec.h"
#include "rpc/DData.h"
#include "rpc/ZirorA.h"
#include "service/DownloadRows.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

DownloadService::Pass DownloadService::refreshPass()
{
    Pass pass;
    if (g_closing)
        return pass;
    JsonNode answer;
    try {
        TVelmo2 client;
        client.AbortWhenClosing = true;
        bool pending = false;
        {
            std::lock_guard lock(m_controller.AddFileLock);
            pending = m_controller.AddFile().count() > 0;
        }
        if (pending && client.RPC_Live()) {
            // Take the list over in one step; the window may refill it meanwhile.
            JsonNode waiting;
            {
                std::lock_guard lock(m_controller.AddFileLock);
                waiting.assign(m_controller.AddFile());
                m_controller.AddFile().clear();
            }
            try {
                pass.messages << addItems(waiting).text;
            } catch (const std::exception &e) {
                pass.messages << QStringLiteral("ADDUri 失败:") + QString::fromUtf8(e.what());
            }
        }
        client.Ac_tellAll();
        // Most seconds the engine's answer is what it was: then neither the
        // reply nor the rows need to be read again.
        std::unique_lock lock(m_passLock);
        if (!m_fullPassWanted.exchange(false))
            client.SkipReplyLike = m_lastReplyDigest;
        const bool sent = client.Exec();
        m_lastReplyDigest = sent ? client.ReplyDigest : QByteArray();
        lock.unlock();
        // The status objects move over with the answer rather than being copied.
        answer.swapValue(client.Q_Result());
        if (!answer.isObject())
            answer.setObject();
        if (sent) {
            answer.addBool(QStringLiteral("Live"), true);
        } else {
            answer.child(QStringLiteral("Err")).assign(client.Q_Error());
            answer.addBool(QStringLiteral("Live"), client.RPC_Live());
        }
    } catch (const std::exception &e) {
        // No client to be had (the program folder or the engine copy is
        // gone): the caption says why, every second, until it is back.
        answer.setObject();
        answer.child(QStringLiteral("Err"))
            .addString(QStringLiteral("msg"), QString::fromUtf8(e.what()));
        answer.addBool(QStringLiteral("Live"), false);
    }
    QStringList messages = pass.messages;
    try {
        pass = readAnswer(answer);
    } catch (const std::exception &e) {
        pass = Pass();
        pass.live = true;
        pass.failure = QString::fromUtf8(e.what());
    }
    pass.messages = messages;
    return pass;
}

DownloadService::Pass DownloadService::readAnswer(JsonNode &R)
{
    Pass pass;
    std::lock_guard passLock(m_passLock);
    const JsonNode *live = R.find(QStringLiteral("Live"));
    pass.live = live && live->toBool();
    if (!pass.live) {
        if (const JsonNode *err = R.find(QStringLiteral("Err")))
            pass.error.assign(*err);
        m_fullPassWanted = true;
        // Only the favourites outlive an engine that has gone.
        std::lock_guard lock(m_controller.HistoryLock);
        JsonNode &history = m_controller.HistoryDownList();
        for (int i = history.count() - 1; i >= 0; --i) {
            const JsonNode *keep = history.at(i).find(QStringLiteral("keep"));
            if (!keep || !keep->toBool())
                history.remove(i);
        }
        return pass;
    }
    if (const JsonNode *unchanged = R.find(QStringLiteral("Unchanged"));
        unchanged && unchanged->toBool()) {
        pass.unchanged = true;
        return pass;
    }

    JsonNode &rows = pass.rows;
    rows.setObject();
    pass.statuses.setObject();
    static const char *const Lists[] = {"aria2.tellActive", "aria2.tellWaiting",
                                        "aria2.tellStopped"};
    std::unique_lock historyLock(m_controller.HistoryLock);
    JsonNode &history = m_controller.HistoryDownList();
    for (const char *listName : Lists) {
        if (g_closing)
            return pass;
        JsonNode *list = R.find(QLatin1String(listName));
        if (!list || !list->isArray())
            continue;
        for (int i = 0; i < list->count(); ++i) {
            if (g_closing)
                return pass;
            JsonNode &S = list->at(i);
            TDData D(S);
            TDDataList &d = D.List;
            const QString name = ShownName(d, S, history);
            // The answer is ours: move the status object over instead of copying it.
            pass.statuses.child(d.gid).swapValue(S);

            JsonNode &row = rows.child(d.gid);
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
            // The numbers behind the texts, for sorting.
            row.child(QStringLiteral("size")).setInt(d.totalLength);
            row.child(QStringLiteral("done")).setInt(d.completedLength);
            row.child(QStringLiteral("speed")).setInt(d.downloadSpeed);

            pass.speedSum += d.downloadSpeed;
            pass.sizeSum += d.totalLength;
            if (pass.speedSum != 0)
                pass.progressTotal += d.totalLength;
            pass.completedSum += d.completedLength;

            // All its bytes are there: the download is done, and an active one
            // is paused so that it stops seeding and writing.
            if (d.status == QLatin1String("active") &&
                AllBytesPresent(d.totalLength, d.completedLength)) {
                d.status = QStringLiteral("done");
                row.child(QStringLiteral("status")).setString(d.status);
                TVelmo2 pause;
                pause.Ac_forcePause(d.gid);
                // Should the engine not take it, the next pass asks again.
                m_fullPassWanted = true;
                pause.Exec();
            }
            if (d.status == QLatin1String("paused") &&
                AllBytesPresent(d.totalLength, d.completedLength)) {
                d.status = QStringLiteral("done");
                row.child(QStringLiteral("status")).setString(d.status);
            }
            m_controller.TrackUpload(d.gid, d.status);
            pass.counts.count(d.status);
            row.child(QStringLiteral("xtime"))
                .setString(TimeLeftText(d.totalLength, d.completedLength, d.downloadSpeed));
            row.child(QStringLiteral("ico")).setInt(StateImageIndex(d.status));
            const FinishWatch::Outcome outcome =
                m_finishWatch.see(d.gid, d.status, !d.followedBy.isEmpty());
            if (outcome != FinishWatch::Outcome::None)
                pass.finished.push_back({outcome, name, d.path});

            if (!d.following.isEmpty())
                if (JsonNode *from = history.find(d.following))
                    from->setName(d.gid);
            if (JsonNode *record = history.find(d.gid)) {
                if (!record->isObject())
                    record->setObject();
                record->child(QStringLiteral("name")).setString(d.title);
            }

            // A link that only fetched a torrent's metadata: the download that
            // follows it carries on, this one goes from the list.
            if (d.status == QLatin1String("complete") && !d.followedBy.isEmpty()) {
                TVelmo2 cleanUp;
                cleanUp.Ac_removeDownloadResult(d.gid);
                cleanUp.Ac_forceremove(d.gid);
                cleanUp.Exec();
                m_fullPassWanted = true;
            }
        }
    }
    historyLock.unlock();
    m_finishWatch.passDone();
    return pass;
}
