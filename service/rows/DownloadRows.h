#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class JsonNode;
struct TDDataList;

// The rules that turn the engine's status into what the download list shows.

// hh:mm:ss of the bytes left at the current speed; "24:00:++" from 90,000 s on.
QString TimeLeftText(qint64 totalLength, qint64 completedLength, qint64 downloadSpeed);
// Image of a state: 0 active or seeding, 1 error, 2 paused, 3 complete/done/other,
// 4 waiting, 5 removed, 16 failed but going on by itself.
int StateImageIndex(const QString &status);
// The state of a download that ran or waited when its engine stopped.
inline const QString StoppedState = QStringLiteral("stopped");
// A row as the list shows it while no engine answers: a download that ran or
// waited (or seeded) has stopped, and nothing of it moves.
struct ListRow;
void StopRow(ListRow &row);
// All bytes are present (a known size, completed >= total).
bool AllBytesPresent(qint64 totalLength, qint64 completedLength);
// "[n]title" while connections are open, the title otherwise.
QString RowName(const QString &title, qint64 connections);
// The file name a link gives before the engine knows one: the last segment of
// its path, percent-decoded, or the "dn" of a magnet link; "" when it has none.
QString NameFromLink(const QString &link);
// The name the list shows: the engine's title, or, while the engine has none
// (a link not started yet, a magnet waiting for its metadata), the name of the
// first link of status, or of the link history recorded for the download.
QString ShownName(const TDDataList &d, const JsonNode &status, const JsonNode &history);
// The secret as a report shows it: its last four characters at most.
QString MaskSecret(const QString &secret);
// The mask of a remote engine's secret, which its owner chose: wholly hidden
// unless it is as long as the program's own.
QString MaskRemoteSecret(const QString &secret);

// What removing a download with its files deletes, from its status object:
// its files and their ".aria2" control files, the torrent's control file, and
// then the folders of the torrent's folder that are left empty (the user may
// keep files of their own in a folder of that name). Only paths strictly
// inside the download's folder are listed; the folder itself, paths with "..",
// and links leading outside never are. Only what the download wrote itself is
// deleted: a path another download of the engine lists (the same link added
// twice reports one path for both), and a file that was there before the
// download (the engine refused to overwrite it) stay, with the reason.
struct RemovalPlan
{
    QStringList files;
    QString folder; // empty: no folder to clear up
    // The folders the listed files lie in, below folder: the ones that may
    // be removed once they are empty.
    QStringList parents;
    struct Kept
    {
        QString path;
        QString reason;
    };
    QList<Kept> kept;
};
// othersPaths: every file path the engine's other downloads list.
RemovalPlan PlanRemoval(const JsonNode &status, const QSet<QString> &othersPaths = {});
// The file paths a status object lists.
QStringList ListedPaths(const JsonNode &status);
// Removes the plan's parents that are empty now, deepest first, then its
// folder when that is empty too. Folders the download lists no file in stay,
// empty or not; links are neither followed nor removed.
void RemoveEmptyParents(const RemovalPlan &plan);
// path lies strictly inside folder, after resolving links of what exists.
bool IsStrictlyInside(const QString &path, const QString &folder);
