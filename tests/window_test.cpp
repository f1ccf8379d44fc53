#include "app/SendTo.h"
#include "app/SettingsStore.h"
#include "app/Startup.h"
#include "engine/Exec.h"
#include "platform/Net.h"
#include "sys/AppState.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/DownloadListModel.h"
#include "ui/RefreshJob.h"
#include "ui/aindex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QItemSelectionModel>
#include <thread>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A sandbox with its controller; the window under test is made per test.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_closing = false;
        runExec = std::make_unique<tRunExec>();
        g_RunExec = runExec.get();
    }
    void TearDown() override
    {
        g_RunExec = nullptr;
        runExec.reset();
        g_closing = false;
    }
    std::unique_ptr<Tfrm_index> makeWindow(const QStringList &arguments = {QStringLiteral("velmo2")})
    {
        g_closing = false;
        return std::make_unique<Tfrm_index>(*runExec, arguments);
    }

    Sandbox sandbox;
    MessageLog messages;
    std::unique_ptr<tRunExec> runExec;
};

QStringList menuNames(const JsonNode &entries)
{
    QStringList names;
    for (int i = 0; i < entries.count(); ++i)
        names << entries.at(i).name();
    return names;
}

} // namespace

TEST_F(WindowTest, FrameAndCreation)
{
    auto window = makeWindow({QStringLiteral("velmo2"), QStringLiteral("AddItem"), QStringLiteral("/tmp/a.torrent"),
                              QStringLiteral("/tmp/b.torrent")});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2"));
    EXPECT_EQ(window->size(), QSize(860, 510));
    ASSERT_EQ(window->cxpg_index->count(), 4);
    const QStringList captions = {QStringLiteral("下载列表"), QStringLiteral("配置管理"), QStringLiteral("进程管理"),
                                  QStringLiteral("收藏历史")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window->cxpg_index->tabText(i), captions[i]);
    EXPECT_EQ(window->cxpg_index->tabPosition(), QTabWidget::West);
    EXPECT_EQ(window->cxpg_index->currentIndex(), 0);
    EXPECT_EQ(window->btn_admin->text(), QStringLiteral("启动服务"));

    // Command-line items wait in AddFile, and the list is recorded.
    JsonNode &addFile = runExec->AddFile();
    ASSERT_EQ(addFile.count(), 2);
    EXPECT_EQ(addFile.at(1).text(), QStringLiteral("/tmp/b.torrent"));
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile")).contains(QStringLiteral("\"1\":\"/tmp/b.torrent\"")));
    EXPECT_EQ(ReadSettingAsInteger(QStringLiteral("AppHandle")), qint64(window->Handle()));
    EXPECT_EQ(ReadSetting(QStringLiteral("AppPID")), QString::number(QCoreApplication::applicationPid()));
    EXPECT_TRUE(QFileInfo::exists(SendToEntryPath()));
}

TEST_F(WindowTest, NoArgumentsLeaveAddFileEmptyAndSendFileUnwritten)
{
    auto window = makeWindow();
    EXPECT_EQ(runExec->AddFile().count(), 0);
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile")).isEmpty());
}

TEST_F(WindowTest, ForwardedRecordsJoinTheWaitingItemsInOrder)
{
    auto window = makeWindow();
    auto send = [&](const QStringList &items) {
        QStringList arguments = {QStringLiteral("velmo2"), QStringLiteral("AddItem")};
        arguments += items;
        const QByteArray record = ForwardingRecord(ForwardedItemList(arguments).toJson());
        return SendForwardingRecord(window->Handle(), record, 5000);
    };
    // The sender blocks until the window has handled the record; run it beside the event loop.
    bool sent = false;
    std::thread first([&] { sent = send({QStringLiteral("/tmp/one.torrent")}); });
    ASSERT_TRUE(WaitFor([&] { return runExec->AddFile().count() == 1; }, 5000));
    first.join();
    EXPECT_TRUE(sent);
    std::thread second([&] { sent = send({QStringLiteral("/tmp/two.torrent"), QStringLiteral("/tmp/three.torrent")}); });
    ASSERT_TRUE(WaitFor([&] { return runExec->AddFile().count() == 3; }, 5000));
    second.join();
    // Nothing that waits is dropped: the second list follows the first, renumbered.
    const JsonNode &waiting = runExec->AddFile();
    const char *const expected[] = {"/tmp/one.torrent", "/tmp/two.torrent", "/tmp/three.torrent"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(waiting.at(i).name(), QString::number(i));
        EXPECT_EQ(waiting.at(i).text(), QLatin1String(expected[i]));
    }
    EXPECT_EQ(ReadSetting(QStringLiteral("RetAddjson")),
              QStringLiteral("{\"0\":\"/tmp/two.torrent\",\"1\":\"/tmp/three.torrent\"}"));
    EXPECT_TRUE(ReadSetting(QStringLiteral("SendFile")).contains(QStringLiteral("\r\n  \"0\":\"/tmp/two.torrent\"")));

    // Not JSON, or not a list: ignored, the waiting items stay.
    window->ReceiveForwardedRecord(ForwardingRecord(QStringLiteral("not json")));
    window->ReceiveForwardedRecord(ForwardingRecord(QStringLiteral("[1,2]")));
    window->ReceiveForwardedRecord(QByteArray(5, 'x'));
    EXPECT_EQ(runExec->AddFile().count(), 3);
}

TEST_F(WindowTest, AnEmptyForwardedListBringsTheWindowBack)
{
    auto window = makeWindow();
    window->showMinimized();
    ASSERT_TRUE(WaitFor([&] { return window->isMinimized(); }, 2000));
    window->ReceiveForwardedRecord(ForwardingRecord(QStringLiteral("{}")));
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(runExec->AddFile().count(), 0);
}

TEST_F(WindowTest, ForwardingChannelIsPrivateWithoutARuntimeFolder)
{
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", sandbox.root().toUtf8());
    const QString folder = sandbox.root() + QStringLiteral("/velmo2-%1").arg(::getuid());

    // The shared folder's name was taken first by a link: no channel at all,
    // rather than one where someone else can reach it.
    const QString elsewhere = sandbox.root() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, folder));
    EXPECT_TRUE(Tfrm_index::ForwardChannelName(1).isEmpty());
    QFile::remove(folder);

    // Otherwise a folder of the user's own, that only the user can enter.
    auto window = makeWindow();
    const QString channel = Tfrm_index::ForwardChannelName(window->Handle());
    EXPECT_EQ(QFileInfo(channel).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              0);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    std::atomic<bool> sent = false, done = false;
    std::thread sender([&] {
        QStringList arguments = {QStringLiteral("velmo2"), QStringLiteral("AddItem"), QStringLiteral("/tmp/p.torrent")};
        sent = SendForwardingRecord(window->Handle(), ForwardingRecord(ForwardedItemList(arguments).toJson()), 5000);
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 10000));
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(runExec->AddFile().count(), 1);
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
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
    const auto restore = qScopeGuard([] { platform::pretendUserIdForTests(-1); });

    // The window's end: the record is dropped unanswered.
    std::atomic<bool> done = false;
    QByteArray answer = "none";
    std::thread peer([&] {
        QLocalSocket socket;
        socket.connectToServer(Tfrm_index::ForwardChannelName(window->Handle()));
        if (socket.waitForConnected(5000)) {
            socket.write(record);
            socket.waitForBytesWritten(5000);
            if (socket.state() == QLocalSocket::ConnectedState)
                socket.waitForDisconnected(10000);
            answer = socket.readAll();
        }
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 20000));
    peer.join();
    EXPECT_EQ(answer, QByteArray());
    EXPECT_EQ(runExec->AddFile().count(), 0);

    // The sender's end: a listener of another user at the channel learns nothing.
    const quint64 handle = window->Handle() + 1;
    QLocalServer impostor;
    ASSERT_TRUE(impostor.listen(Tfrm_index::ForwardChannelName(handle)));
    done = false;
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
        socket->waitForReadyRead(0);
        received += socket->readAll();
    }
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
    const QStringList always = {QStringLiteral("itemAdd"), QStringLiteral("a1")};
    const QStringList selectedTail = {QStringLiteral("a2"), QStringLiteral("itemRemove"), QStringLiteral("itemAllRemove"),
                                      QStringLiteral("a3"), QStringLiteral("itemView"), QStringLiteral("itemDfile"),
                                      QStringLiteral("a4"), QStringLiteral("Loops")};
    const Case cases[] = {
        {"", "", always + QStringList{QStringLiteral("itemAllRemove"), QStringLiteral("Loops")}},
        {"g1", "active", always + QStringList{QStringLiteral("itemStop"), QStringLiteral("itemAddf")} + selectedTail},
        {"g1", "paused", always + QStringList{QStringLiteral("itemStart"), QStringLiteral("itemAddf")} + selectedTail},
        {"g1", "waiting", always + QStringList{QStringLiteral("itemAddf")} + selectedTail},
        {"g1", "done", always + QStringList{QStringLiteral("itemAddf")} + selectedTail},
        {"g1", "error", always + QStringList{QStringLiteral("itemAddf")} + selectedTail},
    };
    for (const Case &c : cases)
        EXPECT_EQ(menuNames(window->DownloadMenuEntries(QLatin1String(c.gid), QLatin1String(c.status))), c.names)
            << c.gid << " " << c.status;

    // Before the first rebuild the refresh entry shows the zero date alone.
    const JsonNode none = window->DownloadMenuEntries(QString(), QString());
    EXPECT_TRUE(none.at(3).valueText(QStringLiteral("Caption")).startsWith(QStringLiteral("刷新-")));
    EXPECT_TRUE(none.at(3).valueText(QStringLiteral("Caption")).contains(QStringLiteral("1899")) ||
                none.at(3).valueText(QStringLiteral("Caption")).contains(QStringLiteral("99")));

    // The favourite entry follows the history record's mark.
    runExec->HistoryDownList().add(QStringLiteral("g1")).addString(QStringLiteral("url"), QStringLiteral("http://x/a"));
    auto caption = [&] {
        const JsonNode entries = window->DownloadMenuEntries(QStringLiteral("g1"), QStringLiteral("active"));
        return entries.find(QStringLiteral("itemAddf"))->valueText(QStringLiteral("Caption"));
    };
    EXPECT_EQ(caption(), QStringLiteral("加入收藏下载"));
    window->selectGidForMenu(QStringLiteral("g1"), QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_EQ(messages.last(), QStringLiteral("收藏操作成功!"));
    EXPECT_EQ(caption(), QStringLiteral("移除收藏下载"));
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_EQ(caption(), QStringLiteral("加入收藏下载"));
    EXPECT_EQ(runExec->HistoryDownList().find(QStringLiteral("g1"))->find(QStringLiteral("keep")), nullptr);

    window->selectGidForMenu(QStringLiteral("unknown"), QStringLiteral("active"));
    window->PopupMenuCommand(QStringLiteral("itemAddf"));
    EXPECT_EQ(messages.last(), QStringLiteral("未找到历史记录?"));
    EXPECT_EQ(messages.captions.last(), QStringLiteral("Velmo2错误信息"));
}

TEST_F(WindowTest, RebuildWithoutTheEngine)
{
    auto window = makeWindow();
    JsonNode &history = runExec->HistoryDownList();
    history.add(QStringLiteral("kept")).addBool(QStringLiteral("keep"), true);
    history.add(QStringLiteral("loose")).addString(QStringLiteral("url"), QStringLiteral("http://x/a"));
    JsonNode stopped;
    stopped.addBool(QStringLiteral("Live"), false);
    window->DownlistRebuild(stopped);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2 服务已经停止"));
    EXPECT_EQ(history.count(), 1);
    EXPECT_NE(history.find(QStringLiteral("kept")), nullptr);

    JsonNode failed;
    failed.add(QStringLiteral("Err")).addString(QStringLiteral("msg"), QStringLiteral("连接失败"));
    failed.addBool(QStringLiteral("Live"), false);
    window->DownlistRebuild(failed);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2 服务错误状态:{\"msg\":\"连接失败\"}"));

    // Live, but none of the lists came back: nothing fails, the caption is plain.
    JsonNode empty;
    empty.addBool(QStringLiteral("Live"), true);
    window->DownlistRebuild(empty);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2"));
    EXPECT_EQ(window->downlistModel->itemCount(), 0);
}

TEST_F(WindowTest, RebuildRowsTotalsAndSelection)
{
    auto window = makeWindow();
    auto status = [](const char *gid, const char *state, qint64 total, qint64 done, qint64 speed) {
        JsonNode s;
        s.addString(QStringLiteral("gid"), QLatin1String(gid));
        s.addString(QStringLiteral("status"), QLatin1String(state));
        s.addString(QStringLiteral("totalLength"), QString::number(total));
        s.addString(QStringLiteral("completedLength"), QString::number(done));
        s.addString(QStringLiteral("downloadSpeed"), QString::number(speed));
        s.addString(QStringLiteral("connections"), QStringLiteral("0"));
        s.addString(QStringLiteral("dir"), QStringLiteral("/tmp"));
        JsonNode &files = s.add(QStringLiteral("files"));
        files.append().addString(QStringLiteral("path"), QStringLiteral("/tmp/%1.bin").arg(QLatin1String(gid)));
        return s;
    };
    JsonNode R;
    JsonNode &active = R.add(QStringLiteral("aria2.tellActive"));
    active.setArray();
    active.appendCopy(status("a", "active", 1000, 0, 0));
    active.appendCopy(status("b", "active", 2000, 100, 500));
    JsonNode &waiting = R.add(QStringLiteral("aria2.tellWaiting"));
    waiting.setArray();
    waiting.appendCopy(status("c", "paused", 4000, 4000, 0));
    waiting.appendCopy(status("d", "waiting", 8000, 0, 0));
    R.add(QStringLiteral("aria2.tellStopped")).addString(QStringLiteral("code"), QStringLiteral("1")); // a fault: no rows
    R.addBool(QStringLiteral("Live"), true);
    auto rebuild = [&] {
        JsonNode pass(R);
        window->DownlistRebuild(pass);
    };
    rebuild();

    ASSERT_EQ(window->DatalistJson.count(), 4);
    const JsonNode &row = window->DatalistJson.at(2);
    QStringList members;
    for (int i = 0; i < row.count(); ++i)
        members << row.at(i).name();
    EXPECT_EQ(members, QStringList({"name", "totalLength", "completedLength", "downloadSpeed", "status", "gid", "dir",
                                    "xtime", "ico"}));
    EXPECT_EQ(row.valueText(QStringLiteral("status")), QStringLiteral("done")); // paused with every byte: no engine call
    EXPECT_EQ(row.valueText(QStringLiteral("ico")), QStringLiteral("3"));
    EXPECT_EQ(window->DatalistJson.at(1).valueText(QStringLiteral("xtime")), QStringLiteral("00:00:03"));
    EXPECT_EQ(window->DatalistJson.at(0).valueText(QStringLiteral("name")), QStringLiteral("a.bin"));
    // Speed sum 500; the progress total counts rows from the first moving one on.
    EXPECT_EQ(window->txt_list->text(), QStringLiteral("速度:500 Byt 总大小:14.65 KB 已下载:4.00 KB"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmo2-500 Byt"));

    // The fifth row stays selected only while there is one.
    window->lv_downlist->selectRow(3);
    rebuild();
    EXPECT_EQ(window->lv_downlist->selectionModel()->selectedRows().value(0).row(), 3);
    EXPECT_EQ(window->DownDataList.find(QStringLiteral("d"))->valueText(QStringLiteral("totalLength")), QStringLiteral("8000"));
    waiting.remove(1);
    rebuild();
    EXPECT_TRUE(window->lv_downlist->selectionModel()->selectedRows().isEmpty());
}
