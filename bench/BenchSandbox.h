#pragma once

#include "engine/Exec.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

// What every benchmark of the program needs first: a throw-away home (the
// data, configuration and runtime folders inside it), so nothing of the
// user's is touched and no engine of theirs is found.
inline void UseThrowAwayHome(const QTemporaryDir &dir)
{
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    QDir().mkpath(dir.path() + QStringLiteral("/data"));
}

// A port nothing listens on, for the engine of the benchmark.
inline void UseVacantEnginePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    qputenv("VELMO2_RPC_PORT", QByteArray::number(probe.serverPort()));
}

// Starts the engine and waits until it answers; false with the reason printed.
inline bool StartBenchEngine(tRunExec &controller)
{
    try {
        controller.RPC_ForceStart();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "engine start failed: %s\n", e.what());
        return false;
    }
    QElapsedTimer wait;
    wait.start();
    while (!controller.QSett.IsLive() && wait.elapsed() < 20000)
        QThread::msleep(100);
    return controller.QSett.IsLive();
}
