#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// The built program, started as a user starts it, in the environment of the
// current Sandbox.

// build/velmo2 of the build that runs the tests.
QString ProgramPath();
// Starts the program on the given Qt platform; started tells whether it did.
std::unique_ptr<QProcess> StartProgram(const QStringList &arguments, const QString &platform, int startTimeoutMs,
                                       bool &started);
// The main window of process pid has written its handle and process id.
bool ProgramWindowUp(qint64 pid, int timeoutMs);
// Asks the program to end (SIGTERM) and waits for it.
bool StopProgram(QProcess &process, int timeoutMs);
