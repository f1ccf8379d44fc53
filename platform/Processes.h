#pragma once

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace platform {

struct ProcessMatch
{
    qint64 pid = 0;
    QString commandLine; // arguments joined by blanks
};

// One scan of /proc: the process whose executable is path, compared with its
// links resolved (also when the link reads "<path> (deleted)"); the highest
// matching id wins. pid 0 when none.
ProcessMatch findProcessByExecutable(const QString &path);

// Executable of one process, "" when it cannot be read (another user's).
QString executableOfProcess(qint64 pid);
// The process is the one that ran the executable at resolved, a path with
// every link resolved (resolvedPath), as findProcessByExecutable compares;
// one link read instead of a scan.
bool processRunsResolvedExecutable(qint64 pid, const QString &resolved);
// When the process started, in clock ticks since boot; -1 when it is gone.
// With the id it names one process for good: ids are reused, start times not.
qint64 processStartTime(qint64 pid);
// The process's command line, arguments joined by blanks.
QString processCommandLine(qint64 pid);
// Executables of every running process, by id, from one scan.
QHash<qint64, QString> executablesOfAllProcesses();

// Asks the process to end (SIGTERM), waits up to waitMs, then forces it
// (SIGKILL). 0: nothing done (own id, no such process, no right), 1: it ended
// by itself, 2: it was forced.
int endProcessById(qint64 pid, int waitMs);

// The process runs this program's own executable.
bool isInstanceOfThisProgram(qint64 pid);

// This process's environment with messages in English (the C locale's), the
// character set kept: for a program whose messages are read, not only shown.
QProcessEnvironment untranslatedEnvironment();

// Starts program detached in its own session with no terminal; it outlives us.
// Returns false when it could not be started.
bool startDetached(const QString &program, const QStringList &arguments,
                   const QString &workingDirectory,
                   const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

} // namespace platform
