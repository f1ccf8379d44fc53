// Downloads added again from the record store, and lists read from files.
#include "service/DownloadService.h"
#include "service/ImportRequest.h"
#include "sys/BrowserItem.h"
#include "service/wayin/AgainSource.h"
#include "service/records/HeldBytes.h"
#include "service/wayin/DoorRules.h"
#include "service/records/RecordExport.h"
#include "service/wayin/CookieScope.h"
#include "engine/Exec.h"
#include "sys/Items.h"

#include "rpc/ZirorA.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QFileInfo>
#include <QUrl>

namespace {

QString NameOf(const DownloadRecord &record)
{
    return record.shownName();
}

} // namespace

QStringList DownloadService::addRecordsAgain(const std::vector<DownloadRecord> &records,
                                             QStringList *replaced)
{
    QStringList failures;
    for (const DownloadRecord &record : records) {
        const QString source = record.links.value(0);
        if (source.isEmpty() || !HasNoControlCharacters(source)) {
            failures << NameOf(record) + QCoreApplication::translate("DownloadService", ": 找不到原来的链接或种子");
            continue;
        }
        AddRequest request;
        request.appendToQueue = true;
        if (!record.folder.isEmpty())
            request.folder = record.folder;
        request.folderFrom = AddRequest::FolderFrom::Own;
        // What was recorded of its options: never a secret, never a folder.
        JsonNode options;
        options.parse(record.options);
        request.options.setObject();
        for (int i = 0; i < options.count(); ++i)
            if (IsImportableOption(options.at(i).name()) && options.at(i).name() != QLatin1String("dir") &&
                HasNoControlCharacters(options.at(i).text()))
                request.options.addCopy(options.at(i));
        // A file is sent only when it is the program's own torrent copy.
        const AgainSource again =
            SourceToAddAgain(source, true, m_controller.QSett.BaseDir() + QStringLiteral("/Torrent"));
        if (!again.accepted) {
            failures << NameOf(record) + QStringLiteral(": ") + again.refusal;
            continue;
        }
        AddRequest::Item item = again.item;
        if (item.kind == AddRequest::Kind::Link)
            for (const QString &link : record.links.mid(1))
                if (IsAddableLink(link) && HasNoControlCharacters(link))
                    item.mirrors << link;
        request.items.push_back(std::move(item));
        const AddResult result = add(request);
        if (!result.sent || !result.storeFailure.isEmpty() || result.gids.isEmpty()) {
            failures << NameOf(record) + QStringLiteral(": ") +
                            (result.storeFailure.isEmpty() ? result.engineError : result.storeFailure);
            continue;
        }
        if (replaced)
            *replaced << record.gid;
    }
    return failures;
}

DownloadService::Outcome DownloadService::downloadRecordsAgain(const std::vector<DownloadRecord> &records)
{
    if (records.empty())
        return {};
    if (!m_engine.isLive())
        return {false, QCoreApplication::translate("DownloadService", "请先启动服务!"), false};
    const QStringList failures = addRecordsAgain(records, nullptr);
    wantFullPass();
    if (failures.isEmpty())
        return {true, QCoreApplication::translate("DownloadService", "已重新添加 %n 项下载。", nullptr, int(records.size()))};
    QString text = QCoreApplication::translate("DownloadService", "%n 项下载未能重新添加:", nullptr, int(failures.size()));
    for (int i = 0; i < failures.size() && i < 10; ++i)
        text += QLatin1Char('\r') + failures[i];
    return {false, text};
}

QStringList DownloadService::importFoldersOutside(const QString &text) const
{
    const ImportedList list = ReadDownloadList(text);
    const QString downloadFolder = m_engine.offeredFolder();
    QStringList outside;
    for (const ImportedDownload &download : list.downloads) {
        const QString folder = download.options.valueText(QStringLiteral("dir"));
        if (!folder.isEmpty() && folder.startsWith(QLatin1Char('/')) &&
            !IsInsideFolder(folder, downloadFolder, m_engine.filesAreLocal()) &&
            !outside.contains(folder))
            outside << folder;
    }
    return outside;
}

DownloadService::Outcome DownloadService::importList(const QString &text,
                                                     const QStringList &confirmedFolders)
{
    const QString refusal =
        QCoreApplication::translate("DownloadService", "无法导入，没有添加任何下载。\r");
    const ImportedList list = ReadDownloadList(text);
    if (!list.error.isEmpty())
        return {false, refusal + list.error};
    if (!m_engine.isLive())
        return {false, QCoreApplication::translate("DownloadService", "请先启动服务!"), false};
    // The door checks every line as it checks the add dialog's values.
    const AddRequest request =
        ImportRequest(list, m_engine.offeredFolder(), confirmedFolders);
    const AddResult result = add(request);
    for (int k = 0; k < result.itemRefusals.size(); ++k)
        if (!result.itemRefusals[k].isEmpty())
            return {false, refusal + QCoreApplication::translate("DownloadService", "第 %1 行：%2")
                                         .arg(list.downloads[size_t(k)].line)
                                         .arg(result.itemRefusals[k])};
    if (!result.sent)
        return {false, refusal + result.engineError};
    if (!result.storeFailure.isEmpty())
        return {false, result.storeFailure};
    if (!result.engineError.isEmpty())
        return {false, QCoreApplication::translate("DownloadService",
                                                   "只导入了 %n 项下载，其余的没有添加:", nullptr,
                                                   int(result.gids.size())) +
                           QLatin1Char('\r') + result.engineError};
    return {true, QCoreApplication::translate("DownloadService", "已导入 %n 项下载。", nullptr, int(result.gids.size()))};
}

bool DownloadService::CanReplaceLink(const QString &status, bool remembered)
{
    return status == QLatin1String("paused") || status == QLatin1String("error") ||
           status == RetryingState || (remembered && status != QLatin1String("complete"));
}

namespace {

bool IsFileLink(const QString &link)
{
    const QString scheme = QUrl(link).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ftp") || scheme == QLatin1String("sftp");
}

} // namespace

namespace {

QStringList HeaderLines(const JsonNode *header)
{
    QStringList lines;
    if (!header)
        return lines;
    if (header->isArray()) {
        for (int i = 0; i < header->count(); ++i)
            lines << header->at(i).text();
    } else if (!header->text().isEmpty()) {
        lines << header->text();
    }
    return lines;
}

bool SameServer(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(-1) == b.port(-1);
}

// The headers a download had for from, as they may go to to: the Cookie
// and Referer by the rules of a redirect, a login only to the same server.
// With replaced, its Cookie and Referer are left out: the new link brings
// its own.
QStringList RescopedHeaders(const QStringList &lines, const QUrl &from, const QUrl &to, bool replaced)
{
    QStringList kept;
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("cookie")) {
            if (replaced)
                continue;
            const QString cookie = CookieHeaderFor(CookiesOfHeaderValue(value, from), to);
            if (!cookie.isEmpty())
                kept << QStringLiteral("Cookie: ") + cookie;
        } else if (name == QLatin1String("referer")) {
            if (replaced)
                continue;
            const QString referer = RefererFor(value, from, to);
            if (!referer.isEmpty())
                kept << QStringLiteral("Referer: ") + referer;
        } else if (name == QLatin1String("authorization") ||
                   name == QLatin1String("proxy-authorization")) {
            if (SameServer(from, to))
                kept << line;
        } else {
            kept << line;
        }
    }
    return kept;
}

} // namespace

QString DownloadService::firstLinkOf(const QString &gid)
{
    if (const std::optional<DownloadRecord> record = m_records.rememberedRecord(gid))
        return record->links.value(0);
    TVelmo2 client;
    client.Ac_tellStatus(gid, {QStringLiteral("files")});
    if (!client.ExecList())
        return QString();
    const JsonNode *files = client.Q_Result().find(QStringLiteral("files"));
    if (!files || files->count() == 0)
        return QString();
    const JsonNode *uris = files->at(0).find(QStringLiteral("uris"));
    return uris && uris->count() > 0 ? uris->at(0).valueText(QStringLiteral("uri")) : QString();
}

DownloadService::Outcome DownloadService::replaceLink(const QString &gid, const QString &link,
                                                      const JsonNode *browserItem, QString *readded)
{
    if (readded)
        readded->clear();
    QString newLink = link.trimmed();
    // Also for a paused download, whose link is changed in place, not added.
    if (!IsSendableLink(newLink) || !IsFileLink(newLink))
        return {false, QCoreApplication::translate("DownloadService",
                                                   "“%1”不是 HTTP、HTTPS、FTP 或 SFTP 链接。")
                           .arg(newLink.left(200))};
    // What the download is: its folder, its one file, its links and which
    // of its pieces it holds.
    QString folder, path, status, bitfield;
    qint64 pieceLength = 0, totalLength = 0, completed = 0;
    QStringList oldLinks;
    JsonNode options;
    options.setObject();
    const std::optional<DownloadRecord> record = m_records.rememberedRecord(gid);
    if (record) {
        folder = record->folder;
        path = record->files.size() == 1 ? record->files.first() : QString();
        status = record->state;
        oldLinks = record->links;
        options.parse(record->options);
    } else {
        TVelmo2 client;
        client.Ac_tellStatus(gid);
        client.Ac_getOption(gid);
        if (!client.Exec() || client.Q_Result().count() < 2)
            return {false, QCoreApplication::translate("DownloadService", "信息无法读取!!")};
        const JsonNode &state = client.Q_Result().at(0);
        status = state.valueText(QStringLiteral("status"));
        folder = state.valueText(QStringLiteral("dir"));
        bitfield = state.valueText(QStringLiteral("bitfield"));
        pieceLength = state.valueText(QStringLiteral("pieceLength")).toLongLong();
        totalLength = state.valueText(QStringLiteral("totalLength")).toLongLong();
        const JsonNode *files = state.find(QStringLiteral("files"));
        if (state.find(QStringLiteral("bittorrent")) || !files || files->count() != 1)
            return {false, QCoreApplication::translate("DownloadService",
                                                       "只有单个文件的 HTTP/FTP 下载可以更换链接。")};
        path = files->at(0).valueText(QStringLiteral("path"));
        if (const JsonNode *uris = files->at(0).find(QStringLiteral("uris")))
            for (int u = 0; u < uris->count(); ++u)
                // Every listing of a link goes, or the engine keeps trying it.
                oldLinks << uris->at(u).valueText(QStringLiteral("uri"));
        completed = files->at(0).valueText(QStringLiteral("completedLength")).toLongLong();
        // The header lines split, as the engine answers them in one text.
        options = OptionsToAddAgain(client.Q_Result().at(1), nullptr);
    }
    if (!CanReplaceLink(status, bool(record)))
        return {false, QCoreApplication::translate("DownloadService",
                                                   "只有已暂停或出错的下载可以更换链接。")};

    // The headers for the new link: the browser's own for it, scoped as for
    // any of its items; of the old ones only what a redirect to there keeps.
    QStringList headers;
    if (browserItem) {
        JsonNode itemOptions;
        itemOptions.setObject();
        QString reason;
        QString url = newLink;
        if (!BrowserItemRequest(*browserItem, url, itemOptions, &reason) ||
            !ScopeBrowserItem(*browserItem, url, itemOptions, &reason))
            return {false, reason};
        newLink = url;
        headers = HeaderLines(itemOptions.find(QStringLiteral("header")));
    }
    const QUrl from(oldLinks.value(0)), to(newLink);
    headers = RescopedHeaders(HeaderLines(options.find(QStringLiteral("header"))), from, to,
                              browserItem != nullptr) +
              headers;
    const bool sameServer = SameServer(from, to);

    // The bytes already there stay only when the new link proves to serve
    // the same file: the pieces held compared, or a checksum that the
    // engine checks at the end.
    bool keep = !options.valueText(QStringLiteral("checksum")).isEmpty();
    QString why;
    if (!keep) {
        if (!m_engine.foldersCanBeBrowsed() || path.isEmpty() || record) {
            why = QCoreApplication::translate("DownloadService", "无法比对已下载的部分");
        } else {
            const HeldBytesCheck check =
                CompareHeldBytes(path, newLink, headers, bitfield, pieceLength, totalLength);
            keep = check.same;
            why = check.why;
        }
    }

    if (keep && status == QLatin1String("paused") && !record) {
        // The engine keeps what it has and fetches the rest from the new
        // link. The headers are given anew for another server, or when the
        // browser brought its own; a new value replaces the whole list
        // (an empty one would leave the old list), and the engine sends
        // that line anyway.
        if (!sameServer || browserItem) {
            JsonNode change;
            change.setObject();
            JsonNode &array = change.add(QStringLiteral("header"));
            array.setArray();
            for (const QString &line : headers.isEmpty() ? QStringList{QStringLiteral("Accept: */*")}
                                                         : headers)
                array.appendString(line);
            // Its own request, and its answer read: a batch counts an
            // engine's refusal as an answer, and the old headers must not
            // go to the new link.
            TVelmo2 option;
            option.Ac_changeOption(gid, change);
            if (!option.ExecList() || option.Q_Result().text() != QLatin1String("OK"))
                return {false, QCoreApplication::translate("DownloadService", "更换链接失败:\r") +
                                   option.Q_Error().toJson() + option.Q_Result().toJson()};
        }
        TVelmo2 client;
        client.Ac_changeUri(gid, 1, oldLinks, {newLink});
        wantFullPass();
        if (!client.ExecList())
            return {false, QCoreApplication::translate("DownloadService", "更换链接失败:\r") +
                               client.Q_Error().toJson()};
        return {};
    }
    // The same file again as a new download: from where it stopped, or from
    // the beginning when the new link's bytes are not known to be the same.
    if (folder.isEmpty() || path.isEmpty())
        return {false, QCoreApplication::translate("DownloadService",
                                                   "不知道这项下载的文件在哪里，无法接着下载。")};
    AddRequest request;
    request.appendToQueue = true;
    request.folder = folder;
    request.folderFrom = AddRequest::FolderFrom::Own;
    request.options.setObject();
    for (int i = 0; i < options.count(); ++i) {
        const QString name = options.at(i).name();
        if (name != QLatin1String("dir") && name != QLatin1String("out") &&
            name != QLatin1String("pause") && name != QLatin1String("continue") &&
            name != QLatin1String("header") && HasNoControlCharacters(options.at(i).text()))
            request.options.addCopy(options.at(i));
    }
    request.options.addString(QStringLiteral("out"), QFileInfo(path).fileName());
    AddRequest::Item item{AddRequest::Kind::Link, newLink};
    // Only the download's own partial file is gone on with or started anew;
    // a file of that name that is not its own stays as it is (the engine
    // then picks another name).
    const bool ownFile = IsOwnPartialFile(path, completed, m_engine.filesAreLocal());
    bool startAfresh = false;
    if (keep) {
        request.options.addString(QStringLiteral("continue"), QStringLiteral("true"));
        if (ownFile)
            item.ownPartialFile = path;
    } else {
        // Its bytes are not known to be the new link's: they go, once the
        // engine no longer lists the old download.
        startAfresh = ownFile && m_engine.filesAreLocal();
    }
    if (!headers.isEmpty()) {
        JsonNode &array = request.options.add(QStringLiteral("header"));
        array.setArray();
        for (const QString &line : headers)
            array.appendString(line);
    }
    request.items.push_back(std::move(item));
    // The old download goes from the engine first: while it lists the same
    // file, the engine will not start another on it. Its record keeps it in
    // the list should the engine refuse the new one.
    if (!record) {
        if (status == QLatin1String("paused")) {
            TVelmo2 remove;
            remove.Ac_forceremove(gid);
            remove.Exec();
            const QDeadlineTimer deadline(5000);
            for (;;) {
                TVelmo2 ask;
                ask.Ac_tellStatus(gid, {QStringLiteral("status")});
                if (!ask.ExecList() ||
                    ask.Q_Result().valueText(QStringLiteral("status")) == QLatin1String("removed"))
                    break;
                if (deadline.hasExpired())
                    return {false, QCoreApplication::translate("DownloadService",
                                                               "更换链接失败:\r下载服务没有及时移除原来的下载。")};
                QThread::msleep(50);
            }
        }
        TVelmo2 cleanUp;
        cleanUp.Ac_removeDownloadResult(gid);
        cleanUp.Exec();
    }
    if (startAfresh) {
        QFile::remove(path + QStringLiteral(".aria2"));
        QFile::remove(path);
    }
    const AddResult result = add(request);
    if (!result.sent || result.gids.isEmpty())
        return {false, QCoreApplication::translate("DownloadService", "更换链接失败:\r") +
                           result.engineError};
    // The old row makes way for the download that goes on.
    m_records.unlist(m_engine.identity(), {gid});
    if (readded)
        *readded = result.gids.first();
    wantFullPass();
    if (!keep)
        return {true, QCoreApplication::translate("DownloadService",
                                                  "新链接的内容无法确认与已下载的部分相同（%1），"
                                                  "已从头重新下载。")
                          .arg(why)};
    return {};
}
