#include "store/SendTo.h"
#include "store/SettingsStore.h"
#include "app/Startup.h"
#include "service/wayin/Forwarding.h"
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

TEST(Forwarding, ItemsStartAfterTheVerbOrRightAfterTheProgram)
{
    Sandbox sandbox;
    const QString torrent = WriteFile(sandbox.root() + QStringLiteral("/a.torrent"), "d4:infod4:name1:aee");
    const QString p = QStringLiteral("velmo2");
    struct Case
    {
        QStringList arguments;
        QStringList items;
    };
    const Case cases[] = {
        {{p, QStringLiteral("AddItem"), torrent}, {torrent}},
        {{p, torrent}, {torrent}},
        {{p, torrent, QStringLiteral("https://x/y.iso")}, {torrent, QStringLiteral("https://x/y.iso")}},
        {{p, QStringLiteral("https://x/y.iso")}, {QStringLiteral("https://x/y.iso")}},
        {{p, QStringLiteral("magnet:?xt=urn:btih:abc&dn=y")}, {QStringLiteral("magnet:?xt=urn:btih:abc&dn=y")}},
        {{p, QStringLiteral("file://") + torrent}, {QStringLiteral("file://") + torrent}},
        // Not a verb and not an item: the items start at argument 2 as before.
        {{p, QStringLiteral("additem"), torrent}, {torrent}},
        {{p, sandbox.root() + QStringLiteral("/missing.torrent"), torrent}, {torrent}},
        {{p}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const JsonNode items = ForwardedItemList(c.arguments);
        ASSERT_EQ(items.count(), c.items.size());
        for (int i = 0; i < items.count(); ++i)
            EXPECT_EQ(items.at(i).text(), c.items[i]);
    }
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
    // Links too (a browser hands magnet links over), so %U rather than %F.
    EXPECT_TRUE(text.contains("Exec=\"/opt/velmo 2/velmo2\" AddItem %U")) << text.constData();
    EXPECT_TRUE(text.contains("application/x-bittorrent"));
    EXPECT_TRUE(text.contains("x-scheme-handler/magnet;"));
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
    EXPECT_TRUE(ReadFile(entry).contains("Exec=/usr/bin/velmo2 AddItem %U"));
}
