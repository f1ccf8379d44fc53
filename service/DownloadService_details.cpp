// One download in detail, and choosing the files of a torrent.
#include "store/SettingsStore.h"
#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "service/DownloadService.h"
#include "service/speed/SpeedControl.h"
#include <QCoreApplication>

#include <mutex>

DownloadService::Details DownloadService::details(const QString &gid, bool connections)
{
    Details details;
    if (!IsGid(gid)) {
        details.gone = true;
        return details;
    }
    // Always a batch: a download the engine no longer knows then comes back
    // as a fault in its place, which an engine that is not there never gives.
    TVelmo2 client;
    client.Ac_tellStatus(gid);
    client.Ac_getOption(gid);
    if (connections) {
        client.Ac_getPeers(gid);
        client.Ac_getServers(gid);
    }
    if (!client.Exec()) {
        details.text = client.Q_Error().toJson(JsonNode::Layout::Compact);
        return details;
    }
    JsonNode &results = client.Q_Result();
    details.reached = true;
    // In a batch, a call the engine refused answers with its fault code.
    if (results.count() == 0 || !results.at(0).isObject()) {
        details.gone = true;
        return details;
    }
    details.status.swapValue(results.at(0));
    if (results.count() >= 2 && results.at(1).isObject())
        details.limits = SpeedControl::LimitsInOptions(results.at(1));
    if (connections && results.count() >= 4) {
        if (results.at(2).isArray())
            details.peers.swapValue(results.at(2));
        if (results.at(3).isArray())
            details.servers.swapValue(results.at(3));
    }
    return details;
}

DownloadService::FileChoice DownloadService::filesToChoose(const QString &gid)
{
    FileChoice choice;
    if (!IsGid(gid)) {
        choice.text = QCoreApplication::translate("DownloadService", "没有这个下载");
        return choice;
    }
    TVelmo2 client;
    client.Ac_tellStatus(gid, {QStringLiteral("gid"), QStringLiteral("status"),
                               QStringLiteral("dir"), QStringLiteral("files"),
                               QStringLiteral("bittorrent"), QStringLiteral("following")});
    if (!client.ExecList() || !client.Q_Result().isObject()) {
        choice.text = QCoreApplication::translate("DownloadService", "无法读取下载的文件:\r") +
                      client.Q_Error().toJson();
        return choice;
    }
    const JsonNode &status = client.Q_Result();
    const JsonNode *torrent = status.find(QStringLiteral("bittorrent"));
    // A magnet link's own download has no files to choose until its metadata
    // is there; the download that follows it has them.
    if (!torrent || !torrent->find(QStringLiteral("info"))) {
        choice.text = QCoreApplication::translate(
            "DownloadService", "只有种子下载可以选择文件，磁力链接需等元数据下载完成。");
        return choice;
    }
    choice.ok = true;
    choice.name = torrent->findPath(QStringLiteral("info/name"))
                      ? torrent->findPath(QStringLiteral("info/name"))->text()
                      : gid;
    choice.folder = status.valueText(QStringLiteral("dir"));
    choice.files = FilesOfStatus(status);
    choice.waiting = waitsForChoice(gid) &&
                     status.valueText(QStringLiteral("status")) == QLatin1String("paused");
    return choice;
}

DownloadService::Outcome DownloadService::chooseFiles(const QString &gid,
                                                      const std::vector<DownloadFile> &files)
{
    const QString selection = SelectFileOption(files);
    if (selection.isEmpty())
        return {false, QCoreApplication::translate("DownloadService", "请至少选择一个文件。")};
    if (!IsGid(gid))
        return {false, QCoreApplication::translate("DownloadService", "没有这个下载")};
    const bool waiting = waitsForChoice(gid);
    JsonNode change;
    change.setObject();
    change.addString(QStringLiteral("select-file"), selection);
    TVelmo2 client;
    // The engine restarts an active download by itself to take the new
    // selection; the bytes it has stay.
    client.Ac_changeOption(gid, change);
    if (!client.ExecList() || client.Q_Result().text() != QLatin1String("OK"))
        return {false, QCoreApplication::translate("DownloadService", "选择文件失败:\r") +
                           client.Q_Error().toJson()};
    if (waiting) {
        client.Ac_unpause(gid);
        if (!client.Exec())
            return {false, QCoreApplication::translate("DownloadService", "开始下载失败:\r") +
                               client.Q_Error().toJson()};
        std::lock_guard lock(m_controller.HistoryLock);
        if (JsonNode *record = m_controller.HistoryDownList().find(gid))
            record->remove(ChoiceMark);
    }
    wantFullPass();
    return {};
}

bool DownloadService::waitsForChoice(const QString &gid)
{
    std::lock_guard lock(m_controller.HistoryLock);
    const JsonNode *record = m_controller.HistoryDownList().find(gid);
    const JsonNode *mark = record ? record->find(ChoiceMark) : nullptr;
    return mark && mark->toBool();
}
