#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <vector>

class JsonNode;

// A browser's cookies go only where the browser itself would send them. The
// engine sends a download's headers with every request of it, after a
// redirect to another host too; so the program follows the redirects itself
// first, applying the cookies' scope (domain, path, Secure) at each step, and
// hands the engine the link the redirects end at with only the cookies that
// apply there. The Referer goes in full only to the host of the link it came
// with; elsewhere only its origin, and nothing from https to plain http.

// One cookie with its scope, as a browser keeps it.
struct ScopedCookie
{
    QString name;
    QString value;
    QString domain;       // without a leading dot
    bool hostOnly = true; // only that host, not its subdomains
    QString path = QStringLiteral("/");
    bool secure = false;   // https only
    bool httpOnly = false; // kept for the record; the engine is no script

    bool operator==(const ScopedCookie &other) const = default;
};

// "a=1; b=2" as an extension that hands over no scope sends it: host-only
// cookies of link's host for every path, Secure only when link is https.
std::vector<ScopedCookie> CookiesOfHeaderValue(const QString &value, const QUrl &link);
// The cookies of a browser item's "cookies" member: an array of
// {"name", "value", "domain", "hostOnly", "path", "secure", "httpOnly"} (a
// browser's own cookie objects) or a text in the form above. False with the
// reason when it is neither or a cookie is unusable.
bool CookiesOfItemMember(const JsonNode &member, const QUrl &link,
                         std::vector<ScopedCookie> &cookies, QString *reason);
// The member written back: the array form.
void WriteCookies(const std::vector<ScopedCookie> &cookies, JsonNode &array);

// Whether a browser would send cookie with a request for url.
bool CookieApplies(const ScopedCookie &cookie, const QUrl &url);
// "a=1; b=2" of the cookies that apply to url, longest path first; "" for none.
QString CookieHeaderFor(const std::vector<ScopedCookie> &cookies, const QUrl &url);
// What of referer may go with a request for url, the referer having been
// given for a request of link: all of it on link's host, its origin on
// another host, nothing from https to http.
QString RefererFor(const QString &referer, const QUrl &link, const QUrl &url);

// What the engine gets for a link with cookies and a Referer.
struct ScopedRequest
{
    QString url;         // where the redirects ended (the link itself without any)
    QStringList headers; // "Cookie: …", "Referer: …", "User-Agent: …" that apply there
    int redirects = 0;
    // The redirects could not be followed to their end (no answer, too
    // many, a link of another kind): the headers are then for url, which
    // is the link itself.
    QString unresolved;
};
// Follows link's redirects (HEAD requests, at most maxRedirects, all of
// them within timeoutMs) with the cookies and the Referer each step may carry,
// taking cookies the steps set as a browser would, and gives the headers for
// where they end. Blocks; nothing but http and https is followed.
ScopedRequest ScopeRequest(const QString &link, const std::vector<ScopedCookie> &cookies,
                           const QString &referer, const QString &userAgent, int maxRedirects = 10,
                           int timeoutMs = 10000);

// A browser item's link and options (BrowserItemRequest's) made to follow
// the rules above: its "cookies" member and any Cookie header it carries
// (host-only cookies of its link's host) are scoped, the redirects followed,
// and url and the "header" option replaced by what ScopeRequest gives.
// False with the reason when its cookies are unusable. Blocks (the
// redirects) only for an item with cookies or a Referer.
bool ScopeBrowserItem(const JsonNode &item, QString &url, JsonNode &options, QString *reason);

// The Cookie header lines among options' "header" (the add dialog's Cookie
// field, a pasted command's, any way in's) taken as host-only cookies of
// url's host and scoped as a browser item's: url replaced by where the
// redirects end and the Cookie lines by those that apply there; the other
// headers and options stay as they are. False when there is no cookie
// (nothing changed). Blocks for the redirects.
bool ScopeCookieHeader(QString &url, JsonNode &options);
