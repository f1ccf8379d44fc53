#pragma once

#include "service/torrents/DownloadFiles.h"
#include "sys/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>
#include <vector>

// What a download still needs on its disk: the bytes of its selected files
// that are neither downloaded nor already taken by the file on the disk (the
// engine may allocate a file whole before it writes into it). onDisk holds
// the bytes each file takes now, in the order of files (missing or -1: not
// known). nullopt while the size is not known (a link before the server
// answered, a stream without a length).
std::optional<qint64> StillNeeded(qint64 totalLength, qint64 completedLength,
                                  const std::vector<DownloadFile> &files,
                                  const std::vector<qint64> &onDisk = {});
// The same for an engine status object ("totalLength", "completedLength",
// "dir", "files"), the files on the disk looked at.
std::optional<qint64> StillNeededOf(const JsonNode &status);

// The bytes the program may still write where folder is (or would be: its
// nearest existing parent); -1 when the system does not tell. volume
// receives the identity of the filesystem.
qint64 FreeSpaceAt(const QString &folder, QString *volume = nullptr);

// A little is kept free: a download goes on once its need and this fit.
inline constexpr qint64 SpaceReserve = 1024 * 1024;

// Which of the downloads waiting for space on one filesystem go on with
// free bytes, in their order: each takes its need (and the reserve) from
// what is left; one whose need is not known goes when the reserve is there.
std::vector<int> ReleasePlan(const std::vector<std::optional<qint64>> &needs, qint64 free);

// The downloads the program paused, or that failed, because their disk was
// full, and that go on when space is freed. Thread-safe (the refresh pass
// writes, the window reads).
class SpaceWaits
{
public:
    struct Waiter
    {
        QString gid;
        QString folder;
        QString volume;
        std::optional<qint64> need;
        // It failed with "disk full": it is added again rather than resumed.
        bool failed = false;
        // The engine has shown it paused or failed since it was put here.
        bool settled = false;
    };
    bool waits(const QString &gid) const;
    bool waitsOn(const QString &volume) const;
    void add(const Waiter &waiter);
    // The engine shows the download in state: the waiter settles; it goes
    // when the download finished or was removed, or, once settled, when it
    // runs again some other way.
    void seen(const QString &gid, const QString &state);
    void forget(const QString &gid);
    void clear();
    bool empty() const;
    QStringList gids() const;
    // The filesystems downloads wait on, with a folder of each.
    QHash<QString, QString> volumes() const;
    // Takes those that go on with free bytes on volume from the list, of
    // those the engine has shown paused or failed.
    std::vector<Waiter> release(const QString &volume, qint64 free);

private:
    mutable std::mutex m_lock;
    std::vector<Waiter> m_waiters; // in the order they came
};
