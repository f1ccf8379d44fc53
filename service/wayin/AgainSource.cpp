/*
 * Decides what re-adding a download's source sends. A link the engine can add goes as a link. A
 * file goes only when the program's own record names it and it lies directly in the torrent
 * folder, links resolved. Anything else gives a refusal for the user.
 */
#include "service/wayin/AgainSource.h"

#include "sys/Items.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

bool IsOwnTorrentCopy(const QString &path, const QString &torrentFolder)
{
    // Relative paths are refused before resolving, so the answer never depends on the current
    // directory.
    if (path.isEmpty() || torrentFolder.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    const QString folder = QFileInfo(torrentFolder).canonicalFilePath();
    // canonicalFilePath is empty for a file that no longer exists, so a vanished copy fails here.
    if (canonical.isEmpty() || folder.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    // Both sides are resolved, so a file in a subfolder, or a link pointing out of the folder, is
    // refused.
    return QFileInfo(canonical).absolutePath() == folder;
}

AgainSource SourceToAddAgain(const QString &source, bool fromOwnRecord,
                             const QString &torrentFolder)
{
    using Kind = AddRequest::Kind;
    AgainSource again;
    if (IsAddableLink(source)) {
        again.accepted = true;
        again.item = {Kind::Link, source};
        return again;
    }
    // The link test comes first. A path reaches the file branch only with fromOwnRecord set, and
    // IsMetalinkFile picks Metalink over Torrent.
    if (fromOwnRecord && IsOwnTorrentCopy(source, torrentFolder)) {
        again.accepted = true;
        again.item = {IsMetalinkFile(source) ? Kind::Metalink : Kind::Torrent, source};
        return again;
    }
    // The refusal wording depends on whether the source came from the program's own record or from
    // the engine.
    again.refusal =
        fromOwnRecord
            ? QCoreApplication::translate("AgainSource", "程序保存的种子副本已不在，无法重新下载")
            : QCoreApplication::translate("AgainSource",
                                          "下载服务给出的来源不是可以添加的链接，未重新下载");
    return again;
}
