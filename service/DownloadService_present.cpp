// The door's look for what is there already: a link the list holds, a file
// that lies in the folder. The user is asked (by the window) before such an
// item is added again, and "replace" reaches only the program's own files.
#include "service/DownloadService.h"

#include "rpc/ZirorA.h"
#include "service/rows/DownloadRows.h"
#include "service/torrents/DownloadFiles.h"
#include "service/wayin/DoorRules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

// Every download of the engine, only what says whose links and files are whose.
constexpr int WholeList = 1000000;

struct Known
{
    QString gid;
    QString state;
    QStringList links;
    QStringList paths;
};

std::vector<Known> EngineDownloads()
{
    const QStringList keys{QStringLiteral("gid"), QStringLiteral("status"), QStringLiteral("files"),
                           QStringLiteral("totalLength"), QStringLiteral("completedLength")};
    TVelmo2 client;
    client.AbortWhenClosing = true;
    client.Ac_tellActive(keys);
    client.Ac_tellWaiting(0, WholeList, keys);
    client.Ac_tellStopped(0, WholeList, keys);
    std::vector<Known> known;
    // Not read: nothing is known to be there, and the addition itself will
    // say what is wrong with the engine.
    if (!client.Exec())
        return known;
    const JsonNode &lists = client.Q_Result();
    for (int l = 0; l < lists.count(); ++l)
        for (int i = 0; i < lists.at(l).count(); ++i) {
            const JsonNode &status = lists.at(l).at(i);
            QString state = status.valueText(QStringLiteral("status"));
            // Paused with all its bytes: the program's "done".
            if (state == QLatin1String("paused") &&
                AllBytesPresent(status.valueText(QStringLiteral("totalLength")).toLongLong(),
                                status.valueText(QStringLiteral("completedLength")).toLongLong()))
                state = QStringLiteral("complete");
            Known k{status.valueText(QStringLiteral("gid")), state, {}, ListedPaths(status)};
            if (const JsonNode *files = status.find(QStringLiteral("files")))
                for (int f = 0; f < files->count(); ++f)
                    if (const JsonNode *uris = files->at(f).find(QStringLiteral("uris")))
                        for (int u = 0; u < uris->count(); ++u)
                            k.links << uris->at(u).valueText(QStringLiteral("uri"));
            k.links.removeDuplicates();
            known.push_back(std::move(k));
        }
    return known;
}

// Nothing is being written to it: it may be replaced.
bool Settled(const QString &state)
{
    return state == QLatin1String("complete") || state == QLatin1String("error") ||
           state == QLatin1String("removed");
}

} // namespace

void DownloadService::checkPresent(const AddRequest &request, bool onThisMachine,
                                   std::vector<AdmittedItem> &admitted, AddResult &outcome,
                                   QStringList &removeFirst, QStringList &unlistAfter)
{
    const bool anyLink = std::any_of(admitted.begin(), admitted.end(), [](const AdmittedItem &a) {
        return a.item.kind == AddRequest::Kind::Link;
    });
    if (!anyLink)
        return;
    std::vector<Known> known = EngineDownloads();
    QSet<QString> enginePaths, engineGids;
    for (const Known &k : known) {
        engineGids.insert(k.gid);
        for (const QString &path : k.paths)
            enginePaths.insert(path);
    }
    // The finished and failed downloads the list keeps after the engine let
    // them go are in the list too.
    QSet<QString> rememberedGids;
    if (RecordStore *store = m_records.store())
        if (const auto outcomes = store->listedOutcomes(m_engine.identity()))
            for (const DownloadRecord &record : *outcomes) {
                if (!record.listed)
                    continue;
                rememberedGids.insert(record.gid);
                QStringList paths;
                for (const QString &file : record.files)
                    paths << (QFileInfo(file).isAbsolute() || record.folder.isEmpty()
                                  ? file
                                  : record.folder + QLatin1Char('/') + file);
                known.push_back({record.gid, record.state, record.links, paths});
            }
    // Names given in this addition are taken too.
    QSet<QString> chosen;

    std::vector<AdmittedItem> kept;
    for (AdmittedItem &a : admitted) {
        if (a.item.kind != AddRequest::Kind::Link ||
            a.item.ifPresent == AddRequest::Item::IfPresent::AsItIs) {
            kept.push_back(std::move(a));
            continue;
        }
        const QString link = a.item.source;
        QString name = a.options.valueText(QStringLiteral("out"));
        if (name.isEmpty())
            name = NameFromLink(link);
        if (!IsPlainFileName(name))
            name.clear();
        const QString folder =
            a.folder.isEmpty() ? a.options.valueText(QStringLiteral("dir")) : a.folder;
        // A magnet link's name is its torrent's: a folder, maybe, which the
        // engine checks against the torrent itself.
        const QString path = name.isEmpty() || folder.isEmpty() || IsMagnetLink(link)
                                 ? QString()
                                 : QDir(folder).filePath(name);
        // The download whose file it is, else the one with the same link.
        const Known *owner = nullptr;
        const Known *sameLink = nullptr;
        for (const Known &k : known) {
            if (!path.isEmpty() && !owner && k.paths.contains(path))
                owner = &k;
            if (!sameLink && k.links.contains(link))
                sameLink = &k;
        }
        const bool onDisk = onThisMachine && !path.isEmpty() && QFileInfo::exists(path);
        if (!owner && !sameLink && !onDisk && !chosen.contains(path)) {
            if (!path.isEmpty())
                chosen.insert(path);
            kept.push_back(std::move(a));
            continue;
        }
        const Known *met = owner ? owner : sameLink;
        // Only a file the program wrote itself is ever replaced: the one a
        // download of the list or of the record names; and only while
        // nothing is written to it.
        const Known *replaced = onDisk ? owner : met;
        const bool replaceable =
            replaced && Settled(replaced->state) && (!onDisk || QFileInfo(path).isFile());
        switch (a.item.ifPresent) {
        case AddRequest::Item::IfPresent::Ask: {
            Present present;
            present.index = a.index;
            present.link = link;
            present.name = name.isEmpty() ? NameFromLink(link) : name;
            present.path = path;
            present.gid = met ? met->gid : QString();
            present.state = met ? met->state : QString();
            present.onDisk = onDisk;
            present.replaceable = replaceable;
            outcome.present.push_back(present);
            continue;
        }
        case AddRequest::Item::IfPresent::NewName:
            // Another machine's folder cannot be looked at: its engine
            // finds a free name itself.
            if (onThisMachine && !name.isEmpty()) {
                // Its own name while that is free (only the link was there).
                QString other;
                for (int n = 0; n < 10000; ++n) {
                    other = n == 0 ? name : NumberedFileName(name, n);
                    const QString otherPath = QDir(folder).filePath(other);
                    if (!QFileInfo::exists(otherPath) && !enginePaths.contains(otherPath) &&
                        !chosen.contains(otherPath))
                        break;
                }
                a.options.child(QStringLiteral("out")).setString(other);
                chosen.insert(QDir(folder).filePath(other));
            }
            kept.push_back(std::move(a));
            continue;
        case AddRequest::Item::IfPresent::AsItIs:
            kept.push_back(std::move(a));
            continue;
        case AddRequest::Item::IfPresent::Replace:
            if (!replaceable) {
                const QString why = QCoreApplication::translate(
                    "DownloadService", "不能替换：那里的文件不是本程序下载的，或者仍在下载");
                outcome.itemRefusals[qsizetype(a.index)] = why;
                outcome.refused << RefusedItemName(a.item) + QStringLiteral(": ") + why;
                continue;
            }
            // The same name, written anew over the program's own file.
            if (!name.isEmpty())
                a.options.child(QStringLiteral("out")).setString(name);
            a.options.child(QStringLiteral("allow-overwrite")).setString(QStringLiteral("true"));
            a.options.child(QStringLiteral("remove-control-file"))
                .setString(QStringLiteral("true"));
            // A download the engine still holds leaves it in the same batch;
            // one the list remembers leaves the list too (a finished one can
            // be both while the records catch up with the engine).
            if (engineGids.contains(replaced->gid))
                removeFirst << replaced->gid;
            if (rememberedGids.contains(replaced->gid))
                unlistAfter << replaced->gid;
            kept.push_back(std::move(a));
            continue;
        }
    }
    admitted = std::move(kept);
}

DownloadService::Outcome
DownloadService::addPresent(const PresentQuestion &question,
                            const std::vector<std::optional<AddRequest::Item::IfPresent>> &answers)
{
    AddRequest request = question.request;
    request.items.clear();
    for (size_t p = 0; p < question.present.size() && p < answers.size(); ++p) {
        if (!answers[p] || question.present[p].index >= question.request.items.size())
            continue;
        AddRequest::Item item = question.request.items[question.present[p].index];
        item.ifPresent = *answers[p];
        request.items.push_back(std::move(item));
    }
    if (request.items.empty())
        return {};
    return said(add(request));
}
