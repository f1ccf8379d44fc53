#pragma once

#include <QString>

// Where the engine lives and how a running one is found. Every read asks the
// file system and /proc again; only the identity of the engine last found
// (process id, start time, the port it owns) is kept, and checked each time.
class TQSetting
{
public:
    // Reads Rpc_Secret, which also ensures BaseDir, ExecExe and the engine's
    // conf file exist. Throws std::runtime_error when one cannot be made.
    TQSetting();

    // The engine's secret as its conf file holds it (32 upper-case hex digits
    // when this program made it).
    QString Rpc_Secret;
    // Port from the running engine's command line after the last Rpc_Pid read.
    int Rpc_PortV = 6800;

    // $XDG_DATA_HOME/Velmo2 (mode 0700), created (one level) when missing.
    QString BaseDir() const;
    // BaseDir/aria2c, a copy of the installed aria2c written when missing.
    QString ExecExe() const;
    // BaseDir/aria2.conf, the engine's conf file (mode 0600): the one place
    // the secret is kept, so every client and the engine agree on it.
    QString EngineConf() const;
    // The secret in EngineConf, made (once, by whichever process gets there
    // first) when the file is missing or holds none. Throws std::runtime_error
    // when it can be neither read nor written.
    QString EngineSecret() const;
    // A secret once found in a conf file readable by others is replaced by a
    // fresh one; called just before an engine starts. Throws
    // std::runtime_error when the conf file cannot be written.
    void RenewExposedSecret();
    // Process id of the engine started from ExecExe (0 when none); one /proc scan.
    qint64 Rpc_Pid();
    // The engine's RPC port: the command line's, or the next one up that
    // answers (up to 6899, 6900 when none does); DefaultPort() when no engine runs.
    int Rpc_Port();
    // An engine runs and its port accepts a connection.
    bool IsLive();
    // Rpc_Port's answer for the engine that the last Rpc_Pid read found (pid 0:
    // none), so a caller that has just read Rpc_Pid saves a second scan.
    // A port counts only when every listener 127.0.0.1 reaches there is the
    // engine's own: another program's must never see the secret.
    int PortOf(qint64 pid);
    // The port a new engine is to listen on: from the default up, the first
    // one nothing listens on yet (the default when all of them are taken).
    int ListenPort() const;

    // 6800, or VELMO2_RPC_PORT when set (lets tests run engines side by side).
    static int DefaultPort();
    static bool PortAnswers(int port);
    // The port is process pid's alone and accepts a connection.
    static bool EnginePortAnswers(qint64 pid, int port);
    // The engine and port found last are looked up afresh by the next call
    // (a request to them failed).
    static void ForgetKnownEngine();

private:
    QString readEngineSecret(const QString &conf) const;
};
