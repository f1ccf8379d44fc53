// The history's search over 100,000 records: by text, by state and date,
// and the first page of everything, newest first; and one addition of 3,000
// downloads written to a new store.
#include "store/RecordStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Number of records written into the shared store that the three searches use.
constexpr int Records = 100000;

// Closed before the application ends: its worker thread removes the
// connection, which needs Qt SQL's registry still there.
std::unique_ptr<RecordStore> store;

// Builds the store on its first call and returns the same store afterwards. The directory is
// static, so it outlives store, which main resets first.
RecordStore &Store()
{
    static QTemporaryDir dir;
    if (!store) {
        store = std::make_unique<RecordStore>(dir.path() + QStringLiteral("/Records.sqlite"));
        std::vector<DownloadRecord> batch;
        for (int i = 0; i < Records; ++i) {
            DownloadRecord r;
            r.engine = QStringLiteral("local");
            // The index as sixteen zero-padded hex digits: 255 gives "00000000000000ff".
            r.gid = QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0'));
            r.name = QStringLiteral("debian-%1-amd64-netinst.iso").arg(i);
            r.links = {QStringLiteral("https://cdimage.example.org/release/%1/debian-%1.iso").arg(i)};
            r.folder = QStringLiteral("/home/user/下载/Velmo2/%1").arg(i % 50);
            r.files = {r.folder + QLatin1Char('/') + r.name};
            r.totalLength = 600000000 + i;
            // One minute apart: record 20,000 was added 1,200,000,000 ms after record 0.
            r.addedAt = 1700000000000 + qint64(i) * 60000;
            // Every tenth record is an error, 10,000 in all.
            r.state = i % 10 == 0 ? QStringLiteral("error") : QStringLiteral("complete");
            batch.push_back(std::move(r));
            // Writes in batches of 5,000, twenty update calls for 100,000 records.
            if (batch.size() == 5000) {
                store->update(batch);
                batch.clear();
            }
        }
        store->flush();
    }
    return *store;
}

void Search(benchmark::State &state, const RecordStore::Query &query)
{
    // Fetched before the loop, so building the store on first use is not timed.
    RecordStore &store = Store();
    for (auto _ : state) {
        const RecordStore::Found found = store.search(query);
        benchmark::DoNotOptimize(found.total);
    }
}

void BM_HistorySearchText(benchmark::State &state)
{
    RecordStore::Query query;
    // Matches only record 99999's name, and differs in case from the stored "amd64".
    query.text = QStringLiteral("99999-AMD64");
    query.limit = 1000;
    Search(state, query);
}
BENCHMARK(BM_HistorySearchText)->Unit(benchmark::kMillisecond);

void BM_HistorySearchStateAndDates(benchmark::State &state)
{
    RecordStore::Query query;
    query.states = {QStringLiteral("error")};
    // From record 20,000 to record 80,000 by time. Every tenth one is an error, about 6,000
    // matches, capped at 1,000 rows.
    query.addedFrom = 1700000000000 + qint64(20000) * 60000;
    query.addedTo = 1700000000000 + qint64(80000) * 60000;
    query.limit = 1000;
    Search(state, query);
}
BENCHMARK(BM_HistorySearchStateAndDates)->Unit(benchmark::kMillisecond);

void BM_HistoryFirstPage(benchmark::State &state)
{
    RecordStore::Query query;
    query.limit = 1000;
    // No filter: the whole store, limited to 1,000 rows.
    Search(state, query);
}
BENCHMARK(BM_HistoryFirstPage)->Unit(benchmark::kMillisecond);

// One addition of 3,000 downloads (an imported list) until it is on disk.
void BM_RecordAddition(benchmark::State &state)
{
    for (auto _ : state) {
        // A new directory and store each iteration, so every addition goes to an empty file.
        // Opening the store is timed with it.
        QTemporaryDir dir;
        RecordStore additions(dir.path() + QStringLiteral("/Records.sqlite"));
        std::vector<DownloadRecord> batch;
        for (int i = 0; i < 3000; ++i) {
            DownloadRecord r;
            r.engine = QStringLiteral("local");
            r.gid = QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0'));
            r.links = {QStringLiteral("https://cdimage.example.org/release/%1/debian-%1.iso").arg(i)};
            r.folder = QStringLiteral("/home/user/下载");
            r.state = QStringLiteral("waiting");
            batch.push_back(std::move(r));
        }
        additions.record(batch);
        // flush waits until the batch is on disk; a failure marks the run as an error.
        if (!additions.flush())
            state.SkipWithError("the store did not answer");
    }
}
// Only three runs, as each one creates a new store.
BENCHMARK(BM_RecordAddition)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Created before any benchmark touches Qt, and destroyed only after store.reset().
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store.reset();
    return 0;
}
