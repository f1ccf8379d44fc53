/*
 * Turns sizes, durations, times and booleans into the texts the program shows or stores, builds
 * menu-entry records inside a JsonNode, and gives MD5 digests and line-wrapped Base64 of bytes or
 * files. The functions share no state; the two file helpers give the empty text when the file is
 * missing or cannot be opened.
 */
#include "sys/Fun.h"

#include "sys/Json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>

QString SizeText(int decimals, qint64 size)
{
    // Units are tried largest first and the first with a whole count of at least one wins: 1536
    // with 2 decimals skips GiB and MiB and gives 1536/1024 = "1.50 KiB".
    static constexpr struct
    {
        qint64 unit;
        const char *suffix;
    } Units[] = {{1073741824, " GiB"}, {1048576, " MiB"}, {1024, " KiB"}};
    for (const auto &u : Units) {
        if (size / u.unit > 0) {
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            return locale.toString(double(size) / double(u.unit), 'f', decimals) +
                   QLatin1String(u.suffix);
        }
    }
    // Reached for sizes below 1024; zero and negative sizes, which no unit matches either, give
    // "0" without a unit.
    if (size <= 0)
        return QStringLiteral("0");
    return QString::number(size) + QLatin1String(" B");
}

QString DurationText(qint64 s)
{
    // For 3725 s the remainder after one hour is 125, which splits into 2 minutes and 5 seconds:
    // "01:02:05". Hours have no cap, so 360000 s gives "100:00:00".
    qint64 hours = 0, rest = s;
    if (s >= 3600) {
        rest = s % 3600;
        hours = (s - rest) / 3600;
    }
    qint64 minutes = 0, seconds = 0;
    if (rest >= 60) {
        seconds = rest % 60;
        minutes = (rest - seconds) / 60;
    } else {
        seconds = rest;
    }
    // A negative input ends up here as seconds and is shown as "00:00:00".
    if (seconds < 0)
        seconds = 0;
    auto two = [](qint64 v) {
        return v <= 9 && v >= 0 ? QLatin1Char('0') + QString::number(v) : QString::number(v);
    };
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(seconds);
}

QString NowText(const QString &format)
{
    const QString f = format.isEmpty() ? QStringLiteral("yyyy-MM-dd hh:mm:ss") : format;
    return QDateTime::currentDateTime().toString(f);
}

QString UniqueKey()
{
    // Day count since 30 December 1899 (UTC) with the time as fraction, then a
    // random fraction. Several calls a second: no time zone look-up.
    constexpr qint64 daysTo1970 = 25569;
    const double days =
        double(QDateTime::currentMSecsSinceEpoch() + daysTo1970 * 86400000) / 86400000.0;
    const double random = QRandomGenerator::global()->generateDouble();
    QString key = QString::number(days, 'g', 15) + QString::number(random, 'g', 15);
    key.remove(QLatin1Char('.'));
    return key;
}

QString IntText(qint64 value)
{
    return QString::number(value);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool AddMenuEntry(JsonNode &menu, const QString &name, const QString &caption, bool enabled,
                  int imageIndex)
{
    JsonNode &entry = menu.add(name);
    entry.setObject();
    // Caption and Name go through type detection, so a caption such as "42" or "true" is stored as
    // a number or a boolean rather than a text.
    entry.add(QStringLiteral("Caption"), caption);
    entry.addInt(QStringLiteral("ImageIndex"), imageIndex);
    entry.addBool(QStringLiteral("Enabled"), enabled);
    entry.add(QStringLiteral("Name"), name);
    return true;
}

static QString hexDigest(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex())
        .toUpper();
}

QString FileDigest(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex()).toUpper();
}

QString TextDigest(const QString &text)
{
    // The text is hashed as UTF-8, so its digest equals FileDigest of a UTF-8 file without
    // byte-order mark that holds the same text.
    return hexDigest(text.toUtf8());
}

QString BytesToBase64Lines(const QByteArray &bytes)
{
    const QByteArray plain = bytes.toBase64();
    // A line break follows a full line of complete three-byte groups only; the
    // padded last group never gets one, so the text ends with CR LF exactly
    // when the length is a multiple of 57.
    const qsizetype complete = bytes.size() / 3 * 4;
    QString out;
    out.reserve(plain.size() + plain.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        out += QLatin1String(plain.constData() + i, std::min<qsizetype>(76, plain.size() - i));
        // For 58 bytes the encoding is 80 characters but only 19 complete groups (76 characters),
        // so a break follows the first line and none follows the 4-character tail.
        if (i + 76 <= complete)
            out += QLatin1String("\r\n");
    }
    return out;
}

QString FileToBase64(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    return BytesToBase64Lines(file.readAll());
}
