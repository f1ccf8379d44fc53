// One refresh of the process tab with many open loopback connections, and
// how long the window goes without handling its events meanwhile.

#include "net/NetstatTable.h"
#include "platform/Processes.h"
#include "sys/Json.h"
#include "ui/ProcessTab.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Number of loopback connections main opens before running any benchmark; each connection takes
// two descriptors, so 2,000 connections need 4,000 plus the listener.
constexpr int Connections = 2000;

// Both ends of every connection stay open for the whole run.
class LoopbackConnections
{
public:
    // Opens up to count connected pairs on the loopback interface. It stops at the first failure,
    // so opened() can report fewer than were asked for.
    explicit LoopbackConnections(int count)
    {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        // Two descriptors per connection plus 256 spare: for 2,000 connections the soft limit must
        // reach 4,256.
        const rlim_t needed = rlim_t(2 * count + 256);
        if (limit.rlim_cur < needed) {
            // The soft limit may not exceed the hard one. If the hard limit is lower, socket()
            // fails early and the loop below stops with fewer connections.
            limit.rlim_cur = std::min(needed, limit.rlim_max);
            setrlimit(RLIMIT_NOFILE, &limit);
        }

        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port stays zero from the value-initialised address, so bind takes any free one.
        // getsockname then writes the chosen port back into address, the target of every connect
        // below.
        if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 128) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        for (int i = 0; i < count; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM, 0);
            if (client < 0 ||
                ::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                break;
            // Each connect is accepted at once, so no more than one connection ever waits in the
            // listen backlog of 128.
            const int server = ::accept(listener, nullptr, nullptr);
            if (server < 0)
                break;
            // Both ends are stored together, so fds always has an even size and opened() is half
            // of it.
            fds.push_back(client);
            fds.push_back(server);
        }
    }

    ~LoopbackConnections()
    {
        for (int fd : fds)
            ::close(fd);
        ::close(listener);
    }

    int opened() const { return int(fds.size() / 2); }

private:
    int listener = -1;
    std::vector<int> fds;
};

// Each iteration updates the same table. The rows counter is taken from the final update.
void BM_NetstatUpdate(benchmark::State &state)
{
    TNetstatTable table;
    for (auto _ : state) {
        table.Update();
        benchmark::DoNotOptimize(table.Data.count());
    }
    state.counters["rows"] = table.Data.count();
}
BENCHMARK(BM_NetstatUpdate)->Unit(benchmark::kMillisecond);

// Times one full call per iteration; the processes counter keeps the size of the last result.
void BM_ExecutablesOfAllProcesses(benchmark::State &state)
{
    qsizetype processes = 0;
    for (auto _ : state)
        processes = platform::executablesOfAllProcesses().size();
    state.counters["processes"] = double(processes);
}
BENCHMARK(BM_ExecutablesOfAllProcesses)->Unit(benchmark::kMillisecond);

// Argument 0: the engine owns none of the connections. Argument 1: the engine
// is this program, so every row of the benchmark moves to the front.
void BM_RefreshProcessList(benchmark::State &state)
{
    const QString engine = state.range(0) == 1 ? QCoreApplication::applicationFilePath()
                                               : QStringLiteral("/nonexistent/Velmo2/aria2c");
    JsonNode rows;
    QMenu pmeun;
    // The tab gets a callback that ignores its string and an engine-path getter that returns the
    // path captured by value above.
    ProcessTab tab(
        rows, pmeun, [](const QString &) {}, [engine] { return engine; });
    tab.resize(760, 420);
    tab.show();
    // Handles pending events from show() before timing starts, so the first iteration does not
    // also pay for them.
    QCoreApplication::processEvents();

    // A zero-interval timer runs whenever the refresh lets events through.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGapNs = 0;
    QTimer ticker;
    ticker.setInterval(0);
    // Every tick records the time since the previous tick. longestGapNs is never reset, so it ends
    // as the largest gap over all iterations of this run.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGapNs = std::max(longestGapNs, now - lastTick);
        lastTick = now;
    });

    for (auto _ : state) {
        ticker.start();
        clock.start();
        // The clock restarts each iteration, so the previous tick time restarts at zero too.
        lastTick = 0;
        tab.RefreshProcessList();
        // The stretch from the last tick to the end of the refresh counts as a gap as well. If no
        // tick fires during a 50 ms refresh, the gap is the whole 50 ms.
        longestGapNs = std::max(longestGapNs, clock.nsecsElapsed() - lastTick);
        ticker.stop();
    }
    state.counters["rows"] = tab.listView()->model()->rowCount();
    // Nanoseconds to milliseconds: 12,500,000 ns gives 12.5.
    state.counters["longest_gap_ms"] = double(longestGapNs) / 1e6;
}
// Runs once with argument 0 and once with argument 1, each for at least two seconds.
BENCHMARK(BM_RefreshProcessList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Chooses the offscreen platform only when none is set, so the benchmark runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // benchmark::Initialize removes the flags it knows. Anything left over ends the program with
    // status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The connections stay open until main returns, through every benchmark.
    LoopbackConnections connections(Connections);
    std::printf("open loopback connections: %d\n", connections.opened());
    benchmark::AddCustomContext("loopback_connections", std::to_string(connections.opened()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
