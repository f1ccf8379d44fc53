#include "StandInEngine.h"

#include "platform/Processes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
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
    // The loop keeps the shell itself alive (a lone command would be exec'ed in its place).
    platform::startDetached(enginePath,
                            QStringList{QStringLiteral("-c"),
                                        QStringLiteral("while :; do sleep 1; done"),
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
}
