#include "service/wayin/DoorRules.h"

#include "sys/BrowserItem.h"
#include "sys/Items.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DoorRules", text);
}

// Line and paragraph separators too: a header value must stay one line.
bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

bool matches(const QString &text, const char *pattern)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

bool integerIn(const QString &text, qint64 min, qint64 max)
{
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
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return path;
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    const QString canonical =
        QFileInfo(existing.isEmpty() ? QStringLiteral("/") : existing).canonicalFilePath();
    return canonical.isEmpty() ? path : QDir::cleanPath(canonical + rest);
}

} // namespace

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

bool IsPlainFileName(const QString &name)
{
    return !name.isEmpty() && SafeOutputName(name) == name && !hasControl(name) &&
           name.toUtf8().size() <= 255;
}

bool IsInsideFolder(const QString &folder, const QString &base, bool onThisMachine)
{
    if (!folder.startsWith(QLatin1Char('/')) || !base.startsWith(QLatin1Char('/')) ||
        hasControl(folder))
        return false;
    QString inner = QDir::cleanPath(folder);
    QString outer = QDir::cleanPath(base);
    if (onThisMachine) {
        inner = resolved(inner);
        outer = resolved(outer);
    }
    if (outer == QLatin1String("/"))
        return true;
    return inner == outer || inner.startsWith(outer + QLatin1Char('/'));
}

bool IsAddOption(const QString &name)
{
    return AddOptions().contains(name);
}

QStringList HeaderLines(const JsonNode &value)
{
    QStringList lines;
    const auto take = [&lines](const QString &text) {
        for (QString line : text.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!line.trimmed().isEmpty())
                lines << line;
        }
    };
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
    const auto bad = [&name](const QString &why) {
        return tr("选项“%1”：%2").arg(name, why);
    };
    if (!IsAddOption(name))
        return tr("不接受选项“%1”").arg(name.left(60));
    if (name == QLatin1String("header")) {
        if (value.isObject())
            return bad(tr("格式错误"));
        if (value.isArray())
            for (int i = 0; i < value.count(); ++i)
                if (hasControl(value.at(i).text()))
                    return bad(tr("含有控制字符"));
        for (const QString &line : HeaderLines(value)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0 || !matches(line.left(colon).trimmed(), R"(^[!#$%&'*+.^_`|~0-9A-Za-z-]+$)"))
                return bad(tr("每行应为“名称: 值”"));
        }
        return QString();
    }
    if (value.isArray() || value.isObject())
        return bad(tr("格式错误"));
    const QString text = value.text();
    if (hasControl(text))
        return bad(tr("含有控制字符"));
    if (name == QLatin1String("dir"))
        return text.startsWith(QLatin1Char('/')) ? QString() : bad(tr("应为完整的文件夹路径"));
    if (name == QLatin1String("out"))
        return IsPlainFileName(text) ? QString()
                                     : bad(tr("只能是单纯的文件名，不能含有路径、“..”或隐藏字符"));
    if (name == QLatin1String("split"))
        return integerIn(text, 1, 64) ? QString() : bad(tr("应为 1 到 64 之间的整数"));
    if (name == QLatin1String("max-connection-per-server"))
        return integerIn(text, 1, 16) ? QString() : bad(tr("应为 1 到 16 之间的整数"));
    if (name == QLatin1String("max-tries"))
        return integerIn(text, 0, 100000) ? QString() : bad(tr("应为整数"));
    if (name == QLatin1String("min-split-size") || name == QLatin1String("max-download-limit") ||
        name == QLatin1String("max-upload-limit"))
        return matches(text, R"(^\d{1,12}[KkMm]?$)") ? QString() : bad(tr("应为整数，可带单位 K 或 M"));
    if (name == QLatin1String("seed-ratio") || name == QLatin1String("seed-time"))
        return matches(text, R"(^\d{1,9}(\.\d{1,6})?$)") ? QString() : bad(tr("应为数字"));
    if (name == QLatin1String("select-file"))
        return matches(text, R"(^[0-9]+(-[0-9]+)?(,[0-9]+(-[0-9]+)?)*$)") ? QString()
                                                                        : bad(tr("应为文件序号"));
    if (name == QLatin1String("pause") || name == QLatin1String("pause-metadata") ||
        name == QLatin1String("continue") || name == QLatin1String("force-save") ||
        name == QLatin1String("check-integrity"))
        return isBoolean(text) ? QString() : bad(tr("应为 true 或 false"));
    if (name == QLatin1String("checksum"))
        return matches(text, R"(^(md5|sha-1|sha-224|sha-256|sha-384|sha-512)=[0-9a-fA-F]+$)")
                   ? QString()
                   : bad(tr("应为“类型=十六进制值”"));
    if (name == QLatin1String("referer")) {
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        return text == QLatin1String("*") ||
                       (url.isValid() && !url.host().isEmpty() &&
                        (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                   ? QString()
                   : bad(tr("应为 http 或 https 网址"));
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
                   : bad(tr("应为“主机:端口”"));
    }
    if (name == QLatin1String("bt-tracker"))
        return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); })
                   ? bad(tr("不能含有空白"))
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
        if (!IsAddOption(name) || name == QLatin1String("pause") ||
            name == QLatin1String("continue"))
            continue;
        const JsonNode *same = global ? global->find(name) : nullptr;
        if (name != QLatin1String("dir") && same && same->text() == option.text())
            continue;
        if (name == QLatin1String("header")) {
            const QStringList lines = HeaderLines(option);
            if (lines.isEmpty() || std::any_of(lines.begin(), lines.end(), hasControl))
                continue;
            JsonNode &array = again.add(name);
            array.setArray();
            for (const QString &line : lines)
                array.appendString(line);
            continue;
        }
        if (option.isArray() || option.isObject() || hasControl(option.text()))
            continue;
        again.addCopy(option);
    }
    return again;
}

bool IsOwnPartialFile(const QString &path, qint64 completedLength, bool onThisMachine)
{
    if (path.isEmpty() || hasControl(path))
        return false;
    if (completedLength > 0)
        return true;
    return onThisMachine && QFileInfo(path + QStringLiteral(".aria2")).isFile();
}
