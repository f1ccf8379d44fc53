// The verbs that act on many downloads at once: each goes to the engine as
// one batch, and the outcome names the downloads the engine refused.
#include "service/DownloadService.h"
#include "service/wayin/DoorRules.h"
#include "service/rows/EngineReplies.h"
#include "sys/BrowserItem.h"

#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "service/wayin/AgainSource.h"
#include "service/rows/DownloadRows.h"
#include "sys/Items.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

// Turns a selection of downloads into batched engine calls and folds the engine's per-call
// refusals into one outcome message. Most verbs queue one call per pick through sendBatch, which
// reads back a reason per call, and pass the failures to outcomeOf, which counts them and lists at
// most ten. Removal with files happens in two steps: planRemovalWithFiles builds the question and
// stores the engine identity, and removeWithFiles acts only if that identity is unchanged, then
// pauses, plans again from fresh statuses, deletes files and removes the downloads. Queue moves
// read the waiting queue first and plan POS_SET positions on a local copy, while retry adds
// errored or removed downloads again from their recorded source before dropping the old rows.
// History records are read and written only under the controller's HistoryLock, and FilterOf maps
// a status string to a filter bucket.
int StateCounts::FilterOf(const QString &status)
{
    if (status == QLatin1String("active"))
        return Active;
    if (status == QLatin1String("waiting"))
        return Waiting;
    // A download waiting for its files to be chosen counts as Paused, and both "complete" and
    // "done" count as Finished.
    if (status == QLatin1String("paused") || status == WaitingForChoice)
        return Paused;
    if (status == QLatin1String("complete") || status == QLatin1String("done"))
        return Finished;
    if (status == QLatin1String("error"))
        return Failed;
    if (status == DownloadService::RetryingState)
        return Retrying;
    // Its bytes are all there; it only gives them to others.
    if (status == DownloadService::SeedingState)
        return Finished;
    // Any other status, an empty one included, belongs to no filter, and callers get -1 instead of
    // a bucket.
    return -1;
}

namespace {

using Picks = DownloadService::Picks;

// Passed with offset 0 as the count to the engine's waiting and stopped list calls, so each list
// is asked for in one call instead of page by page.
constexpr int WholeList = 1000000;
// How many names a question or a failure message lists before it only counts.
constexpr int NamesShown = 5;

// Falls back to the gid when the pick carries no name, so every failure line and question line
// names something; resumeAll builds its picks with empty names and relies on this.
QString shownName(const DownloadService::Pick &pick)
{
    return pick.name.isEmpty() ? pick.gid : pick.name;
}

// Queues one call per pick, sends them as one batch, and returns the picks
// the engine refused with its reasons ("name: reason").
QStringList sendBatch(const Picks &picks,
                      const std::function<void(TVelmo2 &, const DownloadService::Pick &)> &queue,
                      Picks *refused = nullptr)
{
    // An empty selection makes no engine call and reports no failure.
    if (picks.empty())
        return {};
    // All calls share one client and one exchange, so the reasons come back indexed by call; the
    // queue callback must add exactly one call per pick, in pick order, or reasons[i] would belong
    // to another pick.
    TVelmo2 client;
    for (const DownloadService::Pick &pick : picks)
        queue(client, pick);
    const bool sent = client.Exec();
    // Refusals also gets the send result, so a batch that could not be sent at all still yields a
    // reason per pick; an empty reason means the engine accepted that call.
    const QStringList reasons = Refusals(client, sent, int(picks.size()));
    QStringList failures;
    for (size_t i = 0; i < picks.size(); ++i) {
        if (reasons[int(i)].isEmpty())
            continue;
        failures << shownName(picks[i]) + QStringLiteral(": ") + reasons[int(i)];
        // Refused picks are also collected when asked for, so removeMany can send them a second,
        // different call.
        if (refused)
            refused->push_back(picks[i]);
    }
    return failures;
}

// With no failures a default Outcome is returned; otherwise the text starts with the failure count
// and the translated verb, followed by one failure per line.
DownloadService::Outcome outcomeOf(const QString &verb, const QStringList &failures)
{
    if (failures.isEmpty())
        return {};
    QString text = QString::number(failures.size()) +
                   QCoreApplication::translate("DownloadService", " 项下载") + verb +
                   QCoreApplication::translate("DownloadService", "失败:");
    // At most ten failures are listed: with 12 failures the text gives the count 12, lists the
    // first 10 and ends with an ellipsis line.
    for (int i = 0; i < failures.size() && i < NamesShown * 2; ++i)
        text += QLatin1Char('\r') + failures[i];
    if (failures.size() > NamesShown * 2)
        text += QStringLiteral("\r……");
    return {false, text};
}

// The status object of every download of the engine, by gid; nullopt when
// the engine's lists could not be read.
std::optional<QHash<QString, JsonNode>> allStatuses()
{
    // The three list calls go in one batch, so the result holds three lists, in the order active,
    // waiting, stopped.
    TVelmo2 client;
    client.Ac_tellActive();
    client.Ac_tellWaiting(0, WholeList);
    client.Ac_tellStopped(0, WholeList);
    if (!client.Exec())
        return std::nullopt;
    QHash<QString, JsonNode> statuses;
    JsonNode &lists = client.Q_Result();
    for (int l = 0; l < lists.count(); ++l)
        for (int i = 0; i < lists.at(l).count(); ++i) {
            JsonNode &status = lists.at(l).at(i);
            statuses[status.valueText(QStringLiteral("gid"))].swapValue(status);
        }
    return statuses;
}

// The removal plan of each pick the engine knows, made against the paths of
// every download not picked: a file two picked downloads share goes with them.
// remembered: the status made from the record of each pick the engine no
// longer knows.
std::optional<QHash<QString, RemovalPlan>>
removalPlans(const Picks &picks, const QHash<QString, JsonNode> &remembered)
{
    // If the engine's lists cannot be read, no plan is made at all, so nothing is planned against
    // only part of the paths.
    std::optional<QHash<QString, JsonNode>> statuses = allStatuses();
    if (!statuses)
        return std::nullopt;
    // The engine's own status wins; a remembered status only stands in for a gid the engine no
    // longer lists.
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
        if (!statuses->contains(it.key()))
            statuses->insert(it.key(), it.value());
    QSet<QString> picked;
    for (const DownloadService::Pick &pick : picks)
        picked.insert(pick.gid);
    // Every path listed by any unpicked download, remembered ones included, goes into others, so
    // PlanRemoval can tell which files another download still needs.
    QSet<QString> others;
    for (auto it = statuses->cbegin(); it != statuses->cend(); ++it)
        if (!picked.contains(it.key()))
            for (const QString &path : ListedPaths(it.value()))
                others.insert(path);
    QHash<QString, RemovalPlan> plans;
    // A pick that is found neither in the engine nor among the remembered statuses gets no plan.
    for (const DownloadService::Pick &pick : picks)
        if (auto it = statuses->constFind(pick.gid); it != statuses->cend())
            plans.insert(pick.gid, PlanRemoval(it.value(), others));
    return plans;
}

} // namespace

// Only picks with a remembered record contribute; picks the engine still has are left for
// allStatuses to fill.
QHash<QString, JsonNode> DownloadService::rememberedStatuses(const Picks &picks) const
{
    QHash<QString, JsonNode> statuses;
    for (const Pick &pick : picks)
        if (const std::optional<DownloadRecord> record = m_records.rememberedRecord(pick.gid))
            statuses.insert(pick.gid, DownloadRecords::StatusOf(*record));
    return statuses;
}

// Each name starts with a carriage return, so the text can follow a question line directly; with 8
// picks, the first 5 are listed, then an ellipsis and the total 8.
QString DownloadService::NamesForQuestion(const Picks &picks)
{
    QString text;
    for (size_t i = 0; i < picks.size() && i < size_t(NamesShown); ++i)
        text += QLatin1Char('\r') + shownName(picks[i]);
    if (picks.size() > size_t(NamesShown))
        text += QCoreApplication::translate("DownloadService", "\r…… (共 ") +
                QString::number(picks.size()) +
                QCoreApplication::translate("DownloadService", " 项)");
    return text;
}

DownloadService::Outcome DownloadService::pauseMany(const Picks &picks)
{
    // Each pick gets a forced pause; a pick the engine refuses only shows up in the outcome.
    const QStringList failures =
        sendBatch(picks, [](TVelmo2 &c, const Pick &p) { c.Ac_forcePause(p.gid); });
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "暂停"), failures);
}

DownloadService::Outcome DownloadService::resumeMany(const Picks &picks)
{
    const QStringList failures =
        sendBatch(picks, [](TVelmo2 &c, const Pick &p) { c.Ac_unpause(p.gid); });
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "继续"), failures);
}

DownloadService::Outcome DownloadService::removeMany(const Picks &all)
{
    // Remembered downloads only leave the list; the others leave the engine
    // too, and are not shown again from their records.
    Picks picks;
    QStringList gids;
    // Every pick's gid is unlisted, remembered or not, but only the picks that the engine may
    // still hold get engine calls.
    for (const Pick &pick : all) {
        gids << pick.gid;
        if (!m_records.isRemembered(pick.gid))
            picks.push_back(pick);
    }
    // The records are unlisted for the current engine before any call, so a pick stays off the
    // list even when the engine refuses to remove it.
    m_records.unlist(m_engine.identity(), gids);
    Picks stopped;
    // Refusals of the forced removal are not reported: those picks get a second chance as a result
    // removal, and only the refusals of that second batch reach the outcome.
    sendBatch(
        picks, [](TVelmo2 &c, const Pick &p) { c.Ac_forceremove(p.gid); }, &stopped);
    // Stopped downloads are only in the engine's results.
    const QStringList failures =
        sendBatch(stopped, [](TVelmo2 &c, const Pick &p) { c.Ac_removeDownloadResult(p.gid); });
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "删除"), failures);
}

DownloadService::BatchRemovalQuestion DownloadService::planRemovalWithFiles(const Picks &picks)
{
    BatchRemovalQuestion plan;
    plan.picks = picks;
    // The engine identity is stored with the question, so removeWithFiles can tell whether the
    // engine changed while the user was deciding.
    plan.engine = m_engine.identity();
    const QString count = QString::number(picks.size());
    // With a remote engine no file plan is made, and the question only warns that the files on
    // that machine stay.
    if (!m_engine.filesAreLocal()) {
        plan.question =
            QCoreApplication::translate("DownloadService", "确认要删除这 ") + count +
            QCoreApplication::translate("DownloadService", " 项下载:") + NamesForQuestion(picks) +
            QCoreApplication::translate("DownloadService",
                                        "\r(远程服务所在机器上的文件将保持原样, 不会被删除)");
        return plan;
    }
    plan.question = QCoreApplication::translate("DownloadService", "确认要完全删除这 ") + count +
                    QCoreApplication::translate("DownloadService", " 项下载(包括文件):") +
                    NamesForQuestion(picks);
    // When the engine's lists cannot be read, the question only lacks the list of kept files.
    if (const auto plans = removalPlans(picks, rememberedStatuses(picks))) {
        QStringList kept;
        // Kept files are gathered across all picks in pick order, each with the reason its plan
        // gives.
        for (const Pick &pick : picks)
            for (const RemovalPlan::Kept &k : plans->value(pick.gid).kept)
                kept << k.path + QStringLiteral(" (") + k.reason + QLatin1Char(')');
        if (!kept.isEmpty()) {
            plan.question += QCoreApplication::translate("DownloadService", "\r\r以下文件将保留:");
            // As with failures, at most ten kept files are shown; with 14, the question lists 10
            // and then the total 14.
            for (int i = 0; i < kept.size() && i < NamesShown * 2; ++i)
                plan.question += QLatin1Char('\r') + kept[i];
            if (kept.size() > NamesShown * 2)
                plan.question += QCoreApplication::translate("DownloadService", "\r…… (共 ") +
                                 QString::number(kept.size()) +
                                 QCoreApplication::translate("DownloadService", " 个文件)");
        }
    }
    return plan;
}

DownloadService::Outcome DownloadService::removeWithFiles(const BatchRemovalQuestion &plan)
{
    // An empty question does nothing and reports no failure.
    if (plan.picks.empty())
        return {};
    // If another engine is active now, nothing is paused or deleted, because the gids belong to
    // the engine the question was asked about.
    if (plan.engine != m_engine.identity())
        return {false, QCoreApplication::translate(
                           "DownloadService",
                           "删除任务已取消: 提问期间切换了下载服务, 没有删除任何内容。")};
    // With a remote engine only the downloads go, and their files are left on the other machine.
    if (!m_engine.filesAreLocal())
        return removeMany(plan.picks);
    // Refusals of the pause are ignored; a pick that the engine no longer runs is still planned
    // from its status or its record.
    sendBatch(plan.picks, [](TVelmo2 &c, const Pick &p) { c.Ac_forcePause(p.gid); });
    // Planned again now that they stand still: their files no longer change.
    if (const auto plans = removalPlans(plan.picks, rememberedStatuses(plan.picks)))
        for (const RemovalPlan &found : *plans) {
            // The result of QFile::remove is not read, so a file left behind does not stop the
            // removal of the downloads; if the plans cannot be made, no file is deleted, but the
            // downloads are still removed below.
            for (const QString &file : found.files)
                QFile::remove(file);
            RemoveEmptyParents(found);
        }
    for (const Pick &pick : plan.picks)
        m_controller.ForgetUpload(pick.gid);
    return removeMany(plan.picks);
}

DownloadService::Outcome DownloadService::toggleFavourites(const Picks &picks)
{
    QStringList missing;
    {
        // The whole toggle runs under HistoryLock, so the records cannot change between the
        // decision and the writes.
        std::lock_guard lock(m_controller.HistoryLock);
        JsonNode &history = m_controller.HistoryDownList();
        // recordFromStore is called for every pick before any lookup is made.
        for (const Pick &pick : picks)
            recordFromStore(pick.gid, history);
        std::vector<JsonNode *> records;
        bool allKept = true;
        for (const Pick &pick : picks) {
            JsonNode *record = history.find(pick.gid);
            if (!record) {
                missing << shownName(pick) +
                               QCoreApplication::translate("DownloadService", ": 未找到历史记录");
                continue;
            }
            records.push_back(record);
            const JsonNode *keep = record->find(QStringLiteral("keep"));
            // A pick counts as kept only if its record has a keep entry that reads true.
            allKept = allKept && keep && keep->toBool();
        }
        // One decision covers all found records: if each one was kept, keep is removed from all;
        // otherwise all are set kept. With three picks of which two are kept, all three end up
        // kept. If no record is found, nothing changes and only the missing list is reported.
        for (JsonNode *record : records) {
            if (allKept)
                record->remove(QStringLiteral("keep"));
            else
                record->child(QStringLiteral("keep")).setBool(true);
        }
    }
    return outcomeOf(QCoreApplication::translate("DownloadService", "收藏"), missing);
}

DownloadService::Outcome DownloadService::pauseAll()
{
    // One engine-wide call replaces the per-download calls; when the exchange cannot be sent,
    // Refusals is asked for one reason, for that single call.
    TVelmo2 client;
    client.Ac_pauseAll();
    const bool sent = client.Exec();
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "暂停"),
                     sent ? QStringList() : Refusals(client, false, 1));
}

DownloadService::Outcome DownloadService::resumeAll()
{
    // A torrent waiting for its files to be chosen stays paused: started now
    // it would fetch every file, which the user never chose.
    QSet<QString> waitingForChoice;
    {
        // The marked gids are copied out under HistoryLock, so the lock is not held during the
        // engine calls.
        std::lock_guard lock(m_controller.HistoryLock);
        const JsonNode &history = m_controller.HistoryDownList();
        for (int i = 0; i < history.count(); ++i)
            if (const JsonNode *mark = history.at(i).find(ChoiceMark); mark && mark->toBool())
                waitingForChoice.insert(history.at(i).name());
    }
    // Without marked downloads the engine-wide unpause is enough; otherwise the paused downloads
    // are resumed one by one.
    if (waitingForChoice.isEmpty()) {
        TVelmo2 client;
        client.Ac_unpauseAll();
        const bool sent = client.Exec();
        wantFullPass();
        return outcomeOf(QCoreApplication::translate("DownloadService", "继续"),
                         sent ? QStringList() : Refusals(client, false, 1));
    }
    TVelmo2 reader;
    // Only the fields the filter below reads are asked for.
    reader.Ac_tellWaiting(0, WholeList,
                          {QStringLiteral("gid"), QStringLiteral("status"),
                           QStringLiteral("following"), QStringLiteral("bittorrent")});
    if (!reader.ExecList())
        return outcomeOf(QCoreApplication::translate("DownloadService", "继续"),
                         Refusals(reader, false, 1));
    Picks paused;
    const JsonNode &waiting = reader.Q_Result();
    for (int i = 0; i < waiting.count(); ++i) {
        const JsonNode &status = waiting.at(i);
        // Only the paused downloads of the waiting list are resumed, and other waiting ones are
        // left as they are.
        if (status.valueText(QStringLiteral("status")) != QLatin1String("paused"))
            continue;
        const QString gid = status.valueText(QStringLiteral("gid"));
        // The magnet's own download only fetches the torrent: the files
        // wait all the same. The download that follows it may be paused
        // before the mark has moved over to it.
        const bool fetchesMetadata = !status.findPath(QStringLiteral("bittorrent/info"));
        // A marked download is skipped unless it still lacks torrent info, and any download whose
        // following is marked is skipped. Example: magnet download M is marked and has no
        // bittorrent/info, so it is resumed to fetch the torrent, while F, which follows M, is
        // skipped.
        if ((waitingForChoice.contains(gid) && !fetchesMetadata) ||
            waitingForChoice.contains(status.valueText(QStringLiteral("following"))))
            continue;
        // The pick has no name, so its failure line shows the gid.
        paused.push_back({gid, QString()});
    }
    const QStringList failures =
        sendBatch(paused, [](TVelmo2 &c, const Pick &p) { c.Ac_unpause(p.gid); });
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "继续"), failures);
}

namespace {

// The engine's waiting queue, gid by gid, and the name of each pick.
struct QueueAndPicks
{
    QStringList queue;
    QHash<QString, QString> names;
};

// Only gids are read. The reader belongs to the caller, so when the exchange fails the caller can
// ask it for the reason. Names are taken from every pick, whether or not the pick is in the queue.
std::optional<QueueAndPicks> readQueue(TVelmo2 &reader, const Picks &picks)
{
    reader.Ac_tellWaiting(0, WholeList, {QStringLiteral("gid")});
    if (!reader.ExecList())
        return std::nullopt;
    QueueAndPicks read;
    const JsonNode &waiting = reader.Q_Result();
    for (int i = 0; i < waiting.count(); ++i)
        read.queue << waiting.at(i).valueText(QStringLiteral("gid"));
    for (const DownloadService::Pick &pick : picks)
        read.names.insert(pick.gid, shownName(pick));
    return read;
}

} // namespace

DownloadService::Outcome DownloadService::moveInQueue(const Picks &picks, QueueMove move)
{
    TVelmo2 reader;
    std::optional<QueueAndPicks> read = readQueue(reader, picks);
    if (!read)
        return outcomeOf(QCoreApplication::translate("DownloadService", "移动"),
                         Refusals(reader, false, 1));
    QStringList &queue = read->queue;
    const QHash<QString, QString> &names = read->names;
    // The picks in the queue's order; a download that has left the queue stays where it is.
    QStringList moving;
    for (const QString &gid : queue)
        if (names.contains(gid))
            moving << gid;
    // Where each moves, worked out on a copy of the queue so that a block of
    // picks keeps its order and one at an end stays there.
    Picks calls;
    std::vector<int> targets;
    // place changes the local copy and records the call with its target, so each target is an
    // index into the queue as it stands after the earlier calls; the calls give the planned order
    // only if they are applied in turn.
    auto place = [&](const QString &gid, int target) {
        queue.move(queue.indexOf(gid), target);
        calls.push_back({gid, names.value(gid)});
        targets.push_back(target);
    };
    switch (move) {
    // The i-th pick in queue order goes to index i. With queue a,b,c,d and picks a,c, a stays and
    // c moves to 1, giving a,c,b,d.
    case QueueMove::First:
        for (int i = 0; i < moving.size(); ++i)
            if (queue.indexOf(moving[i]) != i)
                place(moving[i], i);
        break;
    // Picks are placed from the back, with the last pick at the end. With a,b,c,d and picks a,c, c
    // moves to 3 and a to 2, giving b,d,a,c.
    case QueueMove::Last:
        for (int i = int(moving.size()) - 1, end = int(queue.size()) - 1; i >= 0; --i, --end)
            if (queue.indexOf(moving[i]) != end)
                place(moving[i], end);
        break;
    case QueueMove::Up: {
        // firstFree keeps a pick from rising above a pick already placed: picks a,c in a,b,c,d
        // give a,c,b,d, because a cannot rise and c rises only to 1.
        int firstFree = 0;
        for (const QString &gid : moving) {
            const int target = std::max(int(queue.indexOf(gid)) - 1, firstFree);
            if (target != queue.indexOf(gid))
                place(gid, target);
            firstFree = target + 1;
        }
        break;
    }
    case QueueMove::Down: {
        // Mirrors Up from the back: lastFree keeps picks at the bottom in place, and the pick
        // above them stops just above them.
        int lastFree = int(queue.size()) - 1;
        for (int i = int(moving.size()) - 1; i >= 0; --i) {
            const int target = std::min(int(queue.indexOf(moving[i])) + 1, lastFree);
            if (target != queue.indexOf(moving[i]))
                place(moving[i], target);
            lastFree = target - 1;
        }
        break;
    }
    }
    // next counts the queued calls; sendBatch calls the lambda once per entry of calls, in order,
    // so targets[next] matches the pick being queued. An empty calls list sends nothing.
    size_t next = 0;
    const QStringList failures = sendBatch(calls, [&](TVelmo2 &c, const Pick &p) {
        c.Ac_changePosition(p.gid, targets[next++], QStringLiteral("POS_SET"));
    });
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "移动"), failures);
}

DownloadService::Outcome DownloadService::moveBefore(const Picks &picks, const QString &before)
{
    TVelmo2 reader;
    const std::optional<QueueAndPicks> read = readQueue(reader, picks);
    if (!read)
        return outcomeOf(QCoreApplication::translate("DownloadService", "移动"),
                         Refusals(reader, false, 1));
    const QStringList &queue = read->queue;
    const QHash<QString, QString> &names = read->names;
    // The order the queue is to have: the picks, in their queue order, where
    // the target is among the others.
    QStringList moving, others;
    for (const QString &gid : queue)
        (names.contains(gid) ? moving : others) << gid;
    // None of the picks is in the waiting queue, so there is nothing to move and no failure.
    if (moving.isEmpty())
        return {};
    // Dropped onto one of themselves, they stay before what follows it.
    QString target = before;
    // Walks forward past picks: with queue a,b,c,d, picks b,c and before b, target becomes d. If
    // only picks follow, target becomes empty and the picks go to the end; a before that is not in
    // the queue also puts them at the end.
    for (qsizetype i = queue.indexOf(target); names.contains(target) && i >= 0; ++i)
        target = i + 1 < queue.size() ? queue[i + 1] : QString();
    // at is the target's index among the others, so the picks are inserted as one block just
    // before it.
    const qsizetype at = others.contains(target) ? others.indexOf(target) : others.size();
    QStringList wanted = others;
    for (qsizetype i = 0; i < moving.size(); ++i)
        wanted.insert(at + i, moving[i]);

    // The engine moves one download at a time. Fixing the positions from one
    // end keeps the ones fixed before in place; the end that needs fewer
    // moves is taken (a row dragged down moves once, from the back).
    auto plan = [&](bool fromBack) {
        QStringList copy = queue;
        std::vector<std::pair<QString, int>> moves;
        // Each step makes index i hold wanted[i], pulling that download only from the side not yet
        // fixed, so indices fixed earlier keep their downloads.
        for (qsizetype k = 0; k < copy.size(); ++k) {
            const qsizetype i = fromBack ? copy.size() - 1 - k : k;
            if (copy[i] == wanted[i])
                continue;
            copy.move(copy.indexOf(wanted[i]), i);
            moves.emplace_back(wanted[i], int(i));
        }
        return moves;
    };
    // Example: queue a,b,c,d,e with pick a and before e wants b,c,d,a,e; that takes three moves
    // from the front and one from the back (a to 3), so the backward plan is sent. On a tie the
    // forward plan is used.
    const auto forward = plan(false), backward = plan(true);
    const auto &moves = backward.size() < forward.size() ? backward : forward;
    Picks calls;
    for (const auto &move : moves)
        calls.push_back({move.first, names.value(move.first, move.first)});
    size_t next = 0;
    const QStringList failures = sendBatch(calls, [&](TVelmo2 &c, const Pick &p) {
        c.Ac_changePosition(p.gid, moves[next++].second, QStringLiteral("POS_SET"));
    });
    wantFullPass();
    return outcomeOf(QCoreApplication::translate("DownloadService", "移动"), failures);
}

DownloadService::Outcome DownloadService::retry(const Picks &all)
{
    Picks picks, remembered;
    for (const Pick &pick : all)
        (m_records.isRemembered(pick.gid) ? remembered : picks).push_back(pick);
    std::vector<DownloadRecord> records;
    for (const Pick &pick : remembered)
        if (std::optional<DownloadRecord> record = m_records.rememberedRecord(pick.gid))
            records.push_back(std::move(*record));
    QStringList againFromRecords;
    // Only the gids that addRecordsAgain reports back are unlisted, and the failures of the rest
    // are kept for the final outcome.
    QStringList rememberedFailures = addRecordsAgain(records, &againFromRecords);
    m_records.unlist(m_engine.identity(), againFromRecords);
    // With only remembered picks, no engine call is made.
    if (picks.empty())
        return outcomeOf(QCoreApplication::translate("DownloadService", "重新下载"),
                         rememberedFailures);
    TVelmo2 reader;
    // Two calls per pick and one global call at the end: with 3 picks the statuses are at 0, 2 and
    // 4, the options at 1, 3 and 5, and the global options at 6, which is why Refusals is asked
    // for 7 reasons.
    for (const Pick &pick : picks) {
        reader.Ac_tellStatus(pick.gid);
        reader.Ac_getOption(pick.gid);
    }
    reader.Ac_getGlobalOption();
    const bool sent = reader.Exec();
    const QStringList reasons = Refusals(reader, sent, int(picks.size()) * 2 + 1);
    JsonNode &results = reader.Q_Result();
    const int globalAt = int(picks.size()) * 2;
    // The global options are used only if their call was accepted and a result exists at that
    // index; otherwise the options are built without them.
    const JsonNode *global = reasons.value(globalAt).isEmpty() && globalAt < results.count()
                                 ? &results.at(globalAt)
                                 : nullptr;

    QStringList failures;
    Picks added;
    for (size_t p = 0; p < picks.size(); ++p) {
        const Pick &pick = picks[p];
        const int at = int(p) * 2;
        // A refused status call, or a result list too short to hold this pick's options, fails the
        // pick.
        if (!reasons.value(at).isEmpty() || at + 1 >= results.count()) {
            failures << shownName(pick) + QStringLiteral(": ") + reasons.value(at);
            continue;
        }
        const JsonNode &status = results.at(at);
        const QString state = status.valueText(QStringLiteral("status"));
        // Only downloads that failed with an error or were removed may be added again; every other
        // state is refused.
        if (state != QLatin1String("error") && state != QLatin1String("removed")) {
            failures << shownName(pick) +
                            QCoreApplication::translate("DownloadService",
                                                        ": 只有出错或已删除的下载可以重新下载");
            continue;
        }
        AddRequest request;
        request.appendToQueue = true;
        // Back into the folder it had: the categories chose it the first time.
        request.sortIntoCategories = false;
        const QString folder = status.valueText(QStringLiteral("dir"));
        if (!folder.isEmpty())
            request.folder = folder;
        // Only what was set for this download: the rest follows the engine's settings.
        request.folderFrom = AddRequest::FolderFrom::Own;
        // Options start as an empty object, so a refused getOption still adds the download, with
        // no options of its own.
        request.options.setObject();
        if (reasons.value(at + 1).isEmpty()) {
            // The header lines split; never "continue": a new start.
            request.options = OptionsToAddAgain(results.at(at + 1), global);
            // dir is dropped from the options because the request already takes its folder from
            // the status.
            request.options.remove(QStringLiteral("dir"));
        }
        // The link or torrent the user added, as the history recorded it; the
        // engine's own first link when there is no record.
        QString source;
        bool kept = false;
        bool fromOwnRecord = false;
        {
            std::lock_guard lock(m_controller.HistoryLock);
            if (const JsonNode *record = m_controller.HistoryDownList().find(pick.gid)) {
                source = record->valueText(QStringLiteral("url"));
                // fromOwnRecord is true only when the history gave a non-empty url, and
                // SourceToAddAgain is told so.
                fromOwnRecord = !source.isEmpty();
                const JsonNode *keep = record->find(QStringLiteral("keep"));
                kept = keep && keep->toBool();
            }
        }
        // The fallback is the first uri of the first file in the engine's status.
        if (source.isEmpty()) {
            const JsonNode *files = status.find(QStringLiteral("files"));
            const JsonNode *uris =
                files && files->count() > 0 ? files->at(0).find(QStringLiteral("uris")) : nullptr;
            if (uris && uris->count() > 0)
                source = uris->at(0).valueText(QStringLiteral("uri"));
        }
        // A source that is empty or holds control characters is refused before anything is added.
        if (source.isEmpty() || !HasNoControlCharacters(source)) {
            failures << shownName(pick) + QCoreApplication::translate("DownloadService",
                                                                      ": 找不到原来的链接或种子");
            continue;
        }
        const AgainSource again = SourceToAddAgain(
            source, fromOwnRecord, m_controller.QSett.BaseDir() + QStringLiteral("/Torrent"));
        if (!again.accepted) {
            failures << shownName(pick) + QStringLiteral(": ") + again.refusal;
            continue;
        }
        request.items.push_back(again.item);
        const AddResult result = add(request);
        // The request fails if it was not sent, if the store reported a failure, or if the engine
        // returned no gid; the store's message takes precedence over the engine's.
        if (!result.sent || !result.storeFailure.isEmpty() || result.gids.isEmpty()) {
            failures << shownName(pick) + QStringLiteral(": ") +
                            (result.storeFailure.isEmpty() ? result.engineError
                                                           : result.storeFailure);
            continue;
        }
        // A favourite stays a favourite: the record of every new gid gets keep set, under
        // HistoryLock again.
        if (kept) {
            std::lock_guard lock(m_controller.HistoryLock);
            JsonNode &history = m_controller.HistoryDownList();
            for (const QString &gid : result.gids)
                if (JsonNode *record = history.find(gid))
                    record->child(QStringLiteral("keep")).setBool(true);
        }
        added.push_back(pick);
    }
    // The old rows go only once their downloads are in the engine again.
    sendBatch(added, [](TVelmo2 &c, const Pick &p) { c.Ac_removeDownloadResult(p.gid); });
    // Refusals of the result removal are ignored, and the added picks are unlisted either way.
    QStringList replaced;
    for (const Pick &pick : added)
        replaced << pick.gid;
    m_records.unlist(m_engine.identity(), replaced);
    wantFullPass();
    // The failures of remembered picks are listed before those of engine picks.
    return outcomeOf(QCoreApplication::translate("DownloadService", "重新下载"), rememberedFailures + failures);
}
