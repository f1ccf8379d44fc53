// The refresh pass as the window runs it each second (the service's pass on
// the worker, the window showing it), with 20 downloads receiving data: alone,
// and among 11,000 that wait or have failed (10,000 paused, 1,000 failed),
// and the same with categories on (each row then carries its category and
// the counts count them). The second and third should cost about what the
// first does.

#include "bench/BenchSandbox.h"
#include "engine/Exec.h"
#include "rpc/ZirorA.h"
#include "service/wayin/Categories.h"
#include "service/DownloadService.h"
#include "sys/AppState.h"
#include "ui/window/aindex.h"

#include <QApplication>
#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

DownloadService *g_service = nullptr;
Tfrm_index *g_window = nullptr;

// Answers every request with a large file sent a kilobyte at a time, ten
// times a second: the downloads stay active and their figures change.
class TrickleServer : public QObject
{
public:
    TrickleServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (!socket->property("answered").toBool() && socket->readAll().contains("\r\n\r\n")) {
                        socket->setProperty("answered", true);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n");
                    }
                });
                m_sockets << socket;
            }
        });
        connect(&m_tick, &QTimer::timeout, this, [this] {
            static const QByteArray chunk(1024, 'x');
            for (QTcpSocket *socket : std::as_const(m_sockets))
                if (socket->property("answered").toBool())
                    socket->write(chunk);
        });
        m_tick.start(100);
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    QTimer m_tick;
    QList<QTcpSocket *> m_sockets;
};

// Answers every request with "404 Not Found": a failure that stays, which
// the program does not retry. (A refused connection would be retried, and
// the failed downloads would keep the lists changing.)
class GoneServer : public QObject
{
public:
    GoneServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    if (socket->readAll().contains("\r\n\r\n")) {
                        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                      "Connection: close\r\n\r\n");
                        socket->disconnectFromHost();
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

bool addDownloads(int count, const QString &url, bool paused, bool failFast)
{
    for (int first = 0; first < count; first += 1000) {
        TVelmo2 client;
        client.ReadTimeoutMs = 120000;
        JsonNode options;
        options.addString(QStringLiteral("dir"), QDir::tempPath());
        if (paused)
            options.addString(QStringLiteral("pause"), QStringLiteral("true"));
        if (failFast)
            options.addString(QStringLiteral("max-tries"), QStringLiteral("1"));
        for (int i = first; i < std::min(count, first + 1000); ++i)
            client.Ac_addUri(url.arg(i), options, -1);
        if (!client.Exec())
            return false;
    }
    return true;
}

// One pass of the cycle, a second apart as in the window, so that the
// active downloads have new figures each time.
void measurePasses(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        state.ResumeTiming();
        DownloadService::Pass pass = g_service->refreshPass();
        g_window->ShowPass(pass);
    }
    state.counters["rows"] = g_window->DatalistJson.count();
}

void setConcurrency(const char *count)
{
    JsonNode option;
    option.addString(QStringLiteral("max-concurrent-downloads"), QLatin1String(count));
    TVelmo2 client;
    client.AC_changeGlobalOption(option);
    client.Exec();
}

std::unique_ptr<GoneServer> g_gone;

void BM_PassWithTwentyActiveAlone(benchmark::State &state)
{
    measurePasses(state);
}

void BM_PassWithTwentyActiveAmong11000(benchmark::State &state)
{
    // Room in the queue beside the twenty for the ones that fail at once.
    setConcurrency("1100");
    // Made here, gone before the application object (see main).
    if (!g_gone)
        g_gone = std::make_unique<GoneServer>();
    const bool added = addDownloads(1000,
                                    QStringLiteral("http://127.0.0.1:%1/gone-").arg(g_gone->port()) +
                                        QStringLiteral("%1.bin"),
                                    false, true) &&
                       addDownloads(10000, QStringLiteral("http://127.0.0.1:9/paused-%1.bin"), true, false);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    setConcurrency("20");
    if (!added) {
        state.SkipWithError("the downloads could not be added");
        return;
    }
    // The first pass after the change reads every list; the ones measured follow it.
    QElapsedTimer full;
    full.start();
    DownloadService::Pass first = g_service->refreshPass();
    g_window->ShowPass(first);
    state.counters["first_full_pass_ms"] = double(full.elapsed());
    measurePasses(state);
}

// After the one above: the same 11,020 downloads, sorted by category.
void BM_PassWithTwentyActiveAmong11000ByCategory(benchmark::State &state)
{
    if (g_window->DatalistJson.count() < 11000 || !Categories::SetEnabled(true)) {
        state.SkipWithError("needs the 11,000 of the benchmark before it");
        return;
    }
    g_service->categoriesChanged();
    // The pass that reads every row and decides each one's category once.
    QElapsedTimer full;
    full.start();
    DownloadService::Pass first = g_service->refreshPass();
    g_window->ShowPass(first);
    state.counters["first_full_pass_ms"] = double(full.elapsed());
    measurePasses(state);
    Categories::SetEnabled(false);
}

BENCHMARK(BM_PassWithTwentyActiveAlone)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PassWithTwentyActiveAmong11000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PassWithTwentyActiveAmong11000ByCategory)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    UseThrowAwayHome(dir);
    UseVacantEnginePort();
    TrickleServer trickle;
    const QString activeUrl = QStringLiteral("http://127.0.0.1:%1/active-%2.bin").arg(trickle.port());

    int status = 1;
    {
        tRunExec controller;
        g_RunExec = &controller;
        if (!StartBenchEngine(controller))
            return 1;
        JsonNode concurrency;
        concurrency.addString(QStringLiteral("max-concurrent-downloads"), QStringLiteral("20"));
        {
            TVelmo2 client;
            client.AC_changeGlobalOption(concurrency);
            client.Exec();
        }
        DownloadService service(controller);
        Tfrm_index window(service, {QStringLiteral("velmo2")});
        g_service = &service;
        g_window = &window;
        benchmark::Initialize(&argc, argv);
        if (addDownloads(20, activeUrl, false, false)) {
            for (int i = 0; i < 30; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            benchmark::RunSpecifiedBenchmarks();
            status = 0;
        }
        g_window = nullptr;
        g_service = nullptr;
        g_gone.reset();
        try {
            controller.RPC_ForceShutdown();
        } catch (const std::exception &) {
        }
        g_RunExec = nullptr;
    }
    return status;
}
