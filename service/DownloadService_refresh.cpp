// The refresh pass: the engine's lists turned into the rows of the list, with
// the rules that act on what a pass finds.
#include "service/DownloadService.h"

#include "service/wayin/Categories.h"

#include "engine/Exec.h"
#include "rpc/DData.h"
#include "rpc/ZirorA.h"
#include "service/rows/DownloadRows.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

#include <QCoreApplication>
#include <QDateTime>

namespace {

// The "uris" of the first file of an engine status object; nullptr without.
const JsonNode *FirstLinks(const JsonNode &status)
{
    const JsonNode *files = status.find(QStringLiteral("files"));
    if (!files || !files->isArray() || files->count() == 0)
        return nullptr;
    return files->at(0).find(QStringLiteral("uris"));
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 statNumber(const JsonNode &stat, const char *name)
{
    const JsonNode *node = stat.find(QLatin1String(name));
    return node ? node->toInt64(-1) : -1;
}

QStringList gidsOf(const JsonNode &list)
{
    QStringList gids;
    for (int i = 0; i < list.count(); ++i)
        gids << list.at(i).valueText(QStringLiteral("gid"));
    return gids;
}

} // namespace

const QStringList &DownloadService::RowKeys()
{
    static const QStringList keys{
        QStringLiteral("gid"),           QStringLiteral("status"),
        QStringLiteral("totalLength"),   QStringLiteral("completedLength"),
        QStringLiteral("downloadSpeed"), QStringLiteral("uploadSpeed"),
        QStringLiteral("connections"),   QStringLiteral("dir"),
        QStringLiteral("files"),         QStringLiteral("bittorrent"),
        QStringLiteral("followedBy"),    QStringLiteral("following"),
        QStringLiteral("errorCode"),     QStringLiteral("errorMessage")};
    return keys;
}

namespace {

// The active downloads also say what they uploaded: a seeding torrent's
// share ratio. The long lists of the others do without it.
const QStringList &ActiveRowKeys()
{
    static const QStringList keys = DownloadService::RowKeys() + QStringList{
                                        QStringLiteral("uploadLength")};
    return keys;
}

} // namespace

bool DownloadService::fetchLists(JsonNode &answer, bool saveSession)
{
    JsonNode &waiting = answer.child(QStringLiteral("aria2.tellWaiting"));
    JsonNode &stopped = answer.child(QStringLiteral("aria2.tellStopped"));
    waiting.setArray();
    stopped.setArray();
    bool waitingDone = false, stoppedDone = false;
    for (int offset = 0; !waitingDone || !stoppedDone; offset += PageSize) {
        if (g_closing)
            return false;
        TVelmo2 client;
        client.AbortWhenClosing = true;
        // The first page comes with the active list and the counts again:
        // the engine answers a batch at once, so a download that started,
        // failed or finished since the last request is in exactly one list.
        if (offset == 0) {
            client.Ac_tellActive(ActiveRowKeys());
            client.Ac_getGlobalStat();
        }
        if (!waitingDone)
            client.Ac_tellWaiting(offset, PageSize, RowKeys());
        if (!stoppedDone)
            client.Ac_tellStopped(offset, PageSize, RowKeys());
        // Written once the lists are known to have changed, so an engine that
        // is killed afterwards loses nothing of them.
        if (saveSession && offset == 0)
            client.Ac_saveSession();
        if (!client.Exec())
            return false;
        JsonNode &pages = client.Q_Result();
        for (int i = 0; i < pages.count(); ++i) {
            JsonNode &page = pages.at(i);
            if (page.name() == QLatin1String("aria2.tellActive") ||
                page.name() == QLatin1String("aria2.getGlobalStat")) {
                answer.child(page.name()).swapValue(page);
                continue;
            }
            const bool isWaiting = page.name() == QLatin1String("aria2.tellWaiting");
            if (!isWaiting && page.name() != QLatin1String("aria2.tellStopped"))
                continue;
            JsonNode &target = isWaiting ? waiting : stopped;
            for (int k = 0; k < page.count(); ++k)
                target.append().swapValue(page.at(k));
            if (page.count() < PageSize)
                (isWaiting ? waitingDone : stoppedDone) = true;
        }
    }
    return true;
}

DownloadService::Pass DownloadService::refreshPass()
{
    Pass pass;
    if (g_closing)
        return pass;
    JsonNode answer;
    bool leadingOnly = false;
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
                pass.outcomes.push_back(addItems(waiting));
            } catch (const std::exception &e) {
                pass.outcomes.push_back(
                    {false, QCoreApplication::translate("DownloadService", "ADDUri 失败:") +
                                QString::fromUtf8(e.what())});
            }
        }
        // Every second: the active downloads and the engine's counts.
        client.Ac_tellActive(ActiveRowKeys());
        client.Ac_getGlobalStat();
        std::unique_lock lock(m_passLock);
        const bool fullWanted = m_fullPassWanted.exchange(false);
        const bool safetyNetDue = nowMs() - m_lists.fetchedAtMs >= m_lists.safetyNetMs;
        // Most seconds the answer is what it was: then neither the reply nor
        // the rows need to be read again.
        if (!fullWanted && !safetyNetDue && m_lists.valid)
            client.SkipReplyLike = m_lastReplyDigest;
        const bool sent = client.Exec();
        m_lastReplyDigest = sent ? client.ReplyDigest : QByteArray();
        answer.swapValue(client.Q_Result());
        if (!answer.isObject())
            answer.setObject();
        if (!sent) {
            m_lists.valid = false;
            lock.unlock();
            answer.child(QStringLiteral("Err")).assign(client.Q_Error());
            answer.addBool(QStringLiteral("Live"), client.RPC_Live());
        } else if (const JsonNode *same = answer.find(QStringLiteral("Unchanged"));
                   same && same->toBool()) {
            answer.addBool(QStringLiteral("Live"), true);
        } else {
            JsonNode *active = answer.find(QStringLiteral("aria2.tellActive"));
            if (!active) {
                answer.add(QStringLiteral("aria2.tellActive")).setArray();
                active = answer.find(QStringLiteral("aria2.tellActive"));
            }
            const auto counted = [&answer](const char *name) {
                const JsonNode *stat = answer.find(QStringLiteral("aria2.getGlobalStat"));
                return stat ? statNumber(*stat, name) : -1;
            };
            const bool changed = counted("numWaiting") != m_lists.numWaiting ||
                                 counted("numStopped") != m_lists.numStopped ||
                                 counted("numStoppedTotal") != m_lists.numStoppedTotal ||
                                 gidsOf(*active) != m_lists.activeGids;
            if (m_lists.valid && !fullWanted && !safetyNetDue && !changed) {
                leadingOnly = true;
            } else {
                // Saved when something changed since the engine last wrote it;
                // not for the first look or the safety net.
                const bool save = m_lists.valid && (fullWanted || changed);
                if (!fetchLists(answer, save)) {
                    m_lists.valid = false;
                    m_fullPassWanted = true;
                    throw std::runtime_error("the engine did not answer for its lists");
                }
                // The counts of the lists as read, which may be newer than
                // those that asked for them.
                m_lists.valid = true;
                m_lists.numWaiting = counted("numWaiting");
                m_lists.numStopped = counted("numStopped");
                m_lists.numStoppedTotal = counted("numStoppedTotal");
                m_lists.fetchedAtMs = nowMs();
                // A read of 11,000 downloads costs the engine and the window
                // about a second: while nothing changes, less and less often.
                m_lists.safetyNetMs = fullWanted || changed
                                          ? qint64(ListsSafetyNetMs)
                                          : std::min<qint64>(m_lists.safetyNetMs * 2,
                                                             ListsSafetyNetLongestMs);
            }
            answer.addBool(QStringLiteral("Live"), true);
        }
    } catch (const std::exception &e) {
        // No client to be had (the program folder or the engine copy is
        // gone): the caption says why, every second, until it is back.
        answer.setObject();
        answer.child(QStringLiteral("Err"))
            .addString(QStringLiteral("msg"), QString::fromUtf8(e.what()));
        answer.addBool(QStringLiteral("Live"), false);
    }
    std::vector<Outcome> outcomes = std::move(pass.outcomes);
    try {
        pass = leadingOnly ? readActive(answer) : readAnswer(answer);
    } catch (const std::exception &e) {
        pass = Pass();
        pass.live = true;
        pass.failure = QString::fromUtf8(e.what());
    }
    pass.outcomes = std::move(outcomes);
    for (const media::JoinOutcome &joined : m_mediaJoins.takeEnded())
        if (!joined.ok)
            pass.outcomes.push_back({false, joined.error});
    // Downloads that failed for a passing reason go on when their time comes;
    // so do those that wait for space once there is room.
    if (pass.live && pass.failure.isEmpty()) {
        try {
            watchSpace(pass, !leadingOnly && !pass.unchanged);
            recoverDue();
        } catch (const std::exception &e) {
            pass.failure = QString::fromUtf8(e.what());
        }
    }
    return pass;
}

void DownloadService::seeForRecovery(const TDDataList &d, const JsonNode &status, ListRow &row)
{
    Recovery::Row seen;
    seen.gid = d.gid;
    seen.status = d.status;
    seen.completed = d.completedLength;
    if (d.status == QLatin1String("error")) {
        seen.errorCode = int(status.find(QStringLiteral("errorCode"))
                                 ? status.find(QStringLiteral("errorCode"))->toInt64(0)
                                 : 0);
        seen.errorMessage = status.valueText(QStringLiteral("errorMessage"));
        if (!status.find(QStringLiteral("bittorrent")))
            if (const JsonNode *uris = FirstLinks(status); uris && uris->count() > 0)
                seen.link = uris->at(0).valueText(QStringLiteral("uri"));
    }
    if (const JsonNode *total = status.find(QStringLiteral("totalLength")))
        seen.total = total->toInt64(0);
    const qint64 now = RecoveryClock();
    m_recovery.see(seen, now);
    row.reason.clear();
    if (d.status != QLatin1String("error")) {
        // Given back to the engine, it knows neither size nor bytes until it
        // reaches the server: the list keeps showing what it had.
        qint64 total = 0, completed = 0;
        if (row.size <= 0 && m_recovery.sizeBeforeRetry(d.gid, &total, &completed)) {
            row.size = total;
            row.done = completed;
        }
        return;
    }
    // A failed download that goes on by itself is not shown as failed: it
    // waits, and says for what and when it is tried next.
    if (m_spaceWaits.waits(d.gid)) {
        row.status = RetryingState;
        row.reason = SharedText(QCoreApplication::translate("DownloadService", "磁盘空间不足"));
        return;
    }
    if (m_recovery.waitsForRetry(d.gid))
        row.status = RetryingState;
    // What the list shows beside the state of a failed download.
    row.reason = SharedText(m_recovery.reasonOf(d.gid, now));
}

DownloadService::Pass DownloadService::readActive(JsonNode &R)
{
    Pass pass;
    std::lock_guard passLock(m_passLock);
    pass.live = true;
    pass.leadingOnly = true;
    pass.rows.clear();
    pass.statuses.setObject();
    m_passEngine = m_engine.identity();
    {
        std::lock_guard lock(m_controller.HistoryLock);
        if (JsonNode *active = R.find(QStringLiteral("aria2.tellActive")))
            readList(*active, pass, m_controller.HistoryDownList());
    }
    m_records.passEnded();
    m_finishWatch.passDone();
    pass.categories = m_categories.names();
    // The downloads that wait or stopped count as last read.
    pass.sizeSum += m_lists.tailSize;
    pass.completedSum += m_lists.tailCompleted;
    pass.counts += m_lists.tailCounts;
    if (pass.speedSum != 0)
        pass.progressTotal += m_lists.tailSize;
    return pass;
}

void DownloadService::readStoppedList(Pass &pass)
{
    // The downloads of the engine as the record last saw them: the user
    // still finds them, and what has not finished shows that it stopped.
    pass.stoppedList = true;
    pass.rows.clear();
    m_passEngine = m_engine.identity();
    for (const DownloadRecord &record : m_records.remembered(m_passEngine, {})) {
        ListRow &row = pass.rows.child(record.gid);
        DownloadRecords::FillRow(row, record);
    }
    if (RecordStore *store = m_records.store())
        if (const auto unfinished = store->listedUnfinished(m_passEngine))
            for (const DownloadRecord &record : *unfinished) {
                ListRow &row = pass.rows.child(record.gid);
                DownloadRecords::FillRow(row, record);
                // The engine keeps it in its session: it is not the record's alone.
                row.remembered = false;
                StopRow(row);
            }
    for (int i = 0; i < pass.rows.count(); ++i)
        pass.counts.count(pass.rows.at(i).status);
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
        {
            // Only the favourites outlive an engine that has gone.
            std::lock_guard lock(m_controller.HistoryLock);
            JsonNode &history = m_controller.HistoryDownList();
            for (int i = history.count() - 1; i >= 0; --i) {
                const JsonNode *keep = history.at(i).find(QStringLiteral("keep"));
                if (!keep || !keep->toBool())
                    history.remove(i);
            }
        }
        if (!m_stoppedListGiven) {
            m_stoppedListGiven = true;
            readStoppedList(pass);
        }
        return pass;
    }
    m_stoppedListGiven = false;
    if (const JsonNode *unchanged = R.find(QStringLiteral("Unchanged"));
        unchanged && unchanged->toBool()) {
        pass.unchanged = true;
        return pass;
    }

    pass.rows.clear();
    pass.statuses.setObject();
    m_passEngine = m_engine.identity();
    if (m_categoriesChanged.exchange(false))
        m_categories.use(Categories::Enabled() ? Categories::Load() : Categories::Rules(),
                         m_engine.offeredFolder());
    pass.categories = m_categories.names();
    std::unique_lock historyLock(m_controller.HistoryLock);
    JsonNode &history = m_controller.HistoryDownList();
    JsonNode empty;
    empty.setArray();
    JsonNode *active = R.find(QStringLiteral("aria2.tellActive"));
    m_recovery.beginFullPass();
    readList(active && active->isArray() ? *active : empty, pass, history);
    m_lists.activeGids.clear();
    for (int i = 0; i < pass.rows.count(); ++i)
        m_lists.activeGids << pass.rows.at(i).name();
    const qint64 activeSize = pass.sizeSum, activeCompleted = pass.completedSum;
    const StateCounts activeCounts = pass.counts;
    for (const char *listName : {"aria2.tellWaiting", "aria2.tellStopped"}) {
        if (g_closing)
            return pass;
        JsonNode *list = R.find(QLatin1String(listName));
        if (list && list->isArray())
            readList(*list, pass, history);
    }
    // Finished and failed downloads the engine has let go stay in the list
    // from their records, after the engine's own rows.
    if (R.find(QStringLiteral("aria2.tellWaiting")) &&
        R.find(QStringLiteral("aria2.tellStopped"))) {
        QSet<QString> engineGids;
        engineGids.reserve(pass.rows.count());
        for (int i = 0; i < pass.rows.count(); ++i)
            engineGids.insert(pass.rows.at(i).name());
        m_records.listsRead(m_passEngine, engineGids);
        for (const DownloadRecord &record : m_records.remembered(m_passEngine, engineGids)) {
            ListRow &row = pass.rows.child(record.gid);
            DownloadRecords::FillRow(row, record);
            if (m_categories.on())
                row.category = m_categories.of(record.gid, record.folder, record.shownName());
            pass.counts.count(record.state, row.category);
        }
    } else {
        m_records.passEnded();
    }
    m_lists.tailSize = pass.sizeSum - activeSize;
    m_lists.tailCompleted = pass.completedSum - activeCompleted;
    m_lists.tailCounts = pass.counts - activeCounts;
    m_recovery.endFullPass();
    historyLock.unlock();
    m_finishWatch.passDone();
    return pass;
}

void DownloadService::readList(JsonNode &list, Pass &pass, JsonNode &history)
{
    for (int i = 0; i < list.count(); ++i) {
        if (g_closing)
            return;
        JsonNode &S = list.at(i);
        TDData D(S);
        TDDataList &d = D.List;
        // The engine keeps the last speed of a paused download: it has none.
        if (d.status == QLatin1String("paused"))
            d.downloadSpeed = 0;
        const QString name = ShownName(d, S, history);
        // The answer is ours: move the status object over instead of copying it.
        pass.statuses.child(d.gid).swapValue(S);

        ListRow &row = pass.rows.child(d.gid);
        row.title = name;
        row.connections = d.connections;
        row.size = d.totalLength;
        row.done = d.completedLength;
        row.speed = d.downloadSpeed;
        row.status = SharedText(d.status);
        row.dir = SharedText(d.dir);
        row.remembered = false;

        pass.speedSum += d.downloadSpeed;
        pass.uploadSum += d.uploadSpeed;
        pass.sizeSum += d.totalLength;
        if (pass.speedSum != 0)
            pass.progressTotal += d.totalLength;
        pass.completedSum += d.completedLength;

        // All its bytes are there: the download is done, and an active one
        // is paused so that it stops seeding and writing; a torrent with a
        // seeding goal of its own seeds on.
        const bool allThere = AllBytesPresent(d.totalLength, d.completedLength);
        if (d.status == QLatin1String("active") && allThere &&
            pass.statuses.child(d.gid).find(QStringLiteral("bittorrent")) && wantsSeeding(d.gid)) {
            row.status = SeedingState;
        } else if (d.status == QLatin1String("active") && allThere) {
            d.status = QStringLiteral("done");
            row.status = SharedText(d.status);
            TVelmo2 pause;
            pause.Ac_forcePause(d.gid);
            // Should the engine not take it, the next pass asks again.
            m_fullPassWanted = true;
            pause.Exec();
        }
        if (d.status == QLatin1String("paused") &&
            AllBytesPresent(d.totalLength, d.completedLength)) {
            d.status = QStringLiteral("done");
            row.status = SharedText(d.status);
        }
        if (d.status == QLatin1String("complete")) {
            seedingEnded(d.gid);
            m_mediaJoins.complete(d.gid, d.path);
        }
        m_controller.TrackUpload(d.gid, d.status);
        m_records.seen(m_passEngine, d, pass.statuses.child(d.gid));
        seeForRecovery(d, pass.statuses.child(d.gid), row);
        // A seeding torrent says how far it is toward its goal.
        if (row.status == SeedingState)
            row.reason = SharedText(seedingProgress(d.gid, d.completedLength, d.uploadLength));
        row.ico = StateImageIndex(row.status);
        row.category = -1;
        if (m_categories.on())
            row.category = m_categories.of(d.gid, d.dir, name);
        pass.counts.count(row.status, row.category);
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
            // The download after a magnet link's metadata, added to have its
            // files chosen first: it waits paused; started some other way,
            // the choice is made.
            if (!d.following.isEmpty() && record->find(ChoiceMark)) {
                if (d.status == QLatin1String("paused")) {
                    row.status = WaitingForChoice;
                    // The engine counts no size before the download starts;
                    // its files, known from the metadata, have theirs.
                    if (d.totalLength == 0) {
                        qint64 size = 0;
                        for (const DownloadFile &file : FilesOfStatus(pass.statuses.child(d.gid)))
                            size += file.length;
                        row.size = size;
                    }
                } else
                    record->remove(ChoiceMark);
            }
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
