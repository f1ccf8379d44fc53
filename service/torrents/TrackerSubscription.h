#pragma once

#include "service/torrents/TrackerList.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// Tracker lists the user subscribes to (no list is built in): fetched at
// start and once a day, off the UI thread and bounded in time and size,
// checked (TrackerList.h), kept in the program folder, and handed to the
// engine as "bt-tracker" for new torrents and for those that run. A fetch
// that fails keeps the last good list and says so; a list the engine could
// not take is given again later; with no subscription left, the engine and
// the program folder keep no list.
class TrackerSubscription : public QObject
{
    Q_OBJECT
public:
    explicit TrackerSubscription(const QString &programFolder, QObject *parent = nullptr);
    ~TrackerSubscription() override;

    // The settings store's name of the subscribed lists, one address a line.
    static const QString UrlsSetting;
    static constexpr int FetchEveryMs = 24 * 3600 * 1000;
    // One list may take this long to arrive.
    static constexpr int FetchLimitMs = 20000;
    // At most this many lists are subscribed (and fetched one after another).
    static constexpr int MaxSubscriptions = 20;
    // A list the engine could not take is given again (not fetched again)
    // after this, the wait doubling up to the last one.
    static constexpr int FirstRetryMs = 30000;
    static constexpr int LastRetryMs = 10 * 60 * 1000;
    QStringList urls() const;
    // Keeps the addresses: only http and https ones, at most MaxSubscriptions.
    // False, and why in *error (for the user), when one is refused, when
    // there are too many or when the settings could not be written.
    bool setUrls(const QStringList &urls, QString *error = nullptr);
    // Fetches now (in the background); with no subscription left, takes the
    // list away from the engine. A fetch under way is not doubled: one asked
    // for meanwhile follows it.
    void refresh();
    bool isFetching() const { return m_fetching; }

    // Tells the torrents that are private (their record says so): none of
    // them is given the subscribed trackers. Called on the fetching thread.
    using PrivateCheck = std::function<bool(const QString &gid)>;
    void setPrivateCheck(PrivateCheck isPrivate) { m_isPrivate = std::move(isPrivate); }

    // Tests shorten the waits before the engine is given the list again.
    void setRetryDelays(int firstMs, int lastMs);
    // The wait before the next attempt, should the engine refuse again.
    int nextRetryMs() const { return m_retryMs; }

    // The list the engine has, and what the last fetch said.
    StoredTrackers current() const;
    QString statusText() const;

    // One list fetched with libcurl: its body, or why not. Blocking and
    // bounded (connect and total time, size, http and https only, also
    // after a redirect).
    struct Fetched
    {
        bool ok = false;
        QByteArray body;
        QString error;
    };
    static Fetched Fetch(const QString &url, int limitMs = FetchLimitMs,
                         qint64 maxBytes = MaxTrackerListBytes);

Q_SIGNALS:
    // A fetch ended (the list or the status text changed).
    void updated();

private:
    // What a job in the background ends with: the list kept, what to tell
    // the user, and whether the engine has that list.
    struct Outcome
    {
        StoredTrackers stored;
        QString status;
        bool applied = false;
    };
    // Runs work on a thread of its own (m_fetching already set); its outcome,
    // or the error it threw with kept as the list, comes back to finished.
    void start(std::function<Outcome()> work, const StoredTrackers &kept);
    void finished(const Outcome &outcome);
    // Gives the engine the list already kept, without fetching.
    void retryApply();
    // Worker thread: each list fetched, checked, kept and given to the engine.
    static Outcome FetchAndApply(const QStringList &sources, int skipped,
                                 const StoredTrackers &last, const QString &folder,
                                 const std::weak_ptr<std::atomic<bool>> &alive,
                                 const PrivateCheck &isPrivate);
    // Worker thread: no subscription left, so no list kept and none in the engine.
    static Outcome Clear(const QString &folder);
    // Worker thread: the engine's "bt-tracker", and each running torrent's
    // but the private ones'.
    static bool Apply(const QStringList &trackers, QString *error,
                      const PrivateCheck &isPrivate = {});

    QString m_programFolder;
    QTimer m_daily;
    QTimer m_retry;
    int m_firstRetryMs = FirstRetryMs;
    int m_lastRetryMs = LastRetryMs;
    int m_retryMs = FirstRetryMs;
    std::atomic<bool> m_fetching{false};
    bool m_again = false;
    // The engine was given m_current (or nothing of ours is in it).
    bool m_applied = false;
    mutable std::mutex m_lock;
    StoredTrackers m_current;
    QString m_status;
    std::shared_ptr<std::atomic<bool>> m_alive;
    PrivateCheck m_isPrivate;
};
