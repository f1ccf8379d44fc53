// The verbs of the download service: adding, the list's commands, the
// favourites, the status report and the engine's options.
#include "service/DownloadService.h"

#include "app/SettingsStore.h"
#include "engine/Exec.h"
#include "engine/TorrentStore.h"
#include "platform/System.h"
#include "rpc/DData.h"
#include "rpc/RemoteEngine.h"
#include "rpc/ZirorA.h"
#include "service/AgainSource.h"
#include "service/DownloadRows.h"
#include "sys/BrowserItem.h"
#include "sys/Items.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    TVelmo2 client;
    client.AbortWhenClosing = true;
    JsonNode options;
    options.setObject();
    for (int i = 0; i < request.options.count(); ++i)
        options.addCopy(request.options.at(i));
    if (request.folder)
        options.addString(QStringLiteral("dir"), *request.folder);
    for (const AddRequest::Item &item : request.items) {
        JsonNode itemOptions;
        if (item.options.count() > 0) {
            itemOptions.assign(options);
            for (int i = 0; i < item.options.count(); ++i)
                itemOptions.child(item.options.at(i).name()).assign(item.options.at(i));
        }
        const JsonNode &optionsOfItem = item.options.count() > 0 ? itemOptions : options;
        switch (item.kind) {
        case AddRequest::Kind::Link:
            client.Ac_addUri(item.source, optionsOfItem, request.appendToQueue ? -1 : 0);
            break;
        case AddRequest::Kind::Torrent:
            client.Ac_addTorrent(item.source, optionsOfItem);
            break;
        case AddRequest::Kind::Metalink:
            client.Ac_addMetalink(item.source, optionsOfItem);
            break;
        }
    }
    if (request.items.empty() || !client.Exec()) {
        outcome.engineError = client.Q_Error().toJson();
        return outcome;
    }
    outcome.sent = true;
    // New downloads change the engine's lists: the next pass reads them all.
    wantFullPass();
    outcome.answers = client.Q_Result().toJson();
    GetOrSet(QStringLiteral("Add_Result"), outcome.answers);
    const QString folder = request.folder.value_or(QString());
    {
        std::lock_guard lock(m_controller.HistoryLock);
        JsonNode &history = m_controller.HistoryDownList();
        if (!history.isObject())
            history.setObject();
        const JsonNode &result = client.Q_Result();
        for (int k = 0; k < result.count() && k < int(request.items.size()); ++k) {
            const AddRequest::Item &item = request.items[size_t(k)];
            const QStringList gids = gidsOf(result.at(k));
            if (gids.isEmpty())
                continue;
            QString url = item.source;
            if (item.kind != AddRequest::Kind::Link &&
                (url = keepTorrentCopy(item.source)).isEmpty()) {
                outcome.storeFailure = m_controller.QSett.BaseDir() + QStringLiteral("/Torrent");
                break;
            }
            outcome.gids << gids;
            for (const QString &gid : gids) {
                if (request.recordHistory) {
                    JsonNode &record = history.add(gid);
                    record.setObject();
                    record.addString(QStringLiteral("url"), url);
                    if (request.recordFolder)
                        record.addString(QStringLiteral("dir"), folder);
                    // Carried over to the download that follows the metadata.
                    if (item.chooseFilesFirst)
                        record.addBool(ChoiceMark, true);
                }
                // A metalink's file brings all its downloads back: remembered
                // once, under the first of them.
                if (item.kind != AddRequest::Kind::Link && gid == gids.first())
                    m_controller.RememberUpload(gid, QFileInfo::exists(url) ? url : item.source,
                                                folder);
            }
        }
    }
    if (!outcome.storeFailure.isEmpty() || !request.recordHistory)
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
    QStringList skipped;
    QStringList fromBrowser;
    for (int i = 0; i < items.count(); ++i) {
        if (items.at(i).isObject()) {
            // From the browser: its file name and headers go with the link.
            QString url, reason;
            JsonNode options;
            options.setObject();
            if (!BrowserItemRequest(items.at(i), url, options, &reason)) {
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
            request.items.push_back({AddRequest::Kind::Link, url, options});
            continue;
        }
        const QString text = items.at(i).text();
        const QString path = LocalItemPath(text);
        if (IsAddableLink(text))
            request.items.push_back({AddRequest::Kind::Link, text});
        else if (!path.isEmpty() && QFileInfo(path).isFile())
            request.items.push_back(
                {IsMetalinkFile(path) ? AddRequest::Kind::Metalink : AddRequest::Kind::Torrent,
                 path});
        else
            skipped << text;
    }
    const QString notAdded =
        skipped.isEmpty() ? QString()
                          : QStringLiteral("\r无法添加:\r") + skipped.join(QLatin1Char('\r'));
    const AddResult result = add(request);
    if (!result.sent)
        return {false, QStringLiteral("ADDUri 失败:") + result.engineError + notAdded};
    if (!result.storeFailure.isEmpty())
        return {false, QStringLiteral("ADDUri 失败:") + result.storeFailure};
    // Someone clicking links in a browser wants no box per link: the new
    // row says it, or a notification while the window is elsewhere.
    if (fromBrowser.size() == items.count() && result.saveFailure.isEmpty()) {
        Outcome quiet;
        quiet.quietlyAdded = fromBrowser;
        return quiet;
    }
    return {true, QStringLiteral("成功添加:") + QString::number(items.count()) +
                      QStringLiteral("条下载项") + QLatin1Char('\r') + result.answers + notAdded +
                      (result.saveFailure.isEmpty() ? QString()
                                                    : QLatin1Char('\r') + result.saveFailure)};
}

DownloadService::Outcome
DownloadService::addFromDialog(const QString &links, const QString &torrent, const QString &folder,
                               const QString &selectFile, bool chooseMagnetFiles)
{
    AddRequest request;
    request.folder = folder;
    m_engine.rememberFolder(folder);
    // Asked before the engine can create the folder for its download.
    request.recordFolder = m_engine.recordsFolder(folder);
    for (const QString &line : links.split(QLatin1Char('\n'))) {
        const QString link = line.trimmed();
        if (link.isEmpty())
            continue;
        AddRequest::Item item{AddRequest::Kind::Link, link};
        if (chooseMagnetFiles && IsMagnetLink(link)) {
            item.options.setObject();
            item.options.addString(QStringLiteral("pause-metadata"), QStringLiteral("true"));
            item.chooseFilesFirst = true;
        }
        request.items.push_back(std::move(item));
    }
    QString torrentPath = torrent;
    torrentPath.remove(QLatin1Char('"'));
    if (!torrentPath.isEmpty() && QFileInfo(torrentPath).isFile()) {
        AddRequest::Item item{IsMetalinkFile(torrentPath) ? AddRequest::Kind::Metalink
                                                          : AddRequest::Kind::Torrent,
                              torrentPath};
        if (!selectFile.isEmpty() && item.kind == AddRequest::Kind::Torrent) {
            item.options.setObject();
            item.options.addString(QStringLiteral("select-file"), selectFile);
        }
        request.items.push_back(std::move(item));
    }
    const AddResult result = add(request);
    if (!result.sent)
        return {false, QStringLiteral("ADDUri 失败:") + result.engineError};
    if (!result.storeFailure.isEmpty())
        return {false, QStringLiteral("ADDUri 失败:") + result.storeFailure};
    // What cannot be written now stays in memory for the next save.
    if (!result.saveFailure.isEmpty())
        throw std::runtime_error(result.saveFailure.toStdString());
    return {};
}

DownloadService::Outcome DownloadService::downloadAgain(const QString &url, const QString &folder)
{
    if (!TVelmo2().RPC_Live())
        return {false, QStringLiteral("请先启动服务!"), false};
    AddRequest request;
    // A record without a folder leaves the choice to the engine's own "dir";
    // an empty one would mean the engine's working directory.
    if (!folder.isEmpty())
        request.folder = folder;
    request.recordHistory = false;
    const AgainSource again =
        SourceToAddAgain(url, true, m_controller.QSett.BaseDir() + QStringLiteral("/Torrent"));
    if (!again.accepted)
        return {false, QStringLiteral("增加下载失败!") + QLatin1Char('\r') + again.refusal};
    request.items.push_back(again.item);
    const AddResult result = add(request);
    const bool added = result.sent && result.storeFailure.isEmpty();
    return {added, added ? QStringLiteral("增加下载成功!") : QStringLiteral("增加下载失败!")};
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
        return {false, gid + QStringLiteral("下载停止失败:") + QLatin1Char('\r') +
                           client.Q_Error().toJson()};
    wantFullPass();
    return {};
}

DownloadService::Outcome DownloadService::resume(const QString &gid)
{
    TVelmo2 client;
    client.Ac_unpause(gid);
    if (!client.Exec())
        return {false, QStringLiteral("开始下载失败:\r") + client.Q_Error().toJson()};
    wantFullPass();
    return {};
}

DownloadService::Outcome DownloadService::remove(const QString &gid)
{
    TVelmo2 client;
    client.Ac_forcePause(gid);
    client.Exec();
    client.Ac_forceremove(gid);
    wantFullPass();
    if (!client.Exec()) {
        // Stopped downloads are only in the engine's results.
        client.Ac_removeDownloadResult(gid);
        if (!client.Exec())
            return {false, QStringLiteral("删除任务失败:\r") + client.Q_Error().toJson()};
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

// The plan for gid as the engine reports it now.
std::optional<RemovalPlan> currentPlan(const QString &gid)
{
    const std::optional<QSet<QString>> others = pathsOfOthers(gid);
    if (!others)
        return std::nullopt;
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
        plan.question = QStringLiteral("确认要删除此项下载:\r") + shownName +
                        QStringLiteral("\r(远程服务所在机器上的文件将保持原样, 不会被删除)");
        return plan;
    }
    plan.question = QStringLiteral("确认要完全删除此项下载(包括文件):\r") + shownName;
    if (const std::optional<RemovalPlan> found = currentPlan(gid);
        found && !found->kept.isEmpty()) {
        plan.question += QStringLiteral("\r\r以下文件将保留:");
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
        return {false,
                QStringLiteral("删除任务已取消: 提问期间切换了下载服务, 没有删除任何内容。")};
    if (!m_engine.filesAreLocal())
        return remove(gid);
    TVelmo2 client;
    client.Ac_forcePause(gid);
    client.Exec();
    // Planned again now that it stands still: its files no longer change.
    if (const std::optional<RemovalPlan> plan = currentPlan(gid)) {
        for (const QString &file : plan->files)
            QFile::remove(file);
        RemoveEmptyParents(*plan);
    }
    m_controller.ForgetUpload(gid);
    return remove(gid);
}

DownloadService::Outcome DownloadService::purge()
{
    TVelmo2 client;
    client.Ac_purgeDownloadResult();
    wantFullPass();
    if (!client.ExecList())
        return {false, client.Q_Error().toJson()};
    return {};
}

DownloadService::Location DownloadService::locate(const QString &gid)
{
    TVelmo2 client;
    client.Ac_tellStatus(gid);
    if (!client.ExecList())
        return {false, QString(), QStringLiteral("信息无法读取!!")};
    const TDData record(client.Q_Result());
    if (!m_engine.filesAreLocal())
        return {false, record.List.path,
                QStringLiteral("文件在远程服务所在的机器上, 无法在本机浏览:\r") + record.List.path};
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

DownloadService::FavouriteChange DownloadService::toggleFavourite(const QString &gid)
{
    std::lock_guard lock(m_controller.HistoryLock);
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
    report += QStringLiteral("已开启模块:") + QLatin1Char('\r');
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
    report += QStringLiteral("软件更新时间:") + QStringLiteral("2020-06-18");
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
    report += QStringLiteral("软件更新时间:") + QStringLiteral("2020-06-18");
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
    m_lists = KnownLists();
    wantFullPass();
}
