/*
 * Gives each test its own environment: six variables are saved, then home, the XDG folders, the
 * runtime folder and the engine port are pointed into a temporary folder, and the destructor
 * restores them. Each live sandbox's canonical root sits in a shared list so a SIGABRT handler,
 * installed once, can kill processes whose executables lie under a root before the abort goes on.
 */
#include "Sandbox.h"

#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <algorithm>
#include <csignal>
#include <mutex>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace {
const char *const Variables[] = {
    "HOME",          "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "VELMO2_RPC_PORT",
    "XDG_CACHE_HOME"};

// The roots of the sandboxes alive now. A test that ends the process (a
// failed assertion that leaves a thread joinable, a fatal Qt message) skips
// every destructor: the abort handler then ends the engines started below
// these roots, which would otherwise run on after the test.
std::mutex liveRootsLock;
std::vector<QByteArray> liveRoots;

void endEnginesAndAbort(int signal)
{
    std::vector<QByteArray> roots;
    // try_lock, not lock: an abort raised while the lock is held would otherwise wait forever;
    // then no roots are known and nothing is killed.
    if (liveRootsLock.try_lock()) {
        roots = liveRoots;
        liveRootsLock.unlock();
    }
    const QHash<qint64, QString> executables = platform::executablesOfAllProcesses();
    for (auto it = executables.cbegin(); it != executables.cend(); ++it)
        for (const QByteArray &root : roots)
            if (it.value().toUtf8().startsWith(root + '/') && it.key() != ::getpid())
                ::kill(pid_t(it.key()), SIGKILL);
    // Restoring the default action and raising again lets the abort end the process as it would
    // have.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

int FreeLocalPort()
{
    QTcpServer server;
    // Port 0 lets the system choose; the server closes when it leaves scope.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Sandbox::Sandbox()
{
    for (size_t i = 0; i < std::size(Variables); ++i)
        m_saved[i] = qgetenv(Variables[i]);
    QDir().mkpath(home());
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    QDir().mkpath(root() + QStringLiteral("/run"));
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(root() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_port = FreeLocalPort();
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", (home() + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root() + QStringLiteral("/run")).toUtf8());
    qputenv("VELMO2_RPC_PORT", QByteArray::number(m_port));
    static std::once_flag installed;
    std::call_once(installed, [] { std::signal(SIGABRT, endEnginesAndAbort); });
    std::lock_guard lock(liveRootsLock);
    liveRoots.push_back(QFileInfo(root()).canonicalFilePath().toUtf8());
}

void Sandbox::stopEngine() const
{
    // At most five rounds, each finding a process that runs the sandbox's engine binary and ending
    // it within 3 seconds, until none is found.
    for (int i = 0; i < 5; ++i) {
        const platform::ProcessMatch engine = platform::findProcessByExecutable(enginePath());
        if (engine.pid == 0)
            return;
        platform::endProcessById(engine.pid, 3000);
    }
}

Sandbox::~Sandbox()
{
    stopEngine();
    {
        std::lock_guard lock(liveRootsLock);
        const QByteArray mine = QFileInfo(root()).canonicalFilePath().toUtf8();
        liveRoots.erase(std::remove(liveRoots.begin(), liveRoots.end(), mine), liveRoots.end());
    }
    for (size_t i = 0; i < std::size(Variables); ++i) {
        // A null saved value means the variable was unset, so it is unset again rather than set to
        // empty.
        if (m_saved[i].isNull())
            qunsetenv(Variables[i]);
        else
            qputenv(Variables[i], m_saved[i]);
    }
}

QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}
