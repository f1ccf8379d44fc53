// Downloads added again from the record store, and lists read from files.
#include "service/DownloadService.h"
#include "service/RecordExport.h"
#include "sys/Items.h"

#include <QCoreApplication>

namespace {

bool HasControlCharacter(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return true;
    return false;
}

QString NameOf(const DownloadRecord &record)
{
    return record.name.isEmpty() ? record.links.value(0) : record.name;
}

} // namespace

QStringList DownloadService::addRecordsAgain(const std::vector<DownloadRecord> &records,
                                             QStringList *replaced)
{
    QStringList failures;
    for (const DownloadRecord &record : records) {
        const QString source = record.links.value(0);
        if (source.isEmpty() || HasControlCharacter(source)) {
            failures << NameOf(record) + QCoreApplication::translate("DownloadService", ": 找不到原来的链接或种子");
            continue;
        }
        AddRequest request;
        request.appendToQueue = true;
        if (!record.folder.isEmpty())
            request.folder = record.folder;
        // What was recorded of its options: never a secret, never a folder.
        JsonNode options;
        options.parse(record.options);
        request.options.setObject();
        for (int i = 0; i < options.count(); ++i)
            if (IsImportableOption(options.at(i).name()) && options.at(i).name() != QLatin1String("dir") &&
                !HasControlCharacter(options.at(i).text()))
                request.options.addCopy(options.at(i));
        AddRequest::Item item = AddRequest::again(source);
        if (item.kind == AddRequest::Kind::Link)
            for (const QString &link : record.links.mid(1))
                if (IsAddableLink(link) && !HasControlCharacter(link))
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

DownloadService::Outcome DownloadService::importList(const QString &text)
{
    const ImportedList list = ReadDownloadList(text);
    if (!list.error.isEmpty())
        return {false, QCoreApplication::translate("DownloadService", "无法导入，没有添加任何下载。\r") + list.error};
    if (!m_engine.isLive())
        return {false, QCoreApplication::translate("DownloadService", "请先启动服务!"), false};
    AddRequest request;
    request.appendToQueue = true;
    request.options.setObject();
    for (const ImportedDownload &download : list.downloads) {
        AddRequest::Item item{AddRequest::Kind::Link, download.links.first()};
        item.mirrors = download.links.mid(1);
        item.options.assign(download.options);
        request.items.push_back(std::move(item));
    }
    const AddResult result = add(request);
    if (!result.sent)
        return {false, QCoreApplication::translate("DownloadService", "无法导入，没有添加任何下载。\r") + result.engineError};
    if (!result.storeFailure.isEmpty())
        return {false, result.storeFailure};
    return {true, QCoreApplication::translate("DownloadService", "已导入 %n 项下载。", nullptr, int(result.gids.size()))};
}
