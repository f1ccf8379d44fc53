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
    QString InitialDir;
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

    bool UpdateRPC_Conf();
    bool UpdateHistoryDownList();
    // Applies Tq (option name -> value) to the engine; forbidden names are
    // removed from Tq first. True when every option reads back as sent.
    bool UpdateGlobalConf(JsonNode &Tq);

    QString SessionPath() const;
    // When no engine is believed to run, deletes an engine copy that no longer
    // fits: not 64-bit on a 64-bit system, or unlike the installed aria2c (the
    // distribution upgraded it). The next ExecExe then copies the current one.
    void RemoveUnfitEngine();
    // The engine's arguments, in order, without the leading --enable-rpc.
    QStringList EngineArguments();

    // The UI thread and the refresh worker both touch these two lists.
    std::recursive_mutex AddFileLock;
    std::recursive_mutex HistoryLock;
};

// The process-wide controller, created before the entry's first step.
extern tRunExec *g_RunExec;
