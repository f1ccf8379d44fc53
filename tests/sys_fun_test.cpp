/*
 * Checks the text and file helpers from sys/Fun.h: size and duration texts, the current-time text,
 * integer and boolean texts, unique keys, menu entries recorded into a JsonNode, digests of text
 * and files, and line-broken Base64 of file contents. Both size tests run one shared table of
 * cases. LocaleScope switches the process-wide default locale for each of them and restores it
 * afterwards, so later tests see the original default. Files for the digest and Base64 cases are
 * written into a Sandbox folder.
 */
#include "sys/Fun.h"

#include "support/Sandbox.h"
#include "sys/Json.h"
#include "sys_printers.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Sets the default locale for one test and puts the previous one back.
class LocaleScope
{
public:
    // m_saved is built from QLocale() before the body runs, so it captures the default still in
    // force; doing setDefault first would save the new locale and restore nothing.
    explicit LocaleScope(const QLocale &locale) : m_saved(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

struct SizeCase
{
    int decimals;
    qint64 size;
    const char *pointText;
    const char *commaText;
};

// Worked cases: 1536 / 1024 = 1.5 gives 1.50 KiB. 1073741823 is one byte below 1073741824 and
// comes to 1023.999... MiB, which rounds to 1024.00 MiB instead of moving up to GiB. 5000000000 /
// 1073741824 = 4.6566 gives 4.657 GiB at three decimals. Zero and negative sizes give a bare 0
// with no unit. GiB is the largest unit, so 2 * 1099511627776 bytes reads 2048.00 GiB.
const SizeCase SizeCases[] = {
    {2, 1536, "1.50 KiB", "1,50 KiB"},
    {2, 1048576, "1.00 MiB", "1,00 MiB"},
    {2, 1073741823, "1024.00 MiB", "1024,00 MiB"},
    {2, 1073741824, "1.00 GiB", "1,00 GiB"},
    {3, 5000000000LL, "4.657 GiB", "4,657 GiB"},
    {2, 1024, "1.00 KiB", "1,00 KiB"},
    {2, 1023, "1023 B", "1023 B"},
    {2, 1, "1 B", "1 B"},
    {2, 0, "0", "0"},
    {2, -1, "0", "0"},
    {2, -5000000, "0", "0"},
    {0, 1536, "2 KiB", "2 KiB"},
    {2, 1099511627776LL * 2, "2048.00 GiB", "2048,00 GiB"},
};

} // namespace

TEST(SizeText, WithDecimalPoint)
{
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
    for (const SizeCase &c : SizeCases)
        EXPECT_EQ(SizeText(c.decimals, c.size), QLatin1String(c.pointText)) << c.size;
}

// Only the decimal mark changes under this locale; 1024,00 shows that no thousands separator is
// inserted.
TEST(SizeText, WithDecimalCommaAndNoGroupSeparator)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    for (const SizeCase &c : SizeCases)
        EXPECT_EQ(SizeText(c.decimals, c.size), QLatin1String(c.commaText)) << c.size;
}

TEST(DurationText, HoursMinutesSeconds)
{
    struct Case
    {
        qint64 seconds;
        const char *text;
    };
    // Hours do not wrap at a day: 90061 = 25 * 3600 + 60 + 1 gives 25:01:01, hours may grow past
    // two digits, and negative durations read as 00:00:00.
    const Case cases[] = {
        {0, "00:00:00"},     {9, "00:00:09"},       {10, "00:00:10"},   {59, "00:00:59"},
        {60, "00:01:00"},    {3599, "00:59:59"},    {3600, "01:00:00"}, {36000, "10:00:00"},
        {90061, "25:01:01"}, {360000, "100:00:00"}, {-1, "00:00:00"},   {-3700, "00:00:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DurationText(c.seconds), QLatin1String(c.text)) << c.seconds;
}

TEST(TextHelpers, NowIntegerAndBooleanTexts)
{
    // With no argument NowText uses a year-month-day hour:minute:second form; given the format
    // yyyy it returns just the current year.
    const QRegularExpression dateTime(
        QStringLiteral("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\z"));
    EXPECT_TRUE(dateTime.match(NowText()).hasMatch()) << NowText().toStdString();
    EXPECT_EQ(NowText(QStringLiteral("yyyy")), QString::number(QDate::currentDate().year()));

    EXPECT_EQ(IntText(0), QStringLiteral("0"));
    EXPECT_EQ(IntText(-42), QStringLiteral("-42"));
    EXPECT_EQ(IntText(5000000000LL), QStringLiteral("5000000000"));
    EXPECT_EQ(BoolText(true), QStringLiteral("True"));
    EXPECT_EQ(BoolText(false), QStringLiteral("False"));
}

TEST(TextHelpers, UniqueKeyDiffersEveryCallAndHasNoPoint)
{
    // A set turns any repeat among the 200 keys into a final size below 200.
    QSet<QString> keys;
    for (int i = 0; i < 200; ++i) {
        const QString key = UniqueKey();
        EXPECT_FALSE(key.isEmpty());
        EXPECT_FALSE(key.contains(QLatin1Char('.'))) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 200);
}

TEST(MenuEntry, RecordsInOrderWithDuplicates)
{
    JsonNode menu;
    // Arguments run name, caption, enabled flag, image index; each call appends a member even when
    // an entry of that name already exists.
    EXPECT_TRUE(AddMenuEntry(menu, QStringLiteral("a1"), QStringLiteral("-"), true, -1));
    EXPECT_TRUE(
        AddMenuEntry(menu, QStringLiteral("itemAdd"), QStringLiteral("添加下载"), false, 3));
    EXPECT_TRUE(AddMenuEntry(menu, QStringLiteral("a1"), QStringLiteral("-"), true, -1));
    EXPECT_TRUE(AddMenuEntry(menu, QStringLiteral("n"), QStringLiteral("123"), true, 0));

    // Each entry becomes an object with Caption, ImageIndex, Enabled and Name in that order. The
    // caption 123 comes out as a number while - stays a string, and indexOf below answers with the
    // first of the two a1 entries.
    EXPECT_EQ(menu.toJson(JsonNode::Layout::Compact),
              QStringLiteral(
                  "{\"a1\":{\"Caption\":\"-\",\"ImageIndex\":-1,\"Enabled\":true,\"Name\":\"a1\"},"
                  "\"itemAdd\":{\"Caption\":\"添加下载\",\"ImageIndex\":3,\"Enabled\":false,"
                  "\"Name\":\"itemAdd\"},"
                  "\"a1\":{\"Caption\":\"-\",\"ImageIndex\":-1,\"Enabled\":true,\"Name\":\"a1\"},"
                  "\"n\":{\"Caption\":123,\"ImageIndex\":0,\"Enabled\":true,\"Name\":\"n\"}}"));
    EXPECT_EQ(menu.count(), 4);
    EXPECT_EQ(menu.indexOf(QStringLiteral("a1")), 0);
    const JsonNode &separator = menu.at(0);
    EXPECT_EQ(separator.find(QStringLiteral("ImageIndex"))->type(), JsonNode::Type::Number);
    EXPECT_EQ(separator.find(QStringLiteral("Enabled"))->type(), JsonNode::Type::Bool);
}

TEST(Digest, TextAndFile)
{
    // The abc and empty cases show that the same bytes give the same 32-digit uppercase hex digest
    // whether they are passed as text or read from a file.
    EXPECT_EQ(TextDigest(QStringLiteral("abc")),
              QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(TextDigest(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(TextDigest(QStringLiteral("下载")),
              QStringLiteral("F26EF914245883C80F181C4AADE2ED04"));

    Sandbox sandbox;
    const QString empty = WriteFile(sandbox.root() + QStringLiteral("/empty"), QByteArray());
    const QString abc = WriteFile(sandbox.root() + QStringLiteral("/abc"), "abc");
    EXPECT_EQ(FileDigest(empty), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(FileDigest(abc), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // A path that cannot be read as a file, whether missing or a folder, gives an empty string
    // instead of a digest.
    EXPECT_EQ(FileDigest(sandbox.root() + QStringLiteral("/missing")), QString());
    EXPECT_EQ(FileDigest(sandbox.root()), QString()) << "a folder is no file";
}

TEST(Base64, LinesOf76Characters)
{
    Sandbox sandbox;
    auto fileOf = [&](int size) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char(i * 37 + 11);
        return WriteFile(sandbox.root() + QStringLiteral("/f%1").arg(size), bytes);
    };
    struct Case
    {
        int size;
        QList<int> lineLengths; // lengths of the parts between CR LF pairs
        bool endsWithBreak;
    };
    // Base64 turns 3 bytes into 4 characters, so 57 bytes fill one 76-character line. 56 bytes
    // still make 76 padded characters with no break. With 57 bytes the full line is followed by CR
    // LF and nothing more. With 58 bytes, the 1 byte left over becomes 4 padded characters on a
    // second line. A break follows every full line, the last included.
    const Case cases[] = {
        {1, {4}, false},           {56, {76}, false},      {57, {76, 0}, true},
        {58, {76, 4}, false},      {113, {76, 76}, false}, {114, {76, 76, 0}, true},
        {115, {76, 76, 4}, false},
    };
    for (const Case &c : cases) {
        const QString path = fileOf(c.size);
        const QString text = FileToBase64(path);
        QList<int> lengths;
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            lengths.append(int(line.size()));
        EXPECT_EQ(lengths, c.lineLengths) << c.size;
        EXPECT_EQ(text.endsWith(QStringLiteral("\r\n")), c.endsWithBreak) << c.size;
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9+/=\\r\\n]"))));
        QString plain = text;
        plain.remove(QStringLiteral("\r\n"));
        EXPECT_EQ(QByteArray::fromBase64(plain.toLatin1()), ReadFile(path)) << c.size;
    }
    EXPECT_EQ(FileToBase64(WriteFile(sandbox.root() + QStringLiteral("/zero"), QByteArray())),
              QString());
    EXPECT_EQ(FileToBase64(sandbox.root() + QStringLiteral("/missing")), QString());
}
