#include "service/TrackerSubscription.h"

#include "rpc/ZirorA.h"
#include "store/SettingsStore.h"
#include "sys/AppState.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <curl/curl.h>
#include <thread>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("TrackerSubscription", text);
}

struct Sink
{
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
};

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

TrackerSubscription::Fetched TrackerSubscription::Fetch(const QString &url, int limitMs,
                                                        qint64 maxBytes)
{
    Fetched fetched;
    if (!IsSubscriptionUrl(url)) {
        fetched.error = tr("地址无效（只支持 http 和 https）");
        return fetched;
    }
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
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        fetched.error = tr("列表太大（超过 %1 KB）").arg(maxBytes / 1024);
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

TrackerSubscription::TrackerSubscription(const QString &programFolder, QObject *parent)
    : QObject(parent), m_programFolder(programFolder),
      m_alive(std::make_shared<std::atomic<bool>>(true))
{
    m_current = LoadTrackers(TrackersPath(m_programFolder));
    m_daily.setInterval(FetchEveryMs);
    connect(&m_daily, &QTimer::timeout, this, &TrackerSubscription::refresh);
    m_daily.start();
    // At start: the last good list right away, then a fresh one.
    QTimer::singleShot(0, this, &TrackerSubscription::refresh);
}

TrackerSubscription::~TrackerSubscription()
{
    *m_alive = false;
}

QStringList TrackerSubscription::urls() const
{
    QStringList urls;
    for (const QString &line : ReadSetting(UrlsSetting).split(QLatin1Char('\n')))
        if (IsSubscriptionUrl(line.trimmed()))
            urls << line.trimmed();
    return urls;
}

bool TrackerSubscription::setUrls(const QStringList &urls, QString *refused)
{
    QStringList kept;
    for (const QString &url : urls) {
        const QString address = url.trimmed();
        if (address.isEmpty())
            continue;
        if (!IsSubscriptionUrl(address)) {
            if (refused)
                *refused = address;
            return false;
        }
        if (!kept.contains(address))
            kept << address;
    }
    GetOrSet(UrlsSetting, kept.join(QLatin1Char('\n')));
    return true;
}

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

bool TrackerSubscription::Apply(const QStringList &trackers, QString *error)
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
    const QStringList keys{QStringLiteral("gid"), QStringLiteral("bittorrent"),
                           QStringLiteral("status"), QStringLiteral("totalLength"),
                           QStringLiteral("completedLength")};
    lists.Ac_tellActive(keys);
    lists.Ac_tellWaiting(0, 1000, keys);
    if (!lists.Exec())
        return true;
    TVelmo2 each;
    each.AbortWhenClosing = true;
    int calls = 0;
    const JsonNode &results = lists.Q_Result();
    for (int l = 0; l < results.count(); ++l)
        for (int i = 0; i < results.at(l).count(); ++i) {
            const JsonNode &status = results.at(l).at(i);
            if (!status.find(QStringLiteral("bittorrent")))
                continue;
            each.Ac_changeOption(status.valueText(QStringLiteral("gid")), option);
            ++calls;
        }
    if (calls > 0) {
        each.Ac_getVersion();
        each.Exec();
    }
    return true;
}

void TrackerSubscription::refresh()
{
    const QStringList sources = urls();
    if (sources.isEmpty() || m_fetching.exchange(true))
        return;
    const QString folder = m_programFolder;
    StoredTrackers last = current();
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    QPointer<TrackerSubscription> self(this);
    std::thread([=]() mutable {
        QList<QByteArray> bodies;
        QStringList failures;
        for (const QString &source : sources) {
            const Fetched fetched = Fetch(source);
            if (fetched.ok)
                bodies << fetched.body;
            else
                failures << source + QStringLiteral("：") + fetched.error;
        }
        StoredTrackers stored = last;
        QString status;
        bool applied = false;
        const TrackerListCheck check = CheckTrackerLists(bodies);
        if (!failures.isEmpty() || check.trackers.isEmpty()) {
            // The last good list stays, in the engine and in the file.
            status =
                (failures.isEmpty() ? tr("订阅的列表中没有可用的 Tracker")
                                    : tr("获取失败：%1").arg(failures.join(QStringLiteral("；")))) +
                tr("。继续使用上次成功获取的列表（%n 个）。", nullptr, int(last.trackers.size()));
            QString error;
            applied = !last.trackers.isEmpty() && Apply(last.trackers, &error);
        } else {
            stored.trackers = check.trackers;
            stored.sources = sources;
            stored.fetchedAt = QDateTime::currentDateTimeUtc();
            QString error;
            if (!SaveTrackers(TrackersPath(folder), stored, &error))
                status = tr("列表无法保存：%1。").arg(error);
            applied = Apply(stored.trackers, &error);
            status += tr("已获取 %n 个 Tracker", nullptr, int(stored.trackers.size()));
            if (check.dropped > 0 || check.beyondCap > 0)
                status += tr("（忽略了 %n 个无效或超出上限的条目）", nullptr,
                             check.dropped + check.beyondCap);
            status += applied ? tr("。") : tr("，但下载服务暂时无法接收：%1。").arg(error);
        }
        const auto stillThere = alive.lock();
        QCoreApplication *application = QCoreApplication::instance();
        if (!stillThere || !*stillThere || !application)
            return;
        // Handed to the UI thread, where the subscription lives and ends.
        QMetaObject::invokeMethod(
            application,
            [self, stored, status, applied] {
                if (self)
                    self->finished(stored, status, applied);
            },
            Qt::QueuedConnection);
    }).detach();
}

void TrackerSubscription::finished(const StoredTrackers &stored, const QString &status,
                                   bool applied)
{
    {
        std::lock_guard lock(m_lock);
        m_current = stored;
        m_status = status;
    }
    m_fetching = false;
    // The engine was away (it starts with the program): tried again soon.
    if (!applied && !stored.trackers.isEmpty())
        QTimer::singleShot(RetryApplyMs, this, &TrackerSubscription::refresh);
    Q_EMIT updated();
}
