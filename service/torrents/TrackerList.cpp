/*
 * Checks and keeps the tracker lists the user subscribes to. isHostUrl is the one address test;
 * IsTrackerUrl and IsSubscriptionUrl narrow it by scheme. CheckTrackerLists splits list bodies
 * into entries, trims them, keeps only tracker addresses, drops repeats and caps the count.
 * MergeTrackerCopies sends each list's own copy back through that check to build the list in use,
 * and SaveTrackers and LoadTrackers write and read it as JSON in the program folder. Loading
 * checks every address again, so a file edited by hand yields no more than a fetch could have.
 */
#include "service/torrents/TrackerList.h"

#include "sys/BrowserItem.h"
#include "sys/Json.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace {

// Spaces and the format characters (direction overrides, zero-width ones)
// that would make an address read otherwise than it is.
bool hasControlOrSpace(const QString &text)
{
    // Control characters are refused first; the lambda then adds every space and every format
    // character.
    if (!HasNoControlCharacters(text))
        return true;
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Format; });
}

// Shared by both address kinds: the entry must be non-empty, within MaxTrackerLength, free of
// hidden characters and of commas (the engine's option joins trackers with commas). It must also
// parse strictly, have a scheme from schemes (compared in lower case) and a host, and carry no
// user info. parsed is written only when the answer is true.
bool isHostUrl(const QString &text, const QStringList &schemes, QUrl *parsed)
{
    if (text.isEmpty() || text.size() > MaxTrackerLength || hasControlOrSpace(text) ||
        text.contains(QLatin1Char(',')))
        return false;
    // StrictMode makes a malformed address invalid instead of corrected, so isValid refuses it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()) || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return false;
    if (parsed)
        *parsed = url;
    return true;
}

} // namespace

bool IsTrackerUrl(const QString &entry)
{
    QUrl url;
    if (!isHostUrl(entry, {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("udp")},
                   &url))
        return false;
    // A udp tracker has no default port.
    return url.scheme().toLower() != QLatin1String("udp") || url.port() > 0;
}

bool IsSubscriptionUrl(const QString &url)
{
    // No udp here: a list is only fetched over http or https.
    return isHostUrl(url, {QStringLiteral("http"), QStringLiteral("https")}, nullptr);
}

// Blank lines and lines starting with '#' are skipped without being counted in dropped.
TrackerListCheck CheckTrackerLists(const QList<QByteArray> &bodies)
{
    TrackerListCheck check;
    QSet<QString> seen;
    // Static, so the pattern is built once; it splits on both newline and comma.
    static const QRegularExpression separators(QStringLiteral("[\\n,]"));
    for (const QByteArray &body : bodies) {
        const QString text = QString::fromUtf8(body);
        // entry is a copy, so trimming it leaves text alone. Only a trailing CR, space or tab and
        // a leading space or tab are removed; any other space left inside fails IsTrackerUrl and
        // is counted as dropped.
        for (QString entry : text.split(separators)) {
            // Line ends of any system; spaces around an entry are layout.
            while (!entry.isEmpty() &&
                   (entry.back() == QLatin1Char('\r') || entry.back() == QLatin1Char(' ') ||
                    entry.back() == QLatin1Char('\t')))
                entry.chop(1);
            while (!entry.isEmpty() &&
                   (entry.front() == QLatin1Char(' ') || entry.front() == QLatin1Char('\t')))
                entry.remove(0, 1);
            if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
                continue;
            if (!IsTrackerUrl(entry)) {
                ++check.dropped;
                continue;
            }
            // The same tracker written twice (case of the scheme and host).
            const QUrl url(entry, QUrl::StrictMode);
            // The key loses "." and ".." path segments and is lowercased as a whole, so two
            // entries differing only in case anywhere count as one; the first form written is the
            // one kept.
            const QString key = url.adjusted(QUrl::NormalizePathSegments).toString();
            // Repeats are caught before the cap, so a repeat past MaxTrackers adds nothing to
            // beyondCap.
            if (seen.contains(key.toLower()))
                continue;
            seen.insert(key.toLower());
            // Once MaxTrackers are kept, each later new address is only counted.
            if (check.trackers.size() >= MaxTrackers) {
                ++check.beyondCap;
                continue;
            }
            check.trackers << entry;
        }
    }
    return check;
}

// Linear search; the pointer stays valid only until copies is changed.
const TrackerCopy *StoredTrackers::copyOf(const QString &source) const
{
    for (const TrackerCopy &copy : copies)
        if (copy.source == source)
            return &copy;
    return nullptr;
}

// Each copy is joined back into lines and passed as its own body, so the merge gets the same
// checks, deduplication and cap; copies earlier in the list win both repeats and the capped
// places. fetchedAt becomes the newest copy's time, and stays invalid when copies is empty.
StoredTrackers MergeTrackerCopies(const QList<TrackerCopy> &copies, int *beyondCap)
{
    StoredTrackers merged;
    QList<QByteArray> bodies;
    for (const TrackerCopy &copy : copies) {
        bodies << copy.trackers.join(QLatin1Char('\n')).toUtf8();
        merged.sources << copy.source;
        if (!merged.fetchedAt.isValid() || copy.fetchedAt > merged.fetchedAt)
            merged.fetchedAt = copy.fetchedAt;
    }
    const TrackerListCheck check = CheckTrackerLists(bodies);
    merged.trackers = check.trackers;
    // The copies are kept whole, not capped, so each list keeps all of its trackers even when the
    // merged list is cut at MaxTrackers.
    merged.copies = copies;
    if (beyondCap)
        *beyondCap = check.beyondCap;
    return merged;
}

QString TrackersPath(const QString &programFolder)
{
    return programFolder + QStringLiteral("/Trackers.json");
}

// Writes "fetchedAt" in UTC ISO form, plus "sources", the merged "trackers" and a "lists" array
// with one object per copy. These are the keys LoadTrackers reads.
bool SaveTrackers(const QString &path, const StoredTrackers &stored, QString *error)
{
    JsonNode root;
    root.setObject();
    root.addString(QStringLiteral("fetchedAt"), stored.fetchedAt.toUTC().toString(Qt::ISODate));
    JsonNode &sources = root.add(QStringLiteral("sources"));
    sources.setArray();
    for (const QString &source : stored.sources)
        sources.addString(QString(), source);
    JsonNode &trackers = root.add(QStringLiteral("trackers"));
    trackers.setArray();
    for (const QString &tracker : stored.trackers)
        trackers.addString(QString(), tracker);
    JsonNode &copies = root.add(QStringLiteral("lists"));
    copies.setArray();
    for (const TrackerCopy &copy : stored.copies) {
        JsonNode &entry = copies.add(QString());
        entry.setObject();
        entry.addString(QStringLiteral("source"), copy.source);
        entry.addString(QStringLiteral("fetchedAt"), copy.fetchedAt.toUTC().toString(Qt::ISODate));
        JsonNode &list = entry.add(QStringLiteral("trackers"));
        list.setArray();
        for (const QString &tracker : copy.trackers)
            list.addString(QString(), tracker);
    }
    // QSaveFile writes beside the target and commit replaces it, so a failed write leaves the old
    // file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(root.toJson().toUtf8()) < 0 ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Made readable and writable by the owner only, after the commit.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

StoredTrackers LoadTrackers(const QString &path)
{
    StoredTrackers stored;
    QFile file(path);
    // Any failure below returns an empty StoredTrackers; a file over MaxTrackerListBytes is not
    // read at all.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxTrackerListBytes)
        return stored;
    JsonNode root;
    if (!root.parseBytes(file.readAll()) || !root.isObject())
        return stored;
    stored.fetchedAt =
        QDateTime::fromString(root.valueText(QStringLiteral("fetchedAt")), Qt::ISODate);
    // Sources that are not subscription addresses are left out.
    if (const JsonNode *sources = root.find(QStringLiteral("sources"));
        sources && sources->isArray())
        for (int i = 0; i < sources->count(); ++i)
            if (IsSubscriptionUrl(sources->at(i).text()))
                stored.sources << sources->at(i).text();
    // The kept trackers are turned back into lines so that CheckTrackerLists checks, deduplicates
    // and caps them again.
    QByteArray lines;
    if (const JsonNode *list = root.find(QStringLiteral("trackers")); list && list->isArray())
        for (int i = 0; i < list->count(); ++i)
            lines += list->at(i).text().toUtf8() + '\n';
    stored.trackers = CheckTrackerLists({lines}).trackers;
    if (const JsonNode *copies = root.find(QStringLiteral("lists")); copies && copies->isArray()) {
        for (int i = 0; i < copies->count(); ++i) {
            const JsonNode &entry = copies->at(i);
            TrackerCopy copy;
            copy.source = entry.valueText(QStringLiteral("source"));
            // A copy with a bad source, or with a source already taken, is skipped; copyOf
            // searches the copies read so far, so the first one wins.
            if (!IsSubscriptionUrl(copy.source) || stored.copyOf(copy.source))
                continue;
            copy.fetchedAt =
                QDateTime::fromString(entry.valueText(QStringLiteral("fetchedAt")), Qt::ISODate);
            QByteArray own;
            if (const JsonNode *list = entry.find(QStringLiteral("trackers"));
                list && list->isArray())
                for (int t = 0; t < list->count(); ++t)
                    own += list->at(t).text().toUtf8() + '\n';
            copy.trackers = CheckTrackerLists({own}).trackers;
            stored.copies << copy;
        }
    } else if (!stored.trackers.isEmpty()) {
        // Kept before each list had its own copy: every list it came from
        // holds the whole of it until that list is fetched again.
        for (const QString &source : std::as_const(stored.sources))
            stored.copies << TrackerCopy{source, stored.trackers, stored.fetchedAt};
    }
    return stored;
}
