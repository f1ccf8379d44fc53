/*
 * Checks every addition against fixed rules before it reaches the engine; each check depends only
 * on its inputs, plus the local file system where onThisMachine is set. The link, name and option
 * checks (IsSendableLink, LinkProblem, IsPlainFileName, OptionProblem) are building blocks.
 * AdmitItem chains them for one item of a request, taking the request-wide options that
 * RequestOptions built. OptionsToAddAgain filters a download's existing options through the same
 * OptionProblem rules. Refusals are translated user-facing strings, empty when the input passes.
 */
#include "service/wayin/DoorRules.h"

#include "service/wayin/AgainSource.h"
#include "sys/BrowserItem.h"
#include "sys/Items.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

// Line and paragraph separators too: a header value must stay one line.
bool hasControl(const QString &text)
{
    // Works per UTF-16 unit: below 0x20 catches tab, CR and LF among the C0 controls, and 0x7f to
    // 0x9f catches DEL and the C1 controls. An empty text has none.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

bool matches(const QString &text, const char *pattern)
{
    // Compiles the pattern on every call. hasMatch accepts a match anywhere in the text, so
    // callers anchor their patterns with ^ and $.
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

bool integerIn(const QString &text, qint64 min, qint64 max)
{
    // At most nine digits keeps toLongLong far from overflow, and refuses signs, spaces and an
    // empty text before the range is tested; "064" passes as 64.
    if (!matches(text, R"(^\d{1,9}$)"))
        return false;
    const qint64 v = text.toLongLong();
    return v >= min && v <= max;
}

bool isBoolean(const QString &text)
{
    return text == QLatin1String("true") || text == QLatin1String("false");
}

const QStringList &AddOptions()
{
    // The allow-list behind IsAddOption, compared case-sensitively. Any engine option not named
    // here, gid among them, is refused by OptionProblem.
    static const QStringList names{
        QStringLiteral("dir"),
        QStringLiteral("out"),
        QStringLiteral("split"),
        QStringLiteral("max-connection-per-server"),
        QStringLiteral("min-split-size"),
        QStringLiteral("user-agent"),
        QStringLiteral("referer"),
        QStringLiteral("header"),
        QStringLiteral("http-user"),
        QStringLiteral("ftp-user"),
        QStringLiteral("http-passwd"),
        QStringLiteral("ftp-passwd"),
        QStringLiteral("all-proxy"),
        QStringLiteral("checksum"),
        QStringLiteral("max-download-limit"),
        QStringLiteral("max-upload-limit"),
        QStringLiteral("max-tries"),
        QStringLiteral("seed-ratio"),
        QStringLiteral("seed-time"),
        QStringLiteral("select-file"),
        QStringLiteral("pause"),
        QStringLiteral("pause-metadata"),
        QStringLiteral("continue"),
        QStringLiteral("force-save"),
        QStringLiteral("check-integrity"),
        QStringLiteral("bt-tracker"),
    };
    return names;
}

// The part of path that exists followed through its links, the rest as written.
QString resolved(const QString &path)
{
    QString existing = path;
    QString rest;
    // Walks up one component at a time until an existing ancestor is found, collecting the
    // stripped tail in rest. For "/a/b/c" where only "/a" exists, rest becomes "/b/c" and existing
    // becomes "/a".
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        // A relative path with no existing ancestor has nothing to resolve against, so it comes
        // back unchanged.
        if (slash < 0)
            return path;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    // Stripping the last component of "/x" leaves an empty existing, which stands for the root.
    // canonicalFilePath follows links, so if "/a" links to "/real/a" the example gives
    // "/real/a/b/c"; cleanPath also folds the "//" that "/" plus a tail would make.
    const QString canonical =
        QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    // canonicalFilePath returns empty when it cannot resolve the path, and then the input is kept
    // as written.
    return canonical.isEmpty() ? path : QDir::cleanPath(canonical + rest);
}

} // namespace

// Other_Format is the category of invisible characters such as zero-width spaces and direction
// marks, so a sendable link cannot look different from what the engine is sent.
bool IsSendableLink(const QString &text)
{
    if (!IsAddableLink(text) || hasControl(text))
        return false;
    for (const QChar c : text)
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') ||
            c == QLatin1Char('`') || c.category() == QChar::Other_Format)
            return false;
    return true;
}

QString LinkProblem(const QString &text)
{
    // Runs the same tests as IsSendableLink in the same order, so the result is empty exactly when
    // that function returns true; the branches only choose the wording.
    if (!IsAddableLink(text)) {
        static const QRegularExpression schemePattern(
            QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]{0,15}):"));
        const QString scheme = schemePattern.match(text).captured(1).toLower();
        static const QStringList ours{QStringLiteral("http"), QStringLiteral("https"),
                                      QStringLiteral("ftp"), QStringLiteral("sftp"),
                                      QStringLiteral("magnet")};
        if (scheme == QLatin1String("file"))
            return QCoreApplication::translate(
                "DoorRules",
                "这是本机文件的地址，不是下载链接；种子或 Metalink 文件请作为文件添加");
        // A scheme the program handles that IsAddableLink still refused means the rest of the link
        // is at fault, so the link is called incomplete rather than foreign.
        if (ours.contains(scheme))
            return QCoreApplication::translate("DoorRules", "链接不完整");
        if (!scheme.isEmpty())
            return QCoreApplication::translate(
                       "DoorRules", "不能下载“%1:”链接，只能下载 http、https、ftp、sftp 和磁力链接")
                .arg(scheme);
        return QCoreApplication::translate("DoorRules",
                                           "不是链接，只能下载 http、https、ftp、sftp 和磁力链接");
    }
    if (hasControl(text))
        return QCoreApplication::translate("DoorRules", "链接中有控制字符");
    // Reports the first offending character, scanning left to right; a space gets the hint to
    // write %20.
    for (const QChar c : text) {
        if (c.isSpace())
            return QCoreApplication::translate("DoorRules", "链接中有空格（空格应写作 %20）");
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('`'))
            return QCoreApplication::translate("DoorRules", "链接中有引号");
        if (c.category() == QChar::Other_Format)
            return QCoreApplication::translate("DoorRules", "链接中有看不见的格式字符");
    }
    return QString();
}

QString NumberedFileName(const QString &name, int n)
{
    // Two suffix forms: ".tar." with a 1–4 character compressor, kept whole, or one dot and 1–16
    // characters without dots or white space. Anything else at the end counts as no suffix, so
    // "x.my notes" becomes "x.my notes (1)".
    static const QRegularExpression suffix(
        QStringLiteral("(\\.tar\\.[A-Za-z0-9]{1,4}|\\.[^.\\s]{1,16})$"));
    const QRegularExpressionMatch match = suffix.match(name);
    // A leading dot is no suffix: ".config" is all name.
    const qsizetype cut =
        match.hasMatch() && match.capturedStart() > 0 ? match.capturedStart() : name.size();
    // For "a.b.iso" with n 3, only ".iso" matches, since the short form cannot contain a dot,
    // giving "a.b (3).iso"; "b.tar.gz" with n 2 cuts at 1, giving "b (2).tar.gz".
    return name.left(cut) + QStringLiteral(" (%1)").arg(n) + name.mid(cut);
}

bool IsPlainFileName(const QString &name)
{
    // The separator, dot and space rules come from SafeOutputName: a name is plain only when that
    // function returns it unchanged. The 255 limit counts UTF-8 bytes, so 85 three-byte CJK
    // characters fit but 86 do not.
    return !name.isEmpty() && SafeOutputName(name) == name && !hasControl(name) &&
           name.toUtf8().size() <= 255;
}

bool IsInsideFolder(const QString &folder, const QString &base, bool onThisMachine)
{
    // Both paths must be absolute; a relative path, or a folder with a control character, is never
    // inside, even when it equals base.
    if (!folder.startsWith(QLatin1Char('/')) || !base.startsWith(QLatin1Char('/')) ||
        hasControl(folder))
        return false;
    QString inner = QDir::cleanPath(folder);
    QString outer = QDir::cleanPath(base);
    // Links are followed only on this machine; for a remote engine the comparison is textual after
    // cleanPath.
    if (onThisMachine) {
        inner = resolved(inner);
        outer = resolved(outer);
    }
    // The root contains every absolute path, and appending "/" to it would give "//", which no
    // cleaned path starts with.
    if (outer == QLatin1String("/"))
        return true;
    // The appended separator keeps siblings apart: "/home/u/Downloads2" does not lie in
    // "/home/u/Downloads".
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

bool IsAddOption(const QString &name)
{
    return AddOptions().contains(name);
}

QStringList HeaderLines(const JsonNode &value)
{
    QStringList lines;
    // Splits on LF and drops one CR at each line's end, so both LF and CRLF joins work. Lines
    // blank after trimming are skipped, but the lines kept are not trimmed.
    const auto take = [&lines](const QString &text) {
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                lines << line;
        }
    };
    // Each array element may itself hold several lines; the result is one flat list.
    if (value.isArray()) {
        for (int i = 0; i < value.count(); ++i)
            take(value.at(i).text());
    } else {
        take(value.text());
    }
    return lines;
}

QString OptionProblem(const QString &name, const JsonNode &value)
{
    // Wraps a reason with the option's name, so every refusal below names its option.
    const auto bad = [&name](const QString &why) {
        return QCoreApplication::translate("DoorRules", "选项“%1”：%2").arg(name, why);
    };
    if (!IsAddOption(name))
        return QCoreApplication::translate("DoorRules", "不接受选项“%1”").arg(name.left(60));
    if (name == QLatin1String("header")) {
        if (value.isObject())
            return bad(QCoreApplication::translate("DoorRules", "格式错误"));
        // Array elements are checked for control characters before HeaderLines splits them, so a
        // line break inside one element is refused instead of becoming a second header. In a
        // single text, line breaks are taken as the separators.
        if (value.isArray())
            for (int i = 0; i < value.count(); ++i)
                if (hasControl(value.at(i).text()))
                    return bad(QCoreApplication::translate("DoorRules", "含有控制字符"));
        for (const QString &line : HeaderLines(value)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // colon <= 0 refuses a line with no colon or one that starts with it. The name before
            // the colon must be an HTTP token, so "X-Id: 1" passes and "X Id: 1" does not.
            if (colon <= 0 || !matches(line.left(colon).trimmed(), R"(^[!#$%&'*+.^_`|~0-9A-Za-z-]+$)"))
                return bad(QCoreApplication::translate("DoorRules", "每行应为“名称: 值”"));
        }
        return QString();
    }
    // Every other option takes one scalar value, read as text.
    if (value.isArray() || value.isObject())
        return bad(QCoreApplication::translate("DoorRules", "格式错误"));
    const QString text = value.text();
    if (hasControl(text))
        return bad(QCoreApplication::translate("DoorRules", "含有控制字符"));
    // Only absoluteness is checked here; whether the folder is allowed is AdmitItem's folder rule.
    if (name == QLatin1String("dir"))
        return text.startsWith(QLatin1Char('/')) ? QString() : bad(QCoreApplication::translate("DoorRules", "应为完整的文件夹路径"));
    if (name == QLatin1String("out"))
        return IsPlainFileName(text) ? QString()
                                     : bad(QCoreApplication::translate("DoorRules", "只能是单纯的文件名，不能含有路径、“..”或隐藏字符"));
    if (name == QLatin1String("split"))
        return integerIn(text, 1, 64) ? QString() : bad(QCoreApplication::translate("DoorRules", "应为 1 到 64 之间的整数"));
    if (name == QLatin1String("max-connection-per-server"))
        return integerIn(text, 1, 16) ? QString() : bad(QCoreApplication::translate("DoorRules", "应为 1 到 16 之间的整数"));
    if (name == QLatin1String("max-tries"))
        return integerIn(text, 0, 100000) ? QString() : bad(QCoreApplication::translate("DoorRules", "应为整数"));
    // Up to 12 digits and an optional K or M; no fraction and no G.
    if (name == QLatin1String("min-split-size") || name == QLatin1String("max-download-limit") ||
        name == QLatin1String("max-upload-limit"))
        return matches(text, R"(^\d{1,12}[KkMm]?$)") ? QString() : bad(QCoreApplication::translate("DoorRules", "应为整数，可带单位 K 或 M"));
    if (name == QLatin1String("seed-ratio") || name == QLatin1String("seed-time"))
        return matches(text, R"(^\d{1,9}(\.\d{1,6})?$)") ? QString() : bad(QCoreApplication::translate("DoorRules", "应为数字"));
    // Comma-separated indexes or ranges such as "1,3-5", with no spaces.
    if (name == QLatin1String("select-file"))
        return matches(text, R"(^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$)") ? QString()
                                                                        : bad(QCoreApplication::translate("DoorRules", "应为文件序号"));
    if (name == QLatin1String("pause") || name == QLatin1String("pause-metadata") ||
        name == QLatin1String("continue") || name == QLatin1String("force-save") ||
        name == QLatin1String("check-integrity"))
        return isBoolean(text) ? QString() : bad(QCoreApplication::translate("DoorRules", "应为 true 或 false"));
    // Only a known type and hex after "=" are required here; the digest's length is not checked.
    if (name == QLatin1String("checksum"))
        return matches(text, R"(^(md5|sha-1|sha-224|sha-256|sha-384|sha-512)=[0-9a-fA-F]+$)")
                   ? QString()
                   : bad(QCoreApplication::translate("DoorRules", "应为“类型=十六进制值”"));
    // "*" is accepted as it stands; anything else must parse strictly as an http or https URL with
    // a host.
    if (name == QLatin1String("referer")) {
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        return text == QLatin1String("*") ||
                       (url.isValid() && !url.host().isEmpty() &&
                        (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                   ? QString()
                   : bad(QCoreApplication::translate("DoorRules", "应为 http 或 https 网址"));
    }
    if (name == QLatin1String("all-proxy")) {
        if (text.isEmpty())
            return QString();
        const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("http://") + text,
                       QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        return url.isValid() && !url.host().isEmpty() &&
                       (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                        scheme == QLatin1String("ftp"))
                   ? QString()
                   : bad(QCoreApplication::translate("DoorRules", "应为“主机:端口”"));
    }
    // Only white space is refused, so a list of trackers must be one text without spaces.
    if (name == QLatin1String("bt-tracker"))
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })
                   ? bad(QCoreApplication::translate("DoorRules", "不能含有空白"))
                   : QString();
    // user-agent, the logins: any one line.
    return QString();
}

JsonNode OptionsToAddAgain(const JsonNode &own, const JsonNode *global)
{
    JsonNode again;
    again.setObject();
    for (int i = 0; i < own.count(); ++i) {
        const JsonNode &option = own.at(i);
        const QString name = option.name();
        // pause and continue describe the earlier run, not the download; gid is dropped by the
        // allow-list.
        if (!IsAddOption(name) || name == QLatin1String("pause") ||
            name == QLatin1String("continue"))
            continue;
        const JsonNode *same = global ? global->find(name) : nullptr;
        // A value that the engine's global options already give is left out, compared as text. dir
        // is the exception and is always kept, so the download goes back to its own folder.
        if (name != QLatin1String("dir") && same && same->text() == option.text())
            continue;
        // The engine reports header as one text joined by line breaks. It is re-split into an
        // array, the form whose elements OptionProblem checks one by one. The whole option is
        // dropped if there are no lines, if any line has a control character, or if the rebuilt
        // array is refused.
        if (name == QLatin1String("header")) {
            const QStringList lines = HeaderLines(option);
            if (lines.isEmpty() || std::any_of(lines.begin(), lines.end(), hasControl))
                continue;
            JsonNode &array = again.add(name);
            array.setArray();
            for (const QString &line : lines)
                array.appendString(line);
            if (!OptionProblem(name, array).isEmpty())
                again.remove(name);
            continue;
        }
        // A value the door would refuse (set by another client, or before
        // the door checked it) stays behind rather than keep the download out.
        if (option.isArray() || option.isObject() || !OptionProblem(name, option).isEmpty())
            continue;
        again.addCopy(option);
    }
    return again;
}

bool IsOwnPartialFile(const QString &path, qint64 completedLength, bool onThisMachine)
{
    // An empty path, or one with a control character, is never treated as the download's own.
    if (path.isEmpty() || hasControl(path))
        return false;
    // Bytes counted by the engine settle it, on any machine.
    if (completedLength > 0)
        return true;
    // With nothing counted yet, only the control file beside the path, checkable only locally,
    // shows that the engine wrote it.
    return onThisMachine && QFileInfo(path + QStringLiteral(".aria2")).isFile();
}

JsonNode RequestOptions(const AddRequest &request, const DoorContext &context)
{
    JsonNode options;
    options.setObject();
    // With a door folder, the request's own dir is dropped and the door's folder is put in its
    // place. Without one, the request's dir, if any, stays and is judged by AdmitItem's folder
    // rule.
    for (int i = 0; i < request.options.count(); ++i)
        if (!context.folder || request.options.at(i).name() != QLatin1String("dir"))
            options.addCopy(request.options.at(i));
    if (context.folder)
        options.addString(QStringLiteral("dir"), *context.folder);
    return options;
}

QString AdmitItem(const AddRequest &request, size_t index, const JsonNode &requestOptions,
                  const DoorContext &context, AdmittedItem &a)
{
    a.index = index;
    // a gets index, item and folder before any rule runs, so it is partly filled even when a
    // refusal is returned; use it only on an empty result.
    a.item = request.items[index];
    a.folder = context.folder.value_or(QString());
    AddRequest::Item &item = a.item;
    // The source rule.
    if (item.kind == AddRequest::Kind::Link) {
        // Links must pass LinkProblem; mirrors need only the yes/no test, and a refusal quotes the
        // first 200 characters of the mirror.
        if (const QString problem = LinkProblem(item.source); !problem.isEmpty())
            return QCoreApplication::translate("DoorRules", "不是可以下载的链接：%1").arg(problem);
        for (const QString &mirror : item.mirrors)
            if (!IsSendableLink(mirror))
                return QCoreApplication::translate("DoorRules", "镜像不是可以下载的链接：%1").arg(mirror.left(200));
    } else if (!(item.from == AddRequest::Item::From::User && QFileInfo(item.source).isFile()) &&
               !IsOwnTorrentCopy(item.source, context.torrentFolder)) {
        // A file is accepted only when the user picked it and it exists as a regular file, or when
        // it is one of the program's own copies in torrentFolder.
        return QCoreApplication::translate("DoorRules", "只上传用户自己选择的种子或 Metalink 文件，不上传别处给出的本地路径");
    }
    // Request-wide options come first, then the item's own options are set over them by name, so
    // the item's value wins.
    a.options.assign(requestOptions);
    for (int i = 0; i < item.options.count(); ++i)
        a.options.child(item.options.at(i).name()).assign(item.options.at(i));
    // The folder rule.
    const JsonNode *ownFolder = item.options.find(QStringLiteral("dir"));
    if (!ownFolder && !context.folder)
        ownFolder = requestOptions.find(QStringLiteral("dir"));
    if (ownFolder) {
        const QString named = ownFolder->text();
        // Without a door folder nothing counts as inside, so the named folder then needs
        // FolderFrom::Own or a confirmed folder.
        const bool inside =
            context.folder && IsInsideFolder(named, *context.folder, context.onThisMachine);
        // Confirmed folders match after cleanPath only, with no links followed, so "/data/x/"
        // confirms "/data/x".
        const bool confirmed =
            std::any_of(request.confirmedFolders.begin(), request.confirmedFolders.end(),
                        [&named](const QString &folder) {
                            return QDir::cleanPath(folder) == QDir::cleanPath(named);
                        });
        if (request.folderFrom != AddRequest::FolderFrom::Own && !inside && !confirmed)
            return QCoreApplication::translate("DoorRules", "文件夹“%1”不在下载文件夹中").arg(named.left(200));
        a.folder = named;
    } else if (context.sort) {
        context.sort(item, a.options, a.folder);
    }
    // "continue" takes over a file that is there: only the download's own.
    if (a.options.valueText(QStringLiteral("continue")) == QLatin1String("true")) {
        const QString &own = item.ownPartialFile;
        const QFileInfo file(own);
        if (!own.isEmpty() && IsPlainFileName(file.fileName()) &&
            (!context.onThisMachine || file.exists() ||
             QFileInfo::exists(own + QStringLiteral(".aria2")))) {
            a.folder = file.path();
            a.options.child(QStringLiteral("dir")).setString(a.folder);
            a.options.child(QStringLiteral("out")).setString(file.fileName());
        } else {
            a.options.remove(QStringLiteral("continue"));
        }
    }
    // The name rule and the options' allow-list with their values.
    for (int i = 0; i < a.options.count(); ++i) {
        const QString problem = OptionProblem(a.options.at(i).name(), a.options.at(i));
        if (!problem.isEmpty())
            return problem;
    }
    // gid goes in only after the allow-list loop, which would refuse it; it must be exactly 16
    // lowercase hex digits.
    if (!item.gid.isEmpty()) {
        if (!matches(item.gid, "^[0-9a-f]{16}$"))
            return QCoreApplication::translate("DoorRules", "下载编号无效");
        a.options.child(QStringLiteral("gid")).setString(item.gid);
    }
    return QString();
}

QString RefusedItemName(const AddRequest::Item &item)
{
    // A file is named without its folder.
    if (item.kind != AddRequest::Kind::Link)
        return QFileInfo(item.source).fileName();
    const QUrl url(item.source);
    // Text that does not parse, or parses without a host, is shown raw but cut to 80 characters.
    if (!url.isValid() || url.host().isEmpty())
        return item.source.left(80);
    // Query, fragment and user info are removed because they can carry tokens or passwords.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
        .toString()
        .left(200);
}

bool IsPageLink(const QString &text)
{
    // Links over 8192 characters are refused outright. The strict parse then requires http or
    // https with a host, which is narrower than sendable, since sendable also takes ftp, sftp and
    // magnet.
    if (!IsSendableLink(text) || text.size() > 8192)
        return false;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
