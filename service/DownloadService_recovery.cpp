// Downloads that stopped with a passing error go on by themselves: the
// refresh pass tells Recovery what it read, and here the downloads it finds
// due are given back to the engine under their own gid, with their link,
// folder and options, at the head of the queue in their old order, the
// partial file kept.
#include "service/DownloadService.h"
#include "service/rows/EngineReplies.h"

#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "sys/AppState.h"
#include "sys/BrowserItem.h"
#include "service/wayin/DoorRules.h"

#include <QDateTime>
#include <QFileInfo>

namespace {

// The "uris" of the first file of an engine status object; nullptr without.
const JsonNode *FirstLinks(const JsonNode &status)
{
    const JsonNode *files = status.find(QStringLiteral("files"));
    if (!files || !files->isArray() || files->count() == 0)
        return nullptr;
    return files->at(0).find(QStringLiteral("uris"));
}

} // namespace

qint64 DownloadService::RecoveryClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void DownloadService::restoreScoutTries()
{
    for (auto it = m_scoutTries.begin(); it != m_scoutTries.end();) {
        // Still out, or waiting for its next turn: it keeps the single try.
        if (m_recovery.waitsForRetry(it.key())) {
            ++it;
            continue;
        }
        if (!it.value().isEmpty() && HasNoControlCharacters(it.value())) {
            TVelmo2 client;
            client.AbortWhenClosing = true;
            JsonNode options;
            options.setObject();
            options.addString(QStringLiteral("max-tries"), it.value());
            client.Ac_changeOption(it.key(), options);
            // A download that finished or was removed meanwhile has nothing to give back.
            client.Exec();
        }
        it = m_scoutTries.erase(it);
    }
}

void DownloadService::recoverDue()
{
    if (g_closing)
        return;
    std::lock_guard recovering(m_recoverLock);
    const qint64 now = RecoveryClock();
    restoreScoutTries();
    QStringList scouts;
    const QStringList gids = m_recovery.due(now, &scouts);
    if (gids.isEmpty())
        return;
    TVelmo2 reader;
    reader.AbortWhenClosing = true;
    for (const QString &gid : gids) {
        reader.Ac_tellStatus(gid, {QStringLiteral("status"), QStringLiteral("dir"),
                                   QStringLiteral("files"), QStringLiteral("bittorrent")});
        reader.Ac_getOption(gid);
    }
    reader.Ac_getGlobalOption();
    reader.Exec();
    const JsonNode *global = ResultOf(reader, int(gids.size()) * 2);

    // Each goes back through the door under its own gid: its old result goes
    // in the same batch, so that its history record, favourite mark and row
    // stay its own.
    AddRequest request;
    request.sameDownloads = true;
    request.recordHistory = false;
    request.sortIntoCategories = false;
    request.folderFrom = AddRequest::FolderFrom::Own;
    request.options.setObject();
    const bool local = m_engine.filesAreLocal();
    for (int k = 0; k < gids.size(); ++k) {
        const QString &gid = gids[k];
        const JsonNode *status = ResultOf(reader, k * 2);
        const JsonNode *options = ResultOf(reader, k * 2 + 1);
        if (!status || !options || !global ||
            status->valueText(QStringLiteral("status")) != QLatin1String("error")) {
            m_recovery.retryFailed(gid, now);
            continue;
        }
        // The link the user added (as the history keeps it), else the engine's.
        QString link;
        {
            std::lock_guard lock(m_controller.HistoryLock);
            if (const JsonNode *record = m_controller.HistoryDownList().find(gid))
                link = record->valueText(QStringLiteral("url"));
        }
        if (!IsSendableLink(link)) {
            const JsonNode *uris = FirstLinks(*status);
            link = uris && uris->count() > 0 ? uris->at(0).valueText(QStringLiteral("uri"))
                                             : QString();
        }
        // Whatever the engine names is added as a link or not at all.
        if (!IsSendableLink(link) || status->find(QStringLiteral("bittorrent"))) {
            m_recovery.retryFailed(gid, now);
            continue;
        }
        AddRequest::Item item{AddRequest::Kind::Link, link};
        item.gid = gid;
        item.position = int(request.items.size());
        // Only what was set for this download, the header lines split: the
        // rest follows the engine's settings.
        item.options = OptionsToAddAgain(*options, global);
        // It goes on from where it stopped only in its own partial file.
        item.options.child(QStringLiteral("continue")).setString(QStringLiteral("true"));
        const JsonNode *files = status->find(QStringLiteral("files"));
        if (files && files->count() == 1) {
            const JsonNode &file = files->at(0);
            const QString path = file.valueText(QStringLiteral("path"));
            if (IsOwnPartialFile(path,
                                 file.valueText(QStringLiteral("completedLength")).toLongLong(),
                                 local))
                item.ownPartialFile = path;
        }
        // Its cookies were scoped when it was first added.
        item.cookiesScoped = true;
        // A scout asks the host once; the engine's own quick tries would
        // knock on a door known to be shut.
        if (scouts.contains(gid)) {
            const JsonNode *tries = options->find(QStringLiteral("max-tries"));
            m_scoutTries.insert(gid, tries ? tries->text()
                                           : global->valueText(QStringLiteral("max-tries")));
            item.options.child(QStringLiteral("max-tries")).setString(QStringLiteral("1"));
        }
        request.replacing << gid;
        request.items.push_back(std::move(item));
    }
    if (request.items.empty())
        return;

    const AddResult result = add(request);
    wantFullPass();
    for (size_t k = 0; k < request.items.size(); ++k) {
        const AddRequest::Item &item = request.items[k];
        const bool removed = result.replaced.size() > k && result.replaced[k];
        const bool added = result.itemGids.size() > k && !result.itemGids[k].isEmpty();
        if (added)
            continue;
        if (!removed) {
            // Still the engine's failed download: tried again later.
            m_recovery.retryFailed(item.gid, now);
            continue;
        }
        // Gone from the engine but not back: under a gid of its own, and
        // when even that fails, as an item for the next pass to add.
        AddRequest fallback = request;
        fallback.replacing.clear();
        fallback.items = {item};
        fallback.items.front().gid.clear();
        fallback.items.front().position = int(k);
        const AddResult again = add(fallback);
        const QString newGid = again.itemGids.empty() ? QString() : again.itemGids.front().value(0);
        if (!newGid.isEmpty()) {
            std::lock_guard lock(m_controller.HistoryLock);
            if (JsonNode *record = m_controller.HistoryDownList().find(item.gid))
                record->setName(newGid);
            m_recovery.renamed(item.gid, newGid);
            continue;
        }
        // A link only, never a path: the next pass adds it as a link or not at all.
        JsonNode items;
        items.setObject();
        JsonNode &entry = items.add(QStringLiteral("0"));
        entry.setObject();
        entry.addString(QStringLiteral("url"), item.source);
        entry.addString(QStringLiteral("from"), QStringLiteral("engine"));
        queueItems(items);
    }
}
