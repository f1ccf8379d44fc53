// A torrent's files shown as a tree: 10,000 files fifty folders deep, built
// into the tree the add dialog and the details window show (the goal is well
// under a second), and read from the torrent's bytes first.

#include "service/torrents/DownloadFiles.h"
#include "ui/FileSelectionTree.h"

#include <QApplication>
#include <QStringList>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

constexpr int Files = 10000;
constexpr int Depth = 50;

// Every file fifty folders deep: the upper folders shared, the last three
// levels spreading them ten ways each (a thousand folders of ten files),
// as a large archive of nested folders would be. With spread set, every
// file has a chain of folders of its own below the first few levels, the
// worst shape for the number of lines the tree holds.
std::vector<DownloadFile> deepFiles(bool spread = false)
{
    std::vector<DownloadFile> files;
    files.reserve(Files);
    for (int i = 0; i < Files; ++i) {
        QStringList parts;
        for (int level = 0; level < Depth; ++level) {
            if (spread)
                parts << QStringLiteral("folder-%1").arg((i >> (level % 12)) % 10);
            else if (level < Depth - 3)
                parts << QStringLiteral("level-%1").arg(level);
            else
                parts << QStringLiteral("group-%1")
                             .arg(i /
                                  (level == Depth - 3   ? 1000
                                   : level == Depth - 2 ? 100
                                                        : 10) %
                                  10);
        }
        parts << QStringLiteral("file-%1.bin").arg(i);
        files.push_back({i + 1, parts.join(QLatin1Char('/')), qint64(i) * 1000 + 1});
    }
    return files;
}

QByteArray bencodedTorrent(const std::vector<DownloadFile> &files)
{
    QByteArray list;
    for (const DownloadFile &file : files) {
        list += "d6:lengthi" + QByteArray::number(file.length) + "e4:pathl";
        for (const QString &part : file.path.split(QLatin1Char('/'))) {
            const QByteArray bytes = part.toUtf8();
            list += QByteArray::number(bytes.size()) + ':' + bytes;
        }
        list += "ee";
    }
    return "d4:infod5:filesl" + list + "e4:name4:deep12:piece lengthi16384e6:pieces0:ee";
}

void BM_TreeOfDeepFiles(benchmark::State &state)
{
    const std::vector<DownloadFile> files = deepFiles();
    FileSelectionTree tree;
    tree.resize(800, 600);
    tree.show();
    for (auto _ : state) {
        tree.setFiles(files, false);
        QApplication::processEvents();
    }
    state.counters["items"] = double(tree.tree->topLevelItemCount());
}

void BM_TreeOfDeepFilesEachInFoldersOfItsOwn(benchmark::State &state)
{
    const std::vector<DownloadFile> files = deepFiles(true);
    FileSelectionTree tree;
    tree.resize(800, 600);
    tree.show();
    for (auto _ : state) {
        tree.setFiles(files, false);
        QApplication::processEvents();
    }
}

void BM_ReadDeepTorrent(benchmark::State &state)
{
    const QByteArray bytes = bencodedTorrent(deepFiles());
    for (auto _ : state) {
        const TorrentContent content = ReadTorrentContent(bytes);
        if (!content.ok)
            state.SkipWithError("the torrent was refused");
        benchmark::DoNotOptimize(content.files.data());
    }
}

} // namespace

BENCHMARK(BM_TreeOfDeepFiles)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_TreeOfDeepFilesEachInFoldersOfItsOwn)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadDeepTorrent)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
