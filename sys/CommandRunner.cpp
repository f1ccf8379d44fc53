#include "sys/CommandRunner.h"

#include "platform/Paths.h"
#include "platform/Shell.h"
#include "sys/AppState.h"
#include "sys/Fun.h"

#include <QCoreApplication>
#include <QProcess>
#include <stdexcept>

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
    const QStringList shell = platform::shellCommandWithFailureMarker(command, QLatin1String(FailureMarker));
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
        while (!ApplicationTerminating() && !process.waitForFinished(200))
            pumpEvents();
        if (process.state() != QProcess::NotRunning) {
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
        return {0, RunCaptured(command, platform::configHome()).trimmed()};
    } catch (const std::exception &e) {
        return {59, QString::fromStdString(e.what())};
    }
}
