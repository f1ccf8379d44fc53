/*
 * Starts the built binary as a child process on a chosen Qt platform, detects its main window
 * through the settings it writes, and stops it with SIGTERM.
 */
#include "Program.h"

#include "Wait.h"
#include "store/SettingsStore.h"

#include <QProcessEnvironment>

QString ProgramPath()
{
    return qEnvironmentVariable("VELMO2_BINARY_DIR") + QStringLiteral("/velmo2");
}

std::unique_ptr<QProcess> StartProgram(const QStringList &arguments, const QString &platform, int startTimeoutMs,
                                       bool &started)
{
    auto process = std::make_unique<QProcess>();
    // Starting from this process's environment passes on the variables a Sandbox has set with
    // qputenv.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(ProgramPath(), arguments);
    started = process->waitForStarted(Scaled(startTimeoutMs));
    return process;
}

bool ProgramWindowUp(qint64 pid, int timeoutMs)
{
    // Both must hold: the recorded process id is this pid, so settings left by an earlier run do
    // not count, and the window handle is nonzero.
    return WaitFor([&] { return ReadSetting(QStringLiteral("AppPID")) == QString::number(pid) &&
                                ReadSettingAsInteger(QStringLiteral("AppHandle")) != 0; },
                   timeoutMs);
}

bool StopProgram(QProcess &process, int timeoutMs)
{
    process.terminate();
    return process.waitForFinished(Scaled(timeoutMs));
}
