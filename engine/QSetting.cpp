#include "engine/QSetting.h"

#include "app/SettingsStore.h"
#include "platform/Net.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/System.h"
#include "sys/Fun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <stdexcept>

namespace {

constexpr char SecretWordName[] = "RpcSecretWord";

// Every instance of the program must mix the same word into the secret, so it
// is made once per user and kept with the settings rather than compiled in.
QString secretWord()
{
    QString word = ReadSetting(QLatin1String(SecretWordName));
    if (!word.isEmpty())
        return word;
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString fresh;
    for (int i = 0; i < 7; ++i)
        fresh +=
            QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(int(sizeof Alphabet - 1))]);
    word = GetOrSet(QLatin1String(SecretWordName), fresh);
    return word.isEmpty() ? fresh : word;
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
    const QString partial =
        target + QLatin1String(".part") + QString::number(platform::currentProcessId());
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
    Rpc_Secret = TextDigest(ExecExe() + secretWord());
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
    while (!PortAnswers(candidate)) {
        ++candidate;
        if (candidate >= limit)
            return candidate;
    }
    return candidate;
}

int TQSetting::Rpc_Port()
{
    return PortOf(Rpc_Pid());
}

bool TQSetting::IsLive()
{
    const qint64 pid = Rpc_Pid();
    return pid != 0 && PortAnswers(PortOf(pid));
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
