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

// What is kept of a download to add it again.
struct Again
{
    QString gid;
    QString link;
    JsonNode options;
};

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

    std::vector<Again> again;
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
        if (link.isEmpty() || QFileInfo(link).isFile()) {
            const JsonNode *uris = FirstLinks(*status);
            link = uris && uris->count() > 0 ? uris->at(0).valueText(QStringLiteral("uri"))
                                             : QString();
        }
        if (link.isEmpty() || !HasNoControlCharacters(link) ||
            status->find(QStringLiteral("bittorrent"))) {
            m_recovery.retryFailed(gid, now);
            continue;
        }
        Again item{gid, link, JsonNode()};
        item.options.setObject();
        // Only what was set for this download: the rest follows the engine's settings.
        for (int i = 0; i < options->count(); ++i) {
            const JsonNode &option = options->at(i);
            const QString name = option.name();
            if (name == QLatin1String("pause") || name == QLatin1String("gid") ||
                !HasNoControlCharacters(option.text()))
                continue;
            const JsonNode *same = global->find(name);
            if (name == QLatin1String("dir") || !same || same->text() != option.text())
                item.options.addCopy(option);
        }
        item.options.child(QStringLiteral("continue")).setString(QStringLiteral("true"));
        // A scout asks the host once; the engine's own quick tries would
        // knock on a door known to be shut.
        if (scouts.contains(gid)) {
            const JsonNode *tries = options->find(QStringLiteral("max-tries"));
            m_scoutTries.insert(gid, tries ? tries->text()
                                           : global->valueText(QStringLiteral("max-tries")));
            item.options.child(QStringLiteral("max-tries")).setString(QStringLiteral("1"));
        }
        again.push_back(std::move(item));
    }
    if (again.empty())
        return;

    // Its old result goes and the download comes back under the same gid,
    // so that its history record, favourite mark and row stay its own.
    TVelmo2 writer;
    writer.AbortWhenClosing = true;
    for (size_t k = 0; k < again.size(); ++k) {
        JsonNode options;
        options.assign(again[k].options);
        options.child(QStringLiteral("gid")).setString(again[k].gid);
        writer.Ac_removeDownloadResult(again[k].gid);
        writer.Ac_addUri(again[k].link, options, int(k));
    }
    writer.Exec();
    wantFullPass();
    for (size_t k = 0; k < again.size(); ++k) {
        const Again &item = again[k];
        const bool removed = ResultOf(writer, int(k) * 2) != nullptr;
        const bool added = ResultOf(writer, int(k) * 2 + 1) != nullptr;
        if (added)
            continue;
        if (!removed) {
            // Still the engine's failed download: tried again later.
            m_recovery.retryFailed(item.gid, now);
            continue;
        }
        // Gone from the engine but not back: under a gid of its own, and
        // when even that fails, as an item for the next pass to add.
        TVelmo2 fallback;
        fallback.AbortWhenClosing = true;
        fallback.Ac_addUri(item.link, item.options, int(k));
        const QString newGid = fallback.ExecList() ? fallback.Q_Result().text() : QString();
        if (!newGid.isEmpty()) {
            std::lock_guard lock(m_controller.HistoryLock);
            if (JsonNode *record = m_controller.HistoryDownList().find(item.gid))
                record->setName(newGid);
            m_recovery.renamed(item.gid, newGid);
            continue;
        }
        JsonNode items;
        items.setObject();
        JsonNode &entry = items.add(QStringLiteral("0"));
        entry.setString(item.link);
        queueItems(items);
    }
}
