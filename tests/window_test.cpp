/*
 * Tests the main window, Tfrm_index, against a program that the fixture starts and ends around
 * each test. A test builds a window through makeWindow and then drives it in one of three ways:
 * engine passes made by statusObject and livePass go to DownlistRebuild, forwarding records arrive
 * over the local channel, or the menus, filters, views and settings are worked directly. The tests
 * then check rows, captions, counts, menus and stored settings. MessageLog collects the messages
 * the window shows. The shared history list is reached through runExec.
 */
#include "store/SendTo.h"
#include "store/SettingsStore.h"
#include "app/Startup.h"
#include "engine/Exec.h"
#include "platform/Net.h"
#include "rpc/RemoteEngine.h"
#include "service/DownloadService.h"
#include "service/wayin/Forwarding.h"
#include "service/speed/WhenDone.h"
#include "support/MessageLog.h"
#include "support/ProgramFixture.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "ui/DownloadDetailsWindow.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "ui/LinkPanel.h"
#include "ui/RefreshJob.h"
#include "ui/window/aindex.h"

#include "ui/Messages.h"
#include "ui/Translations.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QWindow>
#include <QShortcut>
#include "ui/HistoryWindow.h"
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// A sandbox with its controller; the window under test is made per test.
class WindowTest : public ProgramFixture
{
protected:
    // The program is started for every test and ended after it, so each test begins from a fresh
    // start inside the sandbox.
    void SetUp() override { startProgram(); }
    void TearDown() override { endProgram(); }
    // The default arguments are the program name alone, which means no command-line items are
    // waiting.
    std::unique_ptr<Tfrm_index> makeWindow(const QStringList &arguments = {
                                               QStringLiteral("velmo2")})
    {
        // A window closed earlier in the same test leaves g_closing set, as
        // WithoutATrayClosingTheWindowEndsTheProgram shows, so it is cleared before each new
        // window.
        g_closing = false;
        return newWindow(arguments);
    }

    Sandbox sandbox;
    // Gathers the texts and captions of the messages the window shows; tests read them through
    // last(), texts and captions.
    MessageLog messages;
};

// Keeps the entries' order, so a comparison with an expected list checks order as well as
// membership.
QStringList menuNames(const JsonNode &entries)
{
    QStringList names;
    for (int i = 0; i < entries.count(); ++i)
        names << entries.at(i).name();
    return names;
}

// A status object as the engine reports a plain download, its file named after the gid.
JsonNode statusObject(const QString &gid, const QString &state, qint64 total, qint64 done,
                      qint64 speed)
{
    // Every number is stored as a string, as the engine reports it. The single file path
    // /tmp/<gid>.bin is why a row for gid "a" is named "a.bin".
    JsonNode s;
    s.addString(QStringLiteral("gid"), gid);
    s.addString(QStringLiteral("status"), state);
    s.addString(QStringLiteral("totalLength"), QString::number(total));
    s.addString(QStringLiteral("completedLength"), QString::number(done));
    s.addString(QStringLiteral("downloadSpeed"), QString::number(speed));
    s.addString(QStringLiteral("connections"), QStringLiteral("0"));
    s.addString(QStringLiteral("dir"), QStringLiteral("/tmp"));
    JsonNode &files = s.add(QStringLiteral("files"));
    files.append().addString(QStringLiteral("path"), QStringLiteral("/tmp/%1.bin").arg(gid));
    return s;
}

// A live pass result whose active list holds statuses.
JsonNode livePass(const std::vector<JsonNode> &statuses)
{
    // The waiting and stopped lists are empty arrays and Live is true, so a download left out of
    // statuses is missing from the pass altogether.
    JsonNode R;
    JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
    active.setArray();
    for (const JsonNode &s : statuses)
        active.appendCopy(s);
    R.add(QStringLiteral("aria2.tellWaiting")).setArray();
    R.add(QStringLiteral("aria2.tellStopped")).setArray();
    R.addBool(QStringLiteral("Live"), true);
    return R;
}

} // namespace

// "AddItem" followed by two paths is the form another start of the program forwards.
TEST_F(WindowTest, FrameAndCreation)
{
    auto window = makeWindow({QStringLiteral("velmo2"), QStringLiteral("AddItem"),
                              QStringLiteral("/tmp/a.torrent"), QStringLiteral("/tmp/b.torrent")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2"));
    // 860×510 is also the minimum size checked in AnySizeKeptForTheNextStartAndChineseDialogs.
    EXPECT_EQ(window->size(), QSize(860, 510));
    ASSERT_EQ(window->cxpg_index->count(), 4);
    const QStringList captions = {QStringLiteral("下载列表"), QStringLiteral("配置管理"),
                                  QStringLiteral("进程管理"), QStringLiteral("收藏历史")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window->cxpg_index->tabText(i), captions[i]);
    EXPECT_EQ(window->cxpg_index->tabPosition(), QTabWidget::West);
    EXPECT_EQ(window->cxpg_index->currentIndex(), 0);
    EXPECT_EQ(window->btn_admin->text(), QStringLiteral("启动服务"));

    // Command-line items wait in AddFile, and the list is recorded.
    JsonNode &addFile = runExec->AddFile();
    // Items are keyed by their position as a string, which is why item 1 is the second path.
    ASSERT_EQ(addFile.count(), 2);
    EXPECT_EQ(addFile.at(1).text(), QStringLiteral("/tmp/b.torrent"));
    // SendFile holds the list as JSON text; only the pair for item 1 is checked.
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile"))
                    .contains(QStringLiteral("\"1\":\"/tmp/b.torrent\"")));
    // The window's handle and the process id are written to the settings when the window is built.
    EXPECT_EQ(ReadSettingAsInteger(QStringLiteral("AppHandle")), qint64(window->Handle()));
    EXPECT_EQ(ReadSetting(QStringLiteral("AppPID")),
              QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(QFileInfo::exists(SendToEntryPath()));
}

// Counts in the thousands never cut a filter's text at the smallest size of
// the window: the search box gives way.
TEST_F(WindowTest, TheFiltersShowTheirWholeCounts)
{
    auto window = makeWindow({QStringLiteral("velmo2")});
    window->show();
    QApplication::processEvents();
    StateCounts counts;
    // Every filter gets a five-digit count, which makes each caption as wide as it can get.
    for (int &count : counts.of)
        count = 12345;
    window->ShowCounts(counts);
    // The layout alone, before a refresh could show other counts.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QAbstractButton *button : window->stateFilter->buttons()) {
        EXPECT_TRUE(button->text().endsWith(QStringLiteral(" 12345")));
        // A width no smaller than the size hint means the caption is not cut.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    EXPECT_GT(window->txt_search->width(), 0);
    // The window keeps its size, so the room for the captions came from inside it, taken from the
    // search box and the history button.
    EXPECT_EQ(window->size(), QSize(860, 510));
    // The history button gave way (it is in the "更多" menu and under Ctrl+H),
    // and comes back when the counts leave it room.
    EXPECT_TRUE(window->btn_history->isHidden());
    // With one-digit counts the captions shrink and leave room for the history button again.
    for (int &count : counts.of)
        count = 1;
    window->ShowCounts(counts);
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_FALSE(window->btn_history->isHidden());
    for (QAbstractButton *button : window->stateFilter->buttons())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
}

// With no items on the command line, nothing waits and SendFile is never written.
TEST_F(WindowTest, NoArgumentsLeaveAddFileEmptyAndSendFileUnwritten)
{
    auto window = makeWindow();
    EXPECT_EQ(runExec->AddFile().count(), 0);
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile")).isEmpty());
}

TEST_F(WindowTest, ForwardedRecordsJoinTheWaitingItemsInOrder)
{
    auto window = makeWindow();
    // Builds the record that a second start with these items would send and posts it to this
    // window's handle, waiting at most 5000 ms.
    auto send = [&](const QStringList &items) {
        QStringList arguments = {QStringLiteral("velmo2"), QStringLiteral("AddItem")};
        arguments += items;
        const QByteArray record = ForwardingRecord(ForwardedItemList(arguments).toJson());
        return SendForwardingRecord(window->Handle(), record, 5000);
    };
    // The sender blocks until the window has handled the record; run it beside the event loop.
    bool sent = false;
    // The thread writes sent and the test reads it only after join(), so a plain bool is enough.
    std::thread first([&] { sent = send({QStringLiteral("/tmp/one.torrent")}); });
    // WaitFor keeps the event loop turning, and that lets the window accept the connection the
    // thread is blocked on.
    ASSERT_TRUE(WaitFor([&] { return runExec->AddFile().count() == 1; }, 5000));
    first.join();
    EXPECT_TRUE(sent);
    std::thread second([&] {
        sent = send({QStringLiteral("/tmp/two.torrent"), QStringLiteral("/tmp/three.torrent")});
    });
    ASSERT_TRUE(WaitFor([&] { return runExec->AddFile().count() == 3; }, 5000));
    second.join();
    // Nothing that waits is dropped: the second list follows the first, renumbered.
    const JsonNode &waiting = runExec->AddFile();
    const char *const expected[] = {"/tmp/one.torrent", "/tmp/two.torrent", "/tmp/three.torrent"};
    for (int i = 0; i < 3; ++i) {
        // Names are renumbered from 0 across both records: the second record's items become 1 and
        // 2, not 0 and 1.
        EXPECT_EQ(waiting.at(i).name(), QString::number(i));
        EXPECT_EQ(waiting.at(i).text(), QLatin1String(expected[i]));
    }
    // RetAddjson holds only the latest record's items, numbered from 0 within that record.
    EXPECT_EQ(ReadSetting(QStringLiteral("RetAddjson")),
              QStringLiteral("{\"0\":\"/tmp/two.torrent\",\"1\":\"/tmp/three.torrent\"}"));
    // SendFile is rewritten in its own layout, "\r\n" and two spaces before each pair, and it
    // holds the latest list.
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile"))
                    .contains(QStringLiteral("\r\n  \"0\":\"/tmp/two.torrent\"")));

    // Not JSON, or not a list: ignored, the waiting items stay.
    window->ReceiveForwardedRecord(ForwardingRecord(QStringLiteral("not json")));
    window->ReceiveForwardedRecord(ForwardingRecord(QStringLiteral("[1,2]")));
    window->ReceiveForwardedRecord(QByteArray(5, 'x'));
    // The three records above are not JSON, a JSON array, and five bytes never made by
    // ForwardingRecord; none of them adds anything.
    EXPECT_EQ(runExec->AddFile().count(), 3);
}

TEST_F(WindowTest, AnEmptyForwardedListBringsTheWindowBack)
{
    auto window = makeWindow();
    // Minimising can happen later than the call returns, so the test waits for it before
    // forwarding.
    window->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return window->isMinimized(); }, 2000));
    // An empty object carries no items, yet it still brings the minimised window back.
    window->ReceiveForwardedRecord(ForwardingRecord(QStringLiteral("{}")));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(runExec->AddFile().count(), 0);
}

TEST_F(WindowTest, ForwardingChannelIsPrivateWithoutARuntimeFolder)
{
    // The values are saved so they can be put back at the end; isNull tells a variable that was
    // unset apart from one set to an empty value.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", sandbox.root().toUtf8());
    qputenv("XDG_CACHE_HOME", (sandbox.root() + QStringLiteral("/cache")).toUtf8());
    QDir().mkpath(sandbox.root() + QStringLiteral("/cache"));
    // A folder of the user's own under the cache folder, never a name in the
    // shared temporary folder.
    const QString folder = sandbox.root() + QStringLiteral("/cache/velmo2-runtime");

    // The folder's name was taken first by a link: no channel at all,
    // rather than one where someone else can reach it.
    const QString elsewhere = sandbox.root() + QStringLiteral("/elsewhere");
    // QFile::link makes a symbolic link named like the runtime folder that points into elsewhere.
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    // Any handle would do here: with the folder's name taken by a link, no channel name is given
    // at all.
    EXPECT_TRUE(ForwardChannelName(1).isEmpty());
    // The link is removed so that the window made next can create a real folder under that name.
    QFile::remove(folder);

    // Otherwise a folder of the user's own, that only the user can enter.
    auto window = makeWindow();
    const QString channel = ForwardChannelName(window->Handle());
    // The channel sits directly inside the runtime folder under the cache folder.
    EXPECT_EQ(QFileInfo(channel).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
    // Every group and other permission bit must be clear, so only the owner can enter the folder.
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              0);
    // Nothing was written through the link while it was there.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // Both flags are atomic because the sender thread writes them while the main thread polls them
    // inside WaitFor.
    std::atomic<bool> sent = false, done = false;
    std::thread sender([&] {
        QStringList arguments = {QStringLiteral("velmo2"), QStringLiteral("AddItem"),
                                 QStringLiteral("/tmp/p.torrent")};
        sent = SendForwardingRecord(window->Handle(),
                                    ForwardingRecord(ForwardedItemList(arguments).toJson()), 5000);
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 10000));
    sender.join();
    EXPECT_TRUE(sent);
    // The record arrived through the private folder, so the channel still works there.
    EXPECT_EQ(runExec->AddFile().count(), 1);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
    if (savedCache.isNull())
        qunsetenv("XDG_CACHE_HOME");
    else
        qputenv("XDG_CACHE_HOME", savedCache);
}

TEST_F(WindowTest, ForwardingPeersOfAnotherUserAreIgnoredOnBothEnds)
{
    auto window = makeWindow();
    const QByteArray record =
        ForwardingRecord(ForwardedItemList({QStringLiteral("velmo2"), QStringLiteral("AddItem"),
                                            QStringLiteral("/tmp/foreign.torrent")})
                             .toJson());
    // From here on every real peer counts as another user.
    platform::pretendUserIdForTests(qint64(::getuid()) + 1);
    // The guard puts the real user id back when the test leaves, including when an ASSERT ends it
    // early.
    const auto restore = qScopeGuard([] { platform::pretendUserIdForTests(-1); });

    // The window's end: the record is dropped unanswered.
    std::atomic<bool> done = false;
    // answer starts as "none", so the empty result checked below also proves that the peer
    // connected and read.
    QByteArray answer = "none";
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(ForwardChannelName(window->Handle()));
        if (socket.waitForConnected(5000)) {
            socket.write(record);
            socket.waitForBytesWritten(5000);
            // If the window has not hung up yet, the peer waits up to 10 s for it to do so; any
            // reply would be read after that.
            if (socket.state() == QLocalSocket::ConnectedState)
                socket.waitForDisconnected(10000);
            answer = socket.readAll();
        }
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 20000));
    peer.join();
    // The window closed the connection without answering and took in nothing.
    EXPECT_EQ(answer, QByteArray());
    EXPECT_EQ(runExec->AddFile().count(), 0);

    // The sender's end: a listener of another user at the channel learns nothing.
    const quint64 handle = window->Handle() + 1;
    // The listener takes the channel of a handle one above the window's, a name the window does
    // not own.
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(ForwardChannelName(handle)));
    done = false;
    // sent starts true, so a false result can only come from the call.
    bool sent = true;
    std::thread sender([&] {
        sent = SendForwardingRecord(handle, record, 5000);
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 20000));
    sender.join();
    EXPECT_FALSE(sent);
    QByteArray received;
    while (QLocalSocket *socket = impostor.nextPendingConnection()) {
        // A wait of 0 only polls, picking up bytes that already arrived without blocking.
        socket->waitForReadyRead(0);
        received += socket->readAll();
    }
    // The sender wrote nothing to the foreign listener.
    EXPECT_EQ(received, QByteArray());
}

TEST_F(WindowTest, DownloadMenuEntries)
{
    auto window = makeWindow();
    struct Case
    {
        const char *gid;
        const char *status;
        QStringList names;
    };
    // The groups are joined in the order the menu must show them; each case below is a
    // concatenation of groups.
    const QStringList always = {QStringLiteral("itemAdd"), QStringLiteral("a1")};
    const QStringList forAll = {QStringLiteral("itemAllRemove"), QStringLiteral("a5"),
                                QStringLiteral("itemPauseAll"), QStringLiteral("itemResumeAll")};
    const QStringList removal = {QStringLiteral("a2"), QStringLiteral("itemDelete"),
                                 QStringLiteral("itemRemove")};
    const QStringList queue = {QStringLiteral("q0"), QStringLiteral("itemTop"),
                               QStringLiteral("itemUp"), QStringLiteral("itemDown"),
                               QStringLiteral("itemBottom")};
    const QStringList oneTail = {QStringLiteral("a3"),          QStringLiteral("itemView"),
                                 QStringLiteral("itemDfile"),   QStringLiteral("a4"),
                                 QStringLiteral("itemHistory"), QStringLiteral("Loops")};
    // A finished download has no speed left to limit.
    const QStringList fav = {QStringLiteral("itemAddf")},
                      favLimit = {QStringLiteral("itemAddf"), QStringLiteral("itemLimit")};
    const QStringList stop = {QStringLiteral("itemStop")}, start = {QStringLiteral("itemStart")},
                      retry = {QStringLiteral("itemRetry")};
    // A paused or failed download of one file may take another link.
    const QStringList replace = {QStringLiteral("itemReplaceLink")};
    // With no gid there is no selection, so only the always-present entries, the all-download
    // entries and the three last entries remain. The cases that follow differ by state: paused and
    // waiting add the queue moves, paused and error may take a new link, error and removed offer a
    // retry, and done and error drop itemLimit.
    const Case cases[] = {
        {"", "", always + forAll + QStringList{QStringLiteral("a4"), QStringLiteral("itemHistory"), QStringLiteral("Loops")}},
        {"g1", "active", always + stop + favLimit + removal + forAll + oneTail},
        {"g1", "paused", always + start + replace + favLimit + removal + queue + forAll + oneTail},
        {"g1", "waiting", always + stop + favLimit + removal + queue + forAll + oneTail},
        {"g1", "done", always + fav + removal + forAll + oneTail},
        {"g1", "error", always + retry + replace + fav + removal + forAll + oneTail},
        {"g1", "removed", always + retry + fav + removal + forAll + oneTail},
    };
    // The gid and state are printed with a failure, which shows which case broke.
    for (const Case &c : cases)
        EXPECT_EQ(
            menuNames(window->DownloadMenuEntries(QLatin1String(c.gid), QLatin1String(c.status))),
            c.names)
            << c.gid << " " << c.status;
    // Several downloads: what applies to any of them, the queue only when all are queued, no
    // details.
    const std::vector<Tfrm_index::ListPick> mixed = {
        {QStringLiteral("g1"), QString(), QStringLiteral("active")},
        {QStringLiteral("g2"), QString(), QStringLiteral("paused")},
        {QStringLiteral("g3"), QString(), QStringLiteral("error")}};
    // With several picks, stop, start and retry each appear because some pick allows them. There
    // is no queue block because the active pick is not queued, and neither the single-download
    // block nor itemLimit appears.
    EXPECT_EQ(
        menuNames(window->DownloadMenuEntries(mixed)),
        (always + stop + start + retry + fav + removal + forAll + QStringList{"a4", "itemHistory", "Loops"}));
    const std::vector<Tfrm_index::ListPick> queued = {
        {QStringLiteral("g1"), QString(), QStringLiteral("waiting")},
        {QStringLiteral("g2"), QString(), QStringLiteral("paused")}};
    // Waiting plus paused counts as all queued, so the queue moves return; itemLimit is still
    // absent even though each pick alone would offer it.
    EXPECT_EQ(
        menuNames(window->DownloadMenuEntries(queued)),
        (always + stop + start + fav + removal + queue + forAll + QStringList{"a4", "itemHistory", "Loops"}));

    // Before the first rebuild the refresh entry shows the zero date alone, in the window's
    // language.
    const JsonNode none = window->DownloadMenuEntries(QString(), QString());
    // The entry is found by its name, so its position does not matter.
    EXPECT_EQ(none.find(QStringLiteral("Loops"))->valueText(QStringLiteral("Caption")),
              QStringLiteral("刷新-1899年12月30日"));

    // The favourite entry follows the history record's mark.
    runExec->HistoryDownList()
        .add(QStringLiteral("g1"))
        .addString(QStringLiteral("url"), QStringLiteral("http://x/a"));
    // The caption is read again each time, so it reflects the history record's mark at that
    // moment.
    auto caption = [&] {
        const JsonNode entries =
            window->DownloadMenuEntries(QStringLiteral("g1"), QStringLiteral("active"));
        return entries.find(QStringLiteral("itemAddf"))->valueText(QStringLiteral("Caption"));
    };
    EXPECT_EQ(caption(), QStringLiteral("加入收藏下载"));
    window->selectGidForMenu(QStringLiteral("g1"), QStringLiteral("active"));
    // The first command marks the record and reports success; the second clears the mark.
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_EQ(messages.last(), QStringLiteral("收藏操作成功!"));
    EXPECT_EQ(caption(), QStringLiteral("移除收藏下载"));
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_EQ(caption(), QStringLiteral("加入收藏下载"));
    // Clearing the mark removes the keep key entirely; it is not left stored as false.
    EXPECT_EQ(runExec->HistoryDownList().find(QStringLiteral("g1"))->find(QStringLiteral("keep")),
              nullptr);

    // For a gid with no history record, the command reports an error under the error caption.
    window->selectGidForMenu(QStringLiteral("unknown"), QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_EQ(messages.last(), QStringLiteral("未找到历史记录?"));
    EXPECT_EQ(messages.captions.last(), QStringLiteral("Velmo2错误信息"));
}

TEST_F(WindowTest, RebuildWithoutTheEngine)
{
    auto window = makeWindow();
    JsonNode &history = runExec->HistoryDownList();
    // "kept" is marked to keep; "loose" has only a url.
    history.add(QStringLiteral("kept")).addBool(QStringLiteral("keep"), true);
    history.add(QStringLiteral("loose"))
        .addString(QStringLiteral("url"), QStringLiteral("http://x/a"));
    JsonNode stopped;
    stopped.addBool(QStringLiteral("Live"), false);
    // A pass that is not live sets the stopped caption and drops history records without the keep
    // mark, so only "kept" is left.
    window->DownlistRebuild(stopped);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2 服务已经停止"));
    EXPECT_EQ(history.count(), 1);
    EXPECT_NE(history.find(QStringLiteral("kept")), nullptr);

    JsonNode failed;
    failed.add(QStringLiteral("Err")).addString(QStringLiteral("msg"), QStringLiteral("连接失败"));
    failed.addBool(QStringLiteral("Live"), false);
    // The Err message from the engine does not reach the caption.
    window->DownlistRebuild(failed);
    // The engine's own words are no caption.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2 服务已经停止"));

    // Live, but none of the lists came back: nothing fails, the caption is plain.
    JsonNode empty;
    // Live with no lists at all gives the plain caption and an empty list.
    empty.addBool(QStringLiteral("Live"), true);
    window->DownlistRebuild(empty);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2"));
    EXPECT_EQ(window->downlistModel->itemCount(), 0);
}

TEST_F(WindowTest, WithoutTheEngineTheListShowsTheRecordAndNothingRuns)
{
    // Each call stores one download record; listed false means the user took it off the list, and
    // every record shares addedAt 1.
    auto record = [&](const QString &engine, const QString &gid, const QString &state,
                      bool listed = true) {
        DownloadRecord r;
        r.engine = engine;
        r.gid = gid;
        r.name = gid + QStringLiteral(".bin");
        r.totalLength = 1000;
        r.state = state;
        r.listed = listed;
        r.addedAt = 1;
        records->record(r);
    };
    const QString local = QStringLiteral("local");
    record(local, QStringLiteral("a000000000000001"), QStringLiteral("complete"));
    record(local, QStringLiteral("a000000000000002"), QStringLiteral("active"));
    record(local, QStringLiteral("a000000000000003"), QStringLiteral("paused"));
    record(local, QStringLiteral("a000000000000004"), QStringLiteral("error"));
    // The user removed it from the list; the other engine's is not this list's.
    record(local, QStringLiteral("a000000000000005"), QStringLiteral("complete"), false);
    // This record belongs to another engine's address, so it is not part of the local list.
    record(QStringLiteral("http://elsewhere:6800/jsonrpc"), QStringLiteral("a000000000000006"),
           QStringLiteral("waiting"));
    record(local, QStringLiteral("a000000000000007"), QStringLiteral("removed"));
    // The records are flushed before the window is made, so the new window reads them from the
    // store.
    ASSERT_TRUE(records->flush());

    auto window = makeWindow();
    // An empty list says how to begin; a list with rows does not.
    EXPECT_TRUE(window->emptyHint->isVisibleTo(window->lv_downlist));
    // The empty hint shows first, because the window has not rebuilt from the records yet.
    EXPECT_TRUE(window->emptyHint->text().contains(QStringLiteral("Ctrl+V")));
    JsonNode away;
    away.add(QStringLiteral("Err")).addString(QStringLiteral("msg"),
                                              QStringLiteral("Failed to connect to 127.0.0.1"));
    away.addBool(QStringLiteral("Live"), false);
    // A pass that is not live, carrying the engine's English error, makes the list fall back to
    // the stored records.
    window->DownlistRebuild(away);
    // Four rows appear: unlisted record 5, other-engine record 6 and removed record 7 are left
    // out, and the active record is shown as stopped.
    const struct
    {
        const char *gid;
        const char *status;
    } expected[] = {{"a000000000000001", "complete"},
                    {"a000000000000002", "stopped"},
                    {"a000000000000003", "paused"},
                    {"a000000000000004", "error"}};
    EXPECT_EQ(window->DatalistJson.count(), int(std::size(expected)));
    EXPECT_EQ(window->downlistModel->itemCount(), int(std::size(expected)));
    for (const auto &e : expected) {
        const ListRow *row = window->DatalistJson.find(QLatin1String(e.gid));
        ASSERT_NE(row, nullptr) << e.gid;
        EXPECT_EQ(row->status, QLatin1String(e.status)) << e.gid;
    }
    EXPECT_EQ(DownloadListModel::stateWord(QStringLiteral("stopped")), QStringLiteral("已停止"));
    // All counts the four rows; Active shows 0 because nothing runs without the engine.
    EXPECT_EQ(window->stateFilter->button(StateCounts::All)->text(), QStringLiteral("全部 4"));
    EXPECT_FALSE(window->emptyHint->isVisibleTo(window->lv_downlist));
    EXPECT_EQ(window->stateFilter->button(StateCounts::Active)->text(), QStringLiteral("下载中 0"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2 服务已经停止"));
    EXPECT_EQ(window->txt_list->text(), QStringLiteral("下载服务未运行"));

    // The engine answers: a running download as it is now.
    JsonNode live = livePass({statusObject(QStringLiteral("a000000000000002"),
                                           QStringLiteral("active"), 1000, 400, 100)});
    // Only record 2 comes back active, at 400 of 1000 bytes and 100 B/s, and its row takes the
    // live state.
    window->DownlistRebuild(live);
    const ListRow *running = window->DatalistJson.find(QStringLiteral("a000000000000002"));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->status, QStringLiteral("active"));

    // It goes again: the row keeps what it had done and stops moving; the
    // record's finished download is back beside it.
    window->DownlistRebuild(away);
    // Losing the engine again keeps 400 done bytes, sets the speed to 0 and shows "—" for time
    // left; record 1 returns from the store, and record 2 stays first.
    running = window->DatalistJson.find(QStringLiteral("a000000000000002"));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->status, QStringLiteral("stopped"));
    EXPECT_EQ(running->done, 400);
    EXPECT_EQ(running->speed, 0);
    EXPECT_EQ(window->downlistModel->shownText(window->DatalistJson.indexOf(running->gid),
                                              DownloadListModel::TimeLeft),
              QStringLiteral("—"));
    EXPECT_NE(window->DatalistJson.find(QStringLiteral("a000000000000001")), nullptr);
    EXPECT_EQ(window->DatalistJson.indexOf(QStringLiteral("a000000000000002")), 0);
    // The English error from the engine stays out of the caption here as well.
    EXPECT_FALSE(window->windowTitle().contains(QLatin1String("Failed")));
}

TEST_F(WindowTest, TheMoreMenuShowsItsSettingsAndEnglishIsAnnouncedInEnglish)
{
    auto window = makeWindow();
    // The button shows that it opens a menu, and the menu holds the language.
    EXPECT_EQ(window->btn_more->menu(), window->statusMenu);
    // InstantPopup makes a click on the button open its menu at once.
    EXPECT_EQ(window->btn_more->popupMode(), QToolButton::InstantPopup);
    // The menu is filled here so that its submenu and actions can be found by object name.
    window->FillStatusMenu();
    auto *languages = window->statusMenu->findChild<QMenu *>(QStringLiteral("languageMenu"));
    ASSERT_NE(languages, nullptr);
    EXPECT_NE(window->statusMenu->findChild<QAction *>(QStringLiteral("historyAction")), nullptr);
    // The window runs in Chinese, yet the notice about English comes in English.
    languages->findChild<QAction *>(QStringLiteral("language_en"))->trigger();
    EXPECT_EQ(messages.last(),
              QStringLiteral("The chosen language will be used the next time Velmo2 starts."));
    // Ctrl+H opens the history.
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    // The shortcut is found by its key and its signal is raised directly, without a key press
    // being synthesised.
    for (QShortcut *key : window->findChildren<QShortcut *>())
        if (key->key() == QKeySequence(Qt::CTRL | Qt::Key_H))
            Q_EMIT key->activated();
    // The history window may appear only after events run, so the test waits up to 3 s for it.
    EXPECT_TRUE(WaitFor([&] { return window->historyWindow && window->historyWindow->isVisible(); },
                        3000));
    window->historyWindow->close();
}

TEST_F(WindowTest, RebuildRowsTotalsAndSelection)
{
    auto window = makeWindow();
    const auto status = statusObject;
    JsonNode R;
    JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
    active.setArray();
    active.appendCopy(status("a", "active", 1000, 0, 0));
    active.appendCopy(status("b", "active", 2000, 100, 500));
    JsonNode &waiting = R.add(QStringLiteral("aria2.tellWaiting"));
    waiting.setArray();
    waiting.appendCopy(status("c", "paused", 4000, 4000, 0));
    waiting.appendCopy(status("d", "waiting", 8000, 0, 0));
    R.add(QStringLiteral("aria2.tellStopped"))
        .addString(QStringLiteral("code"), QStringLiteral("1")); // a fault: no rows
    // The stopped entry is an object with a code, not an array, so it adds no rows; the four rows
    // come from active and waiting.
    R.addBool(QStringLiteral("Live"), true);
    auto rebuild = [&] {
        // Each pass works on a copy, so DownlistRebuild never changes R, and later edits to R
        // shape the next pass.
        JsonNode pass(R);
        window->DownlistRebuild(pass);
    };
    rebuild();

    ASSERT_EQ(window->DatalistJson.count(), 4);
    // Active rows come before waiting ones, which makes row 2 "c".
    const ListRow &row = window->DatalistJson.at(2);
    EXPECT_EQ(row.gid, QStringLiteral("c"));
    EXPECT_FALSE(row.remembered);
    EXPECT_EQ(row.valueText(QStringLiteral("status")),
              QStringLiteral("done")); // paused with every byte: no engine call
    EXPECT_EQ(row.valueText(QStringLiteral("ico")), QStringLiteral("3"));
    // For row "b", (2000 − 100) / 500 B/s = 3.8 s, shown as 00:00:03.
    EXPECT_EQ(window->DatalistJson.at(1).valueText(QStringLiteral("xtime")),
              QStringLiteral("00:00:03"));
    EXPECT_EQ(window->DatalistJson.at(0).valueText(QStringLiteral("name")),
              QStringLiteral("a.bin"));
    // Speed sum 500; the progress total counts rows from the first moving one on.
    EXPECT_EQ(window->txt_list->text(),
              QStringLiteral("速度:500 B/s 总大小:14.65 KiB 已下载:4.00 KiB"));
    // The title carries the summed speed. The totals above add up as follows: 1000+2000+4000+8000
    // = 15000 bytes is 14.65 KiB, and 0+100+4000+0 = 4100 bytes is 4.00 KiB.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2-500 B/s"));
    // The list reads in words; the rows keep the engine's.
    auto shown = [&](int row, int column) {
        return window->downlistModel->index(row, column).data().toString();
    };
    EXPECT_EQ(shown(1, DownloadListModel::Status), QStringLiteral("下载中"));
    EXPECT_EQ(shown(1, DownloadListModel::Speed), QStringLiteral("500 B/s"));
    // 100 of 2000 bytes is 5.0%.
    EXPECT_EQ(shown(1, DownloadListModel::Progress), QStringLiteral("5.0%"));
    // Row "c", shown as done, gets the finished word.
    EXPECT_EQ(shown(2, DownloadListModel::Status), QStringLiteral("已完成"));

    // The engine stops: nothing runs or waits, no speed or total is left over;
    // the rows stay, counted as they are shown.
    {
        JsonNode stopped;
        stopped.addBool(QStringLiteral("Live"), false);
        // The not-live pass keeps the four rows but zeroes every speed and the running and waiting
        // counts.
        window->DownlistRebuild(stopped);
        for (const int filter : {StateCounts::Active, StateCounts::Waiting})
            EXPECT_TRUE(window->stateFilter->button(filter)->text().endsWith(QStringLiteral(" 0")))
                << window->stateFilter->button(filter)->text().toStdString();
        EXPECT_EQ(window->stateFilter->button(StateCounts::All)->text(),
                  QStringLiteral("全部 %1").arg(window->DatalistJson.count()));
        for (int r = 0; r < window->DatalistJson.count(); ++r)
            EXPECT_EQ(window->DatalistJson.at(r).speed, 0);
        EXPECT_EQ(window->txt_list->text(), QStringLiteral("下载服务未运行"));
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2 服务已经停止"));
    }

    // The fifth row stays selected only while there is one.
    window->lv_downlist->selectRow(3);
    rebuild();
    // After the same pass the selection stays on row 3, which holds "d".
    EXPECT_EQ(window->lv_downlist->selectionModel()->selectedRows().value(0).row(), 3);
    EXPECT_TRUE(window->DownloadKinds.contains(QStringLiteral("d")));
    // Removing waiting entry 1 drops "d" from the next pass; the selection is then cleared rather
    // than moved to another row.
    waiting.remove(1);
    rebuild();
    EXPECT_TRUE(window->lv_downlist->selectionModel()->selectedRows().isEmpty());
}

TEST_F(WindowTest, TheListStaysWhereTheUserPutIt)
{
    auto window = makeWindow();
    window->show();
    QTableView *view = window->lv_downlist;
    DownloadListModel *model = window->downlistModel;
    // count moving downloads without the one at missing; the round sets the
    // speeds, so every round changes every row, apart from the row faster,
    // which has more bytes and more speed.
    auto rebuild = [&](int round, int count, int missing = -1, int faster = -1) {
        // Row i gets a 1 GiB total, i*1000 done bytes and a speed of 1000*(round+i); the faster
        // row adds 1 MiB and 100000 B/s. For example, in round 1 row 10 runs at 11000 B/s.
        std::vector<JsonNode> statuses;
        for (int i = 0; i < count; ++i)
            if (i != missing)
                statuses.push_back(statusObject(
                    QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0')), QStringLiteral("active"),
                    qint64(1) << 30, i * 1000 + (i == faster ? 1 << 20 : 0),
                    1000 * (round + i) + (i == faster ? 100000 : 0)));
        JsonNode R = livePass(statuses);
        window->DownlistRebuild(R);
    };
    // The gid is i written as 16 hex digits, so the rows keep the engine's order.
    rebuild(0, 200);
    ASSERT_EQ(model->rowCount(), 200);

    int resets = 0;
    struct Range
    {
        int top, bottom, left, right;
    };
    std::vector<Range> changed;
    // A reset would lose the scroll position and the selection, so resets are counted. Each
    // dataChanged range is recorded as rows and columns.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         changed.push_back({from.row(), to.row(), from.column(), to.column()});
                     });

    // The user picks a row, then scrolls the list to its middle, away from it.
    // Unsorted and unfiltered, the view's rows are the model's.
    QAbstractItemModel *shown = view->model();
    view->selectionModel()->setCurrentIndex(
        shown->index(10, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QScrollBar *bar = view->verticalScrollBar();
    // Half of the scroll range puts the view far below row 10.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // Row 10 is then off the visible part, so the check cannot pass just because the selection
    // stayed in sight.
    ASSERT_GT(view->rowAt(0), 10);
    auto expectUnmoved = [&](const char *step) {
        EXPECT_EQ(bar->value(), scrolled) << step;
        EXPECT_EQ(view->currentIndex().row(), 10) << step;
        const QModelIndexList selected = view->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1) << step;
        EXPECT_EQ(selected.first().row(), 10) << step;
    };
    // Each rebuild below changes every speed. The second appends a row at the end. The third
    // leaves out row 50, which lies above the scrolled part but below row 10.
    rebuild(1, 200);
    expectUnmoved("speeds changed");
    rebuild(2, 201);
    expectUnmoved("a row appended");
    EXPECT_EQ(model->rowCount(), 201);
    rebuild(3, 201, 50);
    expectUnmoved("a row removed");
    EXPECT_EQ(model->rowCount(), 200);
    // None of the three changes reset the model; rows were added, removed and updated in place.
    EXPECT_EQ(resets, 0);

    // Nothing changed: nothing announced. One download further on: its
    // downloaded size, speed, time left and progress alone.
    changed.clear();
    // The same round with the same missing row produces identical rows and raises no signal.
    rebuild(3, 201, 50);
    EXPECT_TRUE(changed.empty());
    // Only row 7 differs. It keeps index 7 because the missing row 50 lies below it, and three
    // separate column ranges are announced.
    rebuild(3, 201, 50, 7);
    ASSERT_EQ(changed.size(), 3u);
    for (const Range &r : changed)
        EXPECT_EQ(std::make_pair(r.top, r.bottom), std::make_pair(7, 7));
    EXPECT_EQ(std::make_pair(changed[0].left, changed[0].right),
              std::make_pair(int(DownloadListModel::Completed), int(DownloadListModel::Speed)));
    EXPECT_EQ(std::make_pair(changed[1].left, changed[1].right),
              std::make_pair(int(DownloadListModel::TimeLeft), int(DownloadListModel::TimeLeft)));
    EXPECT_EQ(std::make_pair(changed[2].left, changed[2].right),
              std::make_pair(int(DownloadListModel::Progress), int(DownloadListModel::Progress)));

    // A double-click whose clicks straddle rebuilds still opens the download's details, once.
    int opened = 0;
    // The rebuilds between the clicks must neither lose the double-click nor count it twice.
    QObject::connect(view, &QAbstractItemView::doubleClicked, [&] { ++opened; });
    const int target = scrolled + 2;
    const QPoint p = view->visualRect(shown->index(target, 0)).center();
    auto mouse = [&](QEvent::Type type) {
        // Press and double-click carry the left button; the release carries no button.
        QMouseEvent event(type, p, view->viewport()->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    messages.texts.clear();
    mouse(QEvent::MouseButtonPress);
    mouse(QEvent::MouseButtonRelease);
    // Between the two clicks the list is rebuilt, and again before the double-click event.
    rebuild(4, 201, 50);
    mouse(QEvent::MouseButtonPress);
    rebuild(5, 201, 50);
    mouse(QEvent::MouseButtonDblClick);
    mouse(QEvent::MouseButtonRelease);
    EXPECT_EQ(opened, 1);
    // With no sort or filter, the view's row is also the model's row.
    const QString gid = model->cellText(target, DownloadListModel::Gid);
    ASSERT_TRUE(window->detailsWindow(gid)) << "not the details of the row under the pointer";
    // No other row's details window opened.
    for (int row = 0; row < model->rowCount(); ++row)
        if (row != target)
            EXPECT_FALSE(window->detailsWindow(model->cellText(row, DownloadListModel::Gid)));
    window->detailsWindow(gid)->close();

    // The menu acts on the download under the pointer, not on the selected row.
    const int pointed = scrolled + 5;
    // The menu is requested at the pointer, while row 10 stays selected, so selectedGid has to
    // follow the pointer.
    Q_EMIT view->customContextMenuRequested(view->visualRect(shown->index(pointed, 0)).center());
    EXPECT_EQ(window->selectedGid(), model->cellText(pointed, DownloadListModel::Gid));
    // The menu is closed before the window goes away.
    window->pmeun->close();
    EXPECT_EQ(resets, 0);
}

TEST_F(WindowTest, RowsOfDownloadsNotStartedYet)
{
    auto window = makeWindow();
    // A link added paused: no file path yet, its link names it.
    JsonNode link = statusObject(QStringLiteral("l1"), QStringLiteral("paused"), 0, 0, 0);
    // The first file's path is emptied and a percent-encoded link with a query is given instead.
    JsonNode &file = link.find(QStringLiteral("files"))->at(0);
    file.child(QStringLiteral("path")).setString(QString());
    file.add(QStringLiteral("uris"))
        .append()
        .addString(QStringLiteral("uri"),
                   QStringLiteral("http://127.0.0.1/d/%E4%B8%AD%20a.iso?x=1"));
    // A magnet waiting for its metadata: the engine's placeholder file, the link in the history.
    JsonNode magnet = statusObject(QStringLiteral("m1"), QStringLiteral("waiting"), 0, 0, 0);
    // The magnet's placeholder path and the empty bittorrent object stand for a download still
    // fetching its metadata.
    magnet.find(QStringLiteral("files"))
        ->at(0)
        .child(QStringLiteral("path"))
        .setString(QStringLiteral("[METADATA]x"));
    magnet.add(QStringLiteral("bittorrent")).setObject();
    // The history link's dn parameter is where the row's name "My Show" comes from.
    runExec->HistoryDownList()
        .add(QStringLiteral("m1"))
        .addString(
            QStringLiteral("url"),
            QStringLiteral(
                "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20Show"));
    JsonNode R = livePass(
        {link, magnet, statusObject(QStringLiteral("s1"), QStringLiteral("active"), 10, 1, 0)});
    window->DownlistRebuild(R);

    ASSERT_EQ(window->DatalistJson.count(), 3);
    // The link's last path part is decoded and its query is dropped.
    EXPECT_EQ(window->DatalistJson.at(0).valueText(QStringLiteral("name")),
              QStringLiteral("中 a.iso"));
    EXPECT_EQ(window->DatalistJson.at(1).valueText(QStringLiteral("name")),
              QStringLiteral("My Show"));
    // The engine's own name wins.
    EXPECT_EQ(window->DatalistJson.at(2).valueText(QStringLiteral("name")),
              QStringLiteral("s1.bin"));
    // The history keeps the engine's name.
    EXPECT_EQ(
        runExec->HistoryDownList().find(QStringLiteral("m1"))->valueText(QStringLiteral("name")),
        QStringLiteral("[METADATA]x"));
}

TEST_F(WindowTest, WithoutATrayClosingTheWindowEndsTheProgram)
{
    // The offscreen desktop has no tray: no icon, and the choice to stay in
    // the tray (made on a desktop that had one) does not keep it running.
    GetOrSet(QStringLiteral("CloseToTray"), QStringLiteral("1"));
    // CloseToTray is set before the window is made, so the window reads it at creation.
    auto window = makeWindow();
    EXPECT_EQ(window->tray(), nullptr);
    window->show();
    // Closing is accepted and sets g_closing, so the program ends instead of hiding.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(g_closing.load());
}

TEST_F(WindowTest, AnySizeKeptForTheNextStartAndChineseDialogs)
{
    auto window = makeWindow();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->minimumSize(), QSize(860, 510));
    EXPECT_GT(window->maximumWidth(), 860);
    EXPECT_GT(window->maximumHeight(), 510);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // If the window fits the screen, it starts centred to within 2 pixels; otherwise its top-left
    // corner must lie on the screen.
    if (area.width() >= window->width() && area.height() >= window->height())
        EXPECT_LE((window->geometry().center() - area.center()).manhattanLength(), 2);
    else
        EXPECT_TRUE(area.contains(window->geometry().topLeft()));

    // Larger: the list, the name column and the link panel grow with it.
    window->show();
    QTableView *list = window->lv_downlist;
    const int listWidth = list->width(), nameWidth = list->columnWidth(DownloadListModel::Name);
    const int stateWidth = list->columnWidth(DownloadListModel::Status);
    const int speedWidth = list->columnWidth(DownloadListModel::Speed);
    const int panelHeight = window->pnl1->height();
    // Going from 860×510 to 1100×700 adds 240 pixels of width and 190 of height.
    window->resize(1100, 700);
    QApplication::processEvents();
    EXPECT_EQ(list->width(), listWidth + 240);
    // The name and the state share the room: a failed row's reason is read
    // in the state column; the others keep their widths.
    const int nameGrew = list->columnWidth(DownloadListModel::Name) - nameWidth;
    const int stateGrew = list->columnWidth(DownloadListModel::Status) - stateWidth;
    // The name and state columns take the whole 240 pixels between them; the state column gets at
    // least 70 and the name column more.
    EXPECT_EQ(nameGrew + stateGrew, 240);
    EXPECT_GE(stateGrew, 70);
    EXPECT_GT(nameGrew, stateGrew);
    EXPECT_EQ(list->columnWidth(DownloadListModel::Speed), speedWidth);
    EXPECT_EQ(window->pnl1->height(), panelHeight + 190);
    // The speed switch stays 40 pixels above the bottom edge.
    EXPECT_EQ(window->btn_speed->y(), 700 - 40);
    // No smaller than designed.
    window->resize(500, 300);
    // Asking for a smaller size leaves the window at its minimum.
    EXPECT_EQ(window->size(), QSize(860, 510));

    // Size, place and column widths are there at the next start.
    window->setGeometry(QRect(area.topLeft() + QPoint(30, 40), QSize(1000, 640)));
    // The window sits at 30,40 from the screen's corner, sized 1000×640, and the speed column is
    // made 111 wide.
    list->setColumnWidth(DownloadListModel::Speed, 111);
    const QRect kept = window->geometry();
    // Closing and destroying the window stores what the next window reads back.
    window->close();
    window.reset();
    window = makeWindow();
    EXPECT_EQ(window->geometry(), kept);
    EXPECT_EQ(window->lv_downlist->columnWidth(DownloadListModel::Speed), 111);
    EXPECT_FALSE(window->isMaximized());
    // Maximised stays maximised.
    window->showMaximized();
    // Events are processed so the maximised state is in place before closing.
    QApplication::processEvents();
    window->close();
    window.reset();
    window = makeWindow();
    EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
    window->close();
    window.reset();

    // A place no screen shows any more (a screen unplugged) is not taken.
    window = makeWindow();
    // The window is moved 5000 pixels beyond the screen before it closes.
    window->move(area.right() + 5000, area.bottom() + 5000);
    window->close();
    window.reset();
    window = makeWindow();
    // The next start places the window where the screen shows it, not at the stored spot.
    EXPECT_TRUE(area.intersects(window->frameGeometry()));

    EXPECT_EQ(MessageCaption(MsgPlain), QStringLiteral("Velmo2"));
    // These are Qt's own translations, separate from the program's.
    ASSERT_TRUE(InstallQtTranslations(*qApp))
        << "Qt's translations are missing (scripts/deps.sh installs them)";
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Velmo2"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
    const std::pair<QMessageBox::StandardButton, const char *> buttons[] = {
        {QMessageBox::Yes, "是"},
        {QMessageBox::No, "否"},
        {QMessageBox::Ok, "确定"},
        {QMessageBox::Cancel, "取消"}};
    // startsWith allows text after the word, such as a mnemonic.
    for (const auto &[button, text] : buttons)
        EXPECT_TRUE(box.button(button)->text().startsWith(QString::fromUtf8(text)))
            << box.button(button)->text().toStdString();
}

TEST_F(WindowTest, ADropReturnsAtOnceAndItsFilesFollow)
{
    auto window = makeWindow();
    // A small torrent file is written for the drop to carry.
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/in/a.torrent"), "d4:infod4:name1:aee");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(torrent)});
    // Through the window as a file manager's drag reaches it: enter, then drop.
    window->show();
    // The enter event comes first, because a drop is delivered only after a drag has entered.
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->windowHandle(), &enter);
    QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window->windowHandle(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // No message yet means the drop returned before the add ran.
    EXPECT_TRUE(messages.texts.isEmpty()) << "the drop waited for the add";
    // The add runs afterwards and must report within 10 s.
    ASSERT_TRUE(WaitFor([&] { return !messages.texts.isEmpty(); }, 10000));
    // No engine runs here: the add fails, and says so.
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("ADDUri 失败:")))
        << messages.last().toStdString();
}

TEST_F(WindowTest, ARemovalAskedOnOneEngineIsNotCarriedOutOnAnother)
{
    const QString victim = sandbox.root() + QStringLiteral("/down/keep.bin");
    WriteFile(victim, "stays");
    // The question is planned while the local engine is in use, and the victim file is added to it
    // by hand.
    DownloadService::RemovalQuestion question = service->planRemovalWithFiles(
        QStringLiteral("0123456789abcdef"), QStringLiteral("keep.bin"));
    EXPECT_TRUE(question.question.contains(QStringLiteral("(包括文件)")));
    question.files << victim;

    // While the question was open, another engine came into use.
    UseRemoteEngine(
        RemoteEngine{QStringLiteral("http://127.0.0.1:9/jsonrpc"), QStringLiteral("s"), QString()});
    // The guard switches back to the local engine when the test leaves.
    const auto back = qScopeGuard([] { UseLocalEngine(); });
    // Because the engine changed after the question was asked, removal is refused and the file
    // stays.
    const DownloadService::Outcome outcome = service->removeWithFiles(question);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.startsWith(QStringLiteral("删除任务已取消")))
        << outcome.text.toStdString();
    EXPECT_EQ(ReadFile(victim), QByteArray("stays"));
}

TEST_F(WindowTest, ASortedListStaysSortedWhereTheUserPutIt)
{
    auto window = makeWindow();
    window->show();
    QTableView *view = window->lv_downlist;
    QAbstractItemModel *shown = view->model();
    DownloadListModel *model = window->downlistModel;
    // 200 downloads whose speeds all rise each round; the one at faster
    // jumps ahead of every other.
    // reversed: the engine lists the downloads the other way round.
    auto rebuild = [&](int round, int faster = -1, bool reversed = false) {
        // (i*7919)%200 takes every value from 0 to 199 exactly once, since 7919 leaves 119 mod 200
        // and 119 shares no factor with 200, so all speeds differ. For example, g1 runs at 119000
        // B/s in round 0.
        std::vector<JsonNode> statuses;
        for (int n = 0; n < 200; ++n) {
            // Reversed passes list g199 first, which changes every source row without changing any
            // speed order.
            const int i = reversed ? 199 - n : n;
            statuses.push_back(statusObject(
                QStringLiteral("g%1").arg(i), QStringLiteral("active"), qint64(1) << 30, i * 1000,
                1000 * (round + (i * 7919) % 200) + (i == faster ? 1 << 24 : 0)));
        }
        JsonNode R = livePass(statuses);
        window->DownlistRebuild(R);
    };
    rebuild(0);
    // The list is sorted by speed, fastest first, through the proxy.
    window->sortList(DownloadListModel::Speed, Qt::DescendingOrder);
    int resets = 0;
    // Resets are counted on both the proxy and the source model.
    QObject::connect(shown, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    auto speedsSorted = [&] {
        for (int row = 1; row < shown->rowCount(); ++row) {
            // Each view row is mapped to its source row to read the speed; ties count as sorted.
            const ListRow *above = model->row(window->downlistProxy->sourceRow(row - 1));
            const ListRow *below = model->row(window->downlistProxy->sourceRow(row));
            if (above->speed < below->speed)
                return false;
        }
        return true;
    };
    auto gidAt = [&](int row) {
        return shown->index(row, DownloadListModel::Gid).data().toString();
    };
    ASSERT_TRUE(speedsSorted());
    // Two rows picked, the list scrolled away from them.
    const QString first = gidAt(5), second = gidAt(9);
    // Row 5 is current and selected, row 9 is added to the selection, and then the list is
    // scrolled away from both.
    view->selectionModel()->setCurrentIndex(
        shown->index(5, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->selectionModel()->select(shown->index(9, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QScrollBar *bar = view->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    const QString topGid = gidAt(view->rowAt(0));

    // Every speed rises by 1000, so the order and the top visible row stay the same.
    rebuild(1);
    EXPECT_TRUE(speedsSorted());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(gidAt(view->rowAt(0)), topGid) << "rows whose sort key kept its order moved";
    // The download at the bottom of the sort overtakes all, and the engine
    // lists every download on another row: the selection goes with its downloads.
    const QString slowest = gidAt(shown->rowCount() - 1);
    // gids are "g" followed by i, so mid(1) recovers i. The added 2^24 B/s is above any other
    // speed, at most 1000*(2+199) = 201000.
    rebuild(2, slowest.mid(1).toInt(), true);
    EXPECT_TRUE(speedsSorted());
    EXPECT_EQ(gidAt(0), slowest);
    EXPECT_EQ(bar->value(), scrolled);
    QStringList selected;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        selected << gidAt(index.row());
    selected.sort();
    QStringList expected = {first, second};
    expected.sort();
    EXPECT_EQ(selected, expected);
    // The current index stays on the first picked download.
    EXPECT_EQ(gidAt(view->currentIndex().row()), first);
    EXPECT_EQ(resets, 0);

    // The sort outlives the window; a third click on the header gives back the engine's order.
    window.reset();
    // The new window reads the stored sort column and order.
    window = makeWindow();
    EXPECT_EQ(window->lv_downlist->horizontalHeader()->sortIndicatorSection(),
              int(DownloadListModel::Speed));
    EXPECT_EQ(window->lv_downlist->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Column -1 clears the sort, and the next window starts without a sort indicator.
    window->sortList(-1, Qt::AscendingOrder);
    window.reset();
    window = makeWindow();
    EXPECT_EQ(window->lv_downlist->horizontalHeader()->sortIndicatorSection(), -1);
}

TEST_F(WindowTest, TheFilterCountsAndTheSearch)
{
    auto window = makeWindow();
    JsonNode R;
    JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
    active.setArray();
    active.appendCopy(statusObject(QStringLiteral("Alpha"), QStringLiteral("active"), 1000, 10, 5));
    // This row is marked active with every byte done, and it is counted under Finished.
    active.appendCopy(
        statusObject(QStringLiteral("beta"), QStringLiteral("active"), 1000, 1000, 5)); // done
    JsonNode &waiting = R.add(QStringLiteral("aria2.tellWaiting"));
    waiting.setArray();
    waiting.appendCopy(
        statusObject(QStringLiteral("gamma"), QStringLiteral("waiting"), 1000, 0, 0));
    waiting.appendCopy(
        statusObject(QStringLiteral("ALPHABET"), QStringLiteral("paused"), 1000, 10, 0));
    // A torrent after its metadata, held for its files to be chosen: paused for the filter.
    JsonNode choosing = statusObject(QStringLiteral("theta"), QStringLiteral("paused"), 0, 0, 0);
    // "following" set to "meta", together with the history's choose mark below, puts this paused
    // row under Paused.
    choosing.addString(QStringLiteral("following"), QStringLiteral("meta"));
    waiting.appendCopy(choosing);
    {
        // The shared history list is edited while HistoryLock is held.
        std::lock_guard lock(runExec->HistoryLock);
        JsonNode &record = runExec->HistoryDownList().child(QStringLiteral("theta"));
        record.setObject();
        record.addBool(QStringLiteral("choose"), true);
    }
    JsonNode &stopped = R.add(QStringLiteral("aria2.tellStopped"));
    stopped.setArray();
    stopped.appendCopy(
        statusObject(QStringLiteral("delta"), QStringLiteral("complete"), 1000, 1000, 0));
    stopped.appendCopy(statusObject(QStringLiteral("eps"), QStringLiteral("error"), 1000, 0, 0));
    // The removed row is counted only under All: 1+1+2+2+1+0 = 7 rows in the state filters, plus
    // this one, makes 8.
    stopped.appendCopy(statusObject(QStringLiteral("zeta"), QStringLiteral("removed"), 1000, 0, 0));
    R.addBool(QStringLiteral("Live"), true);
    window->DownlistRebuild(R);

    // The captions count every row whatever the filter and search, so they must stay the same in
    // every case.
    const QStringList captions = {QStringLiteral("全部 8"),   QStringLiteral("下载中 1"),
                                  QStringLiteral("等待 1"),   QStringLiteral("已暂停 2"),
                                  QStringLiteral("已完成 2"), QStringLiteral("出错 1"),
                                  QStringLiteral("等待重试 0")};
    struct Case
    {
        int filter;
        QString search;
        QStringList gids;
    };
    const Case cases[] = {
        {StateCounts::All,
         QString(),
         {"Alpha", "beta", "gamma", "ALPHABET", "theta", "delta", "eps", "zeta"}},
        {StateCounts::Active, QString(), {"Alpha"}},
        {StateCounts::Waiting, QString(), {"gamma"}},
        {StateCounts::Paused, QString(), {"ALPHABET", "theta"}},
        {StateCounts::Finished, QString(), {"beta", "delta"}},
        {StateCounts::Failed, QString(), {"eps"}},
        {StateCounts::All, QStringLiteral("alpha"), {"Alpha", "ALPHABET"}},
        {StateCounts::All, QStringLiteral(" PHAB "), {"ALPHABET"}},
        {StateCounts::Paused, QStringLiteral("alpha"), {"ALPHABET"}},
        {StateCounts::Active, QStringLiteral("gamma"), {}},
    };
    QAbstractItemModel *shown = window->lv_downlist->model();
    for (const Case &c : cases) {
        // The filter is chosen before the search text, and the shown rows reflect both together.
        window->stateFilter->button(c.filter)->click();
        // The search ignores case and surrounding spaces, as " PHAB " finding ALPHABET shows.
        window->txt_search->setText(c.search);
        QStringList gids;
        for (int row = 0; row < shown->rowCount(); ++row)
            gids << shown->index(row, DownloadListModel::Gid).data().toString();
        EXPECT_EQ(gids, c.gids) << c.filter << " " << c.search.toStdString();
        for (int f = 0; f < StateCounts::FilterCount; ++f)
            EXPECT_EQ(window->stateFilter->button(f)->text(), captions[f]);
    }
    // The clock speaks the window's language.
    EXPECT_TRUE(window->rzclcksts1->text().contains(
        QRegularExpression(QStringLiteral("^\\d\\d-\\d\\d 周[一二三四五六日] "))))
        << window->rzclcksts1->text().toStdString();
}

TEST_F(WindowTest, AllDoneWaitsForPausedAndQueuedDownloads)
{
    auto window = makeWindow();
    // A pass whose lists hold one download in each state given.
    auto pass = [&](const QStringList &active, const QStringList &waiting) {
        // Each waiting state gives one download whose gid is the state followed by "1".
        JsonNode R;
        JsonNode &activeList = R.add(QStringLiteral("aria2.tellActive"));
        activeList.setArray();
        for (const QString &gid : active)
            activeList.appendCopy(statusObject(gid, QStringLiteral("active"), 1000, 10, 5));
        JsonNode &waitingList = R.add(QStringLiteral("aria2.tellWaiting"));
        waitingList.setArray();
        for (const QString &state : waiting)
            waitingList.appendCopy(statusObject(state + QStringLiteral("1"), state, 1000, 10, 0));
        R.add(QStringLiteral("aria2.tellStopped")).setArray();
        R.addBool(QStringLiteral("Live"), true);
        window->DownlistRebuild(R);
    };
    // Quit is the chosen action for when everything is done.
    window->whenDone().setAction(WhenDone::Action::Quit);
    const struct
    {
        QStringList active, waiting;
        bool counting;
    } steps[] = {
        {{QStringLiteral("a1")}, {}, false},
        {{}, {QStringLiteral("paused")}, false}, // paused is not finished
        {{}, {QStringLiteral("waiting")}, false},
        {{}, {QStringLiteral("paused"), QStringLiteral("waiting")}, false},
        {{}, {}, true},
    };
    // Only the final step, with nothing active, waiting or paused, starts the countdown.
    for (const auto &step : steps) {
        pass(step.active, step.waiting);
        EXPECT_EQ(window->whenDone().counting(), step.counting)
            << step.active.join(',').toStdString() << " / " << step.waiting.join(',').toStdString();
    }
    // The countdown started by the last step is cancelled.
    window->whenDone().cancel();
}
