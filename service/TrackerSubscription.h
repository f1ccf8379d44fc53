#pragma once

#include "service/TrackerList.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <mutex>

// Tracker lists the user subscribes to (no list is built in): fetched at
// start and once a day, off the UI thread and bounded in time and size,
// checked (TrackerList.h), kept in the program folder, and handed to the
// engine as "bt-tracker" for new torrents and for those that run. A fetch
// that fails keeps the last good list and says so.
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
    // A list the engine could not take is fetched and given again after this.
    static constexpr int RetryApplyMs = 30000;

    QStringList urls() const;
    // Only http and https addresses are kept; false (and the first one
    // refused in *refused) when one is not.
    bool setUrls(const QStringList &urls, QString *refused = nullptr);
    // Fetches now (in the background); a fetch under way is not doubled.
    void refresh();
    bool isFetching() const { return m_fetching; }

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
    void finished(const StoredTrackers &stored, const QString &status, bool applied);
    // Worker thread: the engine's "bt-tracker", and each running torrent's.
    static bool Apply(const QStringList &trackers, QString *error);

    QString m_programFolder;
    QTimer m_daily;
    std::atomic<bool> m_fetching{false};
    mutable std::mutex m_lock;
    StoredTrackers m_current;
    QString m_status;
    std::shared_ptr<std::atomic<bool>> m_alive;
};
