/*
 * Category rules pair a name with extensions, hosts, a folder and default connection and speed
 * options. They are kept as JSON text in the settings store, and the built-in defaults stand in
 * when that text is unset or unreadable. A download is described as a Subject (host, file name,
 * magnet flag) built from a link or a torrent file. Match picks the first rule in order that fits,
 * and Decide turns it into a folder and engine options. FromJson normalises the rules, and Check
 * must pass before a read list replaces the caller's.
 */
#include "service/wayin/Categories.h"

#include "store/SettingsStore.h"
#include "service/torrents/DownloadFiles.h"
#include "service/wayin/DownloadOptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

const QString Categories::SettingName = QStringLiteral("CategoryRules");
const QString Categories::EnabledSettingName = QStringLiteral("CategoriesOn");

bool Categories::Enabled()
{
    // Only the exact text "1" turns categories on; unset or any other text is off.
    return ReadSetting(EnabledSettingName) == QLatin1String("1");
}

bool Categories::SetEnabled(bool on)
{
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    // Success means GetOrSet returned the very value asked for.
    return GetOrSet(EnabledSettingName, value) == value;
}

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Categories", text);
}

QStringList words(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString extensionOf(const QString &fileName)
{
    // The search starts at 1, so a leading dot does not begin an extension: ".bashrc" gives none,
    // "archive.tar.gz" gives "tar.gz".
    const QString name = fileName.section(QLatin1Char('/'), -1).toLower();
    // "archive.tar.gz" counts as "tar.gz" when a rule names that.
    const qsizetype dot = name.indexOf(QLatin1Char('.'), 1);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool extensionMatches(const QStringList &extensions, const QString &fileName)
{
    QString ext = extensionOf(fileName);
    // The longest suffix is tried first, then one part is dropped each round: "a.b.tar.gz" tries
    // "b.tar.gz", "tar.gz" and then "gz". The comparison is case-sensitive against lowercase rule
    // text.
    while (!ext.isEmpty()) {
        if (extensions.contains(ext))
            return true;
        const qsizetype dot = ext.indexOf(QLatin1Char('.'));
        ext = dot < 0 ? QString() : ext.mid(dot + 1);
    }
    return false;
}

bool hostMatches(const QStringList &hosts, const QString &host)
{
    const QString h = host.toLower();
    // A rule matches the host itself or any subdomain: "a.b" matches "x.a.b" but not "xa.b".
    return std::any_of(hosts.begin(), hosts.end(), [&h](const QString &rule) {
        const QString r = rule.toLower();
        return h == r || h.endsWith(QLatin1Char('.') + r);
    });
}

} // namespace

Categories::Rules Categories::Defaults()
{
    // Order matters, because Match takes the first rule that fits.
    return {
        {tr("视频"),
         words("mp4 mkv avi mov wmv flv webm m4v mpg mpeg ts rmvb 3gp"),
         {},
         {},
         {},
         {}},
        {tr("音乐"), words("mp3 flac wav aac ogg m4a wma ape opus"), {}, {}, {}, {}},
        {tr("图片"), words("jpg jpeg png gif bmp webp svg tif tiff heic ico"), {}, {}, {}, {}},
        {tr("文档"),
         words("pdf doc docx xls xlsx ppt pptx odt ods odp txt rtf epub mobi md csv"),
         {},
         {},
         {},
         {}},
        {tr("压缩包"),
         words("zip rar 7z tar gz tgz bz2 xz zst tar.gz tar.xz tar.bz2 tar.zst"),
         {},
         {},
         {},
         {}},
        {tr("程序"),
         words("deb rpm appimage flatpak exe msi apk dmg run sh iso img"),
         {},
         {},
         {},
         {}},
        {tr("种子"), words("torrent metalink meta4"), {}, {}, {}, {}},
        // Whatever no rule above took stays in the download folder itself.
        {tr("其他"), {}, {}, QStringLiteral("."), {}, {}},
    };
}

JsonNode Categories::ToJson(const Rules &rules)
{
    JsonNode list;
    list.setArray();
    // Extensions and hosts are stored as space-joined text, and every field is written as a
    // string.
    for (const CategoryRule &rule : rules) {
        JsonNode &r = list.append();
        r.setObject();
        r.addString(QStringLiteral("name"), rule.name);
        r.addString(QStringLiteral("extensions"), rule.extensions.join(QLatin1Char(' ')));
        r.addString(QStringLiteral("hosts"), rule.hosts.join(QLatin1Char(' ')));
        r.addString(QStringLiteral("folder"), rule.folder);
        r.addString(QStringLiteral("connections"), rule.connections);
        r.addString(QStringLiteral("speedLimit"), rule.speedLimit);
    }
    return list;
}

bool Categories::FromJson(const QString &text, Rules &rules)
{
    JsonNode list;
    // One element that is not an object refuses the whole list.
    if (!list.parse(text) || !list.isArray())
        return false;
    Rules read;
    for (int i = 0; i < list.count(); ++i) {
        const JsonNode &r = list.at(i);
        if (!r.isObject())
            return false;
        auto split = [&r](const char *name) {
            // Rule text is lowercased and split on whitespace, commas and semicolons, hosts
            // included.
            return r.valueText(QString::fromLatin1(name))
                .toLower()
                .split(QRegularExpression(QStringLiteral("[\\s,;]+")), Qt::SkipEmptyParts);
        };
        CategoryRule rule{r.valueText(QStringLiteral("name")).trimmed(),
                          split("extensions"),
                          split("hosts"),
                          r.valueText(QStringLiteral("folder")).trimmed(),
                          r.valueText(QStringLiteral("connections")).trimmed(),
                          r.valueText(QStringLiteral("speedLimit")).trimmed()};
        // Leading dots are stripped (".mp4" becomes "mp4"); a lone "." becomes empty and is
        // removed below.
        for (QString &ext : rule.extensions)
            while (ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
        rule.extensions.removeAll(QString());
        read.push_back(std::move(rule));
    }
    // The caller's rules change only when every read rule passes Check.
    if (!Check(read).isEmpty())
        return false;
    rules = std::move(read);
    return true;
}

QString Categories::Check(const Rules &rules)
{
    for (const CategoryRule &rule : rules) {
        // The first problem found is returned; an empty result means every rule passed.
        if (rule.name.isEmpty())
            return tr("有一条分类没有名称。");
        if (rule.name.contains(QLatin1Char('/')) || rule.name == QLatin1String(".") ||
            rule.name == QLatin1String(".."))
            return tr("分类名称“%1”不能含有“/”，也不能是“.”或“..”。").arg(rule.name);
        // The connections and speed limit are checked as download options, and the message's name
        // for "split" is replaced with the category wording.
        DownloadOptions defaults;
        defaults.split = rule.connections;
        defaults.speedLimit = rule.speedLimit;
        if (const auto checked = defaults.check(1, false); !checked.ok)
            return tr("分类“%1”的默认选项有误：%2")
                .arg(rule.name, QString(checked.error)
                                    .replace(DownloadOptions::FieldName("split"), tr("连接数")));
        const QString all =
            rule.name + rule.folder + rule.extensions.join(QString()) + rule.hosts.join(QString());
        // A character below 0x20 in the name, folder, extensions or hosts refuses the rule.
        if (std::any_of(all.begin(), all.end(), [](QChar c) { return c.unicode() < 0x20; }))
            return tr("分类“%1”含有控制字符。").arg(rule.name);
    }
    return QString();
}

Categories::Rules Categories::Load()
{
    Rules rules;
    const QString text = ReadSetting(SettingName);
    // A broken stored value falls back to the defaults without any message.
    if (text.isEmpty() || !FromJson(text, rules))
        return Defaults();
    return rules;
}

bool Categories::Save(const Rules &rules)
{
    const QString text = ToJson(rules).toJson(JsonNode::Layout::Compact);
    return GetOrSet(SettingName, text) == text;
}

Categories::Subject Categories::OfLink(const QString &link, const QString &givenName)
{
    Subject subject;
    const QUrl url(link);
    // The host is empty for a magnet link or a link without one.
    subject.host = url.host();
    // A given name wins, and then the magnet flag stays false even for a magnet link. Otherwise a
    // magnet link uses its "dn" value, and any other link uses its last path segment, decoded.
    if (!givenName.isEmpty()) {
        subject.fileName = givenName;
    } else if (url.scheme().compare(QLatin1String("magnet"), Qt::CaseInsensitive) == 0) {
        // The name a magnet link suggests, when it has one.
        subject.fileName = QUrlQuery(url).queryItemValue(QStringLiteral("dn"), QUrl::FullyDecoded);
        subject.magnet = true;
    } else {
        subject.fileName = url.fileName(QUrl::FullyDecoded);
    }
    return subject;
}

Categories::Subject Categories::OfTorrent(const QString &path)
{
    Subject subject;
    const TorrentContent content = ReadTorrentFile(path);
    // An unreadable torrent, or one without files, is judged by the torrent file's own name, so
    // "x.torrent" still fits a rule for "torrent".
    if (!content.ok || content.files.empty()) {
        subject.fileName = QFileInfo(path).fileName();
        return subject;
    }
    // The largest file says what the torrent is.
    const auto largest = std::max_element(
        content.files.begin(), content.files.end(),
        [](const DownloadFile &a, const DownloadFile &b) { return a.length < b.length; });
    subject.fileName = largest->path;
    return subject;
}

int Categories::Match(const Rules &rules, const Subject &subject)
{
    for (size_t i = 0; i < rules.size(); ++i) {
        const CategoryRule &rule = rules[i];
        // A catch-all rule ends the search where it stands, before any rules after it.
        if (rule.catchAll())
            return int(i);
        // An empty extension or host list sets no limit on that side. A magnet name with no
        // extension (or no "dn") fits a rule that lists "torrent".
        const bool byExtension = rule.extensions.isEmpty() ||
                                 extensionMatches(rule.extensions, subject.fileName) ||
                                 // A magnet link's files are not known: it is a torrent.
                                 (subject.magnet && extensionOf(subject.fileName).isEmpty() &&
                                  rule.extensions.contains(QLatin1String("torrent")));
        const bool byHost = rule.hosts.isEmpty() || hostMatches(rule.hosts, subject.host);
        if (byExtension && byHost)
            return int(i);
    }
    return -1;
}

QString Categories::FolderOf(const CategoryRule &rule, const QString &downloadFolder)
{
    // A folder of "." keeps the download folder, and an absolute folder is used cleaned as it is.
    // Otherwise the rule's folder, or else its name, goes under the download folder: "/d" with the
    // name "视频" gives "/d/视频", and "a/../b" gives "/d/b". An empty download folder stays empty.
    if (rule.folder == QLatin1String("."))
        return downloadFolder;
    if (!rule.folder.isEmpty() && QDir::isAbsolutePath(rule.folder))
        return QDir::cleanPath(rule.folder);
    const QString sub = rule.folder.isEmpty() ? rule.name : rule.folder;
    if (downloadFolder.isEmpty())
        return downloadFolder;
    return QDir::cleanPath(downloadFolder + QLatin1Char('/') + sub);
}

Categories::Decision Categories::Decide(const Rules &rules, const Subject &subject,
                                        const QString &downloadFolder)
{
    Decision decision;
    // Without a match, the download folder stays, the options are an empty object and no category
    // is set.
    decision.folder = downloadFolder;
    decision.options.setObject();
    const int at = Match(rules, subject);
    if (at < 0)
        return decision;
    const CategoryRule &rule = rules[size_t(at)];
    decision.category = rule.name;
    decision.folder = FolderOf(rule, downloadFolder);
    if (!rule.connections.isEmpty()) {
        // The connections value sets "split" as written and the per-server count capped at 16:
        // "32" gives 32 and 16.
        decision.options.addString(QStringLiteral("split"), rule.connections);
        decision.options.addString(QStringLiteral("max-connection-per-server"),
                                   QString::number(std::min(rule.connections.toInt(), 16)));
    }
    if (!rule.speedLimit.isEmpty())
        decision.options.addString(QStringLiteral("max-download-limit"), rule.speedLimit);
    return decision;
}
