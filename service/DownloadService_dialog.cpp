// What the add dialog hands over: links (with batch ranges), a torrent or
// metalink, a folder and the options of the new downloads, checked here.
#include "service/DownloadService.h"

#include "service/wayin/BatchLinks.h"
#include "sys/Items.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The engine's error record in words: its message, or that it did not answer.
QString EngineFailureWords(const QString &record)
{
    JsonNode error;
    if (error.parse(record) && error.isObject()) {
        const QString message = error.valueText(QStringLiteral("message")).isEmpty()
                                    ? error.valueText(QStringLiteral("msg"))
                                    : error.valueText(QStringLiteral("message"));
        if (!message.isEmpty())
            return message;
        if (error.count() == 0)
            return QCoreApplication::translate("DownloadService", "下载引擎没有回答。");
    }
    return record;
}

} // namespace

DownloadService::Outcome DownloadService::addFromDialog(const DialogAddition &addition)
{
    AddRequest request;
    request.folder = addition.folder;
    // The folder field is the user's own choice.
    request.folderFrom = AddRequest::FolderFrom::User;
    request.sortIntoCategories = addition.sortIntoCategories;
    // A link in the list or a file in the folder already: the window asks.
    request.askIfPresent = true;
    m_engine.rememberFolder(addition.folder);
    // Asked before the engine can create the folder for its download.
    request.recordFolder = m_engine.recordsFolder(addition.folder);

    // A command or a line of words is never sent as a "link".
    QString notALink;
    if (BatchLinks::LineNotALink(addition.links, &notALink) > 0)
        return {false, notALink};
    const BatchLinks batch = BatchLinks::Expand(addition.links);
    if (!batch.ok)
        return {false, batch.error};
    QString torrentPath = addition.torrent;
    torrentPath.remove(QLatin1Char('"'));
    // Nothing to add is said as such, not as the engine's empty answer.
    const bool withTorrent = !torrentPath.trimmed().isEmpty();
    if (withTorrent && !QFileInfo(torrentPath).isFile())
        return {false, QCoreApplication::translate("DownloadService",
                                                   "找不到所选的种子或 Metalink 文件：%1")
                           .arg(torrentPath)};
    if (batch.links.isEmpty() && !withTorrent)
        return {false, QCoreApplication::translate(
                           "DownloadService",
                           "没有要下载的内容：请填入链接，或选择种子或 Metalink 文件。")};
    const bool peerToPeer =
        withTorrent || std::any_of(batch.links.begin(), batch.links.end(), IsMagnetLink);
    const DownloadOptions::Checked checked =
        addition.options.check(int(batch.links.size()) + (withTorrent ? 1 : 0), peerToPeer);
    if (!checked.ok)
        return {false, checked.error};
    request.options = checked.engine;

    for (const QString &link : batch.links) {
        AddRequest::Item item{AddRequest::Kind::Link, link};
        if (addition.chooseMagnetFiles && IsMagnetLink(link)) {
            item.options.setObject();
            item.options.addString(QStringLiteral("pause-metadata"), QStringLiteral("true"));
            item.chooseFilesFirst = true;
        }
        for (const QString &mirror : addition.options.mirrors)
            if (!mirror.trimmed().isEmpty())
                item.mirrors << mirror.trimmed();
        request.items.push_back(std::move(item));
    }
    if (withTorrent) {
        AddRequest::Item item{IsMetalinkFile(torrentPath) ? AddRequest::Kind::Metalink
                                                          : AddRequest::Kind::Torrent,
                              torrentPath};
        item.from = AddRequest::Item::From::User;
        if (!addition.selectFile.isEmpty() && item.kind == AddRequest::Kind::Torrent) {
            item.options.setObject();
            item.options.addString(QStringLiteral("select-file"), addition.selectFile);
        }
        request.items.push_back(std::move(item));
    }
    const AddResult result = add(request);
    Outcome outcome = said(result);
    if (!result.present.empty())
        outcome.present =
            std::make_shared<const PresentQuestion>(PresentQuestion{request, result.present});
    return outcome;
}

DownloadService::Outcome DownloadService::said(const AddResult &result)
{
    // Held back alone: the question is all there is to say.
    if (!result.sent && result.refused.isEmpty() && !result.present.empty())
        return {};
    if (!result.sent && result.refused.isEmpty())
        return {false,
                QCoreApplication::translate("DownloadService", "下载引擎没有接受这次添加：") +
                    EngineFailureWords(result.engineError)};
    if (!result.refused.isEmpty())
        return {false, QCoreApplication::translate("DownloadService", "以下各项没有添加:\r") +
                           result.refused.join(QLatin1Char('\r'))};
    if (!result.storeFailure.isEmpty())
        return {false, QCoreApplication::translate("DownloadService",
                                                   "无法在 %1 保存种子文件的副本，没有添加。")
                           .arg(result.storeFailure)};
    if (!result.engineError.isEmpty())
        return {false, QCoreApplication::translate("DownloadService",
                                                   "只添加了 %n 个下载，其余的没有添加:", nullptr,
                                                   int(result.gids.size())) +
                           EngineFailureWords(result.engineError)};
    // What cannot be written now stays in memory for the next save.
    if (!result.saveFailure.isEmpty())
        throw std::runtime_error(result.saveFailure.toStdString());
    return {};
}
