#include "engine/QSetting.h"

#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <stdexcept>

namespace {

// 128 bits from the system's random source, as 32 upper-case hex digits.
QString freshSecret()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex().toUpper());
}

// The value of the conf file's rpc-secret line; "" when there is none.
QString secretIn(const QString &conf)
{
    QFile file(conf);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("rpc-secret="))
            return QString::fromUtf8(trimmed.mid(11).trimmed());
    }
    return QString();
}

std::runtime_error failure(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

// Copies the installed engine to target through a file beside it, so no
// other process ever starts a half-written executable.
void copyInstalledEngine(const QString &target)
{
    const QString installed = platform::installedEngine();
    if (installed.isEmpty())
        throw failure(QStringLiteral("aria2c is not installed; install the Debian package aria2"));
    // One name per process and call: two threads may find the engine missing at once.
    static std::atomic<int> calls{0};
    const QString partial = target + QLatin1String(".part") +
                            QString::number(platform::currentProcessId()) + QLatin1Char('-') +
                            QString::number(++calls);
    QFile::remove(partial);
    if (!QFile::copy(installed, partial))
        throw failure(QStringLiteral("Cannot copy %1 to %2").arg(installed, partial));
    QFile::setPermissions(partial, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        // Another instance may have written it at the same moment.
        if (!QFileInfo::exists(target))
            throw failure(QStringLiteral("Cannot write the engine to %1").arg(target));
    }
}

} // namespace

TQSetting::TQSetting()
{
    ExecExe();
    Rpc_Secret = EngineSecret();
}

QString TQSetting::BaseDir() const
{
    const QString parent = platform::dataHome();
    const QString dir = parent + QLatin1String("/Velmo2");
    if (QFileInfo(dir).isDir())
        return dir;
    // A fresh account may not have the XDG data folder yet; the XDG rules say
    // to create it (user only) rather than fail.
    if (!QFileInfo::exists(parent)) {
        QDir().mkpath(parent);
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!QDir().mkdir(dir) && !QFileInfo(dir).isDir())
        throw failure(QStringLiteral("Cannot create the folder %1").arg(dir));
    return dir;
}

QString TQSetting::ExecExe() const
{
    const QString path = BaseDir() + QLatin1String("/aria2c");
    if (!QFileInfo::exists(path))
        copyInstalledEngine(path);
    return path;
}

QString TQSetting::EngineConf() const
{
    return BaseDir() + QLatin1String("/aria2.conf");
}

QString TQSetting::EngineSecret() const
{
    const QString conf = EngineConf();
    QString secret = secretIn(conf);
    if (secret.isEmpty()) {
        const QByteArray line = "rpc-secret=" + freshSecret().toLatin1() + "\n";
        // Two first starts at once: one file is made, and both read it back.
        if (!platform::createPrivateFile(conf, line) && QFileInfo::exists(conf) &&
            secretIn(conf).isEmpty()) {
            // There, but without a secret: keep whatever else the user put in it.
            QFile file(conf);
            QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            if (!content.isEmpty() && !content.endsWith('\n'))
                content += '\n';
            platform::writePrivateFile(conf, content + line);
        }
        secret = secretIn(conf);
        if (secret.isEmpty())
            throw failure(QStringLiteral("Cannot write %1").arg(conf));
    }
    // It may come from a version that left it readable by others.
    const QFileDevice::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if ((QFile::permissions(conf) & ~(ownerOnly | QFile::ReadUser | QFile::WriteUser)) != 0)
        QFile::setPermissions(conf, ownerOnly);
    return secret;
}

qint64 TQSetting::Rpc_Pid()
{
    const platform::ProcessMatch engine = platform::findProcessByExecutable(ExecExe());
    Rpc_PortV = 0;
    static const QRegularExpression portOption(QStringLiteral("rpc-listen-port=([0-9]*)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = portOption.match(engine.commandLine.toLower());
    if (match.hasMatch()) {
        bool ok = false;
        const int port = match.captured(1).toInt(&ok);
        Rpc_PortV = ok ? port : 0;
    }
    if (Rpc_PortV == 0)
        Rpc_PortV = DefaultPort();
    return engine.pid;
}

int TQSetting::PortOf(qint64 pid)
{
    int candidate = Rpc_PortV;
    if (pid == 0)
        return candidate;
    const int limit = DefaultPort() + 100;
    const QSet<int> enginePorts = platform::portsListenedOnlyBy(pid);
    while (!enginePorts.contains(candidate) || !PortAnswers(candidate)) {
        ++candidate;
        if (candidate >= limit)
            return candidate;
    }
    return candidate;
}

int TQSetting::ListenPort() const
{
    const int first = DefaultPort();
    for (int port = first; port < first + 100 && port <= 65535; ++port) {
        if (!platform::portListened(port))
            return port;
    }
    return first;
}

int TQSetting::Rpc_Port()
{
    return PortOf(Rpc_Pid());
}

bool TQSetting::IsLive()
{
    const qint64 pid = Rpc_Pid();
    return pid != 0 && EnginePortAnswers(pid, PortOf(pid));
}

int TQSetting::DefaultPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VELMO2_RPC_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? port : 6800;
}

bool TQSetting::PortAnswers(int port)
{
    return platform::portAnswers(port, 3000);
}

bool TQSetting::EnginePortAnswers(qint64 pid, int port)
{
    return platform::portsListenedOnlyBy(pid).contains(port) && PortAnswers(port);
}
