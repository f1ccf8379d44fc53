#include "service/wayin/BatchLinks.h"

#include "sys_printers.h"

#include <gtest/gtest.h>

namespace {

struct ExpandCase
{
    const char *text;
    qint64 count;
    const char *first;
    const char *last;
};

// Ranges keep their padding, letters run in their case, brackets that are
// no range stay as they are.
const ExpandCase ExpandCases[] = {
    {"http://h/file[001-100].zip", 100, "http://h/file001.zip", "http://h/file100.zip"},
    {"http://h/file[1-100].zip", 100, "http://h/file1.zip", "http://h/file100.zip"},
    {"http://h/f[08-11]", 4, "http://h/f08", "http://h/f11"},
    {"http://h/f[8-011]", 4, "http://h/f008", "http://h/f011"},
    {"http://h/[a-z].txt", 26, "http://h/a.txt", "http://h/z.txt"},
    {"http://h/[C-E].txt", 3, "http://h/C.txt", "http://h/E.txt"},
    {"http://h/[a-c]/[1-2]/[x-y]", 12, "http://h/a/1/x", "http://h/c/2/y"},
    {"http://h/[5-5]", 1, "http://h/5", "http://h/5"},
    {"http://[::1]:8080/a.zip", 1, "http://[::1]:8080/a.zip", "http://[::1]:8080/a.zip"},
    {"http://h/[1-a]/[b-9]", 1, "http://h/[1-a]/[b-9]", "http://h/[1-a]/[b-9]"},
    {"http://h/[a-Z]", 1, "http://h/[a-Z]", "http://h/[a-Z]"},
    {"  http://h/x[1-3]  \n\n http://h/y \n", 4, "http://h/x1", "http://h/y"},
    {"http://h/p[0-9][0-9][0-9]", 1000, "http://h/p000", "http://h/p999"},
};

TEST(BatchLinks, ExpandsRangesInOrder)
{
    for (const ExpandCase &c : ExpandCases) {
        SCOPED_TRACE(c.text);
        const BatchLinks batch = BatchLinks::Expand(QString::fromUtf8(c.text));
        ASSERT_TRUE(batch.ok) << batch.error.toStdString();
        EXPECT_EQ(batch.count, c.count);
        ASSERT_EQ(batch.links.size(), c.count);
        EXPECT_EQ(batch.links.first(), QString::fromUtf8(c.first));
        EXPECT_EQ(batch.links.last(), QString::fromUtf8(c.last));
        // Measured without expanding: the same count, ends and verdict.
        const BatchLinks measured = BatchLinks::Measure(QString::fromUtf8(c.text));
        ASSERT_TRUE(measured.ok);
        EXPECT_EQ(measured.count, c.count);
        EXPECT_TRUE(measured.links.isEmpty());
        EXPECT_EQ(measured.first, QString::fromUtf8(c.first));
        EXPECT_EQ(measured.last, QString::fromUtf8(c.last));
    }
}

// The cap on text counts characters, not links: one long line repeated a
// hundred times is refused before anything is expanded; the cap itself is
// allowed and one character beyond it is not.
TEST(BatchLinks, TheTextCapCountsCharacters)
{
    const QString longLine = QStringLiteral("http://h/") + QString(100 * 1024, QLatin1Char('a'));
    for (const auto way : {&BatchLinks::Expand, &BatchLinks::Measure}) {
        const BatchLinks huge = way(longLine + QStringLiteral("[1-100]"), BatchLinks::Cap, BatchLinks::TextCap);
        EXPECT_FALSE(huge.ok);
        EXPECT_TRUE(huge.error.contains(QStringLiteral("4 MiB"))) << huge.error.toStdString();
        EXPECT_TRUE(huge.links.isEmpty());
        // Few of them are fine.
        EXPECT_TRUE(way(longLine + QStringLiteral("[1-9]"), BatchLinks::Cap, BatchLinks::TextCap).ok);
        // "http://h/01" and a line break: 12 characters, ten times.
        EXPECT_TRUE(way(QStringLiteral("http://h/[01-10]"), BatchLinks::Cap, 120).ok);
        EXPECT_FALSE(way(QStringLiteral("http://h/[01-10]"), BatchLinks::Cap, 119).ok);
        // Lines add up: 120 and 12 more.
        EXPECT_TRUE(way(QStringLiteral("http://h/[01-10]\nhttp://h/11"), BatchLinks::Cap, 132).ok);
        EXPECT_FALSE(way(QStringLiteral("http://h/[01-10]\nhttp://h/11"), BatchLinks::Cap, 131).ok);
    }
}

TEST(BatchLinks, TheLastRangeTurnsFastest)
{
    const BatchLinks batch = BatchLinks::Expand(QStringLiteral("x/[a-b][1-2]"));
    EXPECT_EQ(batch.links, (QStringList{"x/a1", "x/a2", "x/b1", "x/b2"}));
    EXPECT_EQ(batch.batched, 1);
}

struct RefusalCase
{
    const char *text;
    const char *inMessage;
};

const RefusalCase RefusalCases[] = {
    // Four ranges in one link.
    {"http://h/[1-2][1-2][1-2][1-2]", "最多只能有 3 个范围"},
    {"http://h/[9-1]", "从大到小"},
    {"http://h/[z-a]", "从大到小"},
    // One beyond the cap, within one line and over several lines.
    {"http://h/[1-10001]", "超过 10000 个"},
    {"http://h/[0-99][0-99]\nhttp://h/[1-2]", "超过 10000 个"},
    // Huge ranges are counted without overflowing.
    {"http://h/[0-999999999][0-999999999][0-999999999]", "超过 10000 个"},
};

TEST(BatchLinks, RefusesWithAClearMessage)
{
    for (const RefusalCase &c : RefusalCases) {
        SCOPED_TRACE(c.text);
        const BatchLinks batch = BatchLinks::Expand(QString::fromUtf8(c.text));
        EXPECT_FALSE(batch.ok);
        EXPECT_TRUE(batch.links.isEmpty());
        EXPECT_TRUE(batch.error.contains(QString::fromUtf8(c.inMessage)))
            << batch.error.toStdString();
    }
}

TEST(BatchLinks, TheCapItselfIsAllowed)
{
    const BatchLinks exact = BatchLinks::Expand(QStringLiteral("http://h/[1-9999]\nhttp://h/last"));
    ASSERT_TRUE(exact.ok);
    EXPECT_EQ(exact.count, 10000);
    EXPECT_EQ(exact.links.last(), QStringLiteral("http://h/last"));
}

TEST(BatchLinks, TellsALineWithRanges)
{
    EXPECT_TRUE(BatchLinks::HasRanges(QStringLiteral("http://h/[01-02]")));
    EXPECT_FALSE(BatchLinks::HasRanges(QStringLiteral("http://[fe80::1]/a")));
    EXPECT_FALSE(BatchLinks::HasRanges(QStringLiteral("http://h/a")));
}

} // namespace
