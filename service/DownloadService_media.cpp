// The video or audio of a web page, as the media dialog chose it: the files
// go to the engine through the door like every other way in.
#include "service/DownloadService.h"

#include "service/media/MediaItems.h"

#include <QCoreApplication>

DownloadService::Outcome DownloadService::addMedia(const MediaAddition &addition)
{
    media::MediaItems made = media::ItemsFor(addition.info, addition.option, addition.subtitles);
    if (!made.error.isEmpty())
        return {false, made.error};
    AddRequest request;
    request.folder = addition.folder;
    request.folderFrom = AddRequest::FolderFrom::User;
    request.sortIntoCategories = addition.sortIntoCategories;
    m_engine.rememberFolder(addition.folder);
    request.recordFolder = m_engine.recordsFolder(addition.folder);
    request.items = std::move(made.items);
    // A small part may be complete before add() returns.
    const media::JoinQueue::Adding adding(m_mediaJoins);
    const AddResult result = add(request);
    if (!result.sent)
        return {false, QCoreApplication::translate("DownloadService", "ADDUri 失败:") + result.engineError};
    if (!result.refused.isEmpty())
        return {false, QCoreApplication::translate("DownloadService", "以下各项没有添加:\r") +
                           result.refused.join(QLatin1Char('\r'))};
    if (!result.engineError.isEmpty())
        return {false, QCoreApplication::translate("DownloadService", "ADDUri 失败:") + result.engineError};
    if (!made.joinedName.isEmpty()) {
        if (result.itemGids.size() < 2 || result.itemGids[0].isEmpty() || result.itemGids[1].isEmpty())
            return {false, QCoreApplication::translate("DownloadService", "视频或音频没有添加，无法合并")};
        m_mediaJoins.expect(result.itemGids[0].first(), result.itemGids[1].first(), made.joinedName,
                            made.joinedContainer);
    }
    if (!result.saveFailure.isEmpty())
        throw std::runtime_error(result.saveFailure.toStdString());
    return {};
}
