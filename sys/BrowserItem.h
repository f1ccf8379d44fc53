#pragma once

#include <QString>
#include <QStringList>

class JsonNode;

// An item a browser hands over: a link with the file name the browser chose
// and the request headers that make the server answer as it answered the
// browser. In a forwarded list it is an object among the plain texts:
// {"url": link, "out": name, "header": ["Referer: …", …], "size": bytes,
// "from": "browser"}; the size, when the browser knew it, lets the window see
// a download it already holds.

// The headers a browser item may carry; the server sees nothing else of the browser.
const QStringList &BrowserHeaderNames();
// name with what a file name must not have: path separators, control
// characters and characters that hide or reorder text (format characters,
// line and paragraph separators) become "_", leading dots and spaces go; ""
// when nothing is left.
QString SafeOutputName(const QString &name);
// No control character (C0, DEL, C1) in text.
bool HasNoControlCharacters(const QString &text);
// Checks a browser item and gives its link and engine options ("out",
// "header" as an array), added to options. False with the reason when the
// item is not usable; options are then left as they were.
bool BrowserItemRequest(const JsonNode &item, QString &url, JsonNode &options, QString *reason);
// The list as it may be written down: browser items without their headers
// and cookies, which may hold a session cookie.
JsonNode ItemListWithoutHeaders(const JsonNode &list);
// The addable links in text (a drop, the clipboard): one per line or
// separated by white space, in order, each once.
QStringList LinksInText(const QString &text);
