#include "Seeder.h"

#include "Sandbox.h"
#include "Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>

namespace {

bool portAnswers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    const bool answered = socket.waitForConnected(500);
    socket.abort();
    return answered;
}

} // namespace

Seeder::Seeder(const QString &torrentFile, const QString &folder)
    : m_torrentFile(torrentFile), m_folder(folder), m_port(FreeLocalPort())
{
}

Seeder::~Seeder()
{
    stop();
}

bool Seeder::start(int timeoutMs)
{
    stop();
    QFile::remove(logPath());
    const QStringList arguments{
        QStringLiteral("--no-conf=true"), QStringLiteral("--dir=") + m_folder,
        // The payload is complete: checking it is what turns the download
        // into a seed at once, and a ratio of 0 keeps it seeding for good.
        QStringLiteral("--check-integrity=true"), QStringLiteral("--seed-ratio=0.0"),
        QStringLiteral("--enable-dht=false"), QStringLiteral("--enable-dht6=false"),
        QStringLiteral("--bt-enable-lpd=false"), QStringLiteral("--enable-peer-exchange=false"),
        QStringLiteral("--interface=127.0.0.1"), QStringLiteral("--disable-ipv6=true"),
        QStringLiteral("--listen-port=%1").arg(m_port),
        // Ends with the test even when the test dies without its destructors.
        QStringLiteral("--stop-with-process=%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral("--log=") + logPath(), QStringLiteral("--log-level=info"),
        QStringLiteral("--quiet=true"), m_torrentFile};
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QStringLiteral("aria2c"), arguments);
    if (!m_process->waitForStarted(10000))
        return false;
    // It listens for peers only once the payload has been checked.
    return WaitFor([&] { return isRunning() && portAnswers(m_port); }, timeoutMs);
}

void Seeder::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

bool Seeder::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray Seeder::log() const
{
    QFile file(logPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
