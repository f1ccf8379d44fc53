#pragma once

#include <QByteArray>
#include <QString>

// The marker the shell echoes when the command fails; finding it in the
// output is the one failure test.
inline constexpr char FailureMarker[] = "**#11021#**";

struct CommandResult
{
    int code = 0; // 0 success, 59 failure
    QString output;
};

// Runs one command line through the shell with stdout and stderr captured,
// pumping UI events while it reads and waits. Never throws.
CommandResult RunCommand(const QString &command);

// The inner step: runs in directory and returns the captured text; throws
// std::runtime_error with "yyyy-mm-dd hh:nn:ss-ShellErr: <output>" when the
// marker shows up.
QString RunCaptured(const QString &command, const QString &directory);
