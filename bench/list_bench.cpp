// The download list with 2,000 rows, narrowed and ordered by the user: one
// keystroke in the search box (the filter, the sort and the repaint of the
// view), and a rebuild in which every row changed, sorted or not.

#include "bench/BenchSandbox.h"
#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "sys/AppState.h"
#include "ui/DownloadListModel.h"
#include "ui/window/aindex.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int Rows = 2000;
Tfrm_index *g_window = nullptr;

// An engine answer with Rows downloads: a quarter of them waiting, the rest
// active; round changes every speed.
JsonNode answer(int round)
{
    JsonNode R;
    JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
    active.setArray();
    JsonNode &waiting = R.add(QStringLiteral("aria2.tellWaiting"));
    waiting.setArray();
    R.add(QStringLiteral("aria2.tellStopped")).setArray();
    for (int i = 0; i < Rows; ++i) {
        JsonNode &s = (i % 4 == 0 ? waiting : active).append();
        s.addString(QStringLiteral("gid"), QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')));
        s.addString(QStringLiteral("status"),
                    i % 4 == 0 ? QStringLiteral("waiting") : QStringLiteral("active"));
        s.addString(QStringLiteral("totalLength"), QString::number(qint64(1) << 30));
        s.addString(QStringLiteral("completedLength"), QString::number(qint64(i) * 1000 + round));
        s.addString(QStringLiteral("downloadSpeed"),
                    i % 4 == 0 ? QStringLiteral("0")
                               : QString::number((i * 7919 + round * 13) % 900000));
        s.addString(QStringLiteral("connections"), QStringLiteral("1"));
        s.addString(QStringLiteral("dir"), QStringLiteral("/tmp"));
        s.add(QStringLiteral("files"))
            .append()
            .addString(QStringLiteral("path"),
                       QStringLiteral("/tmp/File-%1 of the list.iso").arg(i));
    }
    R.addBool(QStringLiteral("Live"), true);
    return R;
}

void rebuild(int round)
{
    JsonNode R = answer(round);
    g_window->DownlistRebuild(R);
}

void BM_SearchKeystroke(benchmark::State &state)
{
    g_window->txt_search->clear();
    g_window->sortList(DownloadListModel::Name, Qt::AscendingOrder);
    QCoreApplication::processEvents();
    // Typing and taking back the last letter: the list narrows and widens again.
    const QString texts[] = {QStringLiteral("file-1"), QStringLiteral("file-12")};
    int n = 0;
    for (auto _ : state) {
        g_window->txt_search->setText(texts[n++ % 2]);
        QCoreApplication::processEvents();
    }
    state.counters["shown"] = g_window->lv_downlist->model()->rowCount();
    g_window->txt_search->clear();
}

void rebuildEveryRow(benchmark::State &state, int sortColumn, const QString &search)
{
    g_window->sortList(sortColumn, Qt::DescendingOrder);
    g_window->txt_search->setText(search);
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        JsonNode R = answer(++round);
        state.ResumeTiming();
        g_window->DownlistRebuild(R);
        QCoreApplication::processEvents();
    }
    g_window->txt_search->clear();
    g_window->sortList(-1, Qt::AscendingOrder);
}

void BM_RebuildUnsorted(benchmark::State &state)
{
    rebuildEveryRow(state, -1, QString());
}
void BM_RebuildSortedBySpeed(benchmark::State &state)
{
    rebuildEveryRow(state, DownloadListModel::Speed, QString());
}
void BM_RebuildSortedAndSearched(benchmark::State &state)
{
    rebuildEveryRow(state, DownloadListModel::Speed, QStringLiteral("file-1"));
}

BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RebuildUnsorted)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RebuildSortedBySpeed)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_RebuildSortedAndSearched)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UseThrowAwayHome(dir);
    // No engine: the rows come from made-up answers, and the window's own
    // refresh finds nothing to show.
    qputenv("VELMO2_RPC_PORT", "9");
    tRunExec controller;
    g_RunExec = &controller;
    {
        DownloadService service(controller);
        Tfrm_index window(service, {QStringLiteral("velmo2")});
        g_window = &window;
        window.show();
        QCoreApplication::processEvents();
        rebuild(0);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_window = nullptr;
    }
    g_RunExec = nullptr;
    return 0;
}
