/*
 * Exercises the favourites page and the link panel against a started program fixture. Each test
 * writes history records through record(), may mark them with a "keep" flag, builds the page with
 * makeTab() and checks the model once the page is shown, because rows are read only on showing.
 * Menu entries are found by object name in the shared QMenu, and names passed to the shared
 * dispatcher are caught in commands. Download tests start the engine and serve content from
 * LocalHttpServer on the loopback address. They also write a tracker-less torrent with torrentFor,
 * so both the link path and the torrent path run. Link panel tests swap in a URL opener that
 * records what a click would open.
 */
#include "support/ProgramFixture.h"
#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "rpc/ZirorA.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "sys_printers.h"
#include "tabs_support.h"
#include "ui/FavouriteListModel.h"
#include "ui/FavouritesTab.h"
#include "ui/LinkPanel.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Serves one body for every GET on 127.0.0.1; runs on the test's event loop.
class LocalHttpServer
{
public:
    // Port 0 lets the system pick a free port, which url() reads back. Each accepted socket calls
    // answer on readyRead and is freed with deleteLater once it disconnects.
    explicit LocalHttpServer(QByteArray body) : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // nextPendingConnection returns null once the queue is empty, so this loop takes every
            // connection that arrived together.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { answer(socket); });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    // A request can arrive over several reads, so the bytes pile up per socket until the blank
    // line that ends the headers appears. Only then is the entry dropped and a single reply sent.
    // A HEAD request gets the same headers, with Content-Length of the full body, but no body.
    // "Connection: close" plus disconnectFromHost end the exchange after that one reply.
    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_pending[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const bool head = request.startsWith("HEAD");
        m_pending.remove(socket);
        QByteArray reply =
            "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
            QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n";
        if (!head)
            reply += m_body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

// Bencoded byte string: the length in decimal, a colon, then the bytes; for example, "kept.bin"
// becomes "8:kept.bin".
QByteArray bencoded(const QByteArray &text)
{
    return QByteArray::number(text.size()) + ':' + text;
}

// A single-file torrent without trackers for content; the engine accepts it
// and waits for peers.
QByteArray torrentFor(const QByteArray &name, const QByteArray &content)
{
    // Each 16384-byte slice adds its 20-byte SHA-1 to pieces. The test torrent holds 19 × 100 =
    // 1900 bytes, which makes one piece, so pieces is 20 bytes long.
    const int pieceLength = 16384;
    QByteArray pieces;
    for (int offset = 0; offset < content.size(); offset += pieceLength)
        pieces +=
            QCryptographicHash::hash(content.mid(offset, pieceLength), QCryptographicHash::Sha1);
    // Keys appear in sorted order (length, name, piece length, pieces), as bencoded dictionaries
    // require. The outer dictionary carries only info, with no announce key.
    const QByteArray info = "d6:lengthi" + QByteArray::number(content.size()) + "e4:name" +
                            bencoded(name) + "12:piece lengthi" + QByteArray::number(pieceLength) +
                            "e6:pieces" + bencoded(pieces) + "e";
    return "d4:info" + info + "e";
}

class FavouritesTabTest : public ProgramFixture
{
protected:
    void SetUp() override
    {
        startProgram();
    }
    // The tab is built over the fixture's service, so it is destroyed before endProgram takes the
    // program down.
    void TearDown() override
    {
        tab.reset();
        endProgram();
    }
    FavouritesTab &makeTab()
    {
        // Names the page hands to the shared dispatcher land in commands, which lets a test tell
        // them apart from commands the page handles itself.
        tab = std::make_unique<FavouritesTab>(*service, menu,
                                              [this](const QString &name) { commands << name; });
        tab->resize(800, 300);
        return *tab;
    }
    // A null QString leaves that key out entirely, whereas an empty one would still add it. The
    // node is returned so the caller can add "keep".
    JsonNode &record(const QString &gid, const QString &name, const QString &dir,
                     const QString &url)
    {
        JsonNode &node = runExec->HistoryDownList().add(gid);
        node.setObject();
        if (!name.isNull())
            node.addString(QStringLiteral("name"), name);
        if (!dir.isNull())
            node.addString(QStringLiteral("dir"), dir);
        if (!url.isNull())
            node.addString(QStringLiteral("url"), url);
        return node;
    }
    QStringList shownGids() const
    {
        QStringList gids;
        // Reads the model rather than the history, so the result is what the page took at its last
        // refresh.
        for (int row = 0; row < tab->model()->rowCount(); ++row)
            gids << tab->model()->row(row).gid;
        return gids;
    }
    // The selection set here is what FillContextMenu and FavouriteMenuCommand act on.
    void select(int row) { tab->lv_histdown()->selectRow(row); }
    QStringList menuNames() const
    {
        QStringList names;
        // Separators are counted too, under their object names.
        for (const QAction *action : menu.actions())
            names << action->objectName();
        return names;
    }
    QAction *menuAction(const QString &name) const
    {
        for (QAction *action : menu.actions())
            if (action->objectName() == name)
                return action;
        return nullptr;
    }

    Sandbox sandbox;
    MessageLog messages;
    QMenu menu;
    QStringList commands;
    std::unique_ptr<FavouritesTab> tab;
};

TEST_F(FavouritesTabTest, ShowsTheKeptRecordsInHistoryOrder)
{
    record(QStringLiteral("g1"), QStringLiteral("one.iso"), QStringLiteral("/d1"),
           QStringLiteral("http://h/one.iso"))
        .addBool(QStringLiteral("keep"), true);
    record(QStringLiteral("g2"), QStringLiteral("loose"), QStringLiteral("/d2"),
           QStringLiteral("http://h/2"));
    record(QStringLiteral("g3"), QStringLiteral("unkept"), QStringLiteral("/d3"),
           QStringLiteral("http://h/3"))
        .addBool(QStringLiteral("keep"), false);
    // A record without a name, folder or link still shows, with empty cells.
    record(QStringLiteral("g4"), QString(), QString(), QString())
        .addBool(QStringLiteral("keep"), true);
    // A history entry named like the list itself, with no keep flag, must not show either.
    runExec->HistoryDownList().add(QStringLiteral("HistoryDownList"));

    FavouritesTab &page = makeTab();
    // Before the first showing the model is still empty.
    EXPECT_EQ(page.model()->rowCount(), 0);
    page.show();
    // Only records with keep set to true appear: g2 has no flag and g3 has false.
    EXPECT_EQ(shownGids(), (QStringList{QStringLiteral("g1"), QStringLiteral("g4")}));

    const FavouriteRow &first = page.model()->row(0);
    EXPECT_EQ(first.name, QStringLiteral("one.iso"));
    EXPECT_EQ(first.dir, QStringLiteral("/d1"));
    EXPECT_EQ(first.url, QStringLiteral("http://h/one.iso"));
    EXPECT_EQ(page.model()->row(1).name, QString());

    QTableView *view = page.lv_histdown();
    const QStringList headers = {QStringLiteral("名称"), QStringLiteral("Dir"),
                                 QStringLiteral("Url")};
    const int widths[] = {350, 180, 200};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(page.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(),
                  headers[column]);
        EXPECT_EQ(view->columnWidth(column), widths[column]);
    }
    // The GID column stays in the model for lookups but is hidden from the view.
    EXPECT_TRUE(view->isColumnHidden(FavouriteListModel::GidColumn));
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::SingleSelection);

    // The rows are a snapshot: a mark set elsewhere shows at the next showing.
    runExec->HistoryDownList().find(QStringLiteral("g2"))->addBool(QStringLiteral("keep"), true);
    // The count stays at 2 until a hide and a show rebuild the rows.
    EXPECT_EQ(page.model()->rowCount(), 2);
    page.hide();
    page.show();
    EXPECT_EQ(shownGids(),
              (QStringList{QStringLiteral("g1"), QStringLiteral("g2"), QStringLiteral("g4")}));

    // A double click shows the name, then folder, link and GID on lines of their own.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // The window must be exposed first so the synthetic double click reaches the cell. In the
    // text, the name is followed by a carriage return, and the other fields by newlines, including
    // one after the GID.
    DoubleClickCell(view, page.model()->index(0, 0));
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_EQ(messages.texts[0], QStringLiteral("one.iso\r/d1\nhttp://h/one.iso\ng1\n"));
}

TEST_F(FavouritesTabTest, MenuAndMarkCommands)
{
    for (const char *gid : {"g1", "g2", "g3"})
        record(QLatin1String(gid), QLatin1String(gid), QStringLiteral("/d"),
               QStringLiteral("http://h/x"))
            .addBool(QStringLiteral("keep"), true);
    record(QStringLiteral("g4"), QStringLiteral("g4"), QStringLiteral("/d"),
           QStringLiteral("http://h/x"));
    FavouritesTab &page = makeTab();
    page.show();

    // Without a selection only the refresh is offered.
    menu.addAction(QStringLiteral("left over"));
    page.FillContextMenu();
    EXPECT_EQ(menuNames(), QStringList{QStringLiteral("listret")});

    select(1);
    page.FillContextMenu();
    // With a row selected there are four commands, split by the separators a1 and a2, with the
    // refresh last.
    EXPECT_EQ(menuNames(), (QStringList{QStringLiteral("listdown"), QStringLiteral("a1"),
                                        QStringLiteral("listremF"), QStringLiteral("listcleall"),
                                        QStringLiteral("a2"), QStringLiteral("listret")}));
    struct Entry
    {
        const char *name;
        const char *caption;
    };
    const Entry entries[] = {{"listdown", "下载此项"},
                             {"listremF", "移除收藏"},
                             {"listcleall", "移除所有收藏"},
                             {"listret", "刷新列表"}};
    // Each command must carry its caption and an icon and be enabled.
    for (const Entry &e : entries) {
        QAction *action = menuAction(QLatin1String(e.name));
        ASSERT_NE(action, nullptr) << e.name;
        EXPECT_EQ(action->text(), QString::fromUtf8(e.caption));
        EXPECT_TRUE(action->isEnabled());
        EXPECT_FALSE(action->icon().isNull()) << e.name;
    }
    EXPECT_TRUE(menuAction(QStringLiteral("a1"))->isSeparator());
    EXPECT_TRUE(menuAction(QStringLiteral("a2"))->isSeparator());
    // The entries go to this page's own handler, not to the shared dispatcher.
    EXPECT_TRUE(commands.isEmpty());

    // "移除收藏" drops the mark of the selected record only.
    menuAction(QStringLiteral("listremF"))->trigger();
    // g2 leaves the list; g4 never had a mark.
    EXPECT_EQ(shownGids(), (QStringList{QStringLiteral("g1"), QStringLiteral("g3")}));
    // The flag is removed outright rather than set to false.
    EXPECT_EQ(runExec->HistoryDownList().find(QStringLiteral("g2"))->find(QStringLiteral("keep")),
              nullptr);
    EXPECT_TRUE(commands.isEmpty());

    // A key that left the history changes nothing; the rows are rebuilt anyway.
    select(0);
    runExec->HistoryDownList().remove(QStringLiteral("g1"));
    // g1 was taken out of the history while it was still the selected row. The command finds
    // nothing to change, and the rebuild also drops g1 because it is no longer in the history.
    page.FavouriteMenuCommand(QStringLiteral("listremF"));
    EXPECT_EQ(shownGids(), QStringList{QStringLiteral("g3")});

    // A doubled mark is dropped as a whole.
    runExec->HistoryDownList().find(QStringLiteral("g3"))->addBool(QStringLiteral("keep"), true);
    // g3 now carries keep twice, and g5 is new; the refresh below brings g5 in.
    record(QStringLiteral("g5"), QStringLiteral("g5"), QStringLiteral("/d"),
           QStringLiteral("http://h/x"))
        .addBool(QStringLiteral("keep"), true);
    page.FavouriteMenuCommand(QStringLiteral("listret"));
    EXPECT_EQ(shownGids(), (QStringList{QStringLiteral("g3"), QStringLiteral("g5")}));
    select(0);
    // A single listremF removes both of g3's flags, so g3 leaves the list.
    page.FavouriteMenuCommand(QStringLiteral("listremF"));
    EXPECT_EQ(shownGids(), QStringList{QStringLiteral("g5")});

    // "移除所有收藏" empties the page and keeps every history record.
    select(0);
    page.FavouriteMenuCommand(QStringLiteral("listcleall"));
    EXPECT_EQ(page.model()->rowCount(), 0);
    const JsonNode &history = runExec->HistoryDownList();
    // g1 was removed earlier, so four of the five records remain (g2 to g5).
    EXPECT_EQ(history.count(), 4);
    for (int i = 0; i < history.count(); ++i) {
        EXPECT_EQ(history.at(i).find(QStringLiteral("keep")), nullptr)
            << history.at(i).name().toStdString();
        // The unchanged urls show that clearing the marks leaves the rest of each record alone.
        EXPECT_EQ(history.at(i).valueText(QStringLiteral("url")), QStringLiteral("http://h/x"));
    }
    // None of these commands posts a message.
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(FavouritesTabTest, DownloadAgainNeedsTheEngine)
{
    record(QStringLiteral("g1"), QStringLiteral("a"), QStringLiteral("/d"),
           QStringLiteral("http://h/a"))
        .addBool(QStringLiteral("keep"), true);
    record(QStringLiteral("g2"), QStringLiteral("b"), QStringLiteral("/d"),
           QStringLiteral("http://h/b"))
        .addBool(QStringLiteral("keep"), true);
    FavouritesTab &page = makeTab();
    page.show();
    select(0);

    // Refused before anything is sent, and the rows are left as they were.
    runExec->HistoryDownList().find(QStringLiteral("g2"))->remove(QStringLiteral("keep"));
    // The engine is never started in this test, so listdown on g1 ends in a single message.
    page.FavouriteMenuCommand(QStringLiteral("listdown"));
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("请先启动服务!")});
    EXPECT_EQ(shownGids(), (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
}

TEST_F(FavouritesTabTest, DownloadAgainSendsLinksAndTorrents)
{
    // 18 bytes × 2000 = 36000 bytes of content for the link download.
    const QByteArray body = QByteArray("favourite content ").repeated(2000);
    LocalHttpServer server(body);
    const QString linkFolder = sandbox.root() + QStringLiteral("/again");
    const QString torrentFolder = sandbox.root() + QStringLiteral("/torrent target");
    QDir().mkpath(linkFolder);
    // The torrent is written under the base directory's Torrent folder, and g2's url names that
    // file.
    const QString torrent =
        WriteFile(sandbox.baseDir() + QStringLiteral("/Torrent/kept.torrent"),
                  torrentFor("kept.bin", QByteArray("torrent piece data ").repeated(100)));

    record(QStringLiteral("g1"), QStringLiteral("fav.bin"), linkFolder,
           server.url(QStringLiteral("/fav.bin")))
        .addBool(QStringLiteral("keep"), true);
    record(QStringLiteral("g2"), QStringLiteral("kept.bin"), torrentFolder, torrent)
        .addBool(QStringLiteral("keep"), true);
    // g3's url names a torrent file that was never written.
    record(QStringLiteral("g3"), QStringLiteral("gone"), linkFolder,
           sandbox.root() + QStringLiteral("/gone.torrent"))
        .addBool(QStringLiteral("keep"), true);
    // Without a started engine, listdown refuses, as in the test above.
    ASSERT_TRUE(runExec->RPC_ForceStart());

    FavouritesTab &page = makeTab();
    page.show();
    // Kept so the test can show that downloading again adds no history record.
    const int historyCount = runExec->HistoryDownList().count();

    // A link goes out as a link, into the favourite's folder.
    select(0);
    page.FavouriteMenuCommand(QStringLiteral("listdown"));
    EXPECT_EQ(messages.last(), QStringLiteral("增加下载成功!"));
    const QString downloaded = linkFolder + QStringLiteral("/fav.bin");
    // The download counts as finished once the file holds the served body and its .aria2 control
    // file is gone; the wait lasts up to 15 seconds.
    EXPECT_TRUE(WaitFor(
        [&] { return ReadFile(downloaded) == body && !QFileInfo::exists(downloaded + ".aria2"); },
        15000));

    // An existing file goes out as a torrent, with its folder.
    select(1);
    page.FavouriteMenuCommand(QStringLiteral("listdown"));
    EXPECT_EQ(messages.last(), QStringLiteral("增加下载成功!"));
    {
        // A separate client asks the engine for its active downloads. The torrent has no trackers,
        // so it stays active waiting for peers, and its bittorrent key and dir identify it.
        TVelmo2 client;
        client.Ac_tellActive();
        ASSERT_TRUE(client.ExecList());
        bool found = false;
        const JsonNode &active = client.Q_Result();
        for (int i = 0; i < active.count(); ++i) {
            const JsonNode &download = active.at(i);
            if (download.find(QStringLiteral("bittorrent")) &&
                download.valueText(QStringLiteral("dir")) == torrentFolder)
                found = true;
        }
        EXPECT_TRUE(found) << active.toJson().toStdString();
    }

    // A torrent copy that has gone is not sent at all, and the message says why.
    select(2);
    page.FavouriteMenuCommand(QStringLiteral("listdown"));
    // The message starts with the failure text and names the missing torrent copy.
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("增加下载失败!")));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("种子副本已不在")))
        << messages.last().toStdString();

    // Downloading again records nothing and leaves the marks alone.
    EXPECT_EQ(runExec->HistoryDownList().count(), historyCount);
    // All three rows remain, so no mark was touched.
    EXPECT_EQ(page.model()->rowCount(), 3);
}

TEST(LinkPanel, EveryShownLinkHasAnAddress)
{
    struct Case
    {
        const char *identifier;
        const char *address;
    };
    // Only exact identifiers map to an address. A different letter case, a trailing space, an
    // empty string or a full address all give an empty string.
    const Case cases[] = {
        {"mpv", "https://mpv.io/"},
        {"kmv", "https://www.kmplayer.com/"},
        {"pot", "https://potplayer.tv/"},
        {"", ""},
        {"MPV", ""},
        {"mpv ", ""},
        {"https://example.com/", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkAddressFor(QString::fromUtf8(c.identifier)), QLatin1String(c.address))
            << c.identifier;

    LinkPanel panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("pnl1"));
    EXPECT_EQ(panel.size(), QSize(102, 233));
    const QString html = panel.jvlnklbl1()->text();
    QStringList shown;
    // Collects every href value from the label, in order of appearance.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (auto match = href.globalMatch(html); match.hasNext();)
        shown << match.next().captured(1);
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("home"), QStringLiteral("uump4"), QStringLiteral("btdx8"),
                           QStringLiteral("btsowso"), QStringLiteral("ciligou"),
                           QStringLiteral("mpv"), QStringLiteral("kmv"), QStringLiteral("pot")}));
    // "home" is skipped because it opens a local file, as the next test shows; every other link
    // must map to an https address.
    for (const QString &identifier : shown.mid(1))
        EXPECT_TRUE(LinkAddressFor(identifier).startsWith(QStringLiteral("https://")))
            << identifier.toStdString();

    // The groups stand in order, each link after its heading.
    const QStringList order = {QStringLiteral("工具简介:"), QStringLiteral("再操作下载."),
                               QStringLiteral("资源网站:"), QStringLiteral("悠悠MP4"),
                               QStringLiteral("磁力狗"),    QStringLiteral("播放器:"),
                               QStringLiteral("Mpv"),       QStringLiteral("Potplayer")};
    // Each part must appear at or after the previous part's position. If a part is missing,
    // indexOf returns -1 and the check fails, and qMax keeps at where it was so the later parts
    // are still checked.
    qsizetype at = 0;
    for (const QString &part : order) {
        const qsizetype found = html.indexOf(part, at);
        EXPECT_GE(found, at) << part.toStdString();
        at = qMax(at, found);
    }
}

TEST(LinkPanel, HomeLinkOpensTheProgramsOwnReadme)
{
    LinkPanel panel;
    QStringList opened;
    panel.setUrlOpener([&](const QString &url) {
        opened << url;
        return true;
    });
    // The recording opener takes the address in place of opening it.
    panel.jvlnklbl1LinkClick(QStringLiteral("home"));
    ASSERT_EQ(opened.size(), 1);
    const QUrl url(opened.first());
    ASSERT_TRUE(url.isLocalFile()) << opened.first().toStdString();
    EXPECT_TRUE(url.toLocalFile().endsWith(QStringLiteral("/README.md")));
    EXPECT_TRUE(ReadFile(url.toLocalFile()).startsWith("# Velmo2\n"));

    // Installed: the package's copy under <prefix>/share/doc wins over any other.
    QTemporaryDir prefix;
    // HelpDocument is given a bin directory and looks for the package copy under the sibling
    // share/doc folder, returning its canonical path.
    const QString installed =
        WriteFile(prefix.path() + QStringLiteral("/share/doc/velmo2/README.md"), "# Velmo2\n");
    QDir().mkpath(prefix.path() + QStringLiteral("/bin"));
    EXPECT_EQ(HelpDocument(prefix.path() + QStringLiteral("/bin")),
              QFileInfo(installed).canonicalFilePath());
}

TEST(LinkPanel, ClickOpensTheLinksAddressOnly)
{
    LinkPanel panel;
    QStringList opened;
    panel.setUrlOpener([&](const QString &url) {
        opened << url;
        return true;
    });
    MessageLog messages;
    // Emitting linkActivated drives the same slot as a real click.
    Q_EMIT panel.jvlnklbl1()->linkActivated(QStringLiteral("mpv"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://mpv.io/")});
    // An unknown identifier and a full file: address open nothing and post no message.
    panel.jvlnklbl1LinkClick(QStringLiteral("unknown"));
    panel.jvlnklbl1LinkClick(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(messages.texts.isEmpty());

    // Hovering redraws the label; the links stay the same.
    Q_EMIT panel.jvlnklbl1()->linkHovered(QStringLiteral("kmv"));
    // After a hover, the same identifier still opens its own address.
    Q_EMIT panel.jvlnklbl1()->linkActivated(QStringLiteral("kmv"));
    EXPECT_EQ(opened.last(), QStringLiteral("https://www.kmplayer.com/"));
}

} // namespace
