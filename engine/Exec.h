#pragma once

#include "engine/QSetting.h"
#include "sys/Json.h"

#include <mutex>

// The engine controller: the option lists and their files, the history list
// (its members with "keep" true are the favourites), the forwarded items, and
// the start and stop of the engine. One exists for the life of every process.
class tRunExec
{
public:
    tRunExec();
    ~tRunExec();
    tRunExec(const tRunExec &) = delete;
    tRunExec &operator=(const tRunExec &) = delete;

    bool IsRuning = false;
    // A forwarding instance changes no list and must not write its stale
    // copy of the history over the running window's.
    bool SaveOnExit = true;
    QString ConfPath;
    QString DefConfPath;
    QString HistoryDownPath;
    TQSetting QSett;
    // The folder of new downloads when none was remembered. The refresh
    // worker reads it while the UI thread may set it: use the two accessors.
    QString InitialDir;
    QString GetInitialDir();
    void SetInitialDir(const QString &dir);
    JsonNode Data;

    JsonNode &BadKey();
    JsonNode &AddFile();
    JsonNode &RPC_Conf();
    // File, else the engine, else the built-in table.
    JsonNode &RPC_DefConf();
    JsonNode &HistoryDownList();

    // Start the engine detached; true when it runs. Throws std::runtime_error
    // with the reason otherwise. UI thread only (pumps events while it waits).
    bool RPC_ForceStart();
    // Stop the engine, by force when it does not listen; true when none is
    // left. Throws std::runtime_error otherwise.
    bool RPC_ForceShutdown();

    // callLimitMs bounds the engine call (the end of the process waits less).
    bool UpdateRPC_Conf(int callLimitMs = 10000);
    bool UpdateHistoryDownList();
    // (Re)reads the option, history and upload lists from their files; a
    // start that ended an older instance reads what that one saved at its end.
    void LoadLists();
    // After a switch between the local and a remote engine: the option list
    // is the new engine's (a remote one's is never written to the files).
    void EngineTargetChanged();
    // Applies Tq (option name -> value) to the engine; forbidden names are
    // removed from Tq first. True when every option reads back as sent.
    bool UpdateGlobalConf(JsonNode &Tq);

    QString SessionPath() const;
    // How often a running engine writes its session on its own.
    static constexpr int SessionSafetyNetSeconds = 300;
    // When no engine is believed to run, deletes an engine copy that no longer
    // fits: not 64-bit on a 64-bit system, or unlike the installed aria2c (the
    // distribution upgraded it). The next ExecExe then copies the current one.
    void RemoveUnfitEngine();
    // The engine's arguments, in order, without the leading --enable-rpc.
    QStringList EngineArguments();

    // Torrents and metalinks sent to the engine as uploads. The engine's
    // session file keeps no upload, so these are written into it before every
    // engine start: they come back after a crash, a stop or a reboot and
    // resume from their partial files. Nothing of them lands in the user's
    // download folder. The list is kept in UploadsPath, gid -> {file, dir, paused}.
    QString UploadsPath;
    // Only a gid of the engine's form (16 hex digits) is remembered.
    void RememberUpload(const QString &gid, const QString &file, const QString &dir);
    void ForgetUpload(const QString &gid);
    // A torrent's seeding goal (share ratio, minutes; empty: not set), kept
    // with its upload record so that it seeds on after a restart.
    void SeedUpload(const QString &gid, const QString &ratio, const QString &minutes);
    // What the engine reports of a download: finished or removed ones are
    // forgotten, the paused state of the others kept, and a download that
    // came back gets its history record again.
    void TrackUpload(const QString &gid, const QString &status);
    // Appends the remembered uploads that the session file lacks to it.
    void RestoreUploads();
    JsonNode UploadList();

    // The UI thread and the refresh worker both touch these lists.
    std::recursive_mutex AddFileLock;
    std::recursive_mutex HistoryLock;
    std::recursive_mutex UploadLock;
    std::mutex InitialDirLock;

private:
    // The engine's complaint when it did not start, from a short run of its own.
    QString diagnosticRun(const QString &engine, const QStringList &startArguments);
    JsonNode &uploads();
    void saveUploads();
};

// The process-wide controller, created before the entry's first step.
extern tRunExec *g_RunExec;
