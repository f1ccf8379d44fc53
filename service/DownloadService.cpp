// The verbs of the download service: adding, the list's commands, the
// favourites, the status report and the engine's options.
#include "service/DownloadService.h"

#include "engine/Exec.h"
#include "engine/TorrentStore.h"
#include "platform/System.h"
#include "rpc/DData.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "service/wayin/AgainSource.h"
#include "service/wayin/Categories.h"
#include "service/wayin/CookieScope.h"
#include "service/wayin/DoorRules.h"
#include "service/rows/EngineReplies.h"
#include "service/rows/DownloadRows.h"
#include "store/SettingsStore.h"
#include "sys/BrowserItem.h"
#include "sys/Items.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A value shorter than a gid is part of the engine's fault: nothing was added.
QStringList gidsOf(const JsonNode &answer)
{
    // A metalink answers with the gids of all its downloads.
    QStringList gids;
    if (answer.isArray()) {
        for (int g = 0; g < answer.count(); ++g)
            gids << answer.at(g).text();
    } else {
        gids << answer.text();
    }
    gids.removeIf([](const QString &gid) { return gid.size() < 3; });
    return gids;
}

// A link as the history keeps it: without the password of its user part.
QString WithoutPassword(const QString &link)
{
    QUrl url(link);
    if (!url.isValid() || url.password().isEmpty())
        return link;
    url.setPassword(QString());
    return url.toString();
}

// Every download the engine holds, in every state: whose files are whose.
constexpr int WholeList = 1000000;

} // namespace

DownloadService::DownloadService(tRunExec &controller)
    : m_controller(controller), m_engine(controller), m_speed(controller)
{
}

// ---- Adding ----------------------------------------------------------------

DownloadService::AddResult DownloadService::add(const AddRequest &request)
{
    AddResult outcome;
    outcome.itemGids.resize(request.items.size());
    outcome.replaced.assign(request.replacing.size(), false);
    DoorContext context;
    context.folder = request.folder;
    // An empty folder leaves the choice to the engine, as none does.
    if (context.folder && context.folder->isEmpty())
        context.folder.reset();
    context.onThisMachine = m_engine.filesAreLocal();
    context.torrentFolder = m_controller.QSett.BaseDir() + QStringLiteral("/Torrent");
    // The rules are read once per addition, and only when they apply.
    if (request.sortIntoCategories.value_or(Categories::Enabled()) && context.folder) {
        const Categories::Rules rules = Categories::Load();
        const QString base = *context.folder;
        if (!rules.empty())
            context.sort = [rules, base](const AddRequest::Item &item, JsonNode &options,
                                         QString &folder) {
                const Categories::Subject subject =
                    item.kind == AddRequest::Kind::Link
                        ? Categories::OfLink(item.source, options.valueText(QStringLiteral("out")))
                    : item.kind == AddRequest::Kind::Torrent
                        ? Categories::OfTorrent(item.source)
                        : Categories::Subject{QFileInfo(item.source).fileName(), {}, false};
                const Categories::Decision decision = Categories::Decide(rules, subject, base);
                folder = decision.folder;
                options.child(QStringLiteral("dir")).setString(folder);
                // What the user gave for this download wins over the rule's defaults.
                for (int i = 0; i < decision.options.count(); ++i)
                    if (!options.find(decision.options.at(i).name()))
                        options.addCopy(decision.options.at(i));
            };
    }
    const JsonNode options = RequestOptions(request, context);

    // The door: each item through the same rules, in the same order.
    std::vector<AdmittedItem> admitted;
    for (size_t k = 0; k < request.items.size(); ++k) {
        AdmittedItem a;
        const QString why = AdmitItem(request, k, options, context, a);
        outcome.itemRefusals << why;
        if (!why.isEmpty()) {
            outcome.refused << RefusedItemName(request.items[k]) + QStringLiteral(": ") + why;
            continue;
        }
        admitted.push_back(std::move(a));
    }
    // What is there already: asked about, or named anew or replaced as answered.
    QStringList removeFirst, unlistAfter;
    if (request.askIfPresent && !request.sameDownloads)
        checkPresent(request, context.onThisMachine, admitted, outcome, removeFirst, unlistAfter);
    if (request.allOrNothing && !outcome.refused.isEmpty())
        admitted.clear();
    // Last, the cookies' scope: a cookie goes only where a browser would send it.
    for (AdmittedItem &a : admitted)
        if (a.item.kind == AddRequest::Kind::Link && !a.item.cookiesScoped)
            ScopeCookieHeader(a.item.source, a.options);

    // A download the door refused stays as it is in the engine.
    QStringList replacing = request.replacing;
    for (size_t k = 0; k < request.items.size(); ++k)
        if (!outcome.itemRefusals.value(int(k)).isEmpty() ||
            (request.allOrNothing && !outcome.refused.isEmpty()))
            replacing.removeAll(request.items[k].gid);
    // A private torrent takes no tracker but its own: the subscribed ones,
    // which the engine gives every new torrent, are kept off it.
    std::vector<bool> privateTorrents(admitted.size(), false);
    for (size_t k = 0; k < admitted.size(); ++k) {
        AdmittedItem &a = admitted[k];
        if (a.item.kind == AddRequest::Kind::Torrent && ReadTorrentFile(a.item.source).isPrivate) {
            privateTorrents[k] = true;
            a.options.child(QStringLiteral("bt-tracker")).setString(QString());
        }
    }
    // A replaced download's result goes before the download that replaces it.
    if (!admitted.empty())
        replacing << removeFirst;
    TVelmo2 client;
    client.AbortWhenClosing = true;
    for (const QString &gid : replacing)
        client.Ac_removeDownloadResult(gid);
    for (const AdmittedItem &a : admitted) {
        const AddRequest::Item &item = a.item;
        switch (item.kind) {
        case AddRequest::Kind::Link:
            client.Ac_addUris(QStringList{item.source} + item.mirrors, a.options,
                              item.position.value_or(request.appendToQueue ? -1 : 0));
            break;
        case AddRequest::Kind::Torrent:
            client.Ac_addTorrent(item.source, a.options);
            break;
        case AddRequest::Kind::Metalink:
            client.Ac_addMetalink(item.source, a.options);
            break;
        }
    }
    if (admitted.empty() && replacing.isEmpty()) {
        outcome.engineError = outcome.refused.join(QLatin1Char('\r'));
        return outcome;
    }
    const int calls = int(replacing.size() + admitted.size());
    // A list of thousands of links is more than one request may carry: it
    // goes in parts. The parts the engine took before one that failed keep
    // their downloads like any others.
    const bool sent = client.ExecInParts();
    if (!sent) {
        outcome.engineError = client.Q_Error().toJson();
        if (client.SentCalls == 0 || (calls == 1 && !admitted.empty()))
            return outcome;
    }
    const QStringList refusals = Refusals(client, sent, calls);
    for (int r = 0; r < request.replacing.size(); ++r) {
        const int at = int(replacing.indexOf(request.replacing[r]));
        outcome.replaced[size_t(r)] = at >= 0 && refusals.value(at).isEmpty();
    }
    if (admitted.empty()) {
        outcome.engineError = outcome.refused.join(QLatin1Char('\r'));
        return outcome;
    }
    outcome.sent = true;
    outcome.answers = client.Q_Result().toJson();
    GetOrSet(QStringLiteral("Add_Result"), outcome.answers);
    {
        // Every record of the addition in one write.
        DownloadRecords::Batch addition(m_records);
        std::lock_guard lock(m_controller.HistoryLock);
        JsonNode &history = m_controller.HistoryDownList();
        if (!history.isObject())
            history.setObject();
        const JsonNode &result = client.Q_Result();
        const int first = int(replacing.size());
        for (int k = 0; k < int(admitted.size()) && first + k < result.count(); ++k) {
            const AdmittedItem &a = admitted[size_t(k)];
            const AddRequest::Item &item = a.item;
            if (!refusals.value(first + k).isEmpty())
                continue;
            const QStringList gids = gidsOf(result.at(first + k));
            if (gids.isEmpty())
                continue;
            outcome.itemGids[a.index] = gids;
            if (request.sameDownloads) {
                outcome.gids << gids;
                continue;
            }
            const QString &folder = a.folder;
            // A password in the link stays with the engine, not in our files.
            QString url =
                item.kind == AddRequest::Kind::Link ? WithoutPassword(item.source) : item.source;
            if (item.kind != AddRequest::Kind::Link &&
                (url = keepTorrentCopy(item.source)).isEmpty()) {
                outcome.storeFailure = m_controller.QSett.BaseDir() + QStringLiteral("/Torrent");
                break;
            }
            outcome.gids << gids;
            // What the program keeps of the options: never a secret.
            JsonNode recordedOptions = DownloadRecords::KeptOptions(a.options);
            recordedOptions.remove(QStringLiteral("gid"));
            for (const QString &gid : gids) {
                m_records.added(m_engine.identity(), gid,
                                QStringList{url} + (item.kind == AddRequest::Kind::Link
                                                        ? item.mirrors
                                                        : QStringList()),
                                folder, recordedOptions);
                if (request.recordHistory) {
                    JsonNode &record = history.add(gid);
                    record.setObject();
                    record.addString(QStringLiteral("url"), url);
                    if (request.recordFolder)
                        record.addString(QStringLiteral("dir"), folder);
                    // Carried over to the download that follows the metadata.
                    if (item.chooseFilesFirst)
                        record.addBool(ChoiceMark, true);
                    if (privateTorrents[size_t(k)])
                        record.addBool(PrivateMark, true);
                }
                // A metalink's file brings all its downloads back: remembered
                // once, under the first of them.
                if (item.kind != AddRequest::Kind::Link && gid == gids.first()) {
                    m_controller.RememberUpload(gid, QFileInfo::exists(url) ? url : item.source,
                                                folder);
                    const QString ratio = recordedOptions.valueText(QStringLiteral("seed-ratio"));
                    const QString minutes = recordedOptions.valueText(QStringLiteral("seed-time"));
                    if (!ratio.isEmpty() || !minutes.isEmpty())
                        m_controller.SeedUpload(gid, ratio, minutes);
                }
            }
        }
    }
    if (!unlistAfter.isEmpty() && !outcome.gids.isEmpty())
        m_records.unlist(m_engine.identity(), unlistAfter);
    // New downloads change the engine's lists: the next pass reads them all,
    // and only now that their history records are there. A pass may have read
    // them meanwhile and, with no record yet, left the record without a name;
    // once a torrent is done no pass of the active list sees it again.
    wantFullPass();
    if (!outcome.storeFailure.isEmpty() || !request.recordHistory || request.sameDownloads)
        return outcome;
    // The engine has the downloads; a history that cannot be written now
    // stays in memory and is written with the next save.
    try {
        m_controller.UpdateHistoryDownList();
    } catch (const std::exception &e) {
        outcome.saveFailure = QString::fromUtf8(e.what());
    }
    return outcome;
}

QString DownloadService::keepTorrentCopy(const QString &source)
{
    // Kept by content: two torrents of one file name never share a copy.
    return KeepTorrentCopy(m_controller.QSett.BaseDir() + QStringLiteral("/Torrent"), source);
}

DownloadService::Outcome DownloadService::addItems(const JsonNode &items)
{
    AddRequest request;
    request.folder = m_engine.offeredFolder();
    request.appendToQueue = true;
    // A link in the list or a file in the folder already: the window asks.
    request.askIfPresent = true;
    QStringList skipped;
    QStringList fromBrowser;
    QList<size_t> browserItemAt; // where each of them is in the request
    for (int i = 0; i < items.count(); ++i) {
        if (items.at(i).isObject() &&
            items.at(i).valueText(QStringLiteral("from")) == QLatin1String("engine")) {
            // A link an engine named (recovery's fallback): a link or nothing,
            // never a local file.
            AddRequest::Item item{AddRequest::Kind::Link,
                                  items.at(i).valueText(QStringLiteral("url"))};
            // It is the download that was in the list: nothing to ask.
            item.ifPresent = AddRequest::Item::IfPresent::AsItIs;
            request.items.push_back(std::move(item));
            continue;
        }
        if (items.at(i).isObject()) {
            // From the browser: its file name and headers go with the link.
            QString url, reason;
            JsonNode options;
            options.setObject();
            if (!BrowserItemRequest(items.at(i), url, options, &reason) ||
                !ScopeBrowserItem(items.at(i), url, options, &reason)) {
                skipped << reason;
                continue;
            }
            // Named as the list names it: a whole link may carry a user's
            // password or a signed query, and notification daemons keep a history.
            QString name = options.valueText(QStringLiteral("out"));
            if (name.isEmpty())
                name = NameFromLink(url);
            if (name.isEmpty())
                name = QUrl(url).host();
            fromBrowser << name;
            browserItemAt << request.items.size();
            AddRequest::Item item{AddRequest::Kind::Link, url, options};
            item.cookiesScoped = true;
            request.items.push_back(std::move(item));
            continue;
        }
        // A text: from the command line, a second start or a drop, where the
        // user named a file to upload.
        const QString text = items.at(i).text();
        const QString path = LocalItemPath(text);
        if (IsAddableLink(text)) {
            request.items.push_back({AddRequest::Kind::Link, text});
        } else if (!path.isEmpty() && QFileInfo(path).isFile()) {
            AddRequest::Item item{
                IsMetalinkFile(path) ? AddRequest::Kind::Metalink : AddRequest::Kind::Torrent,
                path};
            item.from = AddRequest::Item::From::User;
            request.items.push_back(std::move(item));
        } else {
            skipped << text;
        }
    }
    const AddResult result = add(request);
    skipped << result.refused;
    std::shared_ptr<const PresentQuestion> present;
    if (!result.present.empty())
        present = std::make_shared<const PresentQuestion>(PresentQuestion{request, result.present});
    // Only held back: the question is all there is to say.
    if (!result.sent && skipped.isEmpty() && present) {
        Outcome asked;
        asked.present = present;
        return asked;
    }
    const QString notAdded = skipped.isEmpty()
                                 ? QString()
                                 : QCoreApplication::translate("DownloadService", "\r无法添加:\r") +
                                       skipped.join(QLatin1Char('\r'));
    const auto asking = [&present](Outcome outcome) {
        outcome.present = present;
        return outcome;
    };
    if (!result.sent)
        return asking({false, QCoreApplication::translate("DownloadService", "ADDUri 失败:") +
                                  (result.refused.isEmpty() ? result.engineError : QString()) +
                                  notAdded});
    if (!result.storeFailure.isEmpty())
        return asking({false, QCoreApplication::translate("DownloadService", "ADDUri 失败:") +
                                  result.storeFailure});
    // Someone clicking links in a browser wants no box per link: the new
    // row says it, or a notification while the window is elsewhere.
    if (fromBrowser.size() == items.count() && result.saveFailure.isEmpty() &&
        result.refused.isEmpty()) {
        Outcome quiet;
        // Those held back are not added (yet): the question names them.
        for (qsizetype b = 0; b < fromBrowser.size(); ++b)
            if (std::none_of(result.present.begin(), result.present.end(),
                             [&](const Present &p) { return p.index == browserItemAt[b]; }))
                quiet.quietlyAdded << fromBrowser[b];
        return asking(quiet);
    }
    return asking(
        {true,
         QCoreApplication::translate("DownloadService", "成功添加:") +
             QString::number(items.count() - int(result.present.size())) +
             QCoreApplication::translate("DownloadService", "条下载项") + QLatin1Char('\r') +
             result.answers + notAdded +
             (result.saveFailure.isEmpty() ? QString() : QLatin1Char('\r') + result.saveFailure)});
}

DownloadService::Outcome
DownloadService::addFromDialog(const QString &links, const QString &torrent, const QString &folder,
                               const QString &selectFile, bool chooseMagnetFiles)
{
    DialogAddition addition;
    addition.links = links;
    addition.torrent = torrent;
    addition.folder = folder;
    addition.selectFile = selectFile;
    addition.chooseMagnetFiles = chooseMagnetFiles;
    return addFromDialog(addition);
}

DownloadService::Outcome DownloadService::downloadAgain(const QString &url, const QString &folder)
{
    if (!TVelmo2().RPC_Live())
        return {false, QCoreApplication::translate("DownloadService", "请先启动服务!"), false};
    AddRequest request;
    // A record without a folder leaves the choice to the engine's own "dir";
    // an empty one would mean the engine's working directory.
    if (!folder.isEmpty())
        request.folder = folder;
    request.recordHistory = false;
    // It goes back into the folder it had.
    request.sortIntoCategories = false;
    request.folderFrom = AddRequest::FolderFrom::Own;
    const AgainSource again =
        SourceToAddAgain(url, true, m_controller.QSett.BaseDir() + QStringLiteral("/Torrent"));
    if (!again.accepted)
        return {false, QCoreApplication::translate("DownloadService", "增加下载失败!") +
                           QLatin1Char('\r') + again.refusal};
    request.items.push_back(again.item);
    const AddResult result = add(request);
    const bool added = result.sent && result.storeFailure.isEmpty();
    return {added, added ? QCoreApplication::translate("DownloadService", "增加下载成功!")
                         : QCoreApplication::translate("DownloadService", "增加下载失败!") +
                               (result.refused.isEmpty()
                                    ? QString()
                                    : QLatin1Char('\r') + result.refused.join(QLatin1Char('\r')))};
}

void DownloadService::queueItems(const JsonNode &items)
{
    std::lock_guard lock(m_controller.AddFileLock);
    JsonNode &addFile = m_controller.AddFile();
    if (!addFile.isObject())
        addFile.setObject();
    for (int i = 0; i < items.count(); ++i)
        addFile.addCopy(QString::number(addFile.count()), items.at(i));
}

// ---- The list's commands -----------------------------------------------------

DownloadService::Outcome DownloadService::pause(const QString &gid)
{
    TVelmo2 client;
    client.Ac_forcePause(gid);
    if (!client.Exec())
        return {false, gid + QCoreApplication::translate("DownloadService", "下载停止失败:") +
                           QLatin1Char('\r') + client.Q_Error().toJson()};
    wantFullPass();
    return {};
}

DownloadService::Outcome DownloadService::resume(const QString &gid)
{
    TVelmo2 client;
    client.Ac_unpause(gid);
    if (!client.Exec())
        return {false, QCoreApplication::translate("DownloadService", "开始下载失败:\r") +
                           client.Q_Error().toJson()};
    wantFullPass();
    return {};
}

DownloadService::Outcome DownloadService::remove(const QString &gid)
{
    // The engine let it go long ago: only the list forgets it.
    if (m_records.isRemembered(gid)) {
        m_records.unlist(m_engine.identity(), {gid});
        wantFullPass();
        return {};
    }
    // A finished download taken from the engine is not shown again from its record.
    m_records.unlist(m_engine.identity(), {gid});
    TVelmo2 client;
    client.Ac_forcePause(gid);
    client.Exec();
    client.Ac_forceremove(gid);
    wantFullPass();
    if (!client.Exec()) {
        // Stopped downloads are only in the engine's results.
        client.Ac_removeDownloadResult(gid);
        if (!client.Exec())
            return {false, QCoreApplication::translate("DownloadService", "删除任务失败:\r") +
                               client.Q_Error().toJson()};
    }
    return {};
}

namespace {

// The paths every download of the engine but gid lists; nullopt when the
// engine's lists could not be read (then nothing can be deleted safely).
std::optional<QSet<QString>> pathsOfOthers(const QString &gid)
{
    // Only whose each file is: the lists may hold thousands of downloads.
    const QStringList keys{QStringLiteral("gid"), QStringLiteral("files")};
    TVelmo2 client;
    client.Ac_tellActive(keys);
    client.Ac_tellWaiting(0, WholeList, keys);
    client.Ac_tellStopped(0, WholeList, keys);
    if (!client.Exec())
        return std::nullopt;
    QSet<QString> paths;
    const JsonNode &lists = client.Q_Result();
    for (int l = 0; l < lists.count(); ++l)
        for (int i = 0; i < lists.at(l).count(); ++i) {
            const JsonNode &status = lists.at(l).at(i);
            if (status.valueText(QStringLiteral("gid")) != gid)
                for (const QString &path : ListedPaths(status))
                    paths.insert(path);
        }
    return paths;
}

// The plan for gid as the engine reports it now; a remembered download's
// from its record.
std::optional<RemovalPlan> currentPlan(const QString &gid,
                                       const std::optional<DownloadRecord> &remembered)
{
    const std::optional<QSet<QString>> others = pathsOfOthers(gid);
    if (!others)
        return std::nullopt;
    if (remembered)
        return PlanRemoval(DownloadRecords::StatusOf(*remembered), *others);
    TVelmo2 client;
    client.Ac_tellStatus(gid);
    if (!client.ExecList())
        return std::nullopt;
    return PlanRemoval(client.Q_Result(), *others);
}

} // namespace

DownloadService::RemovalQuestion DownloadService::planRemovalWithFiles(const QString &gid,
                                                                       const QString &shownName)
{
    RemovalQuestion plan;
    plan.gid = gid;
    plan.engine = m_engine.identity();
    if (!m_engine.filesAreLocal()) {
        plan.question =
            QCoreApplication::translate("DownloadService", "确认要删除此项下载:\r") + shownName +
            QCoreApplication::translate("DownloadService",
                                        "\r(远程服务所在机器上的文件将保持原样, 不会被删除)");
        return plan;
    }
    plan.question =
        QCoreApplication::translate("DownloadService", "确认要完全删除此项下载(包括文件):\r") +
        shownName;
    if (const std::optional<RemovalPlan> found = currentPlan(gid, m_records.rememberedRecord(gid));
        found && !found->kept.isEmpty()) {
        plan.question += QCoreApplication::translate("DownloadService", "\r\r以下文件将保留:");
        for (const RemovalPlan::Kept &kept : found->kept)
            plan.question += QLatin1Char('\r') + kept.path + QStringLiteral(" (") + kept.reason +
                             QLatin1Char(')');
    }
    return plan;
}

DownloadService::Outcome DownloadService::removeWithFiles(const RemovalQuestion &question)
{
    const QString gid = question.gid;
    if (gid.isEmpty())
        return {};
    // The question was about another engine's download.
    if (question.engine != m_engine.identity())
        return {false, QCoreApplication::translate(
                           "DownloadService",
                           "删除任务已取消: 提问期间切换了下载服务, 没有删除任何内容。")};
    if (!m_engine.filesAreLocal())
        return remove(gid);
    TVelmo2 client;
    client.Ac_forcePause(gid);
    client.Exec();
    // Planned again now that it stands still: its files no longer change.
    if (const std::optional<RemovalPlan> plan = currentPlan(gid, m_records.rememberedRecord(gid))) {
        for (const QString &file : plan->files)
            QFile::remove(file);
        RemoveEmptyParents(*plan);
    }
    m_controller.ForgetUpload(gid);
    return remove(gid);
}

DownloadService::Outcome DownloadService::purge()
{
    m_records.unlistOutcomes(m_engine.identity());
    TVelmo2 client;
    client.Ac_purgeDownloadResult();
    wantFullPass();
    if (!client.ExecList())
        return {false, client.Q_Error().toJson()};
    return {};
}

DownloadService::Location DownloadService::locate(const QString &gid)
{
    if (const std::optional<DownloadRecord> record = m_records.rememberedRecord(gid)) {
        QString path = record->files.size() == 1 ? record->files.first() : QString();
        if (path.isEmpty())
            path = record->name.isEmpty() ? record->folder
                                          : record->folder + QLatin1Char('/') + record->name;
        if (!m_engine.filesAreLocal())
            return {false, path,
                    QCoreApplication::translate("DownloadService",
                                                "文件在远程服务所在的机器上, 无法在本机浏览:\r") +
                        path};
        return {true, path, QString()};
    }
    TVelmo2 client;
    client.Ac_tellStatus(gid);
    if (!client.ExecList())
        return {false, QString(), QCoreApplication::translate("DownloadService", "信息无法读取!!")};
    const TDData record(client.Q_Result());
    if (!m_engine.filesAreLocal())
        return {false, record.List.path,
                QCoreApplication::translate("DownloadService",
                                            "文件在远程服务所在的机器上, 无法在本机浏览:\r") +
                    record.List.path};
    return {true, record.List.path, QString()};
}

// ---- Favourites ------------------------------------------------------------

bool DownloadService::isFavourite(const QString &gid)
{
    std::lock_guard lock(m_controller.HistoryLock);
    const JsonNode *record = m_controller.HistoryDownList().find(gid);
    const JsonNode *keep = record ? record->find(QStringLiteral("keep")) : nullptr;
    return keep && keep->toBool();
}

void DownloadService::recordFromStore(const QString &gid, JsonNode &history)
{
    if (history.find(gid))
        return;
    const std::optional<DownloadRecord> kept = m_records.rememberedRecord(gid);
    if (!kept || kept->links.isEmpty())
        return;
    if (!history.isObject())
        history.setObject();
    JsonNode &record = history.add(gid);
    record.setObject();
    record.addString(QStringLiteral("url"), kept->links.first());
    record.addString(QStringLiteral("dir"), kept->folder);
    record.addString(QStringLiteral("name"), kept->name);
}

DownloadService::FavouriteChange DownloadService::toggleFavourite(const QString &gid)
{
    std::lock_guard lock(m_controller.HistoryLock);
    recordFromStore(gid, m_controller.HistoryDownList());
    JsonNode *record = m_controller.HistoryDownList().find(gid);
    if (!record)
        return FavouriteChange::NoRecord;
    const JsonNode *keep = record->find(QStringLiteral("keep"));
    if (keep && keep->toBool()) {
        record->remove(QStringLiteral("keep"));
        return FavouriteChange::Released;
    }
    record->child(QStringLiteral("keep")).setBool(true);
    return FavouriteChange::Kept;
}

namespace {

// A record may hold "keep" twice (a lookup finds the first); every one goes.
void clearKeep(JsonNode &record)
{
    while (record.isObject() && record.remove(QStringLiteral("keep"))) {
    }
}

} // namespace

void DownloadService::releaseFavourite(const QString &gid)
{
    std::lock_guard lock(m_controller.HistoryLock);
    if (JsonNode *record = m_controller.HistoryDownList().find(gid))
        clearKeep(*record);
}

void DownloadService::releaseAllFavourites()
{
    std::lock_guard lock(m_controller.HistoryLock);
    JsonNode &history = m_controller.HistoryDownList();
    for (int i = 0; i < history.count(); ++i)
        clearKeep(history.at(i));
}

JsonNode DownloadService::historySnapshot()
{
    std::lock_guard lock(m_controller.HistoryLock);
    return JsonNode(m_controller.HistoryDownList());
}

// ---- Engine ----------------------------------------------------------------

namespace {

// The engine's features, one a line, under their heading.
void appendEnabledFeatures(QString &report, const JsonNode &info)
{
    report += QCoreApplication::translate("DownloadService", "已开启模块:") + QLatin1Char('\r');
    if (const JsonNode *features = info.find(QStringLiteral("enabledFeatures")))
        for (int i = 0; i < features->count(); ++i)
            report += QStringLiteral("  ") + features->at(i).text() + QLatin1Char('\r');
}

QString remoteStatusReport(const RemoteEngine &remote)
{
    // The process lines of the local report have no counterpart on another
    // machine; the address takes their place.
    TVelmo2 client;
    QString report;
    auto identity = [&] {
        report += QStringLiteral("RemoteUrl:") + remote.Url + QLatin1Char('\r');
        report +=
            QStringLiteral("ProcessToken:") + MaskRemoteSecret(remote.Secret) + QLatin1Char('\r');
    };
    client.Ac_getVersion();
    client.Ac_getSessionInfo();
    if (client.ExecList()) {
        const JsonNode &info = client.Q_Result();
        report += QStringLiteral("SessionId:") + info.valueText(QStringLiteral("sessionId")) +
                  QLatin1Char('\r');
        identity();
        report += QStringLiteral("Aria2cVersion:") + info.valueText(QStringLiteral("version")) +
                  QLatin1Char('\r');
        report += QLatin1Char('\r');
        appendEnabledFeatures(report, info);
        report += QLatin1Char('\r');
    } else {
        identity();
        report += client.Q_Error().toJson(JsonNode::Layout::Formatted) + QLatin1Char('\r');
    }
    report += QCoreApplication::translate("DownloadService", "软件更新时间:") +
              QStringLiteral("2020-06-18");
    return report;
}

} // namespace

QString DownloadService::statusReport()
{
    if (const std::optional<RemoteEngine> remote = CurrentRemoteEngine())
        return remoteStatusReport(*remote);
    TVelmo2 client;
    TQSetting &settings = client.QSett;
    QString report;
    auto identity = [&] {
        const qint64 pid = settings.Rpc_Pid();
        report += QStringLiteral("ProcessExe:") + settings.ExecExe() + QLatin1Char('\r');
        report += QStringLiteral("ProcessPid:") + QString::number(pid) +
                  QStringLiteral(", ProcessPort=") + QString::number(settings.Rpc_Port()) +
                  QLatin1Char('\r');
        report +=
            QStringLiteral("ProcessToken:") + MaskSecret(settings.Rpc_Secret) + QLatin1Char('\r');
    };
    bool failed = false;
    if (settings.IsLive()) {
        client.Ac_getVersion();
        client.Ac_getSessionInfo();
        if (client.ExecList()) {
            const JsonNode &info = client.Q_Result();
            report += QStringLiteral("SessionId:") + info.valueText(QStringLiteral("sessionId")) +
                      QLatin1Char('\r');
            identity();
            report += QStringLiteral("Aria2cVersion:") + info.valueText(QStringLiteral("version")) +
                      QStringLiteral(" x64:") +
                      (platform::is64BitExecutable(settings.ExecExe()) ? QStringLiteral("True")
                                                                       : QStringLiteral("False")) +
                      QLatin1Char('\r');
            report += QLatin1Char('\r');
            appendEnabledFeatures(report, info);
        } else {
            report = client.Q_Error().toJson(JsonNode::Layout::Formatted) + QLatin1Char('\r');
            failed = true;
        }
    } else {
        identity();
    }
    if (!failed)
        report += QLatin1Char('\r');
    report += QCoreApplication::translate("DownloadService", "软件更新时间:") +
              QStringLiteral("2020-06-18");
    return report;
}

void DownloadService::startEngine()
{
    m_controller.RemoveUnfitEngine();
    m_controller.RPC_ForceStart();
    wantFullPass();
}

void DownloadService::stopEngine()
{
    m_controller.RPC_ForceShutdown();
    wantFullPass();
}

void DownloadService::reloadOptions()
{
    m_controller.UpdateRPC_Conf();
}

bool DownloadService::changeGlobalOption(const QString &name, const QString &value)
{
    JsonNode change;
    change.addString(name, value);
    return m_controller.UpdateGlobalConf(change);
}

void DownloadService::engineChanged()
{
    // Another engine's answer is read in full, whatever the last one was.
    std::lock_guard lock(m_passLock);
    m_records.engineChanged();
    m_lists = KnownLists();
    m_stoppedListGiven = false;
    // Its download folder is another one.
    m_categoriesChanged = true;
    wantFullPass();
}
