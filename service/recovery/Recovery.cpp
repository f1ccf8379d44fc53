/*
 * Sorts engine errors into passing, lasting and retry-once, and brings failed downloads back per
 * host with back-off, single scouts and reachability probes. Each refresh calls see for every row,
 * bracketed by beginFullPass and endFullPass on full passes. see records failures and their place
 * in the queue, and due hands back the gids to restart, which then become Retried. retryFailed
 * takes a restart back, spaceFreed lets disk-full downloads go, and probesDue and probeAnswered
 * drive the tests of hosts that do not answer. The downloads, hosts and queue places are shared
 * under m_lock, and the private helpers here take no lock because their callers already hold it.
 */
#include "service/recovery/Recovery.h"

#include "service/torrents/DownloadFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Recovery", text);
}

// Passing errors are retried. unreachable marks the cases where the host itself was not reached,
// which makes hostFailed ask for probes.
ErrorClass passing(const QString &reason, bool unreachable = false)
{
    ErrorClass error;
    error.kind = ErrorClass::Kind::Passing;
    error.unreachable = unreachable;
    error.reason = reason;
    return error;
}

// Leaves kind at ErrorClass's default; a caller that wants RetryOnce sets it afterwards.
ErrorClass lasting(const QString &reason)
{
    ErrorClass error;
    error.reason = reason;
    return error;
}

// The HTTP status in an engine message ("... status=503"), 0 without one.
int httpStatusOf(const QString &message)
{
    // Runs on the lowered text, and only the first three digits after "status=" count.
    static const QRegularExpression status(QStringLiteral("status=(\\d{3})"));
    const QRegularExpressionMatch match = status.match(message);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The class an HTTP status gives, when it decides it.
std::optional<ErrorClass> classOfStatus(int status)
{
    if (status == 429) {
        ErrorClass error =
            passing(QCoreApplication::translate("Recovery", "服务器限制了请求次数（HTTP 429）"));
        error.tooManyRequests = true;
        return error;
    }
    if (status >= 500 && status <= 599)
        return passing(
            QCoreApplication::translate("Recovery", "服务器暂时出错（HTTP %1）").arg(status));
    // Refused authorization gets one more try, and failedAgain gives it up after that.
    if (status == 401 || status == 403) {
        ErrorClass error =
            lasting(status == 401
                        ? QCoreApplication::translate("Recovery",
                                                      "服务器要求身份验证（HTTP 401），访问被拒绝")
                        : QCoreApplication::translate("Recovery", "服务器拒绝访问（HTTP 403）"));
        error.kind = ErrorClass::Kind::RetryOnce;
        return error;
    }
    if (status == 404 || status == 410)
        return lasting(
            QCoreApplication::translate("Recovery", "服务器上没有这个文件（HTTP %1）").arg(status));
    if (status == 416)
        return lasting(QCoreApplication::translate(
            "Recovery", "服务器上的文件已经变了，与已下载的部分对不上（HTTP 416）"));
    if (status >= 400 && status <= 499)
        return lasting(
            QCoreApplication::translate("Recovery", "服务器拒绝了请求（HTTP %1）").arg(status));
    // Any other status, a 3xx for instance, leaves the decision to the engine code and the
    // message.
    return std::nullopt;
}

} // namespace

ErrorClass ClassifyEngineError(int code, const QString &message)
{
    const QString text = message.toLower();
    // An HTTP status that decides the class wins over the engine code.
    if (const int status = httpStatusOf(text); status != 0)
        if (std::optional<ErrorClass> error = classOfStatus(status))
            return *error;
    if (text.contains(QLatin1String("size mismatch")) ||
        text.contains(QLatin1String("invalid range header")))
        return lasting(
            QCoreApplication::translate("Recovery", "服务器上的文件已经变了（大小与原来不同）"));
    // The system's words for a full disk, whatever code the engine gave them.
    if (code == 9 || text.contains(QLatin1String("no space left")) ||
        text.contains(QLatin1String("not enough disk space"))) {
        ErrorClass error = lasting(QCoreApplication::translate("Recovery", "磁盘空间不足"));
        // diskFull lets spaceFreed and retryFailed treat the download as waiting for room rather
        // than for its host.
        error.diskFull = true;
        return error;
    }
    // Each listed engine code maps to the reason beside it. Codes not listed fall through to the
    // words below.
    switch (code) {
    case 2:
        return passing(QCoreApplication::translate("Recovery", "连接超时"), true);
    case 3:
        return lasting(QCoreApplication::translate("Recovery", "服务器上没有这个文件（HTTP 404）"));
    case 4:
        return lasting(QCoreApplication::translate("Recovery", "多次找不到文件，已放弃"));
    case 5:
        return passing(QCoreApplication::translate("Recovery", "下载速度过低，连接被中止"));
    case 6:
        return passing(QCoreApplication::translate("Recovery", "网络出现问题"), true);
    case 7:
        return passing(QCoreApplication::translate("Recovery", "下载服务退出时尚未完成"));
    case 19:
        return passing(QCoreApplication::translate("Recovery", "域名解析失败"), true);
    case 24: {
        ErrorClass error = lasting(
            QCoreApplication::translate("Recovery", "服务器要求身份验证（HTTP 401），访问被拒绝"));
        error.kind = ErrorClass::Kind::RetryOnce;
        return error;
    }
    case 29:
        return passing(QCoreApplication::translate("Recovery", "服务器暂时无法处理请求"));
    case 32:
        return lasting(QCoreApplication::translate("Recovery", "校验和不符，下载的文件可能已损坏"));
    default:
        break;
    }
    // The engine's "unknown" errors carry the system's words.
    struct Words
    {
        const char *words;
        const char *reason;
        bool unreachable;
    };
    // QT_TRANSLATE_NOOP only marks these strings for translation; the text is translated when an
    // entry matches. The first entry whose words appear wins, so the order matters.
    static const Words Passing[] = {
        {"connection refused", QT_TRANSLATE_NOOP("Recovery", "服务器拒绝连接"), true},
        {"network is unreachable", QT_TRANSLATE_NOOP("Recovery", "网络不可达"), true},
        {"no route to host", QT_TRANSLATE_NOOP("Recovery", "无法连接到服务器"), true},
        {"host is unreachable", QT_TRANSLATE_NOOP("Recovery", "无法连接到服务器"), true},
        {"failed to establish connection", QT_TRANSLATE_NOOP("Recovery", "无法连接到服务器"), true},
        {"timed out", QT_TRANSLATE_NOOP("Recovery", "连接超时"), true},
        {"could not resolve", QT_TRANSLATE_NOOP("Recovery", "域名解析失败"), true},
        {"name resolution", QT_TRANSLATE_NOOP("Recovery", "域名解析失败"), true},
        // Every link of the download failed in the engine's own tries.
        {"no uri available", QT_TRANSLATE_NOOP("Recovery", "服务器连不上"), true},
        {"connection reset", QT_TRANSLATE_NOOP("Recovery", "连接被重置"), false},
        {"broken pipe", QT_TRANSLATE_NOOP("Recovery", "连接被中断"), false},
        {"got eof", QT_TRANSLATE_NOOP("Recovery", "连接被中断"), false},
        {"connection closed", QT_TRANSLATE_NOOP("Recovery", "连接被中断"), false},
    };
    for (const Words &entry : Passing)
        if (text.contains(QLatin1String(entry.words)))
            return passing(QCoreApplication::translate("Recovery", entry.reason),
                           entry.unreachable);
    // No code and no known words gives a lasting error with an empty reason.
    if (code == 0)
        return lasting(QString());
    return lasting(EngineErrorText(code));
}

// ---- Recovery ----------------------------------------------------------------

Recovery::Recovery()
    : m_jitterSource([] { return QRandomGenerator::global()->generateDouble() * 2.0 - 1.0; })
{
}

void Recovery::setTiming(const Timing &timing)
{
    std::lock_guard lock(m_lock);
    m_timing = timing;
}

Recovery::Timing Recovery::timing() const
{
    std::lock_guard lock(m_lock);
    return m_timing;
}

void Recovery::setMaxRetries(int times)
{
    std::lock_guard lock(m_lock);
    // A negative count becomes 0, which failedAgain reads as no limit.
    m_maxRetries = std::max(0, times);
}

void Recovery::setOnline(bool online)
{
    std::lock_guard lock(m_lock);
    m_online = online;
}

bool Recovery::isOnline() const
{
    std::lock_guard lock(m_lock);
    return m_online;
}

void Recovery::setJitterSource(std::function<double()> source)
{
    std::lock_guard lock(m_lock);
    m_jitterSource = std::move(source);
}

qint64 Recovery::backOff(int failures, qint64 leastMs) const
{
    // firstWait doubles with each failure (the exponent is clamped to 0..40), is capped at
    // longestWait, is stretched by jitter, and never goes below leastMs. First 1000 and 3 failures
    // give 8000; jitter 0.2 with stretch −0.5 gives 7200; a 429's floor of 30000 gives 30000. The
    // cap comes before the jitter, so the result can exceed longestWait by the jitter fraction.
    double wait = double(m_timing.firstWaitMs) * std::pow(2.0, std::clamp(failures, 0, 40));
    wait = std::min(wait, double(m_timing.longestWaitMs));
    const double stretch = std::clamp(m_jitterSource ? m_jitterSource() : 0.0, -1.0, 1.0);
    wait *= 1.0 + m_timing.jitter * stretch;
    return std::max(qint64(wait), leastMs);
}

QString Recovery::HostKey(const QString &link, QString *host, quint16 *port)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    int defaultPort = 0;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    else if (scheme == QLatin1String("ftp"))
        defaultPort = 21;
    else if (scheme == QLatin1String("sftp"))
        defaultPort = 22;
    if (!url.isValid() || defaultPort == 0 || url.host().isEmpty())
        return QString();
    const int p = url.port(defaultPort);
    if (host)
        *host = url.host();
    if (port)
        *port = quint16(p);
    return url.host().toLower() + QLatin1Char(':') + QString::number(p);
}

void Recovery::beginFullPass()
{
    // A full pass is beginFullPass, then see for every row, then endFullPass. Downloads not seen
    // in between are dropped.
    std::lock_guard lock(m_lock);
    m_fullPass = true;
    m_passQueue.clear();
    m_unplaced.clear();
    for (Download &download : m_downloads)
        download.seen = false;
}

void Recovery::endFullPass()
{
    std::lock_guard lock(m_lock);
    m_fullPass = false;
    // Pruning first lets the sweep below drop hosts whose last download just went.
    m_downloads.removeIf([](const auto &entry) { return !entry.value().seen; });
    // The places of downloads no longer queued go (a failed one keeps its
    // own copy); so do hosts nobody waits for.
    placePassQueue();
    m_hosts.removeIf([this](const auto &entry) {
        for (const Download &download : std::as_const(m_downloads))
            if (download.host == entry.key())
                return false;
        return true;
    });
}

void Recovery::placePassQueue()
{
    QHash<QString, QueueOrder> places;
    places.reserve(m_passQueue.size());
    // The places that still stand in the pass's order are kept; a download
    // whose place is out of order (the user moved it) or that has none yet
    // goes between the kept places around it.
    std::vector<bool> kept(size_t(m_passQueue.size()), false);
    // Starting at -infinity means the first row with a known place is always kept. Later rows are
    // kept only when their place is above the last kept one.
    QueueOrder previous = -std::numeric_limits<QueueOrder>::infinity();
    for (qsizetype i = 0; i < m_passQueue.size(); ++i) {
        const auto old = m_order.constFind(m_passQueue[i]);
        if (old != m_order.constEnd() && *old > previous) {
            kept[size_t(i)] = true;
            previous = *old;
            places.insert(m_passQueue[i], *old);
        }
    }
    for (qsizetype i = 0; i < m_passQueue.size();) {
        if (kept[size_t(i)]) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < m_passQueue.size() && !kept[size_t(end)])
            ++end;
        // Pass A B C with A=1, C=2 and B unplaced: B gets 1 + (2−1)·1/2 = 1.5. Pass A B C D with
        // A=1, B=5, C=3 and D unplaced: C is out of order, so C and D go behind m_last; with
        // m_last 5 they get 6 and 7.
        const bool hasBefore = i > 0, hasAfter = end < m_passQueue.size();
        const QueueOrder before = hasBefore ? places.value(m_passQueue[i - 1]) : 0;
        const QueueOrder after = hasAfter ? places.value(m_passQueue[end]) : 0;
        const qsizetype count = end - i;
        for (qsizetype k = 0; k < count; ++k) {
            QueueOrder place;
            if (hasBefore && hasAfter)
                place = before + (after - before) * double(k + 1) / double(count + 1);
            else if (hasAfter)
                place = after - double(count - k);
            else // at the end of the queue: behind every known place, failed ones too
                place = m_last + double(k + 1);
            places.insert(m_passQueue[i + k], place);
        }
        i = end;
    }
    // m_last only grows, so later failures are always placed behind everything placed so far.
    for (const QueueOrder place : std::as_const(places))
        m_last = std::max(m_last, place);
    // Gids no longer in the pass queue lose their entry here.
    m_order = std::move(places);
    // Failed before the program saw them queued: behind those of this pass.
    for (const QString &gid : std::as_const(m_unplaced))
        if (auto it = m_downloads.find(gid); it != m_downloads.end())
            it->order = m_last += 1;
    m_passQueue.clear();
    m_unplaced.clear();
}

void Recovery::see(const Row &row, qint64 nowMs)
{
    std::lock_guard lock(m_lock);
    const bool failed = row.status == QLatin1String("error");
    // Rows enter the pass queue in the order see is called, and that order is taken as the
    // queue's.
    if (m_fullPass && !failed &&
        (row.status == QLatin1String("active") || row.status == QLatin1String("waiting") ||
         row.status == QLatin1String("paused")))
        m_passQueue << row.gid;
    auto it = m_downloads.find(row.gid);
    if (it != m_downloads.end())
        it->seen = true;
    if (!failed) {
        if (it == m_downloads.end())
            return;
        if (it->state == State::Retried) {
            // Bytes flow again: the host is back, and all its downloads go on.
            if (row.status == QLatin1String("complete") || row.completed > it->completedAtRetry) {
                Host &host = m_hosts[it->host];
                host.failures = 0;
                host.releaseAll = true;
                host.unreachable = false;
                m_downloads.erase(it);
            }
            return;
        }
        // Started again some other way.
        m_downloads.erase(it);
        return;
    }

    const ErrorClass error = ClassifyEngineError(row.errorCode, row.errorMessage);
    if (it == m_downloads.end()) {
        Download download;
        download.error = error;
        download.host = HostKey(row.link);
        download.completedAtRetry = row.completed;
        download.knownTotal = row.total;
        download.knownCompleted = row.completed;
        // Its place in the queue before it failed; one that failed before
        // the program saw it queued goes after those of this pass.
        const auto place = m_order.constFind(row.gid);
        if (place != m_order.constEnd())
            download.order = *place;
        else if (m_fullPass)
            m_unplaced << row.gid;
        else
            download.order = m_last += 1;
        // Without a host key there is no host to wait on, so the download is given up like a
        // lasting error.
        if (error.kind == ErrorClass::Kind::Lasting || download.host.isEmpty()) {
            giveUp(download, error.reason);
        } else {
            Host &host = m_hosts[download.host];
            if (host.name.isEmpty())
                HostKey(row.link, &host.name, &host.port);
            // othersWait is true when another tracked download of this host has not been given up.
            bool othersWait = false;
            for (const Download &other : std::as_const(m_downloads))
                othersWait =
                    othersWait || (other.host == download.host && other.state != State::Lasting);
            // The first download of a host to fail starts its back-off; the
            // others join the one under way.
            if (!othersWait)
                host.nextTryMs = nowMs + backOff(host.failures, leastWait(error));
            else
                host.nextTryMs = std::max(host.nextTryMs, nowMs + leastWait(error));
            hostFailed(host, error, nowMs);
            // A new outage: the next probe that reaches the host is news.
            if (!othersWait) {
                host.lastProbeReached = false;
                host.awaySinceMs = nowMs;
            }
        }
        m_downloads.insert(row.gid, download);
        return;
    }
    // An error row for a tracked download only refreshes its numbers unless a retry was under way.
    // For a waiting or given-up download it is the same failure seen again.
    Download &download = *it;
    download.completedAtRetry = row.completed;
    // A total of 0 keeps the last known sizes, which sizeBeforeRetry reports.
    if (row.total > 0) {
        download.knownTotal = row.total;
        download.knownCompleted = row.completed;
    }
    if (download.state == State::Retried)
        failedAgain(download, m_hosts[download.host], error, nowMs);
}

void Recovery::failedAgain(Download &download, Host &host, const ErrorClass &error, qint64 nowMs)
{
    download.error = error;
    if (error.kind == ErrorClass::Kind::Lasting) {
        giveUp(download, error.reason);
        return;
    }
    // retries already counts the release made by due, so a second failure gives a RetryOnce error
    // up.
    if (error.kind == ErrorClass::Kind::RetryOnce && download.retries >= 1) {
        giveUp(download, error.reason);
        return;
    }
    // An m_maxRetries of 0 means no limit.
    if (m_maxRetries > 0 && download.retries >= m_maxRetries) {
        giveUp(download,
               tr("已自动重试 %1 次仍未成功：%2").arg(download.retries).arg(error.reason));
        return;
    }
    download.state = State::Waiting;
    // Downloads let go together fail together: the back-off grows once.
    if (host.nextTryMs <= nowMs)
        ++host.failures;
    // Suppose three downloads released together fail at 10 s while nextTry is 5 s. The first one
    // raises failures and pushes nextTry ahead; the other two find nextTry in the future and leave
    // failures alone.
    host.nextTryMs = std::max(host.nextTryMs, nowMs + backOff(host.failures, leastWait(error)));
    hostFailed(host, error, nowMs);
}

void Recovery::hostFailed(Host &host, const ErrorClass &error, qint64 nowMs)
{
    host.failedAtMs = nowMs;
    host.unreachable = error.unreachable;
    // m_probesWanted runs while m_lock is held.
    if (host.unreachable && m_probesWanted)
        m_probesWanted();
}

qint64 Recovery::leastWait(const ErrorClass &error) const
{
    // Only a 429 sets a floor under the back-off.
    return error.tooManyRequests ? m_timing.tooManyRequestsWaitMs : 0;
}

void Recovery::giveUp(Download &download, const QString &why)
{
    download.state = State::Lasting;
    download.reason = why;
}

QString Recovery::waitingReason(const Download &download, qint64 nowMs) const
{
    // What happens next comes first: a narrow column cuts the end.
    if (!m_online)
        return tr("网络恢复后继续：%1").arg(download.error.reason);
    const auto host = m_hosts.constFind(download.host);
    // A scout went since the host last failed: it is being tried now.
    if (host == m_hosts.constEnd() || host->scoutAtMs >= host->failedAtMs)
        return tr("正在重试：%1").arg(download.error.reason);
    // A host that does not answer is tried the moment it does again.
    const qint64 next = host->unreachable ? std::max(host->nextTryMs, host->failedAtMs +
                                                                          m_timing.longestWaitMs)
                                          : host->nextTryMs;
    // For an unreachable host, next is the latest time, so the text says "before". A probe that
    // reaches the host can send the scout sooner.
    if (next <= nowMs)
        return tr("正在重试：%1").arg(download.error.reason);
    // Shown as local time of day, without a date.
    const QString at = QDateTime::fromMSecsSinceEpoch(next).toString(QStringLiteral("HH:mm:ss"));
    return host->unreachable ? tr("%1 前重试：%2").arg(at, download.error.reason)
                             : tr("%1 重试：%2").arg(at, download.error.reason);
}

QString Recovery::reasonOf(const QString &gid, qint64 nowMs) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_downloads.constFind(gid);
    if (it == m_downloads.constEnd())
        return QString();
    return it->state == State::Lasting ? it->reason : waitingReason(*it, nowMs);
}

bool Recovery::sizeBeforeRetry(const QString &gid, qint64 *total, qint64 *completed) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_downloads.constFind(gid);
    // Only while a retry is out and a total was known: the sizes from before the restart, while
    // the engine may not know them yet.
    if (it == m_downloads.constEnd() || it->state != State::Retried || it->knownTotal <= 0)
        return false;
    *total = it->knownTotal;
    *completed = it->knownCompleted;
    return true;
}

bool Recovery::waitsForRetry(const QString &gid) const
{
    std::lock_guard lock(m_lock);
    const auto it = m_downloads.constFind(gid);
    return it != m_downloads.constEnd() && it->state != State::Lasting;
}

QStringList Recovery::due(qint64 nowMs, QStringList *scouts)
{
    std::lock_guard lock(m_lock);
    if (!m_online)
        return {};
    // Offline, nothing is released. The chosen pairs are later sorted by queue order, so restarted
    // downloads keep their places; pairs with equal order sort by gid.
    std::vector<std::pair<QueueOrder, QString>> chosen;
    // Downloads whose disk has room again go whatever their host does.
    for (auto it = m_downloads.begin(); it != m_downloads.end(); ++it)
        if (it->spaceFreed) {
            // spaceFreed is only set on a Lasting download, so it is never also among a host's
            // Waiting ones. The flag is consumed here.
            it->spaceFreed = false;
            chosen.emplace_back(it->order, it.key());
        }
    for (auto host = m_hosts.begin(); host != m_hosts.end(); ++host) {
        std::vector<std::pair<QueueOrder, QString>> waiting;
        bool scoutOut = false;
        for (auto it = m_downloads.cbegin(); it != m_downloads.cend(); ++it) {
            if (it->host != host.key())
                continue;
            if (it->state == State::Waiting)
                waiting.emplace_back(it->order, it.key());
            // A Retried download is an outstanding scout, and no second scout goes until it
            // succeeds or fails.
            scoutOut = scoutOut || it->state == State::Retried;
        }
        if (waiting.empty()) {
            // A releaseAll with nobody waiting is dropped rather than kept for later failures.
            host->releaseAll = false;
            continue;
        }
        std::sort(waiting.begin(), waiting.end());
        if (host->releaseAll) {
            host->releaseAll = false;
            chosen.insert(chosen.end(), waiting.begin(), waiting.end());
        } else if (!scoutOut && nowMs >= nextScoutMs(*host)) {
            host->scoutAtMs = nowMs;
            chosen.push_back(waiting.front());
            if (scouts)
                *scouts << waiting.front().second;
        }
    }
    std::sort(chosen.begin(), chosen.end());
    QStringList gids;
    for (const auto &[order, gid] : chosen) {
        // Every chosen download, spaceFreed ones included, becomes Retried and counts one retry.
        Download &download = m_downloads[gid];
        download.state = State::Retried;
        ++download.retries;
        gids << gid;
    }
    return gids;
}

void Recovery::retryFailed(const QString &gid, qint64 nowMs)
{
    std::lock_guard lock(m_lock);
    auto it = m_downloads.find(gid);
    if (it == m_downloads.end())
        return;
    // The restart did not happen, so the retry that due counted is taken back.
    --it->retries;
    // Back to waiting for space: the next look at the disk lets it go again.
    if (it->error.diskFull) {
        giveUp(*it, it->error.reason);
        return;
    }
    it->state = State::Waiting;
    Host &host = m_hosts[it->host];
    // The next scout waits at least firstWait. A scoutAtMs of -1 keeps waitingReason from showing
    // the download as being tried.
    host.nextTryMs = std::max(host.nextTryMs, nowMs + m_timing.firstWaitMs);
    host.scoutAtMs = -1;
}

bool Recovery::spaceFreed(const QString &gid)
{
    std::lock_guard lock(m_lock);
    auto it = m_downloads.find(gid);
    // Only a download given up for a full disk can be let go this way; true tells the caller it
    // was.
    if (it == m_downloads.end() || !it->error.diskFull || it->state != State::Lasting)
        return false;
    it->spaceFreed = true;
    return true;
}

void Recovery::renamed(const QString &from, const QString &to)
{
    std::lock_guard lock(m_lock);
    if (auto it = m_downloads.find(from); it != m_downloads.end()) {
        // Copied before the erase, which invalidates the iterator.
        const Download download = *it;
        m_downloads.erase(it);
        m_downloads.insert(to, download);
    }
    if (auto it = m_order.find(from); it != m_order.end()) {
        const QueueOrder place = *it;
        m_order.erase(it);
        m_order.insert(to, place);
    }
}

std::vector<Recovery::Endpoint> Recovery::probesDue(qint64 nowMs)
{
    std::lock_guard lock(m_lock);
    std::vector<Endpoint> due;
    if (!m_online)
        return due;
    for (auto host = m_hosts.begin(); host != m_hosts.end(); ++host) {
        // A probe goes only to an unreachable, named host with no probe out, whose time has come
        // and which has a Waiting download. probing stays set until probeAnswered.
        if (!host->unreachable || host->probing || nowMs < host->nextProbeMs ||
            host->name.isEmpty())
            continue;
        if (!someoneWaitsFor(host.key()))
            continue;
        host->probing = true;
        due.push_back({host.key(), host->name, host->port});
    }
    return due;
}

qint64 Recovery::nextScoutMs(const Host &host) const
{
    // Its test says it is still away: a scout would knock on a shut door,
    // and every knock sets the lists moving. It goes when a test reaches
    // the host, or, should the tests never reach it (a proxy between), at
    // the longest wait.
    if (host.unreachable && host.probedAway)
        return std::max(host.nextTryMs, host.failedAtMs + m_timing.longestWaitMs);
    return host.nextTryMs;
}

qint64 Recovery::nextProbeAt(qint64 nowMs) const
{
    std::lock_guard lock(m_lock);
    if (!m_online)
        return -1;
    qint64 next = -1;
    for (auto host = m_hosts.cbegin(); host != m_hosts.cend(); ++host) {
        if (!host->unreachable || host->probing || host->name.isEmpty() ||
            !someoneWaitsFor(host.key()))
            continue;
        // Times already past count as now. The result is -1 when no host needs a probe.
        const qint64 at = std::max(host->nextProbeMs, nowMs);
        next = next < 0 ? at : std::min(next, at);
    }
    return next;
}

bool Recovery::wantsProbes() const
{
    std::lock_guard lock(m_lock);
    if (!m_online)
        return false;
    for (auto host = m_hosts.cbegin(); host != m_hosts.cend(); ++host) {
        if (host->unreachable && !host->name.isEmpty() && someoneWaitsFor(host.key()))
            return true;
    }
    return false;
}

bool Recovery::someoneWaitsFor(const QString &hostKey) const
{
    // Only Waiting counts, because a Retried scout is already testing the host.
    for (const Download &download : m_downloads)
        if (download.host == hostKey && download.state == State::Waiting)
            return true;
    return false;
}

void Recovery::setProbesWanted(std::function<void()> wanted)
{
    std::lock_guard lock(m_lock);
    m_probesWanted = std::move(wanted);
}

void Recovery::probeAnswered(const QString &key, bool reachable, qint64 nowMs)
{
    std::lock_guard lock(m_lock);
    auto host = m_hosts.find(key);
    // A host dropped by endFullPass while its probe was out is ignored.
    if (host == m_hosts.end())
        return;
    host->probing = false;
    // Each second while the outage is young, so that a short one ends
    // within seconds; then less often the longer it lasts.
    const qint64 age = std::max<qint64>(0, nowMs - host->awaySinceMs);
    // Probes go every probeEvery while the outage is younger than youngOutage, then in proportion
    // to its age, capped at longestProbeWait. With every 1000, young 60000 and longest 300000: age
    // 30 s waits 1000, age 180 s waits 3000, age 10 h waits 300000.
    const qint64 wait =
        age < m_timing.youngOutageMs
            ? m_timing.probeEveryMs
            : std::min(std::max(m_timing.probeEveryMs,
                                qint64(double(m_timing.probeEveryMs) * double(age) /
                                       double(std::max<qint64>(1, m_timing.youngOutageMs)))),
                       m_timing.longestProbeWaitMs);
    host->nextProbeMs = nowMs + wait;
    // Reached after it was not: a scout goes now. A host that takes
    // connections but fails the requests keeps its back-off.
    if (reachable && !host->lastProbeReached) {
        host->nextTryMs = std::min(host->nextTryMs, nowMs);
        // awaySince restarts, so probes go often again if the host drops once more.
        host->awaySinceMs = nowMs;
    }
    host->lastProbeReached = reachable;
    // probedAway holds the scout back in nextScoutMs until a probe reaches the host.
    host->probedAway = !reachable;
}

void Recovery::nudge(qint64 nowMs)
{
    std::lock_guard lock(m_lock);
    // Applies to every host: releaseAll lets all waiting downloads go at the next due, and
    // failures and probe timing start over from now.
    for (Host &host : m_hosts) {
        host.releaseAll = true;
        host.failures = 0;
        host.nextTryMs = nowMs;
        host.lastProbeReached = false;
        host.probedAway = false;
        host.awaySinceMs = nowMs;
        host.nextProbeMs = nowMs;
    }
}
