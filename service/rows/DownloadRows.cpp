#include "service/rows/DownloadRows.h"
#include "service/rows/ListRows.h"

#include "rpc/DData.h"
#include "sys/Fun.h"
#include "sys/Json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

QString TimeLeftText(qint64 totalLength, qint64 completedLength, qint64 downloadSpeed)
{
    qint64 t = 0;
    if (downloadSpeed > 0)
        t = (totalLength - completedLength) / downloadSpeed;
    if (t < 90000)
        return DurationText(std::max<qint64>(t, 0));
    return QStringLiteral("24:00:++");
}

int StateImageIndex(const QString &status)
{
    if (status == QLatin1String("active"))
        return 0;
    if (status == QLatin1String("error"))
        return 1;
    if (status == QLatin1String("paused") || status == StoppedState)
        return 2;
    if (status == QLatin1String("waiting"))
        return 4;
    if (status == QLatin1String("removed"))
        return 5;
    if (status == QLatin1String("seeding"))
        return 0;
    if (status == QLatin1String("retrying"))
        return 16;
    return 3;
}

void StopRow(ListRow &row)
{
    if (row.status == QLatin1String("active") || row.status == QLatin1String("waiting") ||
        row.status == QLatin1String("seeding"))
        row.status = StoppedState;
    row.speed = 0;
    row.connections = 0;
    row.ico = StateImageIndex(row.status);
}

bool AllBytesPresent(qint64 totalLength, qint64 completedLength)
{
    return totalLength > 0 && completedLength >= totalLength;
}

QString RowName(const QString &title, qint64 connections)
{
    if (connections > 0)
        return QLatin1Char('[') + QString::number(connections) + QLatin1Char(']') + title;
    return title;
}

QString NameFromLink(const QString &link)
{
    if (link.isEmpty())
        return QString();
    const QUrl url(link);
    if (url.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) == 0)
        return QUrlQuery(url).queryItemValue(QStringLiteral("dn"), QUrl::FullyDecoded);
    return url.fileName(QUrl::FullyDecoded);
}

QString ShownName(const TDDataList &d, const JsonNode &status, const JsonNode &history)
{
    // A magnet's placeholder file until the metadata arrives is no name.
    const bool awaitingMetadata =
        d.isbittorrent && !status.findPath(QStringLiteral("bittorrent/info"));
    if (!d.title.isEmpty() && !awaitingMetadata)
        return d.title;
    QString link;
    if (const JsonNode *files = status.find(QStringLiteral("files")); files && files->count() > 0)
        if (const JsonNode *uris = files->at(0).find(QStringLiteral("uris"));
            uris && uris->count() > 0)
            link = uris->at(0).valueText(QStringLiteral("uri"));
    if (link.isEmpty())
        if (const JsonNode *record = history.find(d.gid))
            link = record->valueText(QStringLiteral("url"));
    const QString name = NameFromLink(link);
    return name.isEmpty() ? d.title : name;
}

QString MaskSecret(const QString &secret)
{
    if (secret.isEmpty())
        return QString();
    // The last four tell two secrets apart in a report; a short secret would
    // give away too large a share of itself even so.
    if (secret.size() < 16)
        return QStringLiteral("********");
    return QStringLiteral("********") + secret.right(4);
}

QString MaskRemoteSecret(const QString &secret)
{
    // The program's own secrets are 32 characters long; a shorter one chosen
    // by a user would show most or all of itself through the usual mask.
    if (secret.isEmpty())
        return QString();
    return secret.size() >= 32 ? MaskSecret(secret) : QStringLiteral("********");
}

namespace {

// The canonical form of what exists of path: links of the existing part are
// resolved, the missing rest is appended as written.
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(path);
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    return QDir::cleanPath((canonical.isEmpty() ? existing : canonical) + rest);
}

bool hasParentStep(const QString &path)
{
    const QStringList parts =
        QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return parts.contains(QLatin1String(".."));
}

} // namespace

bool IsStrictlyInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty() || hasParentStep(path) || !QDir::isAbsolutePath(folder))
        return false;
    const QString inner = resolvedPath(path);
    QString outer = resolvedPath(folder);
    if (!outer.endsWith(QLatin1Char('/')))
        outer += QLatin1Char('/');
    return inner.startsWith(outer) && inner.size() > outer.size();
}

QStringList ListedPaths(const JsonNode &status)
{
    QStringList paths;
    if (const JsonNode *files = status.find(QStringLiteral("files")))
        for (int i = 0; i < files->count(); ++i) {
            const QString path = files->at(i).valueText(QStringLiteral("path"));
            if (!path.isEmpty())
                paths << QDir::cleanPath(path);
        }
    return paths;
}

RemovalPlan PlanRemoval(const JsonNode &status, const QSet<QString> &othersPaths)
{
    RemovalPlan plan;
    const QString dir = status.valueText(QStringLiteral("dir"));
    // The engine found the file there and, without a control file of its
    // own, refused to touch it: it is not the download's.
    const bool refusedExisting =
        status.valueText(QStringLiteral("status")) == QLatin1String("error") &&
        status.valueText(QStringLiteral("errorCode")) == QLatin1String("13");
    for (const QString &path : ListedPaths(status)) {
        if (!IsStrictlyInside(path, dir))
            continue;
        const bool exists = QFileInfo(path).isFile();
        if (othersPaths.contains(path)) {
            if (exists)
                plan.kept.push_back({path, QCoreApplication::translate(
                                               "DownloadRows", "另一个下载也使用这个文件")});
            continue;
        }
        if (refusedExisting) {
            if (exists)
                plan.kept.push_back(
                    {path, QCoreApplication::translate("DownloadRows",
                                                       "下载开始前已经存在, 不是这个下载写入的")});
            continue;
        }
        if (exists)
            plan.files << path;
        if (QFileInfo(path + QLatin1String(".aria2")).isFile())
            plan.files << path + QLatin1String(".aria2");
    }
    const JsonNode *name = status.findPath(QStringLiteral("bittorrent/info/name"));
    // Without a torrent name there is nothing of the torrent's own to delete.
    const QString torrentName = name ? name->text() : UniqueKey();
    const QString torrentPath = dir + QLatin1Char('/') + torrentName;
    if (torrentName.isEmpty() || !IsStrictlyInside(torrentPath, dir))
        return plan;
    const QString control = torrentPath + QLatin1String(".aria2");
    if (QFileInfo(control).isFile() && !plan.files.contains(control) && !refusedExisting)
        plan.files << control;
    // A torrent the engine refused because its name was taken wrote nothing:
    // the folder of that name is someone else's.
    const QFileInfo folder(torrentPath);
    if (refusedExisting || !folder.isDir() || folder.isSymLink())
        return plan;
    plan.folder = QDir::cleanPath(torrentPath);
    // The folders the download's own files lie in, up to the torrent
    // folder: the only ones it may leave empty behind it.
    QSet<QString> seen;
    for (const QString &path : ListedPaths(status)) {
        if (!path.startsWith(plan.folder + QLatin1Char('/')))
            continue;
        for (QString parent = QFileInfo(path).path();
             parent.size() > plan.folder.size() && !seen.contains(parent);
             parent = QFileInfo(parent).path()) {
            seen.insert(parent);
            plan.parents << parent;
        }
    }
    return plan;
}

void RemoveEmptyParents(const RemovalPlan &plan)
{
    if (plan.folder.isEmpty())
        return;
    // Deepest first, so that a folder emptied by its child's removal goes too.
    QStringList folders = plan.parents;
    std::sort(folders.begin(), folders.end(), [](const QString &a, const QString &b) {
        return a.count(QLatin1Char('/')) > b.count(QLatin1Char('/'));
    });
    folders << plan.folder;
    const QString top = QFileInfo(plan.folder).canonicalFilePath();
    for (const QString &folder : std::as_const(folders)) {
        // A link anywhere on the way would take rmdir out of the torrent's
        // folder: only a folder that resolves to where it is written goes.
        const QFileInfo info(folder);
        if (top.isEmpty() || !info.isDir() || info.isSymLink() ||
            info.canonicalFilePath() != top + folder.mid(plan.folder.size()))
            continue;
        // rmdir refuses a folder that still holds anything.
        QDir().rmdir(folder);
    }
}
