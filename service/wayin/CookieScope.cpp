/*
 * Keeps browser cookies and a Referer to where a browser would send them, and resolves a link's
 * redirects with libcurl HEAD requests. Cookies come from a header value, a browser item's member,
 * or the Netscape lines libcurl reports. CookieApplies and CookieHeaderFor pick the ones that fit
 * each step's URL, and RefererFor trims the Referer for each step. ScopeRequest loops over the
 * redirects, merging what each response sets into its own jar. ScopeBrowserItem and
 * ScopeCookieHeader take cookies, Referer and User-Agent out of a download's options, run
 * ScopeRequest and write its URL and headers back.
 */
#include "service/wayin/CookieScope.h"

#include "rpc/CurlSetup.h"
#include "sys/BrowserItem.h"
#include "sys/Json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <algorithm>
#include <curl/curl.h>

namespace {

// Only http or https with a host counts; ScopeRequest neither starts with nor follows anything
// else.
bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool domainMatches(const ScopedCookie &cookie, const QString &host)
{
    const QString domain = cookie.domain.toLower();
    const QString h = host.toLower();
    if (h == domain)
        return true;
    // Subdomains of a domain cookie; an address has none.
    return !cookie.hostOnly && h.endsWith(QLatin1Char('.') + domain) && QHostAddress(h).isNull() &&
           QHostAddress(domain).isNull();
}

bool pathMatches(const QString &cookiePath, QString path)
{
    // A missing or relative path counts as the root. Example: cookie path /a matches /a, /a/ and
    // /a/b but not /ab; cookie path /a/ matches /a/b by its trailing slash.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        path = QStringLiteral("/");
    if (path == cookiePath)
        return true;
    return path.startsWith(cookiePath) && (cookiePath.endsWith(QLatin1Char('/')) ||
                                           path.at(cookiePath.size()) == QLatin1Char('/'));
}

// A name and value that make one "name=value" of a Cookie header.
bool usable(const ScopedCookie &cookie)
{
    const auto clean = [](const QString &text) {
        return HasNoControlCharacters(text) && !text.contains(QLatin1Char(';'));
    };
    // A semicolon, a control character or an '=' in the name would break the one "name=value; …"
    // header line. The domain must be set and the path absolute.
    return !cookie.name.trimmed().isEmpty() && clean(cookie.name) && clean(cookie.value) &&
           !cookie.name.contains(QLatin1Char('=')) && clean(cookie.domain) && clean(cookie.path) &&
           !cookie.domain.isEmpty() && cookie.path.startsWith(QLatin1Char('/'));
}

// A line of the Netscape cookie file, as libcurl lists its cookies.
bool fromNetscapeLine(QByteArray line, ScopedCookie &cookie)
{
    cookie = ScopedCookie();
    // libcurl marks HttpOnly cookies with this prefix on the domain field; it is stripped before
    // splitting.
    if (line.startsWith("#HttpOnly_")) {
        cookie.httpOnly = true;
        line.remove(0, 10);
    }
    // Fields: domain, subdomain flag, path, secure, expiry, name, value. The expiry is not kept.
    const QList<QByteArray> fields = line.split('\t');
    if (fields.size() < 7)
        return false;
    QString domain = QString::fromUtf8(fields[0]);
    cookie.hostOnly = fields[1] != "TRUE";
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    cookie.domain = domain;
    cookie.path = QString::fromUtf8(fields[2]);
    cookie.secure = fields[3] == "TRUE";
    cookie.name = QString::fromUtf8(fields[5]);
    // A value that holds tabs was split as well; the rest is joined again so the value survives
    // whole.
    cookie.value = QString::fromUtf8(fields.mid(6).join('\t'));
    return usable(cookie);
}

// Accepts and drops whatever body data libcurl hands over, so nothing is written to standard
// output.
size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

} // namespace

std::vector<ScopedCookie> CookiesOfHeaderValue(const QString &value, const QUrl &link)
{
    std::vector<ScopedCookie> cookies;
    if (!isWebLink(link))
        return cookies;
    // Empty pieces between semicolons are skipped. A piece without '=' becomes a name with an
    // empty value. Each cookie is host-only with path /, and Secure only on https. Unusable pieces
    // are dropped without failing.
    for (const QString &pair : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        ScopedCookie cookie;
        cookie.name = (equals < 0 ? pair : pair.left(equals)).trimmed();
        cookie.value = equals < 0 ? QString() : pair.mid(equals + 1).trimmed();
        cookie.domain = link.host().toLower();
        cookie.secure = link.scheme().toLower() == QLatin1String("https");
        if (usable(cookie))
            cookies.push_back(cookie);
    }
    return cookies;
}

bool CookiesOfItemMember(const JsonNode &member, const QUrl &link,
                         std::vector<ScopedCookie> &cookies, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    // A null member adds no cookies and is not an error.
    if (member.isNull())
        return true;
    if (member.isString()) {
        // The whole text is checked first, so a control character fails the item instead of only
        // dropping one pair.
        if (!HasNoControlCharacters(member.text()))
            return fail(QCoreApplication::translate("CookieScope", "Cookie 含有控制字符"));
        const std::vector<ScopedCookie> plain = CookiesOfHeaderValue(member.text(), link);
        cookies.insert(cookies.end(), plain.begin(), plain.end());
        return true;
    }
    if (!member.isArray())
        return fail(QCoreApplication::translate("CookieScope", "Cookie 格式错误"));
    for (int i = 0; i < member.count(); ++i) {
        const JsonNode &given = member.at(i);
        if (!given.isObject())
            return fail(QCoreApplication::translate("CookieScope", "Cookie 格式错误"));
        ScopedCookie cookie;
        cookie.name = given.valueText(QStringLiteral("name"));
        cookie.value = given.valueText(QStringLiteral("value"));
        cookie.domain = given.valueText(QStringLiteral("domain")).toLower();
        if (cookie.domain.startsWith(QLatin1Char('.')))
            cookie.domain.remove(0, 1);
        const JsonNode *hostOnly = given.find(QStringLiteral("hostOnly"));
        // An absent hostOnly means host-only, the narrower scope.
        cookie.hostOnly = !hostOnly || hostOnly->toBool();
        cookie.path = given.valueText(QStringLiteral("path"), QStringLiteral("/"));
        if (cookie.path.isEmpty())
            cookie.path = QStringLiteral("/");
        const JsonNode *secure = given.find(QStringLiteral("secure"));
        cookie.secure = secure && secure->toBool();
        const JsonNode *httpOnly = given.find(QStringLiteral("httpOnly"));
        cookie.httpOnly = httpOnly && httpOnly->toBool();
        // One unusable object fails the whole member, and cookies already appended stay in the
        // vector. The reason shows at most 40 characters of the name.
        if (!usable(cookie))
            return fail(QCoreApplication::translate("CookieScope", "Cookie 不可用: ") +
                        cookie.name.left(40));
        cookies.push_back(cookie);
    }
    return true;
}

void WriteCookies(const std::vector<ScopedCookie> &cookies, JsonNode &array)
{
    array.setArray();
    for (const ScopedCookie &c : cookies) {
        JsonNode &o = array.append();
        o.setObject();
        o.addString(QStringLiteral("name"), c.name);
        o.addString(QStringLiteral("value"), c.value);
        o.addString(QStringLiteral("domain"), c.domain);
        o.addBool(QStringLiteral("hostOnly"), c.hostOnly);
        o.addString(QStringLiteral("path"), c.path);
        o.addBool(QStringLiteral("secure"), c.secure);
        o.addBool(QStringLiteral("httpOnly"), c.httpOnly);
    }
}

bool CookieApplies(const ScopedCookie &cookie, const QUrl &url)
{
    if (!isWebLink(url))
        return false;
    if (cookie.secure && url.scheme().toLower() != QLatin1String("https"))
        return false;
    // The path is taken percent-encoded, as it travels in the request.
    return domainMatches(cookie, url.host()) &&
           pathMatches(cookie.path, url.path(QUrl::FullyEncoded));
}

QString CookieHeaderFor(const std::vector<ScopedCookie> &cookies, const QUrl &url)
{
    std::vector<const ScopedCookie *> sent;
    for (const ScopedCookie &cookie : cookies)
        if (CookieApplies(cookie, url))
            sent.push_back(&cookie);
    // Example: cookies x on path / and y on /a both apply to /a/b. y has the longer path and comes
    // first, giving "y=…; x=…". stable_sort keeps the given order among paths of equal length.
    std::stable_sort(sent.begin(), sent.end(), [](const ScopedCookie *a, const ScopedCookie *b) {
        return a->path.size() > b->path.size();
    });
    QStringList pairs;
    for (const ScopedCookie *cookie : sent)
        pairs << cookie->name + QLatin1Char('=') + cookie->value;
    return pairs.join(QStringLiteral("; "));
}

QString RefererFor(const QString &referer, const QUrl &link, const QUrl &url)
{
    const QUrl from(referer);
    // An empty, unparsable or non-web referer, or a non-web url, sends no Referer.
    if (referer.isEmpty() || !isWebLink(from) || !isWebLink(url))
        return QString();
    // Never from a secure page to a plain request.
    if (from.scheme().toLower() == QLatin1String("https") &&
        url.scheme().toLower() != QLatin1String("https"))
        return QString();
    // Same scheme, host and port as the link the referer came with: it is sent whole. QUrl::port
    // gives -1 when no port is written, so an explicit default port differs from none.
    if (url.host().compare(link.host(), Qt::CaseInsensitive) == 0 && url.port() == link.port() &&
        url.scheme().compare(link.scheme(), Qt::CaseInsensitive) == 0)
        return referer;
    return from.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                         QUrl::RemoveUserInfo)
               .toString() +
           QLatin1Char('/');
}

ScopedRequest ScopeRequest(const QString &link, const std::vector<ScopedCookie> &cookies,
                           const QString &referer, const QString &userAgent, int maxRedirects,
                           int timeoutMs)
{
    ScopedRequest result;
    result.url = link;
    const QUrl start(link);
    auto headersFor = [&](const QUrl &url, const std::vector<ScopedCookie> &jar) {
        QStringList headers;
        const QString cookie = CookieHeaderFor(jar, url);
        if (!cookie.isEmpty())
            headers << QStringLiteral("Cookie: ") + cookie;
        const QString sentReferer = RefererFor(referer, start, url);
        if (!sentReferer.isEmpty())
            headers << QStringLiteral("Referer: ") + sentReferer;
        if (!userAgent.isEmpty())
            headers << QStringLiteral("User-Agent: ") + userAgent;
        return headers;
    };
    // Any failure falls back to the link itself with the caller's cookies and drops cookies the
    // steps set, so the headers always fit result.url.
    auto unresolved = [&](const QString &why) {
        result.url = link;
        result.redirects = 0;
        result.unresolved = why;
        result.headers = headersFor(start, cookies);
        return result;
    };
    if (!isWebLink(start))
        return unresolved(QStringLiteral("不是 http 或 https 链接"));

    InitCurlOnce();
    CURL *curl = curl_easy_init();
    if (!curl)
        return unresolved(QStringLiteral("无法创建 HTTP 客户端"));
    struct Cleanup
    {
        CURL *c;
        ~Cleanup() { curl_easy_cleanup(c); }
    } cleanup{curl};
    // The cookies as they stand: the browser's, and what the steps set. Each
    // step is sent what applies to it by the rules above; libcurl's cookie
    // engine only reads what a step sets (it would send Secure cookies to
    // plain http on this machine), and is emptied before the next.
    std::vector<ScopedCookie> jar = cookies;
    // An empty file name turns on libcurl's cookie engine without reading a file, so
    // CURLINFO_COOKIELIST can report what responses set.
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    auto takeSetCookies = [&] {
        curl_slist *list = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) != CURLE_OK)
            return;
        for (curl_slist *entry = list; entry; entry = entry->next) {
            ScopedCookie cookie;
            if (!fromNetscapeLine(QByteArray(entry->data), cookie))
                continue;
            // A cookie with the same name, domain and path replaces the one in the jar, as a
            // browser overwrites it.
            const auto same = std::find_if(jar.begin(), jar.end(), [&](const ScopedCookie &c) {
                return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
            });
            if (same != jar.end())
                *same = cookie;
            else
                jar.push_back(cookie);
        }
        curl_slist_free_all(list);
        // Emptying the engine stops libcurl from sending one step's cookies on the next; only the
        // CURLOPT_COOKIE string built from jar is sent.
        curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
    };

    // One deadline covers the whole chain, not each request.
    QDeadlineTimer deadline(timeoutMs);
    QUrl current = start;
    for (;;) {
        if (!isWebLink(current))
            return unresolved(QStringLiteral("重定向到了不支持的链接"));
        const QByteArray url = current.toString(QUrl::FullyEncoded).toUtf8();
        const QByteArray sentReferer = RefererFor(referer, start, current).toUtf8();
        const QByteArray agent = userAgent.toUtf8();
        const QByteArray cookie = CookieHeaderFor(jar, current).toUtf8();
        // At least 1 ms, because a zero timeout means no timeout to libcurl, which would let an
        // expired deadline block without limit.
        const long left = long(std::max<qint64>(1, deadline.remainingTime()));
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // libcurl does not follow redirects itself, so the loop can choose each step's cookies and
        // Referer.
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, left);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, left);
        curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        // nullptr clears a Referer, agent or cookie that the previous step set on the reused
        // handle.
        curl_easy_setopt(curl, CURLOPT_REFERER,
                         sentReferer.isEmpty() ? nullptr : sentReferer.constData());
        curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.isEmpty() ? nullptr : agent.constData());
        curl_easy_setopt(curl, CURLOPT_COOKIE, cookie.isEmpty() ? nullptr : cookie.constData());
        const CURLcode code = curl_easy_perform(curl);
        // Taken before the result is checked, so the engine is emptied even after a failed step.
        takeSetCookies();
        if (code != CURLE_OK)
            return unresolved(QString::fromUtf8(curl_easy_strerror(code)));
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        const char *location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        // Only these statuses with a non-empty Location count. Any other answer, errors such as
        // 404 included, ends the loop at that URL.
        const bool redirect =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) &&
            location && *location;
        if (!redirect)
            break;
        // Example: with maxRedirects 10, ten redirects are followed and an eleventh fails the
        // whole request.
        if (result.redirects == maxRedirects)
            return unresolved(QStringLiteral("重定向次数过多"));
        ++result.redirects;
        // libcurl gives the Location already resolved against the current URL; the top of the loop
        // checks it is a web link.
        current = QUrl(QString::fromUtf8(location));
    }

    // Without redirects the caller's link text is returned unchanged, not encoded again.
    if (result.redirects > 0)
        result.url = current.toString(QUrl::FullyEncoded);
    result.headers = headersFor(current, jar);
    return result;
}

bool ScopeBrowserItem(const JsonNode &item, QString &url, JsonNode &options, QString *reason)
{
    const QUrl link(url);
    std::vector<ScopedCookie> cookies;
    if (const JsonNode *given = item.find(QStringLiteral("cookies")))
        if (!CookiesOfItemMember(*given, link, cookies, reason))
            return false;
    QString referer, userAgent;
    QStringList others;
    // Each header line splits at its first colon into a lower-case name and a trimmed value.
    if (const JsonNode *headers = options.find(QStringLiteral("header")))
        for (int i = 0; i < headers->count(); ++i) {
            const QString line = headers->at(i).text();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            const QString name = line.left(colon).trimmed().toLower();
            const QString value = line.mid(colon + 1).trimmed();
            // Cookie lines join the member's cookies as host-only cookies of the link's host.
            // Referer and User-Agent are taken out, because ScopeRequest adds them back only where
            // they apply.
            if (name == QLatin1String("cookie")) {
                const std::vector<ScopedCookie> plain = CookiesOfHeaderValue(value, link);
                cookies.insert(cookies.end(), plain.begin(), plain.end());
            } else if (name == QLatin1String("referer")) {
                referer = value;
            } else if (name == QLatin1String("user-agent")) {
                userAgent = value;
            } else {
                others << line;
            }
        }
    // Nothing to scope: url and options stay untouched and no request is made.
    if (cookies.empty() && referer.isEmpty())
        return true;
    const ScopedRequest scoped = ScopeRequest(url, cookies, referer, userAgent);
    url = scoped.url;
    options.remove(QStringLiteral("header"));
    // The scoped headers come before the item's other header lines. When there are none at all, no
    // header option is left.
    const QStringList headers = scoped.headers + others;
    if (!headers.isEmpty()) {
        JsonNode &array = options.add(QStringLiteral("header"));
        array.setArray();
        for (const QString &line : headers)
            array.appendString(line);
    }
    return true;
}

bool ScopeCookieHeader(QString &url, JsonNode &options)
{
    const JsonNode *headers = options.find(QStringLiteral("header"));
    if (!headers)
        return false;
    const QUrl link(url);
    std::vector<ScopedCookie> cookies;
    QStringList others;
    // The referer and user-agent options are read so the redirects are followed with them; a
    // header line of the same name overrides them.
    QString referer = options.valueText(QStringLiteral("referer"));
    QString userAgent = options.valueText(QStringLiteral("user-agent"));
    const auto take = [&](const QString &line) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("cookie")) {
            const std::vector<ScopedCookie> plain = CookiesOfHeaderValue(value, link);
            cookies.insert(cookies.end(), plain.begin(), plain.end());
        } else {
            if (name == QLatin1String("referer"))
                referer = value;
            else if (name == QLatin1String("user-agent"))
                userAgent = value;
            others << line;
        }
    };
    // The header option may be an array of lines or a single text.
    if (headers->isArray())
        for (int i = 0; i < headers->count(); ++i)
            take(headers->at(i).text());
    else
        take(headers->text());
    // With no usable cookie the function returns false, and url and options stay as they were.
    if (cookies.empty())
        return false;
    const ScopedRequest scoped = ScopeRequest(url, cookies, referer, userAgent);
    url = scoped.url;
    // Only the cookies change: the Referer and User-Agent stay where the
    // way in put them (an option, or a header line of their own).
    QStringList lines = others;
    for (const QString &line : scoped.headers)
        if (line.startsWith(QLatin1String("Cookie:"), Qt::CaseInsensitive))
            lines << line;
    options.remove(QStringLiteral("header"));
    if (!lines.isEmpty()) {
        JsonNode &array = options.add(QStringLiteral("header"));
        array.setArray();
        for (const QString &line : lines)
            array.appendString(line);
    }
    return true;
}
