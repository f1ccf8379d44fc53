// One refresh pass of the download list with 3,000 downloads in the engine
// (1,000 active or waiting, 1,000 paused, 1,000 stopped): the request, the
// rebuild on the UI thread, both together, and a bare libcurl POST of the same
// request for comparison. Prints the resident memory at the end.

#include "bench/BenchSandbox.h"
#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "sys/AppState.h"
#include "service/DownloadService.h"
#include "ui/window/aindex.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>

namespace {

// Points at the window only while main's window exists. Each benchmark dereferences it, so they
// may run only inside that scope.
Tfrm_index *g_window = nullptr;

// Queues count additions on one client and sends them with a single Exec, whose result is
// returned. The %1 in url becomes the index, so "gone-%1.bin" gives "gone-0.bin" up to
// "gone-999.bin".
bool addDownloads(int count, const QString &url, bool paused, bool failFast)
{
    TVelmo2 client;
    JsonNode options;
    options.addString(QStringLiteral("dir"), QDir::tempPath());
    if (paused)
        options.addString(QStringLiteral("pause"), QStringLiteral("true"));
    if (failFast)
        options.addString(QStringLiteral("max-tries"), QStringLiteral("1"));
    for (int i = 0; i < count; ++i)
        client.Ac_addUri(url.arg(i), options, 0);
    return client.Exec();
}

// Times the request and the rebuild together. A fresh client per iteration means a fresh request
// each time. A failed Exec marks the run as an error and ends it.
void BM_RefreshPass(benchmark::State &state)
{
    for (auto _ : state) {
        TVelmo2 client;
        client.Ac_tellAll();
        if (!client.Exec()) {
            state.SkipWithError("Exec failed");
            return;
        }
        client.Q_Result().addBool(QStringLiteral("Live"), true);
        g_window->DownlistRebuild(client.Q_Result());
    }
    state.counters["rows"] = g_window->DatalistJson.count();
}

// The same pass when the engine's answer is the one of the pass before, as
// it is most seconds with nothing downloading: the reply is recognised and
// neither read nor rebuilt.
void BM_RefreshPassUnchanged(benchmark::State &state)
{
    // Carries the previous pass's ReplyDigest into the next request as SkipReplyLike. The first
    // iteration has no earlier digest to offer.
    QByteArray last;
    for (auto _ : state) {
        TVelmo2 client;
        client.Ac_tellAll();
        client.SkipReplyLike = last;
        if (!client.Exec()) {
            state.SkipWithError("Exec failed");
            return;
        }
        last = client.ReplyDigest;
        client.Q_Result().addBool(QStringLiteral("Live"), true);
        g_window->DownlistRebuild(client.Q_Result());
    }
    state.counters["rows"] = g_window->DatalistJson.count();
}

// Only the request and its reply, with no rebuild. The count keeps the result from being optimised
// away.
void BM_ExecTellAll(benchmark::State &state)
{
    for (auto _ : state) {
        TVelmo2 client;
        client.Ac_tellAll();
        if (!client.Exec()) {
            state.SkipWithError("Exec failed");
            return;
        }
        benchmark::DoNotOptimize(client.Q_Result().count());
    }
}

// Fetches the engine's answer once, outside the loop. Only DownlistRebuild is timed: each
// iteration rebuilds from an untimed fresh copy, so every rebuild starts from the same input.
void BM_RebuildOnly(benchmark::State &state)
{
    TVelmo2 client;
    client.Ac_tellAll();
    if (!client.Exec()) {
        state.SkipWithError("Exec failed");
        return;
    }
    client.Q_Result().addBool(QStringLiteral("Live"), true);
    for (auto _ : state) {
        state.PauseTiming();
        JsonNode pass(client.Q_Result());
        state.ResumeTiming();
        g_window->DownlistRebuild(pass);
        state.PauseTiming();
        // Freeing the copy is also kept out of the timing.
        pass.setNull();
        state.ResumeTiming();
    }
    state.counters["rows"] = g_window->DatalistJson.count();
}

// libcurl treats a return below size times count as an error, so returning the full length accepts
// the reply while dropping its bytes.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

void BM_BareCurlPost(benchmark::State &state)
{
    TVelmo2 client;
    client.Ac_tellAll();
    // Builds the body through the program's own client, so both benchmarks send the same request.
    const QByteArray body = client.RequestBody(client.QSett.Rpc_Secret);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(client.QSett.Rpc_Port()) + "/jsonrpc";
    // One handle for every request: the connection stays open, as the
    // program's own client keeps it.
    CURL *curl = curl_easy_init();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json-rpc");
    // An empty Expect header stops libcurl from adding "Expect: 100-continue" to the POST and
    // waiting for that answer.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // libcurl keeps only the pointer, so body must outlive every perform; it lives until the
    // function ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // "*" turns proxies off for every host, so proxy environment variables cannot reroute the
    // loopback request.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    for (auto _ : state) {
        const CURLcode code = curl_easy_perform(curl);
        if (code != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(code));
            // break rather than return, so the header list and the handle are still freed.
            break;
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
}

// The order of registration is the order in which they run; each runs for at least three seconds.
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ExecTellAll)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RebuildOnly)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RefreshPass)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_RefreshPassUnchanged)->Unit(benchmark::kMillisecond)->MinTime(3);

// Returns what follows "VmRSS:" in /proc/self/status, such as "123456 kB", or "?" when the file
// cannot be read or has no such line.
QByteArray residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed();
    return "?";
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UseThrowAwayHome(dir);
    UseVacantEnginePort();
    // A server that takes connections and never answers keeps downloads active or waiting.
    QTcpServer silent;
    // Port zero lets the system choose; serverPort() reports the choice.
    silent.listen(QHostAddress::LocalHost, 0);
    // Only %1 is filled here, so with port 40000 the URL keeps "slow-%2.bin". Later arg("%1")
    // turns that into "slow-%1.bin", and addDownloads fills it with each index.
    const QString silentUrl = QStringLiteral("http://127.0.0.1:%1/slow-%2.bin").arg(silent.serverPort());

    // Stays 1 unless every addition succeeds and the benchmarks run.
    int status = 1;
    {
        tRunExec controller;
        // Cleared again before controller is destroyed.
        g_RunExec = &controller;
        if (!StartBenchEngine(controller))
            return 1;
        // Stopped ones first, while nothing else holds the queue.
        JsonNode concurrency;
        // Room for the 1,000 single-try downloads to run at once instead of waiting in the queue.
        concurrency.addString(QStringLiteral("max-concurrent-downloads"), QStringLiteral("1000"));
        {
            TVelmo2 client;
            client.AC_changeGlobalOption(concurrency);
            client.Exec();
        }
        const bool added = addDownloads(1000, QStringLiteral("http://127.0.0.1:9/gone-%1.bin"), false, true);
        // Gives those downloads five seconds before the others are added.
        QThread::msleep(5000);
        // The && skips the paused batch when the batch before it failed.
        const bool added2 = addDownloads(1000, silentUrl.arg(QStringLiteral("%1")), false, false) &&
                            addDownloads(1000, QStringLiteral("http://127.0.0.1:9/paused-%1.bin"), true, false);
        {
            DownloadService service(controller);
            Tfrm_index window(service, {QStringLiteral("velmo2")});
            g_window = &window;
            // Initialised here, so the benchmarks run only while the window exists.
            benchmark::Initialize(&argc, argv);
            if (added && added2) {
                benchmark::RunSpecifiedBenchmarks();
                status = 0;
            }
            benchmark::Shutdown();
            std::printf("rows in the list: %d, resident memory: %s\n", int(window.DatalistJson.count()),
                        residentMemory().constData());
            g_window = nullptr;
        }
        // A failed stop is reported but leaves the exit status as it is.
        try {
            controller.RPC_ForceShutdown();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "engine stop failed: %s\n", e.what());
        }
        g_RunExec = nullptr;
    }
    return status;
}
