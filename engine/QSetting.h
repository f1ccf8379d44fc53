#pragma once

#include <QString>

// Where the engine lives and how a running one is found. Nothing is cached:
// every read asks the file system, /proc and the port again.
class TQSetting
{
public:
    // Computes Rpc_Secret, which also ensures BaseDir and ExecExe exist.
    // Throws std::runtime_error when the folder or the engine cannot be made.
    TQSetting();

    // 32 upper-case hex digits: MD5 of ExecExe and the per-user secret word.
    QString Rpc_Secret;
    // Port from the running engine's command line after the last Rpc_Pid read.
    int Rpc_PortV = 6800;

    // $XDG_DATA_HOME/Velmo2, created (one level) when missing.
    QString BaseDir() const;
    // BaseDir/aria2c, a copy of the installed aria2c written when missing.
    QString ExecExe() const;
    // Process id of the engine started from ExecExe (0 when none); one /proc scan.
    qint64 Rpc_Pid();
    // The engine's RPC port: the command line's, or the next one up that
    // answers (up to 6899, 6900 when none does); DefaultPort() when no engine runs.
    int Rpc_Port();
    // An engine runs and its port accepts a connection.
    bool IsLive();
    // Rpc_Port's answer for the engine that the last Rpc_Pid read found (pid 0:
    // none), so a caller that has just read Rpc_Pid saves a second scan.
    int PortOf(qint64 pid);

    // 6800, or VELMO2_RPC_PORT when set (lets tests run engines side by side).
    static int DefaultPort();
    static bool PortAnswers(int port);
};
