/*
 * Reads process details from /proc and ends processes by id, and prepares environments and
 * detached launches for child programs. Each lookup reads the kernel's exe link, cmdline or stat
 * file of one id, or of every numeric /proc entry in a scan. Nothing is cached, so every call sees
 * the processes as they are at that moment. endProcessById relies on isAlive, which counts a
 * zombie as already gone.
 */
#include "platform/Processes.h"

#include "platform/Paths.h"
#include "platform/System.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

QString readExeLink(const QByteArray &procDir)
{
    // One byte is kept back, so a link text of 4095 bytes or more is cut short rather than
    // overflowing. A failed read, such as another user's process, gives an empty string.
    char buffer[4096];
    const QByteArray link = procDir + "/exe";
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    return QFile::decodeName(QByteArray(buffer, n));
}

// Only numeric entries are process ids. Names like "self" or "sys" fail toLongLong and are
// skipped.
QList<qint64> processIds()
{
    QList<qint64> ids;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 id = entry.toLongLong(&ok);
        if (ok)
            ids.append(id);
    }
    // Ascending order lets findProcessByExecutable keep its last match as the highest id.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString commandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Arguments are separated by NUL bytes: "sh\0-c\0ls\0" becomes "sh -c ls".
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    bytes.replace('\0', ' ');
    return QString::fromLocal8Bit(bytes);
}

bool isAlive(qint64 pid)
{
    // EPERM means the process exists but belongs to someone else, so only ESRCH counts as gone.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    // A zombie is gone for our purposes.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    // The state letter comes two bytes after the last ')', so "42 (a) b) Z 1" is a zombie. A line
    // with no ')' counts as alive.
    return !(close > 0 && close + 2 < line.size() && line[close + 2] == 'Z');
}

} // namespace

ProcessMatch findProcessByExecutable(const QString &path)
{
    ProcessMatch match;
    if (path.isEmpty())
        return match;
    // The kernel names the executable with every link resolved, whatever way
    // it was started by: a home folder reached through a link must still match.
    const QString resolved = resolvedPath(path);
    // The kernel adds this suffix once the running executable has been replaced or removed on
    // disk.
    const QString deleted = resolved + QLatin1String(" (deleted)");
    for (qint64 pid : processIds()) {
        const QString exe = readExeLink("/proc/" + QByteArray::number(pid));
        // The loop does not stop at a match, so a later and higher id replaces an earlier one.
        if (exe == resolved || exe == deleted) {
            match.pid = pid;
            match.commandLine = commandLineOf(pid);
        }
    }
    return match;
}

QString executableOfProcess(qint64 pid)
{
    return readExeLink("/proc/" + QByteArray::number(pid));
}

bool processRunsResolvedExecutable(qint64 pid, const QString &resolved)
{
    if (pid <= 0 || resolved.isEmpty())
        return false;
    const QString exe = readExeLink("/proc/" + QByteArray::number(pid));
    return exe == resolved || exe == resolved + QLatin1String(" (deleted)");
}

qint64 processStartTime(qint64 pid)
{
    if (pid <= 0)
        return -1;
    // Asked every second for the engine: a plain read, no file object.
    char path[40];
    // 40 bytes hold "/proc/", a 19-digit id and "/stat" with room to spare.
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buffer[1024];
    const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (length <= 0)
        return -1;
    const QByteArray text = QByteArray::fromRawData(buffer, length);
    // The name in brackets may hold blanks and brackets; fields follow the last ")".
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 22 of the file, start time, is the 20th after the name.
    return fields.size() > 19 ? fields[19].toLongLong() : -1;
}

QString processCommandLine(qint64 pid)
{
    return commandLineOf(pid);
}

QHash<qint64, QString> executablesOfAllProcesses()
{
    QHash<qint64, QString> result;
    for (qint64 pid : processIds()) {
        const QString exe = readExeLink("/proc/" + QByteArray::number(pid));
        if (!exe.isEmpty())
            result.insert(pid, exe);
    }
    return result;
}

int endProcessById(qint64 pid, int waitMs)
{
    if (pid <= 0 || pid == currentProcessId())
        return 0;
    // Fails for a missing process or one we may not signal, and then reports 0.
    if (::kill(pid_t(pid), SIGTERM) != 0)
        return 0;
    const qint64 deadline = uptimeMs() + waitMs;
    while (isAlive(pid)) {
        if (uptimeMs() >= deadline) {
            // If even SIGKILL is refused, the result is 1 when the process has meanwhile gone and
            // 0 when it is still there.
            if (::kill(pid_t(pid), SIGKILL) != 0)
                return isAlive(pid) ? 0 : 1;
            // Give the kernel a moment to reap it so a following lookup no longer sees it.
            for (int i = 0; i < 50 && isAlive(pid); ++i)
                ::usleep(10000);
            // Reported as forced even when the process is still visible after the 500 ms (50 × 10
            // ms) of waiting.
            return 2;
        }
        ::usleep(10000);
    }
    return 1;
}

bool isInstanceOfThisProgram(qint64 pid)
{
    if (pid <= 0)
        return false;
    const QString exe = executableOfProcess(pid);
    const QString own = ownExecutable();
    return !exe.isEmpty() && (exe == own || exe == own + QLatin1String(" (deleted)"));
}

QProcessEnvironment untranslatedEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL would override LC_MESSAGES: its character set goes on in LC_CTYPE.
    if (const QString all = environment.value(QStringLiteral("LC_ALL")); !all.isEmpty()) {
        environment.remove(QStringLiteral("LC_ALL"));
        environment.insert(QStringLiteral("LC_CTYPE"), all);
    }
    // GNU gettext reads LANGUAGE ahead of LC_MESSAGES, so it has to go. For example,
    // LC_ALL=de_DE.UTF-8 ends as LC_CTYPE=de_DE.UTF-8 and LC_MESSAGES=C.
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    return environment;
}

bool startDetached(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // setsid --fork runs program in a new session, so it has no controlling terminal and no
    // signals from ours.
    process.setProgram(QStringLiteral("setsid"));
    process.setArguments(QStringList{QStringLiteral("--fork"), program} + arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace platform
