// Torrents whose numbers or paths cannot be what they claim: refused with a
// reason before any of it reaches a tree, a free-space check or the engine.
#include "service/torrents/DownloadFiles.h"
#include "ui/FileSelectionTree.h"

#include <QLabel>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

QByteArray text(const QByteArray &bytes)
{
    return QByteArray::number(bytes.size()) + ':' + bytes;
}

QByteArray fileEntry(const QByteArray &length, const QList<QByteArray> &path)
{
    QByteArray entry = "d";
    if (!length.isNull())
        entry += "6:length" + length;
    entry += "4:pathl";
    for (const QByteArray &part : path)
        entry += text(part);
    return entry + "ee";
}

QByteArray multiFile(const QList<QByteArray> &entries)
{
    return "d4:infod5:filesl" + entries.join() + "e4:name5:album12:piece lengthi16384e6:pieces0:ee";
}

QByteArray singleFile(const QByteArray &name, const QByteArray &length)
{
    return "d4:infod6:length" + length + "4:name" + text(name) +
           "12:piece lengthi16384e6:pieces0:ee";
}

QList<QByteArray> deepPath(int components)
{
    QList<QByteArray> parts;
    for (int i = 0; i + 1 < components; ++i)
        parts << "d";
    parts << "f.bin";
    return parts;
}

const QByteArray Int64Max = "i9223372036854775807e";

} // namespace

TEST(TorrentBounds, LengthsNumbersAndPathsThatCannotBeTrustedAreRefused)
{
    const struct
    {
        const char *what;
        QByteArray torrent;
        bool accepted;
    } rows[] = {
        {"a negative length", multiFile({fileEntry("i-1e", {"a"})}), false},
        {"a negative single file", singleFile("a", "i-5e"), false},
        {"INT64_MAX twice", multiFile({fileEntry(Int64Max, {"a"}), fileEntry(Int64Max, {"b"})}),
         false},
        {"INT64_MAX and one byte", multiFile({fileEntry(Int64Max, {"a"}), fileEntry("i1e", {"b"})}),
         false},
        {"INT64_MAX once", multiFile({fileEntry(Int64Max, {"a"}), fileEntry("i0e", {"b"})}), true},
        {"minus zero", multiFile({fileEntry("i-0e", {"a"})}), false},
        {"a leading zero", multiFile({fileEntry("i03e", {"a"})}), false},
        {"a plus sign", multiFile({fileEntry("i+3e", {"a"})}), false},
        {"no digits", multiFile({fileEntry("ie", {"a"})}), false},
        {"past 64 bits", multiFile({fileEntry("i9223372036854775808e", {"a"})}), false},
        {"no length", multiFile({fileEntry(QByteArray(), {"a"})}), false},
        {"a length as text", multiFile({fileEntry("1:3", {"a"})}), false},
        {"zero", multiFile({fileEntry("i0e", {"a"})}), true},
        {"256 folders deep", multiFile({fileEntry("i1e", deepPath(256))}), true},
        {"257 folders deep", multiFile({fileEntry("i1e", deepPath(257))}), false},
        {"a path longer than the system allows",
         multiFile({fileEntry("i1e", {QByteArray(200, 'x'), QByteArray(4000, 'y')})}), false},
        {"a long path the system allows",
         multiFile({fileEntry("i1e", {QByteArray(200, 'x'), QByteArray(3000, 'y')})}), true},
        {"a single file named past the limit", singleFile(QByteArray(5000, 'n'), "i1e"), false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const TorrentContent content = ReadTorrentContent(row.torrent);
        EXPECT_EQ(content.ok, row.accepted);
        if (row.accepted) {
            EXPECT_TRUE(content.error.isEmpty());
            for (const DownloadFile &file : content.files)
                EXPECT_GE(file.length, 0);
        } else {
            EXPECT_TRUE(content.files.empty());
            EXPECT_FALSE(content.error.isEmpty());
        }
    }
}

// Sizes the engine reports of a download are not checked by the reader: the
// tree's sums stop at the largest size instead of wrapping round to a small
// one that would fit any disk.
TEST(TorrentBounds, TheTreesSumsNeverWrap)
{
    const qint64 most = std::numeric_limits<qint64>::max();
    FileSelectionTree tree;
    tree.setFiles({{1, QStringLiteral("d/a"), most}, {2, QStringLiteral("d/b"), most}}, false);
    tree.setFreeSpace(1000);
    ASSERT_EQ(tree.tree->topLevelItemCount(), 1);
    QTreeWidgetItem *folder = tree.tree->topLevelItem(0);
    EXPECT_EQ(folder->childCount(), 2);
    EXPECT_EQ(folder->text(1), tree.tree->topLevelItem(0)->child(0)->text(1));
    EXPECT_FALSE(tree.summary->toolTip().isEmpty()) << "a sum that wrapped fits the disk";
}
