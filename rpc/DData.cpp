/*
 * Flattens one engine status object into TDDataList, with missing numbers read as 0 and missing
 * texts as empty. It then derives path, uri and title from either the torrent name or the first
 * file entry.
 */
#include "rpc/DData.h"

#include "sys/Json.h"

namespace {

qint64 number(const JsonNode &Tq, const QString &name)
{
    const JsonNode *node = Tq.find(name);
    return node ? node->toInt64() : 0;
}

} // namespace

void TDData::Parse(const JsonNode &Tq)
{
    // The reset makes sure no field of an earlier parse survives. For example, selected stays
    // false when the key is absent.
    List = TDDataList();
    List.completedLength = number(Tq, QStringLiteral("completedLength"));
    List.bitfield = Tq.valueText(QStringLiteral("bitfield"));
    List.connections = number(Tq, QStringLiteral("connections"));
    List.dir = Tq.valueText(QStringLiteral("dir"));
    List.downloadSpeed = number(Tq, QStringLiteral("downloadSpeed"));
    List.gid = Tq.valueText(QStringLiteral("gid"));
    List.numPieces = number(Tq, QStringLiteral("numPieces"));
    List.pieceLength = number(Tq, QStringLiteral("pieceLength"));
    List.status = Tq.valueText(QStringLiteral("status"));
    List.totalLength = number(Tq, QStringLiteral("totalLength"));
    List.uploadLength = number(Tq, QStringLiteral("uploadLength"));
    List.uploadSpeed = number(Tq, QStringLiteral("uploadSpeed"));
    if (const JsonNode *selected = Tq.find(QStringLiteral("selected")))
        List.selected = selected->toBool();
    List.followedBy = Tq.valueText(QStringLiteral("followedBy"));
    List.following = Tq.valueText(QStringLiteral("following"));
    // Only the key's presence marks a torrent; its content is not checked.
    List.isbittorrent = Tq.find(QStringLiteral("bittorrent")) != nullptr;

    const JsonNode *files = Tq.find(QStringLiteral("files"));
    const JsonNode *firstFile =
        files && files->isArray() && files->count() > 0 ? &files->at(0) : nullptr;

    if (List.isbittorrent) {
        const JsonNode *name = Tq.findPath(QStringLiteral("bittorrent/info/name"));
        const QString title = name ? name->text() : QString();
        List.path = List.dir + QLatin1Char('/') + title;
        // For example, dir "/dl", name "x" and gid "ab" give path "/dl/x" and uri
        // "/dl/x/ab.torrent".
        List.uri = List.path + QLatin1Char('/') + List.gid + QLatin1String(".torrent");
        List.title = title;
    } else if (firstFile) {
        List.path = firstFile->valueText(QStringLiteral("path"));
        const JsonNode *uris = firstFile->find(QStringLiteral("uris"));
        if (uris && uris->count() > 0)
            List.uri = uris->at(0).valueText(QStringLiteral("uri"));
        // With no '/', lastIndexOf gives -1 and the whole path is the title; "/dl/a/b.iso" gives
        // "b.iso".
        List.title = List.path.mid(List.path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    // Before its metadata arrives a magnet download has no name yet; show the
    // engine's own placeholder path instead of nothing.
    if (List.title.isEmpty() && firstFile)
        List.title = firstFile->valueText(QStringLiteral("path"));
}
