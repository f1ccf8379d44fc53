// The arithmetic of a full disk: what a download still needs, and which of
// the downloads waiting for space go on with what is free.
#include "service/recovery/DiskSpace.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a DownloadFile of the given length and completed bytes; files are selected unless told
// otherwise, as in most rows.
DownloadFile file(qint64 length, qint64 completed, bool selected = true)
{
    DownloadFile f;
    f.length = length;
    f.completed = completed;
    f.selected = selected;
    return f;
}

constexpr qint64 MiB = 1024 * 1024;

TEST(DiskSpace, WhatADownloadStillNeeds)
{
    // One row: the download's total and completed bytes, its files, the bytes each file takes on
    // the disk by index (-1 in the last row), and the expected need, nullopt when unknown.
    struct Case
    {
        const char *what;
        qint64 total, completed;
        std::vector<DownloadFile> files;
        std::vector<qint64> onDisk;
        std::optional<qint64> need;
    } cases[] = {
        {"size not known yet", 0, 0, {file(0, 0)}, {}, std::nullopt},
        {"nothing yet", 10 * MiB, 0, {file(10 * MiB, 0)}, {}, 10 * MiB},
        {"partly there", 10 * MiB, 4 * MiB, {file(10 * MiB, 4 * MiB)}, {}, 6 * MiB},
        {"all there", 10 * MiB, 10 * MiB, {file(10 * MiB, 10 * MiB)}, {}, 0},
        {"allocated whole on the disk",
         10 * MiB,
         1 * MiB,
         {file(10 * MiB, 1 * MiB)},
         {10 * MiB},
         0},
        {"allocated in part", 10 * MiB, 1 * MiB, {file(10 * MiB, 1 * MiB)}, {3 * MiB}, 7 * MiB},
        {"sparse: fewer blocks than bytes",
         10 * MiB,
         4 * MiB,
         {file(10 * MiB, 4 * MiB)},
         {2 * MiB},
         6 * MiB},
        {"no files listed", 8 * MiB, 3 * MiB, {}, {}, 5 * MiB},
        {"torrent: only the selected files count",
         30 * MiB,
         0,
         {file(10 * MiB, 2 * MiB), file(15 * MiB, 0, false), file(5 * MiB, 5 * MiB)},
         {},
         8 * MiB},
        {"torrent: a file not selected but on the disk",
         30 * MiB,
         0,
         {file(10 * MiB, 0, false), file(20 * MiB, 0)},
         {10 * MiB, -1},
         20 * MiB},
    };
    // The rows show the need as length minus the larger of completed and on-disk bytes: 10 MiB
    // with 1 MiB done and 3 MiB allocated needs 7 MiB, with 4 MiB done and 2 MiB allocated 6 MiB.
    // Only selected files count, so 10-2 plus 5-5 gives 8 MiB; with no files the totals give 8-3 =
    // 5 MiB; a total of 0 means unknown.
    for (const Case &c : cases) {
        // Names the row in any failure message.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StillNeeded(c.total, c.completed, c.files, c.onDisk), c.need);
    }
}

TEST(DiskSpace, TheNeedOfAStatusLooksAtTheFileOnTheDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/a.bin");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(QByteArray(2 * MiB, 'x')), 2 * MiB);
    out.close();
    // The status carries its numbers as strings, and its file path is the real 2 MiB file written
    // above.
    JsonNode status;
    ASSERT_TRUE(status.parse(QStringLiteral(R"({"totalLength":"8388608","completedLength":"1048576",
        "dir":"%1","files":[{"index":"1","path":"%2","length":"8388608",
        "completedLength":"1048576","selected":"true"}]})")
                                 .arg(dir.path(), path)));
    // 2 MiB written, 1 MiB of them counted done: 6 MiB to go.
    EXPECT_EQ(StillNeededOf(status), 6 * MiB);

    QString volume;
    // A folder not yet made still yields free space and a volume, the same volume its existing
    // parent reports; an empty path gives -1.
    EXPECT_GT(FreeSpaceAt(dir.path() + QStringLiteral("/not/yet/made"), &volume), 0);
    QString same;
    FreeSpaceAt(dir.path(), &same);
    EXPECT_FALSE(volume.isEmpty());
    EXPECT_EQ(volume, same);
    EXPECT_EQ(FreeSpaceAt(QString()), -1);
}

TEST(DiskSpace, WaitingDownloadsGoOnInTheirOrderAsFarAsTheSpaceGoes)
{
    using N = std::optional<qint64>;
    // A row: needs in queue order with an empty optional for an unknown size, the free bytes, and
    // the indices expected to go.
    struct Case
    {
        const char *what;
        std::vector<N> needs;
        qint64 free;
        std::vector<int> going;
    } cases[] = {
        {"nothing free", {N(1)}, 0, {}},
        {"the reserve alone is not enough", {N(1)}, SpaceReserve, {}},
        {"need and reserve fit", {N(1)}, SpaceReserve + 1, {0}},
        {"in order, while it lasts", {N(3 * MiB), N(3 * MiB), N(3 * MiB)}, 7 * MiB, {0, 1}},
        {"a small one after a big one that does not fit", {N(20 * MiB), N(MiB)}, 3 * MiB, {1}},
        {"size not known: the reserve", {N(), N()}, SpaceReserve, {0, 1}},
        {"a need past what 64 bits hold",
         {N(std::numeric_limits<qint64>::max())},
         std::numeric_limits<qint64>::max(),
         {}},
    };
    // Each download goes when its need plus SpaceReserve fits in what is still free: with need 1,
    // SpaceReserve free is not enough and one byte more is. One that does not fit is passed over,
    // so a later smaller one can still go; unknown sizes count as zero, so both go on SpaceReserve
    // alone. The largest qint64 need with as much free goes nowhere, so adding the reserve must
    // not wrap.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReleasePlan(c.needs, c.free), c.going);
    }
}

TEST(DiskSpace, TheListOfWaitingDownloads)
{
    // b is added with two extra true flags and is read back below as failed; the others take the
    // defaults.
    SpaceWaits waits;
    waits.add({QStringLiteral("a"), QStringLiteral("/d"), QStringLiteral("v1"), 4 * MiB});
    waits.add({QStringLiteral("b"), QStringLiteral("/d"), QStringLiteral("v1"), 2 * MiB, true,
               true});
    waits.add({QStringLiteral("c"), QStringLiteral("/e"), QStringLiteral("v2"), MiB});
    // The pause just sent, not yet seen taken: not let go, whatever the room.
    waits.add({QStringLiteral("p"), QStringLiteral("/d"), QStringLiteral("v1"), 0});
    // Finished or removed while it waited: it no longer waits, settled or not.
    waits.add({QStringLiteral("f"), QStringLiteral("/d"), QStringLiteral("v1"), MiB});
    waits.seen(QStringLiteral("f"), QStringLiteral("complete"));
    waits.add({QStringLiteral("r"), QStringLiteral("/d"), QStringLiteral("v1"), MiB});
    waits.seen(QStringLiteral("r"), QStringLiteral("paused"));
    waits.seen(QStringLiteral("r"), QStringLiteral("removed"));
    // f, finished, and r, paused then removed, are both dropped, while v1 still has waiters and
    // the volumes are v1 and v2.
    EXPECT_FALSE(waits.waits(QStringLiteral("f")));
    EXPECT_FALSE(waits.waits(QStringLiteral("r")));
    EXPECT_TRUE(waits.waitsOn(QStringLiteral("v1")));
    EXPECT_EQ(waits.volumes().size(), 2);

    // Still running just after the pause was sent: it stays.
    waits.seen(QStringLiteral("a"), QStringLiteral("active"));
    EXPECT_TRUE(waits.waits(QStringLiteral("a")));
    // Paused, then started by the user: it no longer waits.
    waits.seen(QStringLiteral("a"), QStringLiteral("paused"));
    waits.seen(QStringLiteral("a"), QStringLiteral("active"));
    // Only a paused status followed by active counts as a start by the user; active alone just
    // after the add did not.
    EXPECT_FALSE(waits.waits(QStringLiteral("a")));

    // Room for b alone on v1; c, on another disk, waits on.
    const std::vector<SpaceWaits::Waiter> going = waits.release(QStringLiteral("v1"), 4 * MiB);
    // a has left, f and r are gone and p is held until seen paused, so b is the only one of v1 let
    // go, and release takes it off the list.
    ASSERT_EQ(going.size(), 1u);
    EXPECT_EQ(going[0].gid, QStringLiteral("b"));
    EXPECT_TRUE(going[0].failed);
    EXPECT_EQ(waits.gids(), (QStringList{QStringLiteral("c"), QStringLiteral("p")}));
    // Seen paused, it goes with the next room.
    waits.seen(QStringLiteral("p"), QStringLiteral("paused"));
    const std::vector<SpaceWaits::Waiter> next = waits.release(QStringLiteral("v1"), 4 * MiB);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].gid, QStringLiteral("p"));
    // With p gone no waiter is left on v1, and c on v2 is untouched by both releases.
    EXPECT_FALSE(waits.waitsOn(QStringLiteral("v1")));
    EXPECT_EQ(waits.gids(), QStringList{QStringLiteral("c")});
}

} // namespace
