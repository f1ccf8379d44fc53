// One refresh request (the five-call batch) against a running engine with no
// downloads and with 1,000 of them, through the client and as a bare libcurl
// POST of the same body, to show what the client adds on top of the engine.

#include "engine/Exec.h"
#include "platform/Processes.h"
#include "rpc/ZirorA.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>

namespace {

int g_downloads = 0;

// Adds paused downloads (never contacted) until the engine holds count of them.
bool ensureDownloads(int count)
{
    if (g_downloads >= count)
        return true;
    TVelmo2 client;
    JsonNode options;
    options.addString(QStringLiteral("pause"), QStringLiteral("true"));
    options.addString(QStringLiteral("dir"), QDir::tempPath());
    for (int i = g_downloads; i < count; ++i)
        client.Ac_addUri(QStringLiteral("http://127.0.0.1:9/file-%1.bin").arg(i), options, 0);
    if (!client.Exec())
        return false;
    g_downloads = count;
    return true;
}

void BM_ExecTellAll(benchmark::State &state)
{
    if (!ensureDownloads(int(state.range(0)))) {
        state.SkipWithError("the downloads could not be added");
        return;
    }
    TVelmo2 client;
    for (auto _ : state) {
        client.Ac_tellAll();
        if (!client.Exec()) {
            state.SkipWithError("Exec failed");
            return;
        }
        benchmark::DoNotOptimize(client.Q_Result().count());
    }
}

size_t discard(char *, size_t size, size_t count, void *user)
{
    *static_cast<size_t *>(user) += size * count;
    return size * count;
}

void BM_BareCurlPost(benchmark::State &state)
{
    if (!ensureDownloads(int(state.range(0)))) {
        state.SkipWithError("the downloads could not be added");
        return;
    }
    TVelmo2 client;
    client.Ac_tellAll();
    const QByteArray body = client.RequestBody(client.QSett.Rpc_Secret);
    const QByteArray url =
        "http://127.0.0.1:" + QByteArray::number(client.QSett.Rpc_Port()) + "/jsonrpc";
    size_t received = 0;
    for (auto _ : state) {
        CURL *curl = curl_easy_init();
        // The same request the client sends, "100 Continue" round trip left out as there.
        curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json-rpc");
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
        const CURLcode code = curl_easy_perform(curl);
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        if (code != CURLE_OK) {
            state.SkipWithError(curl_easy_strerror(code));
            return;
        }
    }
    state.counters["reply_bytes"] = double(received) / double(state.iterations());
}

// Registered in this order so that both run against the idle engine first.
BENCHMARK(BM_ExecTellAll)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurlPost)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExecTellAll)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCurlPost)->Arg(1000)->Unit(benchmark::kMillisecond);

void setEnvironment(const QTemporaryDir &dir)
{
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    qputenv("TMPDIR", dir.path().toUtf8());
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    qputenv("VELMO2_RPC_PORT", QByteArray::number(probe.serverPort()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Everything lives in a folder of its own, so the user's engine and files stay untouched.
    QTemporaryDir dir;
    setEnvironment(dir);
    QDir().mkpath(dir.path() + QStringLiteral("/data"));
    int status = 1;
    {
        tRunExec controller;
        try {
            controller.RPC_ForceStart();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "engine start failed: %s\n", e.what());
            return 1;
        }
        QElapsedTimer wait;
        wait.start();
        while (!controller.QSett.IsLive() && wait.elapsed() < 20000)
            QThread::msleep(100);
        benchmark::Initialize(&argc, argv);
        if (controller.QSett.IsLive()) {
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        } else {
            std::fprintf(stderr, "the engine did not open its port\n");
        }
        benchmark::Shutdown();
        try {
            controller.RPC_ForceShutdown();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "engine stop failed: %s\n", e.what());
        }
    }
    return status;
}
