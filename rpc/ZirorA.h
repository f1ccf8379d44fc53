#pragma once

#include "engine/QSetting.h"
#include "sys/Json.h"

#include <QStringList>
#include <atomic>

struct RemoteEngine;
struct Reply;

// The short-lived JSON-RPC client of the engine: queue calls with the Ac_
// methods, send them with Exec (one POST; two or more calls go as one
// system.multicall), read Q_Result or Q_Error. Belongs to the thread that made it.
class TVelmo2
{
public:
    TVelmo2();
    ~TVelmo2();
    TVelmo2(const TVelmo2 &) = delete;
    TVelmo2 &operator=(const TVelmo2 &) = delete;

    JsonNode Data;
    TQSetting QSett;
    // Longest time in ms one send may take, connecting included. A frozen
    // engine accepts connections and never answers; without a limit every
    // call would wait for it forever. The largest replies (thousands of
    // downloads) take well under a second on this machine.
    static constexpr int DefaultCallLimitMs = 10000;
    int ReadTimeoutMs = DefaultCallLimitMs;
    // Give up a send in progress once the program starts closing (the refresh
    // worker sets it, so that closing the window never waits on the engine).
    bool AbortWhenClosing = false;
    // A fingerprint of the last reply, its request id left out, so a caller
    // that asks the same every second can tell an unchanged answer. When
    // SkipReplyLike holds the fingerprint of the reply that arrives, Exec
    // returns true without reading it, and Q_Result holds only "Unchanged".
    QByteArray ReplyDigest;
    QByteArray SkipReplyLike;

    JsonNode &Q_Parem();
    JsonNode &Q_Option();
    JsonNode &Q_Result();
    JsonNode &Q_Error();
    JsonNode &Q_SourceJson();

    // True only when every queued call got a result. Empties Q_Parem and Q_Option.
    bool Exec();
    // Exec, then flattens Q_Result: one result becomes Q_Result itself, several
    // are merged into one object.
    bool ExecList();

    // The engine refuses a request body beyond 2 MiB: it closes the
    // connection and the whole batch is lost.
    static constexpr qint64 EngineRequestLimit = 2 * 1024 * 1024;
    // Exec for a queue of any size: the calls go in order, as several
    // requests each well under limit bytes (a call larger than that alone
    // goes on its own); Q_Result holds the results of all of them. Stops at
    // the first request that fails: Q_Result then holds the results of the
    // requests before it, and SentCalls how many calls they carried.
    bool ExecInParts(qint64 limit = EngineRequestLimit);
    int SentCalls = 0;

    // With a remote engine in use: whether it answers a version request
    // within RemoteProbeLimitMs; its process id reads 0.
    bool RPC_Live();
    qint64 RPC_Pid();
    static constexpr int RemoteProbeLimitMs = 3000;

    // The request body Exec would send for the queued calls (formatted JSON,
    // token first in every params array). Leaves the queue as it is.
    QByteArray RequestBody(const QString &secret) const;

    // Where the text of a failed call is kept for later reading (the program
    // records it in its settings); set once at start.
    using FailureRecorder = void (*)(const QString &text);
    static void SetFailureRecorder(FailureRecorder recorder) { s_failureRecorder = recorder; }
    // Sees every request body before it is sent (tests count the batches).
    using RequestObserver = void (*)(const QByteArray &body);
    static void SetRequestObserver(RequestObserver observer) { s_requestObserver = observer; }

    // The calls that carry options or a link throw std::runtime_error, naming
    // the field, when a value holds a control character (a line break, a tab);
    // nothing of that call is queued then.
    void Ac_getSessionInfo();
    void Ac_getVersion();
    void Ac_forceShutdown();
    void Ac_getGlobalStat();
    void Ac_getGlobalOption();
    void AC_changeGlobalOption(const JsonNode &Conf);
    void Ac_tellActive();
    void Ac_tellWaiting(int offset, int num);
    void Ac_tellStopped(int offset, int num);
    // The same, each status holding only the members named in keys.
    void Ac_tellActive(const QStringList &keys);
    void Ac_tellWaiting(int offset, int num, const QStringList &keys);
    void Ac_tellStopped(int offset, int num, const QStringList &keys);
    // Writes the engine's session file now.
    void Ac_saveSession();
    // tellActive, tellWaiting(0, 1000), tellStopped(0, 1000), getGlobalStat, getGlobalOption
    void Ac_tellAll();
    // One download's own options: read them, or change those in Conf.
    void Ac_getOption(const QString &gid);
    void Ac_changeOption(const QString &gid, const JsonNode &Conf);
    void Ac_tellStatus(const QString &gid);
    void Ac_tellStatus(const QString &gid, const QStringList &keys);
    // A download's files (with their links), its peers (a torrent's) and the
    // servers it is connected to (a link's).
    void Ac_getFiles(const QString &gid);
    void Ac_getPeers(const QString &gid);
    void Ac_getServers(const QString &gid);
    void Ac_forcePause(const QString &gid);
    void Ac_unpause(const QString &gid);
    void Ac_forceremove(const QString &gid);
    void Ac_removeDownloadResult(const QString &gid);
    void Ac_purgeDownloadResult();
    void Ac_pauseAll();
    void Ac_unpauseAll();
    // how: "POS_SET", "POS_CUR" or "POS_END", as the engine reads them.
    void Ac_changePosition(const QString &gid, int pos, const QString &how);
    // The links of one file (fileIndex from 1): delUris go, addUris come.
    void Ac_changeUri(const QString &gid, int fileIndex, const QStringList &delUris,
                      const QStringList &addUris);
    // A negative position appends the download to the engine's queue.
    void Ac_addUri(const QString &Url, const JsonNode &option, int position);
    // Several links of one file (mirrors) as one download.
    void Ac_addUris(const QStringList &Urls, const JsonNode &option, int position);
    void Ac_addTorrent(const QString &Filepath, const JsonNode &option);
    // Answers with an array: a metalink may hold several downloads.
    void Ac_addMetalink(const QString &Filepath, const JsonNode &option);

private:
    static inline FailureRecorder s_failureRecorder = nullptr;
    static inline std::atomic<RequestObserver> s_requestObserver = nullptr;
    // Appends a call to Q_Parem; returns its params array (withParams) or the call.
    JsonNode &queueCall(const QString &method, bool withParams);
    bool PostRequest(int port);
    bool PostRequest(const RemoteEngine &remote);
    bool takeReply(const Reply &reply);
    // RPC_Live, also handing out the port it probed.
    bool liveOnPort(int &port);
};
