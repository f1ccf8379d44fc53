/*
 * Checks download items sent by a browser and turns each into a link plus engine options, keeping
 * only known headers and a cleaned output name. BrowserItemRequest relies on IsAddableLink,
 * HasNoControlCharacters, usableHeader and SafeOutputName, and refuses the whole item at the first
 * bad part. LinksInText applies the same link checks to free text.
 */
#include "sys/BrowserItem.h"

#include "sys/Items.h"
#include "sys/Json.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    // Covers C0 controls, DEL and the C1 range 0x80–0x9f.
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
}

// "Name: value" with one of the browser headers and a clean value.
bool usableHeader(const QString &line)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // The colon must come after at least one character, so ": x" has no name and is refused.
    if (colon <= 0 || !HasNoControlCharacters(line))
        return false;
    // Names are trimmed and compared without regard to case, so "cookie : a=1" passes, while
    // "X-Token: y" is refused.
    return BrowserHeaderNames().contains(line.left(colon).trimmed(), Qt::CaseInsensitive);
}

} // namespace

const QStringList &BrowserHeaderNames()
{
    static const QStringList names{QStringLiteral("Referer"), QStringLiteral("Cookie"),
                                   QStringLiteral("User-Agent")};
    return names;
}

bool HasNoControlCharacters(const QString &text)
{
    return std::none_of(text.begin(), text.end(), isControl);
}

// Characters that change how a name reads without showing themselves: the
// format characters (direction overrides that turn "invoice\u202Efdp.exe"
// into "invoiceexe.pdf", zero-width spaces and joiners, the byte order mark)
// and the line and paragraph separators.
static bool isHiddenFormatCharacter(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString SafeOutputName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    // toUcs4 joins surrogate pairs into whole code points, and only points below 0x10000 are
    // turned into a QChar for the control test.
    for (const char32_t c : name.toUcs4()) {
        if (c < 0x10000 && (isControl(QChar(char16_t(c))) || c == U'/' || c == U'\\'))
            out += QLatin1Char('_');
        else if (isHiddenFormatCharacter(c))
            out += QLatin1Char('_');
        else
            out += QString::fromUcs4(&c, 1);
    }
    // A leading dot would hide the file; "." and ".." would name a folder.
    qsizetype start = 0;
    // Leading dots and spaces are dropped: "../x" first becomes ".._x" and then "_x", and "
    // .hidden " becomes "hidden".
    while (start < out.size() && (out[start] == QLatin1Char('.') || out[start].isSpace()))
        ++start;
    out = out.mid(start).trimmed();
    return out;
}

bool BrowserItemRequest(const JsonNode &item, QString &url, JsonNode &options, QString *reason)
{
    auto fail = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!item.isObject())
        return fail(QCoreApplication::translate("BrowserItem", "不是浏览器下载项"));
    // url and options are only written after every check has passed, so a refused item leaves both
    // as the caller gave them.
    const QString link = item.valueText(QStringLiteral("url")).trimmed();
    if (!IsAddableLink(link))
        return fail(QCoreApplication::translate("BrowserItem", "不支持的链接: ") + link.left(200));
    if (!HasNoControlCharacters(link))
        return fail(QCoreApplication::translate("BrowserItem", "链接含有控制字符"));
    QStringList headers;
    if (const JsonNode *given = item.find(QStringLiteral("header"))) {
        if (!given->isArray() && !given->isNull())
            return fail(QCoreApplication::translate("BrowserItem", "请求头格式错误"));
        for (int i = 0; i < given->count(); ++i) {
            const QString line = given->at(i).text();
            if (!usableHeader(line))
                return fail(QCoreApplication::translate("BrowserItem", "请求头不可用: ") +
                            line.left(line.indexOf(QLatin1Char(':'))).left(40));
            headers << line;
        }
    }
    const QString out = SafeOutputName(item.valueText(QStringLiteral("out")));
    url = link;
    // An empty cleaned name adds no "out" option, so the engine picks the file name.
    if (!out.isEmpty())
        options.addString(QStringLiteral("out"), out);
    if (!headers.isEmpty()) {
        JsonNode &array = options.add(QStringLiteral("header"));
        array.setArray();
        for (const QString &line : headers)
            array.appendString(line);
    }
    return true;
}

JsonNode ItemListWithoutHeaders(const JsonNode &list)
{
    // Works on a copy, so the given list keeps its headers and cookies. Elements that are not
    // objects pass through unchanged.
    JsonNode copy = list;
    for (int i = 0; i < copy.count(); ++i)
        if (copy.at(i).isObject()) {
            copy.at(i).remove(QStringLiteral("header"));
            copy.at(i).remove(QStringLiteral("cookies"));
        }
    return copy;
}

QStringList LinksInText(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("\\s+"));
    QStringList links;
    // Links keep the order of their first appearance, and an exact repeat is dropped, so "L L"
    // gives L once.
    for (const QString &word : text.split(separators, Qt::SkipEmptyParts))
        if (IsAddableLink(word) && HasNoControlCharacters(word) && !links.contains(word))
            links << word;
    return links;
}
