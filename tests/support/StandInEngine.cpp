#include "StandInEngine.h"

#include "platform/Processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

StandInEngine::StandInEngine(const QString &enginePath, const QStringList &arguments,
                             qintptr listener)
    : m_path(enginePath)
{
    // A copy without close-on-exec is what the child keeps.
    const int inherited = listener >= 0 ? ::dup(int(listener)) : -1;
    QDir().mkpath(QFileInfo(enginePath).absolutePath());
    QFile::remove(enginePath);
    QFile::copy(QStringLiteral("/bin/sh"), enginePath);
    QFile::setPermissions(enginePath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The shell waits for ever opening a pipe nobody writes to: it stays
    // itself (a lone command would be exec'ed in its place) and never forks,
    // so that no short-lived copy of it is ever found as the engine.
    const QString pipe = enginePath + QStringLiteral(".wait");
    QFile::remove(pipe);
    ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
    platform::startDetached(enginePath,
                            QStringList{QStringLiteral("-c"),
                                        QStringLiteral("while :; do read -r line < '%1'; done")
                                            .arg(QString(pipe).replace(
                                                QLatin1Char('\''), QStringLiteral("'\\''"))),
                                        QStringLiteral("aria2c")} +
                                arguments,
                            QFileInfo(enginePath).absolutePath());
    if (inherited >= 0)
        ::close(inherited);
    QElapsedTimer timer;
    timer.start();
    while (m_pid == 0 && timer.elapsed() < 10000) {
        m_pid = platform::findProcessByExecutable(enginePath).pid;
        if (m_pid == 0)
            QThread::msleep(20);
    }
}

StandInEngine::~StandInEngine()
{
    for (int i = 0; i < 5; ++i) {
        const qint64 pid = platform::findProcessByExecutable(m_path).pid;
        if (pid == 0)
            break;
        platform::endProcessById(pid, 2000);
    }
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral(".wait"));
}
