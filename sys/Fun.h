#pragma once

#include <QString>

class JsonNode;

// Sizes as the user sees them: "1.50 KiB", "1023 B", "0"; the decimal
// separator is the user's locale's.
QString SizeText(int decimals, qint64 size);
// Hours, minutes and seconds joined by ":", each at least two digits.
QString DurationText(qint64 seconds);
// Current local time; the default format is "yyyy-mm-dd hh:nn:ss".
QString NowText(const QString &format = QString());
// A text that differs from call to call (request ids, member names).
QString UniqueKey();
QString IntText(qint64 value);
QString BoolText(bool value);

// Appends a menu-entry record {"Caption","ImageIndex","Enabled","Name"};
// a name that exists already is added a second time.
bool AddMenuEntry(JsonNode &menu, const QString &name, const QString &caption, bool enabled,
                  int imageIndex);

// MD5 as 32 upper-case hex digits; the file variant gives "" for a missing file.
QString FileDigest(const QString &path);
QString TextDigest(const QString &text);
// Base64 with CR LF after every 76th character; "" for a missing file.
QString FileToBase64(const QString &path);
QString BytesToBase64Lines(const QByteArray &bytes);
