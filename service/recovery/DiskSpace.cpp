/*
 * Works out how many bytes a download still needs on its disk and how many its filesystem has
 * free, and decides which downloads held for lack of space may go on. StillNeededOf reads an
 * engine status and measures each file on disk, then passes the numbers to StillNeeded.
 * FreeSpaceAt identifies the filesystem that will hold a folder. SpaceWaits keeps the waiting
 * downloads in arrival order, guarded by one mutex: add puts a download in, seen settles or drops
 * it on each refresh, and release hands back those that ReleasePlan lets go on a volume.
 */
#include "service/recovery/DiskSpace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>
#include <limits>
#include <sys/stat.h>

std::optional<qint64> StillNeeded(qint64 totalLength, qint64 completedLength,
                                  const std::vector<DownloadFile> &files,
                                  const std::vector<qint64> &onDisk)
{
    // A zero or negative total means the size is not known yet, so no need can be given.
    if (totalLength <= 0)
        return std::nullopt;
    // A file's length is only known with the whole download's: the files
    // tell which are selected and how far each one is.
    bool perFile = false;
    for (const DownloadFile &file : files)
        perFile = perFile || file.length > 0;
    // With no file lengths the download counts as one amount, and the larger of the completed
    // bytes and the first file's bytes on disk is subtracted. Total 1000, completed 300, 600 on
    // disk gives 1000 − 600 = 400. An unknown -1 is raised to 0 first.
    if (!perFile) {
        const qint64 taken = std::max<qint64>(
            completedLength, onDisk.empty() ? 0 : std::max<qint64>(onDisk.front(), 0));
        return std::max<qint64>(totalLength - taken, 0);
    }
    qint64 need = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const DownloadFile &file = files[i];
        // Unselected files and files of unknown length add nothing.
        if (!file.selected || file.length <= 0)
            continue;
        // A -1 (not known) never wins here, because completed or zero is always larger.
        const qint64 taken =
            std::max<qint64>({file.completed, i < onDisk.size() ? onDisk[i] : 0, qint64(0)});
        // If CheckedAdd fails, the need becomes the largest qint64, which no free space can hold.
        if (!CheckedAdd(need, std::max<qint64>(file.length - taken, 0), need))
            return std::numeric_limits<qint64>::max();
    }
    return need;
}

namespace {

// The bytes a file takes on its disk (a sparse file less than its length);
// -1 when there is no such file.
qint64 BytesOnDisk(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    // Blocks are counted in 512-byte units and capped at the size. A 100-byte file in a 4096-byte
    // block counts 100, and a sparse 10 MB file with 1 MB written counts about 1 MB.
    return std::min<qint64>(qint64(info.st_blocks) * 512, qint64(info.st_size));
}

} // namespace

std::optional<qint64> StillNeededOf(const JsonNode &status)
{
    const qint64 total = status.valueText(QStringLiteral("totalLength")).toLongLong();
    const qint64 completed = status.valueText(QStringLiteral("completedLength")).toLongLong();
    const std::vector<DownloadFile> files = FilesOfStatus(status);
    std::vector<qint64> onDisk;
    onDisk.reserve(files.size());
    // The engine's own paths, as it writes them.
    const JsonNode *list = status.find(QStringLiteral("files"));
    // Paths are matched to files by index. A missing list, index or path gives -1, which
    // StillNeeded treats as unknown.
    for (size_t i = 0; i < files.size(); ++i) {
        const QString path = list && int(i) < list->count()
                                 ? list->at(int(i)).valueText(QStringLiteral("path"))
                                 : QString();
        onDisk.push_back(path.isEmpty() ? -1 : BytesOnDisk(path));
    }
    return StillNeeded(total, completed, files, onDisk);
}

qint64 FreeSpaceAt(const QString &folder, QString *volume)
{
    if (folder.isEmpty())
        return -1;
    // The engine makes the folder when it starts: what counts is where it will be.
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    // Walks up to the nearest existing directory. If it reaches a path that is its own parent (the
    // root) without finding a directory, it returns -1.
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return -1;
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid() || !storage.isReady())
        return -1;
    // device@root names the filesystem, so two folders on one disk share a volume key.
    if (volume)
        *volume = QString::fromUtf8(storage.device()) + QLatin1Char('@') + storage.rootPath();
    return storage.bytesAvailable();
}

std::vector<int> ReleasePlan(const std::vector<std::optional<qint64>> &needs, qint64 free)
{
    std::vector<int> going;
    for (size_t i = 0; i < needs.size(); ++i) {
        // An unknown need counts as 0, so that download goes once the reserve alone fits.
        const qint64 need = needs[i].value_or(0);
        qint64 wanted = 0;
        // The reserve must fit beside each need but is never taken from free, so one reserve
        // covers them all. With 10 MiB free and needs of 8, 3 and 1 MiB: 9 ≤ 10 goes (2 left), 4 >
        // 2 is skipped, 2 ≤ 2 goes (1 left). A later, smaller download can pass a skipped one.
        if (!CheckedAdd(need, SpaceReserve, wanted) || wanted > free)
            continue;
        going.push_back(int(i));
        free -= need;
    }
    return going;
}

bool SpaceWaits::waits(const QString &gid) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_waiters.begin(), m_waiters.end(),
                       [&](const Waiter &w) { return w.gid == gid; });
}

bool SpaceWaits::waitsOn(const QString &volume) const
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_waiters.begin(), m_waiters.end(),
                       [&](const Waiter &w) { return w.volume == volume; });
}

void SpaceWaits::add(const Waiter &waiter)
{
    std::lock_guard lock(m_lock);
    // A gid appears once in the list: a second add replaces the first in its place and keeps its
    // position.
    for (Waiter &w : m_waiters)
        if (w.gid == waiter.gid) {
            w = waiter;
            return;
        }
    m_waiters.push_back(waiter);
}

void SpaceWaits::seen(const QString &gid, const QString &state)
{
    std::lock_guard lock(m_lock);
    // A waiter seen running before it settled stays, because the engine is still pausing it. The
    // return after the first match relies on add keeping gids unique.
    const bool stopped = state == QLatin1String("paused") || state == QLatin1String("error");
    const bool ended = state == QLatin1String("complete") || state == QLatin1String("removed");
    for (auto it = m_waiters.begin(); it != m_waiters.end(); ++it) {
        if (it->gid != gid)
            continue;
        if (stopped)
            it->settled = true;
        else if (it->settled || ended)
            m_waiters.erase(it); // started again some other way, finished or removed
        return;
    }
}

void SpaceWaits::forget(const QString &gid)
{
    std::lock_guard lock(m_lock);
    // Removes the waiter whatever its state, settled or not.
    std::erase_if(m_waiters, [&](const Waiter &w) { return w.gid == gid; });
}

void SpaceWaits::clear()
{
    std::lock_guard lock(m_lock);
    m_waiters.clear();
}

QStringList SpaceWaits::gids() const
{
    std::lock_guard lock(m_lock);
    QStringList gids;
    for (const Waiter &w : m_waiters)
        gids << w.gid;
    return gids;
}

bool SpaceWaits::empty() const
{
    std::lock_guard lock(m_lock);
    return m_waiters.empty();
}

QHash<QString, QString> SpaceWaits::volumes() const
{
    std::lock_guard lock(m_lock);
    QHash<QString, QString> volumes;
    // Of several waiters on one volume, the folder of the earliest one is kept.
    for (const Waiter &w : m_waiters)
        if (!volumes.contains(w.volume))
            volumes.insert(w.volume, w.folder);
    return volumes;
}

std::vector<SpaceWaits::Waiter> SpaceWaits::release(const QString &volume, qint64 free)
{
    std::lock_guard lock(m_lock);
    std::vector<size_t> indexes;
    std::vector<std::optional<qint64>> needs;
    // Only one the engine has shown paused or failed: unpausing a download
    // the engine is still pausing would be refused.
    for (size_t i = 0; i < m_waiters.size(); ++i)
        if (m_waiters[i].volume == volume && m_waiters[i].settled) {
            indexes.push_back(i);
            needs.push_back(m_waiters[i].need);
        }
    std::vector<Waiter> going;
    std::vector<bool> gone(m_waiters.size(), false);
    // ReleasePlan indexes into the filtered candidates; indexes maps them back to positions in
    // m_waiters.
    for (int k : ReleasePlan(needs, free)) {
        going.push_back(m_waiters[indexes[size_t(k)]]);
        gone[indexes[size_t(k)]] = true;
    }
    // Waiters not released keep their order. Released ones are returned in arrival order.
    std::vector<Waiter> staying;
    for (size_t i = 0; i < m_waiters.size(); ++i)
        if (!gone[i])
            staying.push_back(std::move(m_waiters[i]));
    m_waiters = std::move(staying);
    return going;
}
