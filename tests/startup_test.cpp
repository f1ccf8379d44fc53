#include "app/SendTo.h"
#include "app/SettingsStore.h"
#include "app/Startup.h"
#include "support/Sandbox.h"
#include "sys/Json.h"

#include <QFileInfo>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

TEST(Forwarding, ItemListTypesItemsFromTheirText)
{
    const QStringList arguments = {QStringLiteral("velmo2"), QStringLiteral("AddItem"),
                                   QStringLiteral("/tmp/a b.torrent"), QStringLiteral("123"), QStringLiteral("NULL"),
                                   QStringLiteral("http://x/y?a=1")};
    const JsonNode items = ForwardedItemList(arguments);
    ASSERT_EQ(items.count(), 4);
    EXPECT_EQ(items.at(0).name(), QStringLiteral("0"));
    EXPECT_TRUE(items.at(0).isString());
    EXPECT_EQ(items.at(0).text(), QStringLiteral("/tmp/a b.torrent"));
    EXPECT_TRUE(items.at(1).isNumber());
    EXPECT_TRUE(items.at(2).isNull());
    EXPECT_EQ(items.at(3).text(), QStringLiteral("http://x/y?a=1"));
    EXPECT_EQ(ForwardedItemList({QStringLiteral("velmo2"), QStringLiteral("AddItem")}).count(), 0);
}

TEST(Forwarding, RecordLayout)
{
    const QString payload(40, QLatin1Char('x'));
    const QByteArray record = ForwardingRecord(payload);
    EXPECT_EQ(qFromLittleEndian<quint64>(record.constData()), 0u);
    EXPECT_EQ(qFromLittleEndian<quint32>(record.constData() + 8), 82u);
    EXPECT_EQ(record.size(), 12 + 82);
    EXPECT_TRUE(record.endsWith(QByteArray(2, '\0')));
    EXPECT_EQ(record.mid(12, 2), QByteArray("x\0", 2));
}

TEST(Forwarding, StaleHandleSendsNothing)
{
    Sandbox sandbox;
    EXPECT_FALSE(SendForwardingRecord(12345, ForwardingRecord(QStringLiteral("{}")), 1000));
}

TEST(SendTo, EntryIsWrittenOnceAndRewrittenWhenTheProgramMoves)
{
    Sandbox sandbox;
    const QString entry = SendToEntryPath();
    ASSERT_TRUE(EnsureSendToEntry(QStringLiteral("/opt/velmo 2/velmo2")));
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QByteArray text = ReadFile(entry);
    EXPECT_TRUE(text.contains("Exec=\"/opt/velmo 2/velmo2\" AddItem %F")) << text.constData();
    EXPECT_TRUE(text.contains("application/x-bittorrent"));
    EXPECT_FALSE(ReadSetting(QStringLiteral("ShellLinkInfo")).isEmpty());

    // Current: the file is not touched.
    const QDateTime written = QFileInfo(entry).lastModified();
    QThread::msleep(1100);
    ASSERT_TRUE(EnsureSendToEntry(QStringLiteral("/opt/velmo 2/velmo2")));
    EXPECT_EQ(QFileInfo(entry).lastModified(), written);

    // Deleted by the user, or the program moved: written again.
    QFile::remove(entry);
    ASSERT_TRUE(EnsureSendToEntry(QStringLiteral("/opt/velmo 2/velmo2")));
    EXPECT_TRUE(QFileInfo::exists(entry));
    ASSERT_TRUE(EnsureSendToEntry(QStringLiteral("/usr/bin/velmo2")));
    EXPECT_TRUE(ReadFile(entry).contains("Exec=/usr/bin/velmo2 AddItem %F"));
}
