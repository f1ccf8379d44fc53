#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// How the program meets an error the engine reports for a download.
struct ErrorClass
{
    enum class Kind {
        // Goes away by itself (the network, a busy server): tried again later.
        Passing,
        // May be a glitch of the server's (401, 403): tried once more, then lasting.
        RetryOnce,
        // Trying again changes nothing: the user is told why.
        Lasting,
    };
    Kind kind = Kind::Lasting;
    // The host did not answer at all (refused, unreachable, timed out, name
    // not found): a bare connection to it tells when it is back.
    bool unreachable = false;
    // The disk is full: waiting for space, not for the server.
    bool diskFull = false;
    // The server asked for fewer requests (HTTP 429): a longer wait first.
    bool tooManyRequests = false;
    // What happened, in words the user understands.
    QString reason;
};

// Sorts an engine error (its code and message) into a class.
ErrorClass ClassifyEngineError(int code, const QString &message);

// The downloads that stopped with an error and what the program does about
// them. Passing errors are tried again, per host: while a host is away one
// download at a time (the scout) tries it, after an exponential back-off with
// jitter; once the scout's bytes flow, every other download of that host
// goes on at once, in the order it had in the queue. A host that did not
// answer at all is also tested with a bare connection every few seconds, so
// that its return is noticed long before the next scout is due.
//
// The refresh pass reports every row it reads; the pass then asks which
// downloads to add again. Thread-safe: the pass runs on the refresh worker,
// the watchers of the network and the system on the UI thread. Times are
// handed in (milliseconds of any steady clock).
class Recovery
{
public:
    struct Timing
    {
        qint64 firstWaitMs = 5000;
        qint64 longestWaitMs = 600000;
        // How often a host that did not answer is tested with a bare
        // connection while its outage is young; after that the wait grows
        // with the outage's age, up to the longest.
        qint64 probeEveryMs = 1000;
        qint64 youngOutageMs = 60000;
        qint64 longestProbeWaitMs = 30000;
        // Each wait is stretched or shrunk by up to this part, so that the
        // downloads of many users do not return in step.
        double jitter = 0.2;
        // A server that answered 429 (too many requests) waits at least this long.
        qint64 tooManyRequestsWaitMs = 60000;
    };
    Recovery();
    void setTiming(const Timing &timing);
    Timing timing() const;
    // How many times one download is tried again; 0 for no limit.
    void setMaxRetries(int times);
    // While the network is down, nothing is tried and no try is counted.
    void setOnline(bool online);
    bool isOnline() const;
    // Stretch of a wait in [-1, 1]; random unless a test fixes it.
    void setJitterSource(std::function<double()> source);

    // One download as a pass read it.
    struct Row
    {
        QString gid;
        QString status;
        int errorCode = 0;
        QString errorMessage;
        QString link; // its http(s)/ftp link; empty for a torrent
        qint64 completed = 0;
        qint64 total = 0;
    };
    // A pass over every list (active, waiting, stopped, in that order)
    // begins; rows it does not see are forgotten at its end.
    void beginFullPass();
    void see(const Row &row, qint64 nowMs);
    void endFullPass();

    // What the list and the details window say of a download that stopped
    // with an error; empty when the program knows nothing to add. One that
    // waits says when it is tried next (a time past nowMs), or that it is
    // tried now.
    QString reasonOf(const QString &gid, qint64 nowMs = 0) const;
    // It waits to be tried again by the program.
    bool waitsForRetry(const QString &gid) const;
    // The size and the bytes of a download given back to the engine, as they
    // stood when it failed: the engine knows neither until it reaches the
    // server again. False when it is not one.
    bool sizeBeforeRetry(const QString &gid, qint64 *total, qint64 *completed) const;

    // The downloads to add again now, in their old order; each is marked as
    // tried (the caller tells retryFailed when it could not add one). scouts
    // receives those that go alone to see whether their host is back.
    QStringList due(qint64 nowMs, QStringList *scouts = nullptr);
    void retryFailed(const QString &gid, qint64 nowMs);
    // A download that failed on a full disk has room again: the next call
    // of due() gives it back. False when it is not one.
    bool spaceFreed(const QString &gid);
    // The engine took the download again under another gid.
    void renamed(const QString &from, const QString &to);

    // Hosts ("host:port") to test with a bare connection now.
    struct Endpoint
    {
        QString key;
        QString host;
        quint16 port = 0;
    };
    std::vector<Endpoint> probesDue(qint64 nowMs);
    void probeAnswered(const QString &key, bool reachable, qint64 nowMs);
    // When the next test is due (no sooner than nowMs); -1 when none is
    // wanted or every one wanted is under way.
    qint64 nextProbeAt(qint64 nowMs) const;
    // Some download waits for a host that does not answer: its tests are due
    // from time to time. wanted is called (on the thread of the pass, with
    // the lock held: it must only post) each time a host stops answering.
    bool wantsProbes() const;
    void setProbesWanted(std::function<void()> wanted);

    // The network came back or the system woke up: every download that
    // waits for a passing error goes on now.
    void nudge(qint64 nowMs);

    // The wait before the try after failures tries in a row.
    qint64 backOff(int failures, qint64 leastMs) const;
    // "host:port" of a link; empty when it has no host.
    static QString HostKey(const QString &link, QString *host = nullptr, quint16 *port = nullptr);

private:
    enum class State { Waiting, Retried, Lasting };
    // A place in the queue: lower goes first. Places outlive the passes
    // that saw them, so a download that failed early and one that stayed
    // queued longer still compare as they stood.
    using QueueOrder = double;
    struct Download
    {
        State state = State::Waiting;
        QString host;
        ErrorClass error;
        QString reason;
        // Its place in the old queue when it failed.
        QueueOrder order = 0;
        qint64 completedAtRetry = 0;
        // Its size and bytes as last known from the engine, for the list.
        qint64 knownTotal = 0;
        qint64 knownCompleted = 0;
        int retries = 0;
        bool seen = true;
        bool spaceFreed = false;
    };
    struct Host
    {
        QString name;
        quint16 port = 0;
        int failures = 0;
        qint64 nextTryMs = 0;
        bool unreachable = false;
        bool releaseAll = false;
        bool probing = false;
        bool lastProbeReached = false;
        qint64 nextProbeMs = 0;
        // When its last download failed, when its last scout went, and when
        // its outage began.
        qint64 failedAtMs = 0;
        qint64 scoutAtMs = -1;
        qint64 awaySinceMs = 0;
        // Its last test did not reach it.
        bool probedAway = false;
    };
    void failedAgain(Download &download, Host &host, const ErrorClass &error, qint64 nowMs);
    void hostFailed(Host &host, const ErrorClass &error, qint64 nowMs);
    // A download of that host waits to be tried again (the lock is held).
    bool someoneWaitsFor(const QString &hostKey) const;
    // The time of the host's next scout: a host that does not answer is
    // tried when a test reaches it, or at the longest wait after it failed.
    qint64 nextScoutMs(const Host &host) const;
    qint64 leastWait(const ErrorClass &error) const;
    void giveUp(Download &download, const QString &why);
    QString waitingReason(const Download &download, qint64 nowMs) const;

    mutable std::mutex m_lock;
    Timing m_timing;
    int m_maxRetries = 0;
    bool m_online = true;
    std::function<double()> m_jitterSource;
    std::function<void()> m_probesWanted;
    QHash<QString, Download> m_downloads;
    QHash<QString, Host> m_hosts;
    // The place of each download the last full pass saw queued. A pass
    // keeps the places that still stand in its order and puts the others
    // (new downloads, moved ones) between their neighbours.
    QHash<QString, QueueOrder> m_order;
    // The queued downloads of the pass under way, in its order, and those
    // it saw failed without a place: they go behind everything known.
    QStringList m_passQueue;
    QStringList m_unplaced;
    // The last place handed out.
    QueueOrder m_last = 0;
    bool m_fullPass = false;
    void placePassQueue();
};
