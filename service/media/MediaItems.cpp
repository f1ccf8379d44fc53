/*
 * Turns a resolved MediaInfo and one chosen option into download items. ItemsFor checks the option
 * index and CanFetch, then builds one link item for a single plain file, or two part items plus
 * the joined name and container when the option needs joining, and then one item for each
 * requested subtitle. Each item carries its output name under "out" and, when there are any, the
 * header lines from HeaderLinesFor. That function passes the format's headers through and filters
 * its cookies with cookiesFor, which sends a pair only when its Domain matches the format's host
 * or, lacking a Domain, when the format lies on the page's own host.
 */
#include "service/media/MediaItems.h"

#include <QCoreApplication>
#include <QUrl>

namespace media {

namespace {

// Suffix match on a dot boundary: host "a.b.org" matches ".B.org" (reduced to "b.org"), but
// "ab.org" does not, because the dot is required. The caller passes the host already lowercased.
bool domainMatches(const QString &host, QString domain)
{
    domain = domain.trimmed().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    // An empty domain left after trimming never matches, so a bare "Domain=" drops its pair.
    return !domain.isEmpty() && (host == domain || host.endsWith(QLatin1Char('.') + domain));
}

// "a=b; c=d" as a browser sends it, or Set-Cookie records with their
// attributes ("a=b; Domain=x; Path=/; Secure; c=d; Domain=y"): the pairs that
// may go to host.
QString cookiesFor(const QString &cookies, const QString &host, bool ownHost)
{
    static const QStringList attributes{"domain", "path", "expires", "max-age", "secure",
                                        "httponly", "samesite", "version", "comment"};
    QStringList sent;
    QString pending;
    bool named = false;
    // Sends the held pair when it may go to host: a null domain, meaning no Domain attribute was
    // seen, leaves the choice to ownHost.
    const auto flush = [&](const QString &domain) {
        if (!pending.isEmpty() && (domain.isNull() ? ownHost : domainMatches(host, domain)))
            sent << pending;
        pending.clear();
    };
    QString domain;
    // Attributes follow their pair, so each pair is held until the next pair or the end. For "a=b;
    // Domain=x; c=d", a=b is flushed with domain x when c=d arrives, and c=d is flushed at the end
    // with no domain.
    for (const QString &raw : cookies.split(QLatin1Char(';'))) {
        const QString part = raw.trimmed();
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (attributes.contains(key)) {
            if (key == QLatin1String("domain")) {
                named = true;
                domain = part.section(QLatin1Char('='), 1);
            }
            continue;
        }
        // A token without "=" that is not a known attribute is neither a pair nor an attribute and
        // is skipped.
        if (!part.contains(QLatin1Char('=')))
            continue;
        flush(named ? domain : QString());
        domain.clear();
        named = false;
        pending = part;
    }
    flush(named ? domain : QString());
    return sent.join(QStringLiteral("; "));
}

} // namespace

// Both indexes are bounds-checked first. A joined option needs both streams plain; otherwise the
// single stream is checked, video preferred. With both indexes at -1 the result is false.
bool CanFetch(const MediaInfo &info, const Option &option)
{
    const auto plain = [&info](int index) {
        return index >= 0 && index < int(info.formats.size()) &&
               info.formats[size_t(index)].transfer == Transfer::Plain;
    };
    if (option.needsJoin())
        return plain(option.video) && plain(option.audio);
    return plain(option.video >= 0 ? option.video : option.audio);
}

QStringList HeaderLinesFor(const Format &format, const QString &pageUrl)
{
    QStringList lines;
    for (const auto &[name, value] : format.headers)
        lines << name + QStringLiteral(": ") + value;
    if (!format.cookies.isEmpty()) {
        const QString host = QUrl(format.url).host().toLower();
        // A format URL without a host never counts as the page's own host.
        const bool ownHost = !host.isEmpty() && host == QUrl(pageUrl).host().toLower();
        const QString cookie = cookiesFor(format.cookies, host, ownHost);
        if (!cookie.isEmpty())
            lines << QStringLiteral("Cookie: ") + cookie;
    }
    return lines;
}

MediaItems ItemsFor(const MediaInfo &info, int option, const QStringList &subtitleLanguages)
{
    MediaItems out;
    // A bad index gives only an error and no items.
    if (option < 0 || option >= int(info.options.size())) {
        out.error = QCoreApplication::translate("MediaItems", "没有选择要下载的格式");
        return out;
    }
    const Option &chosen = info.options[size_t(option)];
    if (!CanFetch(info, chosen)) {
        out.error = QCoreApplication::translate("MediaItems", "这个格式需要分段下载，目前还不能下载");
        return out;
    }
    // The same index CanFetch just checked, so it is in range.
    const Format &format = info.formats[size_t(chosen.video >= 0 ? chosen.video : chosen.audio)];
    const QString name = MediaFileName(info.title, chosen.container);
    const auto item = [](const QString &url, const QString &out, const QStringList &headers) {
        AddRequest::Item item{AddRequest::Kind::Link, url};
        item.options.setObject();
        item.options.addString(QStringLiteral("out"), out);
        if (!headers.isEmpty()) {
            JsonNode &lines = item.options.add(QStringLiteral("header"));
            lines.setArray();
            for (const QString &line : headers)
                lines.appendString(line);
        }
        return item;
    };
    // Subtitles beside the file: "<title>.<language>.<ending>".
    const QString base = name.left(name.size() - chosen.container.size() - 1);
    if (chosen.needsJoin()) {
        // The parts beside the file they make: "<title>.f<format>.<ending>".
        for (const int index : {chosen.video, chosen.audio}) {
            const Format &part = info.formats[size_t(index)];
            out.items.push_back(item(part.url, MediaFileName(base + QStringLiteral(".f") + part.id, part.ext),
                                     HeaderLinesFor(part, info.pageUrl)));
        }
        out.joinedName = name;
        out.joinedContainer = chosen.container;
    } else {
        out.items.push_back(item(format.url, name, HeaderLinesFor(format, info.pageUrl)));
    }
    // Subtitles are added in info's order; languages not asked for are skipped.
    for (const Subtitle &subtitle : info.subtitles) {
        if (!subtitleLanguages.contains(subtitle.language))
            continue;
        const QString subtitleName =
            MediaFileName(base + QLatin1Char('.') + subtitle.language, subtitle.ext);
        // A fresh Format with only url and headers set, so the media format's cookies are not
        // copied and no Cookie line is sent for subtitles.
        Format plain;
        plain.url = subtitle.url;
        plain.headers = format.headers;
        out.items.push_back(item(subtitle.url, subtitleName, HeaderLinesFor(plain, info.pageUrl)));
    }
    return out;
}

} // namespace media
