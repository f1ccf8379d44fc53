#include "Sandbox.h"

#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

namespace {
const char *const Variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
                                 "VELMO2_RPC_PORT", "XDG_CACHE_HOME"};
}

int FreeLocalPort()
{
    QTcpServer server;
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
    QFile::setPermissions(root() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_port = FreeLocalPort();
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_CACHE_HOME", (home() + QStringLiteral("/.cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root() + QStringLiteral("/run")).toUtf8());
    qputenv("VELMO2_RPC_PORT", QByteArray::number(m_port));
}

void Sandbox::stopEngine() const
{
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
    for (size_t i = 0; i < std::size(Variables); ++i) {
        if (m_saved[i].isNull())
            qunsetenv(Variables[i]);
        else
            qputenv(Variables[i], m_saved[i]);
    }
}
