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
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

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

// The engine the last full look-up found, kept for the whole process. While
// the same process (id and start time) runs the same executable it is still
// the engine, and a port it was seen to own alone is still its own (the engine
// never closes its RPC listener). A refresh thus costs one link read and one
// small file read instead of a scan of /proc, the socket tables and a probe.
struct KnownEngine
{
    QString exe;
    QString resolvedExe; // exe with every link resolved, as the kernel names it
    qint64 pid = 0;
    qint64 started = -1;
    QString commandLine;
    int port = 0; // 0: not yet seen to be the engine's
};
std::mutex knownLock;
KnownEngine known;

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

// The last reading of the conf file's secret, which holds while the file
// stays as it was (same place, size, time and owner-only mode).
struct Reading
{
    QString conf;
    qint64 modifiedNs = -1;
    qint64 size = -1;
    QString secret;
};
std::mutex readingLock;
Reading lastReading;

// One stat() of path; false when there is nothing there. Asked on every
// refresh, where a QFileInfo would cost an access() per permission bit.
bool statOf(const QString &path, struct stat &info)
{
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

qint64 modifiedNs(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// Beside the conf file: its secret was found where others could read it.
QString exposureMark(const QString &conf)
{
    return conf + QLatin1String(".exposed");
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
    // The folder holds the history, the options and the session, links with
    // tokens in them among them: the user's alone, also when an older version
    // made it readable by everyone.
    const QFileDevice::Permissions userOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    struct stat info;
    if (statOf(dir, info) && S_ISDIR(info.st_mode)) {
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && info.st_uid == ::getuid())
            QFile::setPermissions(dir, userOnly);
        return dir;
    }
    // A fresh account may not have the XDG data folder yet; the XDG rules say
    // to create it (user only) rather than fail.
    if (!QFileInfo::exists(parent)) {
        QDir().mkpath(parent);
        QFile::setPermissions(parent, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!QDir().mkdir(dir, userOnly) && !QFileInfo(dir).isDir())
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
    // Every client reads the secret; while the file stays as it was (same
    // place, size, time and owner-only mode) the last reading holds.
    struct stat info;
    const bool ownerOnly =
        statOf(conf, info) && (info.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) == 0;
    if (ownerOnly) {
        std::lock_guard lock(readingLock);
        if (lastReading.conf == conf && lastReading.modifiedNs == modifiedNs(info) &&
            lastReading.size == qint64(info.st_size) && !lastReading.secret.isEmpty())
            return lastReading.secret;
    }
    const QString secret = readEngineSecret(conf);
    struct stat after;
    const bool there = statOf(conf, after);
    std::lock_guard lock(readingLock);
    lastReading = {conf, there ? modifiedNs(after) : -1, there ? qint64(after.st_size) : -1, secret};
    return secret;
}

QString TQSetting::readEngineSecret(const QString &conf) const
{
    QString secret = secretIn(conf);
    if (!secret.isEmpty()) {
        // Left readable by others (by an older version, or by hand): closed
        // now, and the secret, which may have been read meanwhile, is
        // replaced at the next engine start. The running engine keeps the
        // one it was started with until then.
        const QFileDevice::Permissions open =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        if ((QFile::permissions(conf) & open) != 0) {
            QFile::setPermissions(conf, QFile::ReadOwner | QFile::WriteOwner);
            platform::createPrivateFile(exposureMark(conf), QByteArray());
        }
        return secret;
    }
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
    return secret;
}

void TQSetting::RenewExposedSecret()
{
    const QString conf = EngineConf();
    if (!QFileInfo::exists(exposureMark(conf)))
        return;
    QFile file(conf);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray content;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().startsWith("rpc-secret=") && !line.isEmpty())
            content += line + '\n';
    }
    file.close();
    content += "rpc-secret=" + freshSecret().toLatin1() + "\n";
    if (!platform::writePrivateFile(conf, content))
        throw failure(QStringLiteral("Cannot write %1").arg(conf));
    QFile::remove(exposureMark(conf));
    std::lock_guard lock(readingLock);
    lastReading = Reading();
}

qint64 TQSetting::Rpc_Pid()
{
    const QString exe = ExecExe();
    KnownEngine last;
    {
        std::lock_guard lock(knownLock);
        last = known;
    }
    platform::ProcessMatch engine;
    if (last.pid != 0 && last.exe == exe && platform::processStartTime(last.pid) == last.started &&
        platform::processRunsResolvedExecutable(last.pid, last.resolvedExe)) {
        engine.pid = last.pid;
        engine.commandLine = last.commandLine;
    } else {
        engine = platform::findProcessByExecutable(exe);
        KnownEngine found;
        found.exe = exe;
        found.resolvedExe = platform::resolvedPath(exe);
        found.pid = engine.pid;
        found.started = platform::processStartTime(engine.pid);
        found.commandLine = engine.commandLine;
        std::lock_guard lock(knownLock);
        known = found;
    }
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
    {
        std::lock_guard lock(knownLock);
        if (known.pid == pid && known.port != 0)
            return known.port;
    }
    const int limit = DefaultPort() + 100;
    const QSet<int> enginePorts = platform::portsListenedOnlyBy(pid);
    while (!enginePorts.contains(candidate) || !PortAnswers(candidate)) {
        ++candidate;
        if (candidate >= limit)
            return candidate;
    }
    std::lock_guard lock(knownLock);
    if (known.pid == pid)
        known.port = candidate;
    return candidate;
}

void TQSetting::ForgetKnownEngine()
{
    std::lock_guard lock(knownLock);
    known = KnownEngine();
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
    {
        std::lock_guard lock(knownLock);
        if (pid != 0 && known.pid == pid && known.port == port)
            return true;
    }
    const bool ours = platform::portsListenedOnlyBy(pid).contains(port) && PortAnswers(port);
    if (ours) {
        std::lock_guard lock(knownLock);
        if (known.pid == pid)
            known.port = port;
    }
    return ours;
}
