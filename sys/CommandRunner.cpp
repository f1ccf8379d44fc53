#include "sys/CommandRunner.h"

#include "platform/Paths.h"
#include "platform/Shell.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace {

void pumpEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

QString RunCaptured(const QString &command, const QString &directory)
{
    QByteArray output;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setWorkingDirectory(directory);
    // Its own process group, so that ending the command early also ends what
    // the shell started for it, not only the shell.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    const QStringList shell =
        platform::shellCommandWithFailureMarker(command, QLatin1String(FailureMarker));
    process.start(shell.first(), shell.mid(1));
    if (process.waitForStarted(-1)) {
        char chunk[255];
        for (;;) {
            pumpEvents();
            if (ApplicationTerminating())
                break;
            if (process.bytesAvailable() == 0 && !process.waitForReadyRead(200)) {
                if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
                    break;
                continue;
            }
            const qint64 n = process.read(chunk, sizeof chunk);
            if (n <= 0)
                continue;
            // A zero byte ends what the chunk contributes.
            output.append(chunk, qsizetype(std::find(chunk, chunk + n, '\0') - chunk));
        }
        // waitForFinished() answers false for a process that has already ended,
        // so the state decides when to stop.
        while (!ApplicationTerminating() && process.state() != QProcess::NotRunning) {
            if (!process.waitForFinished(200))
                pumpEvents();
        }
        if (process.state() != QProcess::NotRunning) {
            const qint64 pid = process.processId();
            if (pid <= 0 || ::kill(-pid_t(pid), SIGKILL) != 0)
                process.kill();
            process.waitForFinished(1000);
        }
    }
    QString text = QString::fromLocal8Bit(output);
    if (text.contains(QLatin1String(FailureMarker))) {
        text.remove(QLatin1String(FailureMarker));
        throw std::runtime_error(
            (NowText() + QLatin1String("-ShellErr: ") + text.trimmed()).toStdString());
    }
    return text;
}

CommandResult RunCommand(const QString &command)
{
    try {
        // A fresh account may have no configuration folder yet; without it the
        // shell could not start and the command would silently not run.
        const QString directory = platform::configHome();
        QDir().mkpath(directory);
        return {0, RunCaptured(command, directory).trimmed()};
    } catch (const std::exception &e) {
        return {59, QString::fromStdString(e.what())};
    }
}
