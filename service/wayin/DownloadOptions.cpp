/*
 * Turns user-entered download fields into engine options, or into a single refusal that names the
 * field. check first tests every field for control characters, then each group in a fixed order,
 * building result.engine as it goes; the first failure clears engine, so a refusal never carries
 * part of the options. Some fields map to several engine options: user and password go to both the
 * http and ftp logins, and cookie joins the header array. carriesSecrets marks a result holding a
 * password, a cookie or an authorization header, while FieldName and Masked give a field's label
 * and a hidden form of a secret.
 */
#include "service/wayin/DownloadOptions.h"

#include "service/wayin/DoorRules.h"

#include "sys/Items.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <optional>

namespace {

// Translates in the DownloadOptions context, the one the QT_TRANSLATE_NOOP entries below are
// marked in.
QString tr(const char *text)
{
    return QCoreApplication::translate("DownloadOptions", text);
}

// The same test as the door's: C0 controls, DEL and C1 controls, and the line and paragraph
// separators.
bool hasControl(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

bool isNumber(const QString &text, double min, std::optional<double> max)
{
    static const QRegularExpression decimal(QStringLiteral(R"(^\d{1,9}(\.\d{1,6})?$)"));
    if (!decimal.match(text).hasMatch())
        return false;
    const double v = text.toDouble();
    return v >= min && (!max || v <= *max);
}

// Header names are HTTP tokens.
bool isToken(const QString &name)
{
    static const QRegularExpression token(QStringLiteral(R"(^[!#$%&'*+.^_`|~0-9A-Za-z-]+$)"));
    return token.match(name).hasMatch();
}

// The length in hex digits of each digest the engine checks.
int digestLength(const QString &type)
{
    // Hex digits are the digest's bits divided by four, so md5's 128 bits give 32. An unknown
    // type, or a known one in another case such as "SHA-256", gives 0.
    static const QList<QPair<QString, int>> lengths{
        {QStringLiteral("md5"), 32},     {QStringLiteral("sha-1"), 40},
        {QStringLiteral("sha-224"), 56}, {QStringLiteral("sha-256"), 64},
        {QStringLiteral("sha-384"), 96}, {QStringLiteral("sha-512"), 128}};
    for (const auto &[name, length] : lengths)
        if (name == type)
            return length;
    return 0;
}

} // namespace

QString DownloadOptions::FieldName(const char *key)
{
    // The labels are only marked here for extraction; tr translates them at lookup.
    static const QHash<QByteArray, const char *> names{
        {"out", QT_TRANSLATE_NOOP("DownloadOptions", "文件名")},
        {"split", QT_TRANSLATE_NOOP("DownloadOptions", "分段数")},
        {"connections", QT_TRANSLATE_NOOP("DownloadOptions", "每服务器连接数")},
        {"userAgent", QT_TRANSLATE_NOOP("DownloadOptions", "User-Agent")},
        {"referer", QT_TRANSLATE_NOOP("DownloadOptions", "来源页面（Referer）")},
        {"cookie", QT_TRANSLATE_NOOP("DownloadOptions", "Cookie")},
        {"headers", QT_TRANSLATE_NOOP("DownloadOptions", "附加请求头")},
        {"user", QT_TRANSLATE_NOOP("DownloadOptions", "用户名")},
        {"password", QT_TRANSLATE_NOOP("DownloadOptions", "密码")},
        {"proxy", QT_TRANSLATE_NOOP("DownloadOptions", "代理服务器")},
        {"checksum", QT_TRANSLATE_NOOP("DownloadOptions", "校验值")},
        {"mirrors", QT_TRANSLATE_NOOP("DownloadOptions", "镜像链接")},
        {"speedLimit", QT_TRANSLATE_NOOP("DownloadOptions", "限速")},
        {"seedRatio", QT_TRANSLATE_NOOP("DownloadOptions", "做种分享率")},
        {"seedTime", QT_TRANSLATE_NOOP("DownloadOptions", "做种时间")},
    };
    // An unknown key falls back to itself and is still passed through tr, so it shows as the raw
    // key unless a translation exists.
    return tr(names.value(QByteArray(key), key));
}

QString DownloadOptions::Masked(const QString &secret)
{
    // Six asterisks whatever the length, so the mask does not reveal how long the secret is; an
    // empty secret stays empty to show that none is set.
    return secret.isEmpty() ? QString() : QStringLiteral("******");
}

bool DownloadOptions::empty() const
{
    // headers and mirrors are lists, so a list holding only blank lines still counts as set here,
    // although check skips such lines.
    return out.isEmpty() && split.isEmpty() && connections.isEmpty() && userAgent.isEmpty() &&
           referer.isEmpty() && cookie.isEmpty() && headers.isEmpty() && user.isEmpty() &&
           password.isEmpty() && proxy.isEmpty() && checksum.isEmpty() && mirrors.isEmpty() &&
           speedLimit.isEmpty() && !startPaused && seedRatio.isEmpty() && seedTime.isEmpty();
}

// linkCount and peerToPeer only gate out, the mirrors and the seeding fields; every other rule
// ignores them.
DownloadOptions::Checked DownloadOptions::check(int linkCount, bool peerToPeer) const
{
    Checked result;
    result.engine.setObject();
    // Every failure returns through fail, which records the field's label and message and empties
    // engine; the copy it returns is what check returns.
    auto fail = [&result](const char *key, const QString &why) {
        result.ok = false;
        result.field = FieldName(key);
        result.error = tr("“%1”：%2").arg(result.field, why);
        result.engine.clear();
        return result;
    };

    // No value with a control character reaches the engine, whatever the field.
    const QList<QPair<const char *, QString>> texts{{"out", out},
                                                    {"split", split},
                                                    {"connections", connections},
                                                    {"userAgent", userAgent},
                                                    {"referer", referer},
                                                    {"cookie", cookie},
                                                    {"user", user},
                                                    {"password", password},
                                                    {"proxy", proxy},
                                                    {"checksum", checksum},
                                                    {"speedLimit", speedLimit},
                                                    {"seedRatio", seedRatio},
                                                    {"seedTime", seedTime}};
    // The control test runs over every field before any other rule, so a pasted line break is
    // always reported as such; headers and mirrors are checked line by line.
    for (const auto &[key, value] : texts)
        if (hasControl(value))
            return fail(key, tr("含有控制字符（如换行、制表符），请删除后再试。"));
    for (const QString &line : headers)
        if (hasControl(line))
            return fail("headers", tr("含有控制字符（如换行、制表符），请删除后再试。"));
    for (const QString &link : mirrors)
        if (hasControl(link))
            return fail("mirrors", tr("含有控制字符（如换行、制表符），请删除后再试。"));

    if (!out.isEmpty()) {
        // One file name cannot apply to several links.
        if (linkCount != 1)
            return fail("out", tr("只有添加单个链接时才能指定文件名。"));
        // Separators, dot names and spaces at the ends get their own messages first; whatever
        // IsPlainFileName still refuses is reported as hidden or reordering characters.
        if (out.contains(QLatin1Char('/')) || out.contains(QLatin1Char('\\')) ||
            out == QLatin1String(".") || out == QLatin1String(".."))
            return fail("out", tr("只能是文件名，不能包含路径或“/”“\\”。"));
        if (out.trimmed() != out || out.startsWith(QLatin1Char('.')))
            return fail("out", tr("不能以空格或“.”开头，也不能以空格结尾。"));
        if (!IsPlainFileName(out))
            return fail("out", tr("含有会隐藏或颠倒文字顺序的字符（如方向控制符、零宽字符），"
                                  "请删除后再试。"));
        result.engine.addString(QStringLiteral("out"), out);
    }
    if (!split.isEmpty()) {
        // isNumber allows decimals, so a dot is refused separately: "2.0" fails, "08" passes.
        if (!isNumber(split, 1, 64) || split.contains(QLatin1Char('.')))
            return fail("split", tr("应为 1 到 64 之间的整数。"));
        result.engine.addString(QStringLiteral("split"), split);
    }
    if (!connections.isEmpty()) {
        if (!isNumber(connections, 1, 16) || connections.contains(QLatin1Char('.')))
            return fail("connections", tr("应为 1 到 16 之间的整数。"));
        result.engine.addString(QStringLiteral("max-connection-per-server"), connections);
    }

    // Headers are rebuilt as "Name: value" with both sides trimmed, so " X-A :  1 " becomes "X-A:
    // 1"; blank lines are skipped.
    QStringList headerLines;
    for (const QString &line : headers) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0 || !isToken(line.left(colon).trimmed()))
            return fail("headers",
                        tr("每行应为“名称: 值”，名称只能含字母、数字和“-”：%1").arg(line));
        const QString name = line.left(colon).trimmed();
        headerLines << name + QStringLiteral(": ") + line.mid(colon + 1).trimmed();
        // Header names are compared case-insensitively; a header carrying credentials marks the
        // result as holding secrets.
        if (name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0)
            result.carriesSecrets = true;
    }
    if (!cookie.isEmpty()) {
        // Only the shape is checked: each ";"-separated pair needs a non-blank name before "=".
        // "a=1; b=2" passes; "=x" and "flag" fail. The whole field then goes as one Cookie header
        // after the user's headers.
        for (const QString &pair : cookie.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq <= 0 || pair.left(eq).trimmed().isEmpty())
                return fail("cookie",
                            tr("应为“名称=值”，多个之间用“;”隔开：%1").arg(pair.trimmed()));
        }
        headerLines << QStringLiteral("Cookie: ") + cookie.trimmed();
        result.carriesSecrets = true;
    }
    // With no lines, no header option is added at all, rather than an empty array.
    if (!headerLines.isEmpty()) {
        JsonNode &array = result.engine.add(QStringLiteral("header"));
        array.setArray();
        for (const QString &line : headerLines)
            array.appendString(line);
    }
    if (!userAgent.isEmpty())
        result.engine.addString(QStringLiteral("user-agent"), userAgent);
    if (!referer.isEmpty()) {
        const QUrl url(referer, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // Same rule as the door's OptionProblem for referer, so a referer accepted here is
        // accepted there.
        if (referer != QLatin1String("*") &&
            (!url.isValid() || url.host().isEmpty() ||
             (scheme != QLatin1String("http") && scheme != QLatin1String("https"))))
            return fail("referer", tr("应为以 http:// 或 https:// 开头的网址。"));
        result.engine.addString(QStringLiteral("referer"), referer);
    }

    // A password alone has no login to go with.
    if (!password.isEmpty() && user.isEmpty())
        return fail("user", tr("填写了密码，也请填写用户名。"));
    if (!user.isEmpty()) {
        // In URL user info ":" separates user from password, so a user name may not contain one.
        if (user.contains(QLatin1Char(':')))
            return fail("user", tr("不能包含“:”。"));
        // One login for both: the link's scheme decides which the engine uses.
        result.engine.addString(QStringLiteral("http-user"), user);
        result.engine.addString(QStringLiteral("ftp-user"), user);
        if (!password.isEmpty()) {
            result.engine.addString(QStringLiteral("http-passwd"), password);
            result.engine.addString(QStringLiteral("ftp-passwd"), password);
            result.carriesSecrets = true;
        }
    }

    if (!proxy.isEmpty()) {
        // Without a scheme the text is parsed as http, the same default as the door's all-proxy
        // rule.
        const bool schemed = proxy.contains(QStringLiteral("://"));
        const QUrl url(schemed ? proxy : QStringLiteral("http://") + proxy, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // Before QUrl, which takes a port beyond 65535 for a malformed address.
        static const QRegularExpression portPattern(QStringLiteral(R"(:(\d+)/?$)"));
        const QRegularExpressionMatch port = portPattern.match(proxy);
        if (port.hasMatch()) {
            // The port is read from the raw text. More than six digits count as 0, so a huge
            // number cannot overflow and is reported as out of range. "host:70000" fails here, and
            // "host:" with no digits is reported as an empty port.
            const qlonglong p = port.captured(1).size() > 6 ? 0 : port.captured(1).toLongLong();
            if (p < 1 || p > 65535)
                return fail("proxy", tr("端口 %1 超出范围（1–65535）。").arg(port.captured(1)));
        } else if (proxy.endsWith(QLatin1Char(':'))) {
            return fail("proxy", tr("端口为空。"));
        }
        // Only a bare host and port are accepted, optionally with a trailing "/"; any other path,
        // or a query, is refused.
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
             scheme != QLatin1String("ftp")) ||
            (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery())
            return fail("proxy", tr("应为“主机:端口”，可带 http://、https:// 或 ftp://。"));
        // A password in the proxy URL's user info marks the result as holding secrets.
        if (!url.password().isEmpty())
            result.carriesSecrets = true;
        result.engine.addString(QStringLiteral("all-proxy"), proxy);
    }

    if (!checksum.isEmpty()) {
        // With no "=", eq is -1 and length stays 0, so the form message is shown. A known type
        // then needs hex of exactly its length; sha-256 needs 64 digits, and "sha-256=" alone
        // fails the hex test.
        const qsizetype eq = checksum.indexOf(QLatin1Char('='));
        const QString type = checksum.left(eq);
        const QString digest = checksum.mid(eq + 1);
        const int length = eq > 0 ? digestLength(type) : 0;
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
        if (length == 0)
            return fail("checksum",
                        tr("应为“类型=十六进制值”，类型为 md5、sha-1、sha-224、sha-256、"
                           "sha-384 或 sha-512。"));
        if (!hex.match(digest).hasMatch())
            return fail("checksum", tr("“=”后应为十六进制数字（0-9、a-f）。"));
        if (digest.size() != length)
            return fail("checksum", tr("%1 的值应为 %2 位十六进制数字，现在是 %3 位。")
                                        .arg(type)
                                        .arg(length)
                                        .arg(digest.size()));
        result.engine.addString(QStringLiteral("checksum"), checksum);
    }

    QStringList mirrorLinks;
    // Mirror links are trimmed and blank ones dropped; they are only validated here and are not
    // put into engine.
    for (const QString &link : mirrors)
        if (!link.trimmed().isEmpty())
            mirrorLinks << link.trimmed();
    if (!mirrorLinks.isEmpty()) {
        // Mirrors need exactly one link that is not a torrent or magnet; a magnet mirror is
        // refused even though it is addable.
        if (linkCount != 1 || peerToPeer)
            return fail("mirrors", tr("只有添加单个 http/ftp 链接时才能填写镜像。"));
        for (const QString &link : mirrorLinks)
            if (!IsAddableLink(link) ||
                link.startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive))
                return fail("mirrors",
                            tr("不是可下载的 http、https、ftp 或 sftp 链接：%1").arg(link));
    }

    if (!speedLimit.isEmpty()) {
        // "500K", "2M" and "0" pass; decimals, G and more than nine digits do not.
        static const QRegularExpression rate(QStringLiteral(R"(^\d{1,9}[KkMm]?$)"));
        if (!rate.match(speedLimit).hasMatch())
            return fail("speedLimit", tr("应为整数，可带单位 K 或 M，如 500K、2M；0 为不限速。"));
        result.engine.addString(QStringLiteral("max-download-limit"), speedLimit);
    }
    if (startPaused)
        result.engine.addString(QStringLiteral("pause"), QStringLiteral("true"));

    if (!seedRatio.isEmpty() || !seedTime.isEmpty()) {
        // Seeding goals apply only to peer-to-peer downloads; when both fields are given, the
        // error names the ratio.
        if (!peerToPeer)
            return fail(seedRatio.isEmpty() ? "seedTime" : "seedRatio",
                        tr("只对种子和磁力链接有效。"));
    }
    if (!seedRatio.isEmpty()) {
        if (!isNumber(seedRatio, 0, 1000))
            return fail("seedRatio", tr("应为 0 到 1000 之间的数，如 1.5；0 为不限。"));
        result.engine.addString(QStringLiteral("seed-ratio"), seedRatio);
    }
    if (!seedTime.isEmpty()) {
        // 525600 minutes is one year.
        if (!isNumber(seedTime, 0, 525600))
            return fail("seedTime", tr("应为分钟数（0 到 525600），如 30。"));
        result.engine.addString(QStringLiteral("seed-time"), seedTime);
    }
    // A goal of its own: the torrent seeds once downloaded, is kept in the
    // engine's session while it does, and its files are checked and seeded
    // again after a restart.
    if (!seedRatio.isEmpty() || !seedTime.isEmpty()) {
        result.engine.addString(QStringLiteral("force-save"), QStringLiteral("true"));
        result.engine.addString(QStringLiteral("check-integrity"), QStringLiteral("true"));
    }
    return result;
}
