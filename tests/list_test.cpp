#include "rpc/ZirorA.h"
#include "support/LiveWindow.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/DownloadListModel.h"
#include "ui/AddDownloadDialog.h"
#include "ui/DownloadListProxy.h"
#include "ui/window/aindex.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <mutex>

namespace {

// Every request body the program sends, for counting batches.
std::mutex g_sentLock;
QList<QByteArray> g_sent;
void recordRequest(const QByteArray &body)
{
    std::lock_guard lock(g_sentLock);
    g_sent << body;
}
// The requests that hold method, and how often each holds it.
QList<int> requestsWith(const QByteArray &method)
{
    std::lock_guard lock(g_sentLock);
    QList<int> found;
    for (const QByteArray &body : g_sent)
        if (const int n = int(body.count("\"" + method + "\"")); n > 0)
            found << n;
    return found;
}

// The live window over files the server offers slowly, so that downloads stay
// active or waiting while the test looks at them.
class ListTest : public LiveWindow
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 50; ++i)
            WriteFile(files.path() + QStringLiteral("/f%1.bin").arg(i),
                      QByteArray(512 * 1024, char('a' + i % 26)));
        LiveWindow::SetUp();
        server->setRateLimit(4 * 1024);
        TVelmo2::SetRequestObserver(recordRequest);
    }
    void TearDown() override
    {
        TVelmo2::SetRequestObserver(nullptr);
        {
            std::lock_guard lock(g_sentLock);
            g_sent.clear();
        }
        LiveWindow::TearDown();
    }
    // Adds the files f<first>..f<first+count-1> and waits for the list to show all of them.
    void addFiles(int first, int count)
    {
        QStringList links;
        for (int i = first; i < first + count; ++i)
            links << server->url(QStringLiteral("f%1.bin").arg(i));
        const int before = window->DatalistJson.count();
        window->AddDownloads(links.join(QLatin1Char('\n')), QString(), folder);
        ASSERT_TRUE(WaitFor([&] { return window->DatalistJson.count() == before + count; }, 20000));
    }
    struct EngineCounts
    {
        qint64 active = -1, waiting = -1, stopped = -1;
    };
    EngineCounts engineCounts()
    {
        TVelmo2 client;
        client.Ac_getGlobalStat();
        if (!client.ExecList())
            return {};
        const JsonNode &stat = client.Q_Result();
        return {stat.valueText(QStringLiteral("numActive")).toLongLong(),
                stat.valueText(QStringLiteral("numWaiting")).toLongLong(),
                stat.valueText(QStringLiteral("numStoppedTotal")).toLongLong()};
    }
    qint64 shownCount(int filter) const
    {
        return window->stateFilter->button(filter)
            ->text()
            .section(QLatin1Char(' '), 1)
            .toLongLong();
    }
    // The window's counts agree with what the engine says it holds.
    bool countsMatchEngine()
    {
        const EngineCounts engine = engineCounts();
        return shownCount(StateCounts::All) == engine.active + engine.waiting + engine.stopped &&
               shownCount(StateCounts::Active) == engine.active &&
               shownCount(StateCounts::Waiting) + shownCount(StateCounts::Paused) ==
                   engine.waiting &&
               shownCount(StateCounts::Finished) + shownCount(StateCounts::Failed) <=
                   engine.stopped;
    }
    QStringList engineQueue()
    {
        TVelmo2 client;
        client.Ac_tellWaiting(0, 1000);
        QStringList gids;
        if (client.ExecList())
            for (int i = 0; i < client.Q_Result().count(); ++i)
                gids << client.Q_Result().at(i).valueText(QStringLiteral("gid"));
        return gids;
    }
    // The queued downloads of the window's list, in its order.
    QStringList shownQueue() const
    {
        QStringList gids;
        for (int i = 0; i < window->DatalistJson.count(); ++i) {
            const QString status = window->DatalistJson.at(i).valueText(QStringLiteral("status"));
            if (status == QLatin1String("waiting") || status == QLatin1String("paused"))
                gids << window->DatalistJson.at(i).name();
        }
        return gids;
    }
    void runOn(const QStringList &gids, const QString &status, const QString &command)
    {
        std::vector<Tfrm_index::ListPick> picks;
        for (const QString &gid : gids)
            picks.push_back({gid, cell(gid, "name"), status});
        window->pickForMenu(picks);
        window->PopupMenuCommand(command);
    }
};

TEST_F(ListTest, FiftySelectedArePausedInOneBatchAndTheCountsFollowTheEngine)
{
    addFiles(0, 50);
    ASSERT_TRUE(WaitFor([&] { return countsMatchEngine(); }, 10000))
        << "the counts never matched the engine's";
    EXPECT_GT(shownCount(StateCounts::Active), 0);
    EXPECT_GT(shownCount(StateCounts::Waiting), 0);

    window->lv_downlist->selectAll();
    window->pickForMenu(window->selectedPicks());
    ASSERT_EQ(window->selectedPicks().size(), 50u);
    window->PopupMenuCommand(QStringLiteral("itemStop"));
    EXPECT_EQ(requestsWith("aria2.forcePause"), QList<int>{50}) << "not one batch of 50";
    EXPECT_TRUE(
        WaitFor([&] { return engineCounts().active == 0 && engineCounts().waiting == 50; }, 10000));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.last().toStdString();
    ASSERT_TRUE(WaitFor([&] { return shownCount(StateCounts::Paused) == 50; }, 10000));
    EXPECT_TRUE(countsMatchEngine());

    // Resumed again, as one batch; a download the engine no longer knows is named in the message.
    std::vector<Tfrm_index::ListPick> picks = window->selectedPicks();
    picks.push_back(
        {QStringLiteral("0123456789abcdef"), QStringLiteral("gone.bin"), QStringLiteral("paused")});
    window->pickForMenu(picks);
    window->PopupMenuCommand(QStringLiteral("itemStart"));
    EXPECT_EQ(requestsWith("aria2.unpause"), QList<int>{51});
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("1 项下载继续失败:")))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(QStringLiteral("gone.bin: ")))
        << messages.last().toStdString();
    EXPECT_TRUE(WaitFor([&] { return engineCounts().active > 0; }, 10000));
}

TEST_F(ListTest, QueueMovesFollowTheEngine)
{
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-concurrent-downloads"),
                                            QStringLiteral("1")));
    addFiles(0, 5);
    QStringList queue = engineQueue();
    ASSERT_EQ(queue.size(), 4);
    const QString a = queue[0], b = queue[1], c = queue[2], d = queue[3];
    struct Step
    {
        QStringList picks;
        const char *command;
        QStringList expected;
    };
    const Step steps[] = {
        {{d}, "itemUp", {a, b, d, c}},      {{a}, "itemUp", {a, b, d, c}}, // first already
        {{b, c}, "itemTop", {b, c, a, d}},  {{b, c}, "itemDown", {a, b, c, d}},
        {{a, c}, "itemDown", {b, a, d, c}}, {{c}, "itemDown", {b, a, d, c}}, // last already
        {{b}, "itemBottom", {a, d, c, b}},  {{c, b}, "itemUp", {a, c, b, d}},
        {{a, c}, "itemUp", {a, c, b, d}}, // a block at the top keeps its order
        {{a, c}, "itemBottom", {b, d, a, c}}, // several to the end keep their order
    };
    for (const Step &step : steps) {
        runOn(step.picks, QStringLiteral("waiting"), QLatin1String(step.command));
        EXPECT_EQ(engineQueue(), step.expected) << step.command;
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.last().toStdString();
    // Unsorted, the list shows the engine's order.
    EXPECT_TRUE(
        WaitFor([&] { return shownQueue() == steps[std::size(steps) - 1].expected; }, 10000));
    EXPECT_EQ(requestsWith("aria2.changePosition").size(), 7)
        << "one batch per move that moves anything";
}

TEST_F(ListTest, RowsDraggedWithinTheQueueMoveInTheEngine)
{
    ASSERT_TRUE(service->changeGlobalOption(QStringLiteral("max-concurrent-downloads"),
                                            QStringLiteral("1")));
    addFiles(0, 5);
    const QStringList queue = engineQueue();
    ASSERT_EQ(queue.size(), 4);
    const QString a = queue[0], b = queue[1], c = queue[2], d = queue[3];
    QTableView *view = window->lv_downlist;
    DownloadListProxy *shown = window->downlistProxy;
    auto indexOf = [&](const QString &gid) {
        for (int row = 0; row < shown->rowCount(); ++row)
            if (shown->index(row, DownloadListModel::Gid).data().toString() == gid)
                return shown->index(row, 0);
        return QModelIndex();
    };
    // What the window does with data dragged over the list and let go at a point.
    auto dropOn = [&](const QMimeData *data, QPoint at, Qt::DropAction action) {
        QDragEnterEvent enter(at, action, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(at, action, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QDropEvent drop(QPointF(at), action, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        return drop.isAccepted();
    };
    // Drags the rows of gids over the list and lets go on the upper or lower
    // half of target's row, or below every row.
    enum Where { Above, Below, Empty };
    auto drag = [&](const QStringList &gids, const QString &target, Where where) {
        EXPECT_TRUE(WaitFor([&] { return shownQueue() == engineQueue(); }, 10000));
        QModelIndexList rows;
        for (const QString &gid : gids)
            rows << indexOf(gid);
        std::unique_ptr<QMimeData> data(shown->mimeData(rows));
        if (!data)
            return false;
        QPoint at(20, view->viewport()->height() - 3);
        if (where != Empty) {
            const QRect rect = view->visualRect(indexOf(target));
            at = where == Above ? rect.center() - QPoint(0, 3) : rect.center() + QPoint(0, 3);
        }
        return dropOn(data.get(), at, Qt::MoveAction);
    };
    struct Step
    {
        QStringList picks;
        QString target;
        Where where;
        QStringList expected;
    };
    const Step steps[] = {
        {{d}, a, Above, {d, a, b, c}},
        {{d, a}, c, Below, {b, c, d, a}}, // a block keeps its queue order
        {{b}, QString(), Empty, {c, d, a, b}},
        {{b}, c, Above, {b, c, d, a}},
        {{c}, c, Above, {b, c, d, a}}, // onto itself
    };
    for (const Step &step : steps) {
        EXPECT_TRUE(drag(step.picks, step.target, step.where));
        const QStringList letters{a, b, c, d};
        auto named = [&](const QStringList &gids) {
            QString text;
            for (const QString &gid : gids)
                text += QChar(char16_t(u'a' + letters.indexOf(gid)));
            return text.toStdString();
        };
        EXPECT_EQ(named(engineQueue()), named(step.expected))
            << named(step.picks) << " onto " << named({step.target}) << " " << step.where;
    }
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.last().toStdString();

    // Only queued rows of the engine's order are dragged: not the running
    // one, not a sorted list.
    QString running;
    for (int i = 0; i < window->DatalistJson.count(); ++i)
        if (window->DatalistJson.at(i).valueText(QStringLiteral("status")) ==
            QLatin1String("active"))
            running = window->DatalistJson.at(i).name();
    ASSERT_FALSE(running.isEmpty());
    EXPECT_FALSE(shown->flags(indexOf(running)) & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(drag({b}, running, Above)) << "dropped onto a download that is not queued";
    EXPECT_TRUE(shown->flags(indexOf(a)) & Qt::ItemIsDragEnabled);
    window->sortList(DownloadListModel::Name, Qt::AscendingOrder);
    EXPECT_FALSE(shown->flags(indexOf(a)) & Qt::ItemIsDragEnabled);
    window->sortList(-1, Qt::AscendingOrder);

    // A link dropped on the list is added, as anywhere in the window.
    QMimeData link;
    link.setText(server->url(QStringLiteral("f7.bin")));
    EXPECT_TRUE(dropOn(&link, QPoint(20, 5), Qt::CopyAction));
    EXPECT_TRUE(WaitFor([&] { return window->DatalistJson.count() == 6; }, 20000));
}

TEST_F(ListTest, ARetriedLinkCompletesOnceItsServerAnswers)
{
    server->setRateLimit(0);
    // Not there yet: the engine gives up on it.
    DownloadService::AddRequest request;
    request.folder = folder;
    request.options.setObject();
    request.options.addString(QStringLiteral("out"), QStringLiteral("renamed.bin"));
    request.items.push_back(
        {DownloadService::AddRequest::Kind::Link, server->url(QStringLiteral("late.bin"))});
    const DownloadService::AddResult added = service->add(request);
    ASSERT_EQ(added.gids.size(), 1);
    const QString failed = added.gids.first();
    ASSERT_TRUE(WaitFor([&] { return engineStatus(failed) == QLatin1String("error"); }, 20000));
    ASSERT_TRUE(WaitFor([&] { return cell(failed, "status") == QLatin1String("error"); }, 10000));
    runExec->HistoryDownList().find(failed)->child(QStringLiteral("keep")).setBool(true);

    const QByteArray content(300 * 1024, 'L');
    WriteFile(files.path() + QStringLiteral("/late.bin"), content);
    runOn({failed}, QStringLiteral("error"), QStringLiteral("itemRetry"));
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.last().toStdString();
    const QString again = lastGid();
    ASSERT_NE(again, failed);
    ASSERT_TRUE(WaitFor([&] { return engineStatus(again) == QLatin1String("complete"); }, 20000));
    // Same folder, same options, the favourite mark carried over, the failed row gone.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("/renamed.bin")), content);
    EXPECT_EQ(engineStatus(failed), QString());
    EXPECT_TRUE(service->isFavourite(again));
    EXPECT_TRUE(WaitFor([&] { return rowOf(failed) < 0 && rowOf(again) >= 0; }, 10000));

    // A download that did not fail is not retried, and says so.
    runOn({again}, QStringLiteral("error"), QStringLiteral("itemRetry"));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("只有出错或已删除的下载可以重新下载")))
        << messages.last().toStdString();
    EXPECT_EQ(lastGid(), again);
}

TEST_F(ListTest, KeysActOnEverySelectedRow)
{
    addFiles(0, 6);
    QTableView *view = window->lv_downlist;
    view->setFocus();
    auto select = [&](const QStringList &gids) {
        view->clearSelection();
        for (const QString &gid : gids)
            view->selectionModel()->select(view->model()->index(rowOf(gid), 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view, key, modifiers);
    };
    // A paused download removed leaves no result behind in the engine.
    auto gone = [&](const QString &gid) {
        const QString status = engineStatus(gid);
        return status.isEmpty() || status == QLatin1String("removed");
    };
    QStringList gids;
    for (int i = 0; i < 6; ++i)
        gids << window->DatalistJson.at(i).name();

    // Space pauses the picked ones, and resumes them once none of them runs.
    select({gids[0], gids[1]});
    key(Qt::Key_Space);
    EXPECT_TRUE(WaitFor(
        [&] { return engineStatus(gids[0]) == "paused" && engineStatus(gids[1]) == "paused"; },
        10000));
    EXPECT_NE(engineStatus(gids[2]), QStringLiteral("paused"));
    ASSERT_TRUE(WaitFor(
        [&] { return cell(gids[0], "status") == "paused" && cell(gids[1], "status") == "paused"; },
        10000));
    select({gids[0], gids[1]});
    key(Qt::Key_Space);
    EXPECT_TRUE(WaitFor(
        [&] { return engineStatus(gids[0]) != "paused" && engineStatus(gids[1]) != "paused"; },
        10000));

    // Delete asks once, naming how many and which, and takes them from the engine.
    messages.texts.clear();
    select({gids[2], gids[3]});
    key(Qt::Key_Delete);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("确认要删除这 2 项下载?")))
        << messages.last().toStdString();
    EXPECT_TRUE(messages.last().contains(cell(gids[2], "name")));
    EXPECT_TRUE(WaitFor([&] { return gone(gids[2]) && gone(gids[3]); }, 10000));

    // Shift+Delete removes the picked ones with the files they wrote.
    const QString one =
        folder + QStringLiteral("/") + cell(gids[4], "name").section(QLatin1Char(']'), -1);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(one); }, 10000)) << one.toStdString();
    messages.texts.clear();
    select({gids[4], gids[5]});
    key(Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("确认要完全删除这 2 项下载(包括文件):")))
        << messages.last().toStdString();
    EXPECT_TRUE(WaitFor([&] { return gone(gids[4]) && gone(gids[5]); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(one));
    EXPECT_FALSE(QFileInfo::exists(one + QStringLiteral(".aria2")));
}

// The add dialog opened by what run does: its link box's text, or "none"
// when no dialog opened. The dialog is cancelled.
QString AddDialogOpenedBy(const std::function<void()> &run)
{
    QString seen = QStringLiteral("none");
    QTimer::singleShot(0, [&] {
        WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000);
        if (auto *dialog = qobject_cast<AddDownloadDialog *>(QApplication::activeModalWidget())) {
            seen = dialog->linkBox->toPlainText();
            dialog->reject();
        }
    });
    run();
    // A run that opened nothing leaves the timer's wait to run out by itself.
    WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 6000);
    return seen;
}

TEST_F(ListTest, TheKeyboardReachesEveryMenuAndTheAddDialog)
{
    addFiles(0, 3);
    QTableView *view = window->lv_downlist;
    window->activateWindow();
    view->setFocus();
    const QString second = window->DatalistJson.at(1).name();
    view->setCurrentIndex(view->model()->index(rowOf(second), 1));

    // Shift+F10 opens the list's menu on the current row, as a right click does.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return window->pmeun->isVisible(); }, 3000));
    ASSERT_EQ(window->selectedPicks().size(), 1u);
    EXPECT_EQ(window->selectedPicks().front().gid, second);
    window->pmeun->hide();

    // ... and the status button's menu (language, skin, history), which has no left click.
    window->btn1->setFocus();
    QTest::keyClick(window->btn1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(WaitFor([&] { return window->statusMenu->isVisible(); }, 3000));
    window->statusMenu->hide();
    // F10 alone or with Ctrl is not the menu key.
    QTest::keyClick(window->btn1, Qt::Key_F10, Qt::ControlModifier);
    QTest::keyClick(window->btn1, Qt::Key_F10);
    EXPECT_FALSE(window->statusMenu->isVisible());

    // Tab reaches the service button and the state filters.
    for (QWidget *control : {static_cast<QWidget *>(window->btn_admin),
                             static_cast<QWidget *>(window->stateFilter->button(0)),
                             static_cast<QWidget *>(window->stateFilter->button(5))})
        EXPECT_TRUE(control->focusPolicy() & Qt::TabFocus) << control->objectName().toStdString();

    // Ctrl+N anywhere, and Insert on the list, open the add dialog empty;
    // Ctrl+V on the list opens it with the clipboard's link.
    auto focusList = [&] {
        window->activateWindow();
        WaitFor([&] { return QApplication::activeWindow() == window.get(); }, 3000);
        view->setFocus();
    };
    focusList();
    EXPECT_EQ(AddDialogOpenedBy([&] { QTest::keyClick(view, Qt::Key_N, Qt::ControlModifier); }),
              QString());
    focusList();
    EXPECT_EQ(AddDialogOpenedBy([&] { QTest::keyClick(view, Qt::Key_Insert); }), QString());
    const QString link = server->url(QStringLiteral("f9.bin"));
    QGuiApplication::clipboard()->setText(QStringLiteral("  ") + link + QStringLiteral("\n"));
    focusList();
    EXPECT_EQ(AddDialogOpenedBy([&] { QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier); }),
              link);
    // Nothing was added by any of them: each dialog was cancelled.
    EXPECT_EQ(window->DatalistJson.count(), 3);
}

} // namespace
