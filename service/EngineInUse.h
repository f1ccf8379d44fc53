#pragma once

#include <QString>
#include <optional>
#include <utility>

class tRunExec;

// The engine the program drives: its own local one, or one on another
// machine. Callers ask what it can do rather than whether it is remote.
// The choice itself is process-wide (every engine client reads it), so any
// number of these objects agree.
class EngineInUse
{
public:
    explicit EngineInUse(tRunExec &controller) : m_controller(controller) {}

    bool isLocal() const;
    // Only the local engine is started and stopped by the program.
    bool canStartStop() const { return isLocal(); }
    // The download's files are on this machine: they can be browsed and deleted.
    bool filesAreLocal() const { return isLocal(); }
    // A folder typed for a download can be looked at (and picked) here.
    bool foldersCanBeBrowsed() const { return isLocal(); }

    // The engine answers: the local one through its process and port, a
    // remote one to a version request.
    bool isLive() const;
    // The local engine's process exists (it may still be starting); a remote
    // engine has none here.
    bool processRuns() const;

    // The folder offered for new downloads: the one remembered for this
    // engine, else the engine's own download folder.
    QString offeredFolder() const;
    // Remembers the folder last used, where this engine's folder is kept.
    void rememberFolder(const QString &folder) const;
    // Name of the setting that keeps it: a remote engine's paths are its
    // machine's, so they are kept apart from the local ones.
    QString folderSetting() const;
    // Whether a history record takes the folder of a new download: a local
    // folder only when it existed before the engine could make it, a remote
    // one (which cannot be looked at) whenever one was typed.
    bool recordsFolder(const QString &folder) const;

    // "Velmo2", or "Velmo2 远程服务 HOST:PORT".
    QString caption() const;
    // HOST:PORT of a remote engine, "" for the local one.
    QString address() const;
    // Tells engines apart: a choice made while a question was open is seen.
    QString identity() const;
    // The host and port of a remote engine as its address names them (the
    // process tab looks the name up off the UI thread); nullopt for the local one.
    std::optional<std::pair<QString, int>> remoteHost() const;

    // Switching. The remote choice is remembered with its address; the
    // secret and any pinned certificate are read from where they are kept.
    void restoreChoice() const;
    void useRemote(const QString &url, const QString &secret) const;
    void useLocal() const;

private:
    void targetChanged() const;
    tRunExec &m_controller;
};
