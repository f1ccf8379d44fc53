/*
 * Keeps the subscribed tracker lists fetched and handed to the engine. refresh runs on the owner's
 * thread: it reads the addresses from the settings and starts a detached worker that runs
 * FetchAndApply, or Clear when nothing is subscribed. The worker posts its Outcome through the
 * application object to finished, which stores the list and status under m_lock and, when the
 * engine did not take the list, schedules retryApply with a growing delay. m_fetching lets one job
 * run at a time, and a refresh asked for meanwhile sets m_again and runs once finished is reached.
 * m_alive is shared with each worker only as a weak pointer and is set false by the destructor, so
 * a late worker posts nothing.
 */
#include "service/torrents/TrackerSubscription.h"

#include "rpc/CurlSetup.h"
#include "rpc/ZirorA.h"
#include "store/SettingsStore.h"
#include "sys/AppState.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <algorithm>
#include <thread>

namespace {

// Gathers a response body of at most maxBytes; tooLarge records that collect stopped the transfer
// for size.
struct Sink
{
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
};

// libcurl's write callback. Returning fewer bytes than it was given makes curl fail the transfer.
// Example: with maxBytes 1048576 and 1048000 bytes held, a 1000-byte chunk would make 1049000, so
// nothing is appended and the transfer stops.
size_t collect(char *data, size_t size, size_t count, void *user)
{
    auto *sink = static_cast<Sink *>(user);
    const size_t bytes = size * count;
    if (sink->body.size() + qint64(bytes) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0; // ends the transfer
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

} // namespace

const QString TrackerSubscription::UrlsSetting = QStringLiteral("TrackerSubscriptions");

// One blocking GET on the calling thread. Only http and https are allowed, for the first request
// and for up to three redirects. Connecting is bounded by the smaller of limitMs and ten seconds,
// and the whole transfer by limitMs. Size is bounded twice: MAXFILESIZE stops a response whose
// stated length is too large, and collect stops one that states no length. NOSIGNAL lets the
// timeouts work on a worker thread.
TrackerSubscription::Fetched TrackerSubscription::Fetch(const QString &url, int limitMs,
                                                        qint64 maxBytes)
{
    Fetched fetched;
    if (!IsSubscriptionUrl(url)) {
        fetched.error = tr("地址无效（只支持 http 和 https）");
        return fetched;
    }
    InitCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl) {
        fetched.error = tr("无法初始化网络连接");
        return fetched;
    }
    Sink sink;
    sink.maxBytes = maxBytes;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(limitMs, 10000)));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(limitMs));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Velmo2");
    // The progress callback runs only because NOPROGRESS is 0; an abort from it comes back as
    // CURLE_ABORTED_BY_CALLBACK.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, AbortCurlWhenClosing);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    // Read before cleanup, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The order matters. An abort comes first. A size stop comes next, because collect's early
    // return otherwise shows as curl's generic write error. Then come other curl errors, and last
    // a non-2xx status, whose body is thrown away.
    if (result == CURLE_ABORTED_BY_CALLBACK) {
        fetched.error = tr("程序正在退出，已停止获取");
    } else if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        fetched.error = tr("列表太大（超过 %1 KiB）").arg(maxBytes / 1024);
    } else if (result != CURLE_OK) {
        fetched.error = QString::fromUtf8(curl_easy_strerror(result));
    } else if (status < 200 || status > 299) {
        fetched.error = tr("服务器返回 HTTP %1").arg(status);
    } else {
        fetched.ok = true;
        fetched.body = sink.body;
    }
    return fetched;
}

// refresh is queued with a zero delay, so it runs after the constructor has returned and the event
// loop is running.
TrackerSubscription::TrackerSubscription(const QString &programFolder, QObject *parent)
    : QObject(parent), m_programFolder(programFolder),
      m_alive(std::make_shared<std::atomic<bool>>(true))
{
    m_current = LoadTrackers(TrackersPath(m_programFolder));
    // A list kept from before is given to the engine with the first fetch.
    m_applied = m_current.trackers.isEmpty();
    m_daily.setInterval(FetchEveryMs);
    connect(&m_daily, &QTimer::timeout, this, &TrackerSubscription::refresh);
    m_daily.start();
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &TrackerSubscription::retryApply);
    // At start: the last good list right away, then a fresh one.
    QTimer::singleShot(0, this, &TrackerSubscription::refresh);
}

// Workers hold only a weak pointer to this flag, so after this they see false or nothing and post
// no outcome.
TrackerSubscription::~TrackerSubscription()
{
    *m_alive = false;
}

// One address a line; lines that are not subscription addresses are skipped without notice.
// Repeats are not removed here, so a setting written by hand may list one twice.
QStringList TrackerSubscription::urls() const
{
    QStringList urls;
    for (const QString &line : ReadSetting(UrlsSetting).split(QLatin1Char('\n')))
        if (IsSubscriptionUrl(line.trimmed()))
            urls << line.trimmed();
    return urls;
}

// All or nothing: the first bad address refuses the whole list, with that address in error. Blank
// lines are skipped, repeats are kept once in their first order, and more than MaxSubscriptions is
// refused. A GetOrSet result other than wanted is taken to mean the setting was not saved.
bool TrackerSubscription::setUrls(const QStringList &urls, QString *error)
{
    QStringList kept;
    for (const QString &url : urls) {
        const QString address = url.trimmed();
        if (address.isEmpty())
            continue;
        if (!IsSubscriptionUrl(address)) {
            if (error)
                *error = tr("这个地址无法订阅（仅限 http 和 https）：%1").arg(address);
            return false;
        }
        if (!kept.contains(address))
            kept << address;
    }
    if (kept.size() > MaxSubscriptions) {
        if (error)
            *error = tr("最多只能订阅 %n 个列表。", nullptr, MaxSubscriptions);
        return false;
    }
    const QString wanted = kept.join(QLatin1Char('\n'));
    if (GetOrSet(UrlsSetting, wanted) != wanted) {
        if (error)
            *error = tr("订阅地址无法保存到设置文件。");
        return false;
    }
    return true;
}

// The next retry waits firstMs again; a retry timer already running keeps its interval.
void TrackerSubscription::setRetryDelays(int firstMs, int lastMs)
{
    m_firstRetryMs = firstMs;
    m_lastRetryMs = lastMs;
    m_retryMs = firstMs;
}

// Returns a copy made under m_lock, so the caller holds its own value.
StoredTrackers TrackerSubscription::current() const
{
    std::lock_guard lock(m_lock);
    return m_current;
}

QString TrackerSubscription::statusText() const
{
    std::lock_guard lock(m_lock);
    return m_status;
}

bool TrackerSubscription::Apply(const QStringList &trackers, QString *error,
                                const PrivateCheck &isPrivate)
{
    const QString value = trackers.join(QLatin1Char(','));
    // Already the engine's: running torrents are not restarted for nothing.
    TVelmo2 reader;
    reader.AbortWhenClosing = true;
    reader.Ac_getGlobalOption();
    if (reader.ExecList() && reader.Q_Result().valueText(QStringLiteral("bt-tracker")) == value)
        return true;
    TVelmo2 global;
    global.AbortWhenClosing = true;
    JsonNode option;
    option.setObject();
    option.addString(QStringLiteral("bt-tracker"), value);
    global.AC_changeGlobalOption(option);
    if (!global.ExecList()) {
        if (error)
            *error = global.Q_Error().toJson();
        return false;
    }
    // The torrents that run or wait take the list too.
    TVelmo2 lists;
    lists.AbortWhenClosing = true;
    const QStringList keys{QStringLiteral("gid"), QStringLiteral("bittorrent")};
    lists.Ac_tellActive(keys);
    lists.Ac_tellWaiting(0, 1000, keys);
    // If the downloads cannot be listed, the global option is still set, so the result is true.
    // Only the first 1000 waiting downloads are asked for.
    if (!lists.Exec())
        return true;
    TVelmo2 each;
    each.AbortWhenClosing = true;
    int calls = 0;
    const JsonNode &results = lists.Q_Result();
    // One result for each listing request, and within it one status for each download.
    for (int l = 0; l < results.count(); ++l)
        for (int i = 0; i < results.at(l).count(); ++i) {
            const JsonNode &status = results.at(l).at(i);
            const QString gid = status.valueText(QStringLiteral("gid"));
            // A private torrent is told of its own trackers only: its
            // tracker bans a client that tells others of it.
            if (!status.find(QStringLiteral("bittorrent")) || (isPrivate && isPrivate(gid)))
                continue;
            each.Ac_changeOption(gid, option);
            ++calls;
        }
    // All per-download changes go out in one request; its result does not change the return value.
    if (calls > 0) {
        each.Ac_getVersion();
        each.Exec();
    }
    return true;
}

// Runs on the worker thread. A fetch that succeeds but holds no usable tracker counts as a
// failure, so a list that is empty for a while keeps its old copy. Example: A gives 30 trackers
// and B fails with a kept copy of 12, so copies is A's new list plus B's old one, keptCount is 12
// and the status reports B's failure and the merged count.
TrackerSubscription::Outcome
TrackerSubscription::FetchAndApply(const QStringList &sources, int skipped,
                                   const StoredTrackers &last, const QString &folder,
                                   const std::weak_ptr<std::atomic<bool>> &alive,
                                   const PrivateCheck &isPrivate)
{
    // Each list on its own: a good fetch replaces its copy, a failed one
    // keeps the copy it had. One list that fails costs nothing of the others.
    QList<TrackerCopy> copies;
    QStringList failures;
    int dropped = 0, keptCount = 0, keptLists = 0, neverFetched = 0;
    for (const QString &source : sources) {
        // Nobody left to tell: the program is closing.
        const auto stillThere = alive.lock();
        // Checked before each fetch; this early Outcome keeps last and reports applied as true, so
        // no retry is scheduled while the program closes.
        if (g_closing || !stillThere || !*stillThere)
            return Outcome{last, tr("程序正在退出，已停止获取"), true};
        const Fetched fetched = Fetch(source);
        const TrackerListCheck check =
            fetched.ok ? CheckTrackerLists({fetched.body}) : TrackerListCheck();
        if (fetched.ok && !check.trackers.isEmpty()) {
            copies << TrackerCopy{source, check.trackers, QDateTime::currentDateTimeUtc()};
            // dropped adds up each list's invalid entries and those past the cap; beyondCap from
            // the merge then adds those the merged list had no room for.
            dropped += check.dropped + check.beyondCap;
            continue;
        }
        failures << source + QStringLiteral("：") +
                        (fetched.ok ? tr("列表中没有可用的 Tracker") : fetched.error);
        if (const TrackerCopy *copy = last.copyOf(source)) {
            copies << *copy;
            keptCount += int(copy->trackers.size());
            ++keptLists;
        } else {
            ++neverFetched;
        }
    }
    int beyondCap = 0;
    Outcome outcome;
    outcome.stored = MergeTrackerCopies(copies, &beyondCap);
    QString error;
    // Saved only when some copy differs from last; the list is given to the engine even when
    // saving failed, and that failure leads the status.
    if (outcome.stored.copies != last.copies &&
        !SaveTrackers(TrackersPath(folder), outcome.stored, &error))
        outcome.status = tr("列表无法保存：%1。").arg(error);
    const int count = int(outcome.stored.trackers.size());
    outcome.applied = Apply(outcome.stored.trackers, &error, isPrivate);
    if (failures.isEmpty()) {
        outcome.status += tr("已获取 %n 个 Tracker", nullptr, count);
        if (dropped + beyondCap > 0)
            outcome.status +=
                tr("（忽略了 %n 个无效或超出上限的条目）", nullptr, dropped + beyondCap);
        outcome.status +=
            outcome.applied ? tr("。") : tr("，但下载服务暂时无法接收：%1。").arg(error);
    } else {
        outcome.status += tr("获取失败：%1。").arg(failures.join(QStringLiteral("；")));
        if (keptLists > 0)
            outcome.status += tr("失败的列表沿用各自上次成功获取的内容（%n 个）。", nullptr,
                                 keptCount);
        if (neverFetched > 0)
            outcome.status +=
                tr("其中 %n 个列表此前从未成功获取。", nullptr, neverFetched);
        if (outcome.applied)
            outcome.status += count > 0 ? tr("共使用 %n 个 Tracker。", nullptr, count)
                                        : tr("没有可用的 Tracker。");
        else
            outcome.status +=
                tr("这 %n 个 Tracker 暂时无法交给下载服务：%1。", nullptr, count).arg(error);
    }
    if (skipped > 0)
        outcome.status += tr("超出上限的 %n 个订阅没有获取。", nullptr, skipped);
    return outcome;
}

// Runs on the worker thread. A file that cannot be removed is written empty instead, which
// LoadTrackers reads as no list. The returned Outcome holds an empty list, so finished empties
// m_current too.
TrackerSubscription::Outcome TrackerSubscription::Clear(const QString &folder)
{
    Outcome outcome;
    const QString path = TrackersPath(folder);
    QString error;
    // Not removable: written empty, which reads as no list.
    if (QFile::exists(path) && !QFile::remove(path) &&
        !SaveTrackers(path, StoredTrackers(), &error))
        outcome.status = tr("列表无法删除：%1。").arg(error);
    // With the default check, every torrent download is given the empty list.
    outcome.applied = Apply({}, &error);
    outcome.status += outcome.applied
                          ? tr("没有订阅任何 Tracker 列表，下载不再加入订阅的 Tracker。")
                          : tr("没有订阅任何 Tracker 列表，但下载服务暂时无法移除原有的 "
                               "Tracker：%1。")
                                .arg(error);
    return outcome;
}

// Many requests during one job collapse into a single later run through m_again. With no
// subscriptions, nothing is done only when no list is kept, none is waiting to be given to the
// engine and no file exists; otherwise Clear takes the old list away.
void TrackerSubscription::refresh()
{
    QStringList sources = urls();
    if (m_fetching.exchange(true)) {
        m_again = true;
        return;
    }
    const StoredTrackers last = current();
    if (sources.isEmpty()) {
        // Nothing was ever kept or given: nothing to take away.
        if (last.trackers.isEmpty() && m_applied && !QFile::exists(TrackersPath(m_programFolder))) {
            m_fetching = false;
            return;
        }
        const QString folder = m_programFolder;
        start([folder] { return Clear(folder); }, last);
        return;
    }
    // Written by hand past the bound: the first ones are fetched.
    const int skipped = int(std::max<qsizetype>(0, sources.size() - MaxSubscriptions));
    sources = sources.mid(0, MaxSubscriptions);
    // Copied so the worker uses its own values and never reaches into this object.
    const QString folder = m_programFolder;
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    const PrivateCheck isPrivate = m_isPrivate;
    start([=] { return FetchAndApply(sources, skipped, last, folder, alive, isPrivate); }, last);
}

// Gives the kept list to the engine again without fetching. If that still fails, the earlier
// status is kept so the first reason stays shown, and finished schedules the next retry with a
// longer wait.
void TrackerSubscription::retryApply()
{
    if (m_applied)
        return;
    // A job under way ends with the engine given a list, or with a retry.
    if (m_fetching.exchange(true))
        return;
    const StoredTrackers kept = current();
    const QString before = statusText();
    const PrivateCheck isPrivate = m_isPrivate;
    start(
        [kept, before, isPrivate] {
            Outcome outcome;
            outcome.stored = kept;
            QString error;
            outcome.applied = Apply(kept.trackers, &error, isPrivate);
            if (!outcome.applied)
                outcome.status = before;
            else if (kept.trackers.isEmpty())
                outcome.status = tr("没有订阅任何 Tracker 列表，下载不再加入订阅的 Tracker。");
            else
                outcome.status =
                    tr("已获取 %n 个 Tracker", nullptr, int(kept.trackers.size())) + tr("。");
            return outcome;
        },
        kept);
}

// Creating the thread can throw (std::system_error is a std::exception). A failed job is turned
// into an Outcome with kept and applied false, so finished schedules a retry. The Outcome is
// posted to the application object as a queued call, so finished runs on its thread; self is
// checked there because the subscription may be gone by the time the call runs.
void TrackerSubscription::start(std::function<Outcome()> work, const StoredTrackers &kept)
{
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    QPointer<TrackerSubscription> self(this);
    try {
        std::thread([work = std::move(work), kept, alive, self] {
            // Whatever happens here ends in an outcome: an exception leaving
            // a thread would end the program, and the job would never end.
            Outcome outcome;
            try {
                outcome = work();
            } catch (const std::exception &e) {
                outcome = Outcome{
                    kept, tr("Tracker 列表未能更新：%1").arg(QString::fromUtf8(e.what())), false};
            } catch (...) {
                outcome = Outcome{kept, tr("Tracker 列表未能更新：未知错误"), false};
            }
            try {
                const auto stillThere = alive.lock();
                QCoreApplication *application = QCoreApplication::instance();
                if (!stillThere || !*stillThere || !application)
                    return;
                // Handed to the UI thread, where the subscription lives and ends.
                QMetaObject::invokeMethod(
                    application,
                    [self, outcome] {
                        if (self)
                            self->finished(outcome);
                    },
                    Qt::QueuedConnection);
            } catch (...) {
            }
        }).detach();
    } catch (const std::exception &e) {
        // No thread: nothing runs, and the next fetch may start.
        m_fetching = false;
        // The refresh asked for meanwhile is dropped too; the timer or the next call starts
        // afresh.
        m_again = false;
        {
            std::lock_guard lock(m_lock);
            m_status = tr("无法开始获取 Tracker 列表：%1").arg(QString::fromUtf8(e.what()));
        }
        // Lets the owner show the error, because finished will not run.
        Q_EMIT updated();
    }
}

// Runs on the application's thread. On failure the retry waits m_retryMs, and the next wait
// doubles up to m_lastRetryMs: with delays 1000 and 8000 the waits are 1000, 2000, 4000, 8000,
// 8000.
void TrackerSubscription::finished(const Outcome &outcome)
{
    {
        std::lock_guard lock(m_lock);
        m_current = outcome.stored;
        m_status = outcome.status;
    }
    m_applied = outcome.applied;
    // Cleared before the refresh below, so that refresh can start its own job.
    m_fetching = false;
    if (m_applied) {
        m_retry.stop();
        m_retryMs = m_firstRetryMs;
    } else {
        // The engine was away (it starts with the program): given the same
        // list again later, waiting longer each time.
        m_retry.start(m_retryMs);
        m_retryMs = std::min(m_retryMs * 2, m_lastRetryMs);
    }
    if (m_again) {
        m_again = false;
        refresh();
    }
    Q_EMIT updated();
}
