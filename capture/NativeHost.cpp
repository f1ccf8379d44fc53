#include "capture/NativeHost.h"

#include "service/wayin/DoorRules.h"
#include "service/wayin/CookieScope.h"
#include "sys/BrowserItem.h"
#include "sys/Json.h"

#include <QUrl>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

QByteArray okReply()
{
    return QByteArrayLiteral("{\"ok\":true}");
}

QByteArray errorReply(const QString &error)
{
    JsonNode reply;
    reply.setObject();
    reply.addBool(QStringLiteral("ok"), false);
    reply.addString(QStringLiteral("error"), error);
    return reply.toUtf8(JsonNode::Layout::Compact);
}

// Reads exactly size bytes; false at the end of input or on an error.
bool readExactly(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    size_t size = size_t(bytes.size());
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

// Reads and drops size bytes of a message too large to hold.
bool skip(int fd, quint32 size)
{
    char buffer[65536];
    while (size > 0) {
        const size_t part = std::min<size_t>(size, sizeof buffer);
        if (!readExactly(fd, buffer, part))
            return false;
        size -= quint32(part);
    }
    return true;
}

// An optional text member; false when it is there but not text.
bool optionalText(const JsonNode &message, const char *name, QString &value)
{
    const JsonNode *member = message.find(QLatin1String(name));
    if (!member || member->isNull())
        return true;
    if (!member->isString())
        return false;
    value = member->text();
    return true;
}

} // namespace

QByteArray NativeFrame(const QByteArray &message)
{
    const quint32 size = quint32(message.size());
    QByteArray frame(reinterpret_cast<const char *>(&size), sizeof size);
    return frame + message;
}

JsonNode DownloadItemFromMessage(const JsonNode &message, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return JsonNode();
    };
    const JsonNode *urlMember = message.find(QStringLiteral("url"));
    if (!urlMember || !urlMember->isString() || urlMember->text().trimmed().isEmpty())
        return fail(QStringLiteral("缺少链接 (url)"));
    QString filename, referrer, userAgent;
    if (!optionalText(message, "filename", filename) ||
        !optionalText(message, "referrer", referrer) ||
        !optionalText(message, "userAgent", userAgent))
        return fail(QStringLiteral("filename, referrer 和 userAgent 须为文本"));
    // The size the browser was told, when it knew one: a whole number of bytes.
    qint64 size = 0;
    if (const JsonNode *given = message.find(QStringLiteral("size"))) {
        bool whole = false;
        size = given->isNumber() ? given->text().toLongLong(&whole) : 0;
        if (!whole || size < 0 || size > (qint64(1) << 53))
            return fail(QStringLiteral("size 须为字节数"));
    }
    const QString link = urlMember->text().trimmed();
    // Each cookie with its scope, or "a=1; b=2" from an extension that
    // hands over no scope: those count as the link's host's own.
    std::vector<ScopedCookie> cookies;
    if (const JsonNode *given = message.find(QStringLiteral("cookies")))
        if (QString reason; !CookiesOfItemMember(*given, QUrl(link), cookies, &reason))
            return fail(reason);
    JsonNode item;
    item.setObject();
    item.addString(QStringLiteral("url"), link);
    // The browser's name may be a whole path: only its last part is a name.
    const QString name = filename.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    if (!name.isEmpty())
        item.addString(QStringLiteral("out"), name);
    JsonNode &headers = item.add(QStringLiteral("header"));
    headers.setArray();
    if (!referrer.isEmpty())
        headers.appendString(QStringLiteral("Referer: ") + referrer);
    if (!userAgent.isEmpty())
        headers.appendString(QStringLiteral("User-Agent: ") + userAgent);
    if (!cookies.empty())
        WriteCookies(cookies, item.add(QStringLiteral("cookies")));
    if (size > 0)
        item.addInt(QStringLiteral("size"), size);
    item.addString(QStringLiteral("from"), QStringLiteral("browser"));
    // The window checks the item again; checking here names the fault to
    // the browser before anything is started.
    QString url, reason;
    JsonNode options;
    options.setObject();
    if (!BrowserItemRequest(item, url, options, &reason))
        return fail(reason);
    return item;
}

QByteArray NativeHost::reply(const QByteArray &bytes)
{
    JsonNode message;
    if (!message.parseBytes(bytes) || !message.isObject())
        return errorReply(QStringLiteral("消息不是有效的 JSON 对象"));
    const QString type = message.valueText(QStringLiteral("type"));
    if (type == QLatin1String("ping")) {
        JsonNode reply;
        reply.setObject();
        reply.addBool(QStringLiteral("ok"), true);
        reply.addString(QStringLiteral("version"), QStringLiteral(VELMO2_VERSION));
        return reply.toUtf8(JsonNode::Layout::Compact);
    }
    if (type == QLatin1String("media")) {
        // A page whose video the user chooses in the window: only its link goes.
        const QString page = message.valueText(QStringLiteral("url")).trimmed();
        if (!IsPageLink(page))
            return errorReply(QStringLiteral("只能解析 http 或 https 网页链接"));
        JsonNode item;
        item.setObject();
        item.addString(QStringLiteral("media"), page);
        return deliver(item);
    }
    if (type != QLatin1String("download"))
        return errorReply(QStringLiteral("未知的消息类型: ") + type.left(40));
    QString error;
    const JsonNode item = DownloadItemFromMessage(message, &error);
    if (item.isNull())
        return errorReply(error);
    return deliver(item);
}

QByteArray NativeHost::deliver(const JsonNode &item)
{
    QString error;
    try {
        if (!m_deliver(item, &error))
            return errorReply(error);
    } catch (const std::exception &e) {
        return errorReply(QString::fromUtf8(e.what()));
    }
    return okReply();
}

void NativeHost::run(int inFd, int outFd)
{
    for (;;) {
        quint32 size = 0;
        if (!readExactly(inFd, reinterpret_cast<char *>(&size), sizeof size))
            return;
        QByteArray answer;
        if (size > MaxMessageBytes) {
            answer = errorReply(QStringLiteral("消息超过 1 MiB"));
            if (!writeAll(outFd, NativeFrame(answer)) || !skip(inFd, size))
                return;
            continue;
        }
        QByteArray message(qsizetype(size), '\0');
        if (!readExactly(inFd, message.data(), size))
            return; // the browser went away in the middle of a message
        if (!writeAll(outFd, NativeFrame(reply(message))))
            return;
    }
}
