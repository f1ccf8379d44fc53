/*
 * Tests the process page, which lists network connections with their owning process and
 * executable, against one aria2c copied to the sandbox's engine path and started once for the
 * whole suite. Two plain tests pin down the row comparison used for sorting and the moving of the
 * engine's rows to the front. The fixture builds a ProcessTab over a JsonNode of rows and a menu
 * that it owns, plus a command callback, and reads results back through the view's model: cells,
 * red colouring, order and busy cursor. Refreshes come from showing the page, from the
 * forced-refresh command or from direct calls. Some tests change the window's state from a
 * zero-delay timer, which fires while a refresh walk pumps events.
 */
#include "ui/ProcessTab.h"

#include "net/NetstatTable.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "sys/AppState.h"
#include "sys/Json.h"
#include "sys_printers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <arpa/inet.h>
#include "ui/Theme.h"

#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace {

// Reduces any int to -1, 0 or 1, so text comparisons can be checked by sign alone.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(ProcessRowCompare, IntegersAsNumbersEverythingElseAsTextFlagGivesDirection)
{
    // When both sides read as int, the result is their difference, negated when descending: "80"
    // vs "443" gives 80 - 443 = -363 ascending and 363 descending. Differences beyond int are
    // clamped: 2147483647 - (-2147483648) gives 2147483647, and the reverse gives INT_MIN.
    const struct
    {
        const char *first;
        const char *second;
        bool ascending;
        int expected;
    } numbers[] = {
        {"80", "443", true, -363},
        {"80", "443", false, 363},
        {"9", "10", true, -1}, // as text "9" would come after "10"
        {"9", "10", false, 1},
        {"-5", "3", true, -8},
        {"5", "5", false, 0},
        {"2147483647", "-2147483648", true, 2147483647}, // clamped, still positive
        {"-2147483648", "2147483647", true, -2147483647 - 1},
    };
    for (const auto &c : numbers)
        EXPECT_EQ(CompareProcessRows(QString::fromUtf8(c.first), QString::fromUtf8(c.second),
                                     c.ascending),
                  c.expected)
            << c.first << " vs " << c.second << " ascending " << c.ascending;

    const struct
    {
        const char *first;
        const char *second;
        bool ascending;
        int expectedSign;
    } texts[] = {
        {"10.0.0.2", "9.0.0.1", true, -1},
        {"10.0.0.2", "9.0.0.1", false, 1},
        {"-999", "5", true, -1}, // -999 is no number: "-" sorts before "5"
        {"5", "-999", true, 1},
        {"-999", "-999", false, 0},
        {"", "0", true, -1},
        {"-", "80", true, -1},
        {"99999999999", "100000000000", true, 1}, // beyond int: compared as text
        {"LISTEN", "listen", true, 0},
        {"ESTABLISHED", "listen", true, -1},
        {"established", "LISTEN", false, 1},
        {"_", "a", true, 1}, // letters compare in upper case, and "_" follows "A"
        {"SYN-SENT ", "SYN-SENT", true, 1},
        {"/usr/bin/aria2c", "/usr/bin/Aria2c", true, 0},
        {"本地", "本地端口", true, -1},
    };
    for (const auto &c : texts)
        EXPECT_EQ(sign(CompareProcessRows(QString::fromUtf8(c.first), QString::fromUtf8(c.second),
                                          c.ascending)),
                  c.expectedSign)
            << c.first << " vs " << c.second << " ascending " << c.ascending;
}

TEST(ProcessRowOrder, EngineRowsMoveToTheFrontLastFoundFirst)
{
    const QString engine = QStringLiteral("/home/u/.local/share/Velmo2/aria2c");
    // In each exe, 'E' is replaced by the engine path. order lists the original row indexes after
    // the move: in "mixed" the engine rows 1, 3, 4 come first as 4,3,1, and the rest keep 0,2,5. A
    // " (deleted)" suffix still counts as the engine, while "E2" and a case change do not.
    const struct
    {
        const char *name;
        QStringList exes;
        QString engine;
        const char *order;
    } cases[] = {
        {"mixed", {"x", "E", "y", "E", "E", "z"}, engine, "4,3,1,0,2,5"},
        {"none", {"x", "y"}, engine, "0,1"},
        {"all", {"E", "E", "E"}, engine, "2,1,0"},
        {"first", {"E", "x", "y"}, engine, "0,1,2"},
        {"last", {"x", "y", "E"}, engine, "2,0,1"},
        {"file replaced while running", {"x", "E (deleted)"}, engine, "1,0"},
        {"case differs", {"x", "UPPER"}, engine, "0,1"},
        {"longer path", {"x", "E2"}, engine, "0,1"},
        {"unknown owners, no engine path", {"x", ""}, QString(), "0,1"},
        {"empty table", {}, engine, ""},
    };
    for (const auto &c : cases) {
        JsonNode rows;
        rows.setObject();
        for (int i = 0; i < c.exes.size(); ++i) {
            QString exe = c.exes[i];
            exe.replace(QLatin1String("UPPER"), engine.toUpper());
            exe.replace(QLatin1Char('E'), engine);
            // Each row is a member named by its original index with LocalPort 1000 + i, so name
            // and port still agree after the move only if the row moved whole.
            JsonNode &row = rows.add(QString::number(i));
            row.addInt(QStringLiteral("LocalPort"), 1000 + i);
            row.addString(QStringLiteral("exe"), exe);
        }
        MoveEngineRowsToFront(rows, c.engine);
        QStringList order;
        for (int i = 0; i < rows.count(); ++i) {
            order << rows.at(i).name();
            // The moved member is whole: its other fields travel with it.
            EXPECT_EQ(rows.at(i).valueText(QStringLiteral("LocalPort")).toInt(),
                      1000 + rows.at(i).name().toInt())
                << c.name;
        }
        EXPECT_EQ(order.join(QLatin1Char(',')), QLatin1String(c.order)) << c.name;
    }
}

// An engine of the sandbox: the installed aria2c copied to the program's
// engine path, listening for RPC and holding a download open against a
// server that never answers, plus a client connection to its RPC port.
class EngineConnections
{
public:
    EngineConnections()
    {
        // Without aria2c, problem is set and every ProcessTabTest skips in SetUp.
        const QString installed = QStandardPaths::findExecutable(QStringLiteral("aria2c"));
        if (installed.isEmpty()) {
            problem = "aria2c is not installed";
            return;
        }
        QDir().mkpath(sandbox.baseDir());
        // Copied so that the running engine's executable is the sandbox's engine path, which the
        // tab is then given as the engine.
        QFile::copy(installed, sandbox.enginePath());
        QFile::setPermissions(sandbox.enginePath(),
                              QFile::permissions(installed) | QFile::ExeOwner | QFile::ReadOwner);
        // Canonical form, because the tests compare it with the Exe column.
        enginePath = QFileInfo(sandbox.enginePath()).canonicalFilePath();

        // Listens on a free loopback port but never reads or answers, so the engine's request to
        // it stays open as an ESTABLISHED connection.
        silentServer.listen(QHostAddress::LocalHost, 0);
        rpcPort = sandbox.port();
        engine.setProgram(enginePath);
        engine.setWorkingDirectory(sandbox.baseDir());
        // --stop-with-process ends the engine if this test process dies. --timeout=600 with
        // --max-tries=1 keeps a single attempt waiting instead of retrying, and --no-conf keeps
        // any user configuration out.
        engine.setArguments({
            QStringLiteral("--enable-rpc=true"),
            QStringLiteral("--rpc-listen-port=%1").arg(rpcPort),
            QStringLiteral("--rpc-listen-all=false"),
            QStringLiteral("--no-conf=true"),
            QStringLiteral("--quiet=true"),
            QStringLiteral("--dir=%1").arg(sandbox.root()),
            QStringLiteral("--timeout=600"),
            QStringLiteral("--max-tries=1"),
            QStringLiteral("--stop-with-process=%1").arg(::getpid()),
            QStringLiteral("http://127.0.0.1:%1/file.bin").arg(silentServer.serverPort()),
        });
        engine.start();
        if (!engine.waitForStarted(10000)) {
            problem = "the engine did not start";
            return;
        }
        // Kept as text because the table's Pid cells are compared as strings.
        enginePid = QString::number(engine.processId());
        // Polls fresh snapshots for up to 20 s until the engine is seen listening on its RPC port.
        const bool listening = WaitFor(
            [&] { return engineRowCount(QStringLiteral("LISTEN"), rpcPort, 0) > 0; }, 20000);
        if (!listening) {
            problem = "the engine does not listen";
            return;
        }
        // A connection from this process to the RPC port: its local end belongs to the test, its
        // remote end to the engine.
        rpcClient.connectToHost(QHostAddress::LocalHost, quint16(rpcPort));
        rpcClient.waitForConnected(5000);
        // Then the engine's own download connection to the silent server must show as ESTABLISHED.
        const bool connected = WaitFor(
            [&] {
                return engineRowCount(QStringLiteral("ESTABLISHED"), 0, silentServer.serverPort()) >
                       0;
            },
            20000);
        if (!connected)
            problem = "the engine did not connect to the test server";
    }

    ~EngineConnections()
    {
        // The engine gets 5 s to stop after terminate before it is killed.
        rpcClient.abort();
        engine.terminate();
        if (!engine.waitForFinished(5000))
            engine.kill();
        engine.waitForFinished(5000);
    }

    // Rows of the engine in a fresh snapshot with this state and, when not 0, these ports.
    int engineRowCount(const QString &state, int localPort, int remotePort) const
    {
        TNetstatTable table;
        table.Update();
        int count = 0;
        for (int i = 0; i < table.Data.count(); ++i) {
            const JsonNode &row = table.Data.at(i);
            if (row.valueText(QStringLiteral("Pid")) == enginePid &&
                row.valueText(QStringLiteral("State")) == state &&
                (localPort == 0 ||
                 row.valueText(QStringLiteral("LocalPort")).toInt() == localPort) &&
                (remotePort == 0 ||
                 row.valueText(QStringLiteral("RemotePort")).toInt() == remotePort))
                ++count;
        }
        return count;
    }

    Sandbox sandbox;
    QTcpServer silentServer;
    QProcess engine;
    QTcpSocket rpcClient;
    QString enginePath;
    QString enginePid;
    int rpcPort = 0;
    // Null once the engine is ready; otherwise the reason each test is skipped.
    const char *problem = nullptr;
};

// Model column indexes, in the order of the captions checked below.
enum Column { LocalPort, LocalIp, RemotePort, RemoteIp, Pid, State, Exe };

class ProcessTabTest : public ::testing::Test
{
protected:
    // One engine for the whole suite, started before the first test and stopped after the last, so
    // all tests share its ports and pid.
    static void SetUpTestSuite() { engine = std::make_unique<EngineConnections>(); }
    static void TearDownTestSuite() { engine.reset(); }

    void SetUp() override
    {
        // GTEST_SKIP here skips the test body.
        if (engine->problem)
            GTEST_SKIP() << engine->problem;
        // Both are static and outlive a test, so each test starts with closing off and the sort
        // flag false; with the flag false, the first header click sorts descending.
        g_closing = false;
        ProcessTab::ProcessSortAscending = false;
        tabs = std::make_unique<QTabWidget>();
        tabs->resize(860, 510);
        const QString enginePath = engine->enginePath;
        // The tab fills the fixture's rows and menu, which the tests read directly. The command
        // callback records each name and refreshes on "ProceRf", and the last callback gives the
        // tab the engine's path.
        tab = new ProcessTab(
            rows, pmeun,
            [this](const QString &name) {
                commands << name;
                if (name == QLatin1String("ProceRf"))
                    tab->RefreshProcessList();
            },
            [enginePath] { return enginePath; });
        tabs->addTab(tab, QStringLiteral("进程管理"));
        // A second page lets tests make the process page not current.
        tabs->addTab(new QWidget, QStringLiteral("收藏历史"));
        view = tab->listView();
    }

    void TearDown() override
    {
        g_closing = false;
        // Resetting the tab widget deletes the page with it.
        tabs.reset();
    }

    // Shows the page and waits for the refresh its showing starts.
    void showAndWait()
    {
        // Showing the page starts a refresh; the wait ends, up to 20 s, when its rows reach the
        // model.
        tabs->show();
        ASSERT_TRUE(WaitFor([&] { return model()->rowCount() > 0; }, 20000));
    }

    QAbstractItemModel *model() const { return view->model(); }
    QString cell(int row, int column) const
    {
        return model()->index(row, column).data().toString();
    }
    bool red(int row, int column = 0) const
    {
        const QVariant colour = model()->index(row, column).data(Qt::ForegroundRole);
        // The skin's red for what alarms (a darker red on the light skin, so
        // that it reads on white).
        return colour.isValid() &&
               colour.value<QColor>() == ThemeColour(Theme::Colour::Alarm);
    }
    // Sort key of the connection table: addresses and ports as numbers.
    std::tuple<quint32, int, quint32, int> tableKey(int row) const
    {
        return {ntohl(inet_addr(cell(row, LocalIp).toLatin1().constData())),
                cell(row, LocalPort).toInt(),
                ntohl(inet_addr(cell(row, RemoteIp).toLatin1().constData())),
                cell(row, RemotePort).toInt()};
    }
    int engineRowsOnTop() const
    {
        int count = 0;
        // Stops at the first row whose executable is not the engine path.
        while (count < model()->rowCount() && cell(count, Exe) == engine->enginePath)
            ++count;
        return count;
    }
    int findRow(const QString &state, int localPort) const
    {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (cell(row, State) == state && cell(row, LocalPort).toInt() == localPort)
                return row;
        return -1;
    }
    void clickHeader(int column)
    {
        QHeaderView *header = view->horizontalHeader();
        // Clicks 10 px into the column's header section, at half the header's height.
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, Qt::NoModifier,
            QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
    }
    // The viewport's WA_SetCursor attribute is taken as the sign that the busy cursor is shown.
    bool busyCursorShown() const { return view->viewport()->testAttribute(Qt::WA_SetCursor); }

    // Every row of the engine first and red, in the reverse of the table's
    // order; every other row after them in table order and in the list's colour.
    void expectEngineFirstOrder()
    {
        const int count = model()->rowCount();
        // Model and JSON rows must agree in count.
        ASSERT_EQ(count, rows.count());
        const int top = engineRowsOnTop();
        // At least the RPC listen socket and the download connection.
        EXPECT_GE(top, 2);
        for (int row = 0; row < count; ++row) {
            const bool engineRow = row < top;
            EXPECT_EQ(cell(row, Exe) == engine->enginePath, engineRow) << "row " << row;
            for (int column = 0; column < model()->columnCount(); ++column)
                EXPECT_EQ(red(row, column), engineRow) << "row " << row << " column " << column;
            if (engineRow) {
                EXPECT_EQ(cell(row, Pid), engine->enginePid);
            }
            if (row > 0 && row < top) {
                // Engine rows must strictly decrease in table key, which is the reverse order.
                // Rows after the first non-engine row must not decrease; that first row is not
                // compared with the last engine row.
                EXPECT_GT(tableKey(row - 1), tableKey(row)) << "row " << row;
            }
            if (row > top) {
                EXPECT_LE(tableKey(row - 1), tableKey(row)) << "row " << row;
            }
        }
    }

    // Static so the suite hooks can create it; it is defined at namespace scope below.
    static std::unique_ptr<EngineConnections> engine;
    JsonNode rows;
    QMenu pmeun;
    QStringList commands;
    std::unique_ptr<QTabWidget> tabs;
    ProcessTab *tab = nullptr;
    QTableView *view = nullptr;
};

std::unique_ptr<EngineConnections> ProcessTabTest::engine;

TEST_F(ProcessTabTest, ListHasTheColumnsAndIsReadOnlyWithRowSelection)
{
    QStringList captions;
    // Each column's width must equal ProcessTab::columnWidths, whose values are pinned right
    // after.
    for (int column = 0; column < model()->columnCount(); ++column) {
        captions << model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(view->horizontalHeader()->sectionSize(column),
                  ProcessTab::columnWidths().at(column));
    }
    EXPECT_EQ(captions, QStringList({QStringLiteral("本地端口"), QStringLiteral("本地IP"),
                                     QStringLiteral("远程端口"), QStringLiteral("远程IP"),
                                     QStringLiteral("进程ID"), QStringLiteral("类型"),
                                     QStringLiteral("应用程序")}));
    EXPECT_EQ(ProcessTab::columnWidths(), QList<int>({60, 100, 60, 100, 60, 80, 260}));
    EXPECT_EQ(view->font().pixelSize(), 13);
    EXPECT_EQ(view->font().families().value(0), QStringLiteral("Tahoma"));
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The editable-flag check needs a row, so it waits for the first refresh.
    showAndWait();
    EXPECT_FALSE(model()->flags(model()->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ProcessTabTest, EngineRowsComeFirstInRedAndOthersKeepTableOrder)
{
    // A connection whose owner is gone: both ends closed, the client end waits in TIME-WAIT.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system pick a free port; getsockname reads it back for connect.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    const int server = ::accept(listener, nullptr, nullptr);
    sockaddr_in clientAddress{};
    length = sizeof clientAddress;
    ::getsockname(client, reinterpret_cast<sockaddr *>(&clientAddress), &length);
    // The client's local port stays on the TIME-WAIT row, which is how that row is found later.
    const int orphanPort = ntohs(clientAddress.sin_port);
    ::close(client);
    ::close(server);
    ::close(listener);

    showAndWait();
    expectEngineFirstOrder();

    // The RPC listen row must be present and must be among the engine rows at the top.
    EXPECT_GE(findRow(QStringLiteral("LISTEN"), engine->rpcPort), 0);
    EXPECT_LT(findRow(QStringLiteral("LISTEN"), engine->rpcPort), engineRowsOnTop());
    bool sawDownload = false;
    // The download connection is recognised by its remote port being the silent server's.
    for (int row = 0; row < engineRowsOnTop(); ++row)
        sawDownload =
            sawDownload || cell(row, RemotePort).toInt() == engine->silentServer.serverPort();
    EXPECT_TRUE(sawDownload);

    // This process owns the RPC client socket and the silent server, so some rows must carry its
    // pid and its canonical executable path.
    const QString ownPid = QString::number(::getpid());
    const QString ownExe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    bool sawOwn = false;
    bool sawOrphan = false;
    for (int row = 0; row < model()->rowCount(); ++row) {
        if (cell(row, Pid) == ownPid) {
            sawOwn = true;
            EXPECT_EQ(cell(row, Exe), ownExe);
        }
        // A socket with no owner shows Pid "0", an empty executable and no red.
        if (cell(row, LocalPort).toInt() == orphanPort && cell(row, Pid) == QLatin1String("0")) {
            sawOrphan = true;
            EXPECT_EQ(cell(row, Exe), QString());
            EXPECT_FALSE(red(row));
        }
    }
    EXPECT_TRUE(sawOwn);
    EXPECT_TRUE(sawOrphan);
    // No busy cursor may remain after a completed refresh.
    EXPECT_FALSE(busyCursorShown());
}

TEST_F(ProcessTabTest, HeaderClicksSortTheRowsWithOneDirectionForAllColumns)
{
    showAndWait();
    const int count = model()->rowCount();
    // At least four rows, so that each order check compares several pairs.
    ASSERT_GE(count, 4);

    clickHeader(LocalPort); // first click: descending
    for (int row = 1; row < count; ++row)
        EXPECT_GE(cell(row - 1, LocalPort).toInt(), cell(row, LocalPort).toInt());
    // The shared flag reads true after that descending sort; the next click on any column sorts
    // ascending, so clicks alternate regardless of column.
    EXPECT_TRUE(ProcessTab::ProcessSortAscending);

    clickHeader(RemotePort); // the flag is shared: ascending now
    for (int row = 1; row < count; ++row)
        EXPECT_LE(cell(row - 1, RemotePort).toInt(), cell(row, RemotePort).toInt());

    clickHeader(LocalPort); // descending
    clickHeader(LocalPort); // ascending
    for (int row = 1; row < count; ++row)
        EXPECT_LE(cell(row - 1, LocalPort).toInt(), cell(row, LocalPort).toInt());

    clickHeader(RemoteIp); // descending, addresses as text
    for (int row = 1; row < count; ++row)
        EXPECT_GE(QString::compare(cell(row - 1, RemoteIp), cell(row, RemoteIp)), 0);

    // The rows themselves are in the shown order, and the red rows moved with them.
    for (int row = 0; row < count; ++row) {
        // The fixture's JSON rows are rearranged into the displayed order, and red follows the
        // engine's executable rather than the position.
        EXPECT_EQ(rows.at(row).valueText(QStringLiteral("RemoteIp")), cell(row, RemoteIp));
        EXPECT_EQ(red(row), cell(row, Exe) == engine->enginePath);
    }

    // The next refresh brings the engine's rows back to the top.
    tab->RefreshProcessList();
    expectEngineFirstOrder();
}

TEST_F(ProcessTabTest, DoubleClickShowsTheSelectedRow)
{
    // MessageLog collects the messages shown during the test.
    MessageLog log;
    // Nothing selected, nothing listed: nothing to show.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_TRUE(log.texts.isEmpty());

    showAndWait();
    const int row = findRow(QStringLiteral("LISTEN"), engine->rpcPort);
    ASSERT_GE(row, 0);
    // A real double click: the first press selects the row.
    const QPoint where = view->visualRect(model()->index(row, LocalIp)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, where);

    ASSERT_EQ(log.texts.size(), 1);
    // The message is the first column's caption with the local port, a carriage return, then the
    // other six cells each ending in a newline: local IP, remote port, remote IP, pid, state and
    // executable. A listening socket has remote port 0 and address 0.0.0.0.
    EXPECT_EQ(log.texts.first(),
              QStringLiteral("本地端口:%1\r127.0.0.1\n0\n0.0.0.0\n%2\nLISTEN\n%3\n")
                  .arg(engine->rpcPort)
                  .arg(engine->enginePid, engine->enginePath));
}

TEST_F(ProcessTabTest, RightClickOffersForcedRefreshThroughTheSharedDispatcher)
{
    // A leftover action reveals whether a click rebuilt the menu.
    pmeun.addAction(QStringLiteral("left over from another list"));
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(pmeun.actions().size(), 1); // other buttons leave the menu alone

    // A right press and release rebuilds the menu with one action, dropping the leftover.
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    ASSERT_EQ(pmeun.actions().size(), 1);
    QAction *entry = pmeun.actions().first();
    EXPECT_EQ(entry->objectName(), QStringLiteral("ProceRf"));
    EXPECT_EQ(entry->text(), QStringLiteral("强制刷新"));
    EXPECT_TRUE(entry->isEnabled());
    pmeun.hide();

    tabs->show();
    WaitFor([&] { return model()->rowCount() > 0; }, 20000);
    // The rows are cleared first, so the check below proves the command's refresh rebuilt them.
    rows.clear();
    entry->trigger();
    // Exactly one command reached the dispatcher.
    EXPECT_EQ(commands, QStringList{QStringLiteral("ProceRf")});
    expectEngineFirstOrder();
}

TEST_F(ProcessTabTest, RefreshGivesUpWhenClosingOrHiddenAndKeepsTheLastRows)
{
    showAndWait();

    const struct
    {
        const char *name;
        std::function<void(QTabWidget &)> apply;
        std::function<void(QTabWidget &)> undo;
    } cases[] = {
        {"window closing", [](QTabWidget &) { g_closing = true; },
         [](QTabWidget &) { g_closing = false; }},
        {"other page shown", [](QTabWidget &t) { t.setCurrentIndex(1); },
         [](QTabWidget &t) { t.setCurrentIndex(0); }},
        {"window hidden", [](QTabWidget &t) { t.hide(); }, [](QTabWidget &t) { t.show(); }},
    };
    // Each case is applied during one refresh's walk and undone before the next refresh.
    for (const auto &c : cases) {
        // The rows of the last complete refresh, which an abandoned one must leave alone.
        const QString before = rows.toJson(JsonNode::Layout::Compact);
        // Set in the middle of the walk, while it pumps events.
        QTimer::singleShot(0, tabs.get(), [&] { c.apply(*tabs); });
        tab->RefreshProcessList();
        // An abandoned refresh leaves the model empty but keeps the rows of the last complete one.
        EXPECT_EQ(model()->rowCount(), 0) << c.name;
        EXPECT_EQ(rows.toJson(JsonNode::Layout::Compact), before) << c.name;
        EXPECT_FALSE(busyCursorShown()) << c.name;

        // Showing the page again refreshes it completely.
        c.undo(*tabs);
        // With the state undone, a direct refresh completes and shows the full order again.
        tab->RefreshProcessList();
        EXPECT_GT(model()->rowCount(), 0) << c.name;
        expectEngineFirstOrder();
    }
}

TEST_F(ProcessTabTest, SwitchingBackToThePageShowsAFreshCompleteList)
{
    showAndWait();
    // Switching to the other page during the walk abandons the refresh.
    QTimer::singleShot(0, tabs.get(), [&] { tabs->setCurrentIndex(1); });
    tab->RefreshProcessList();
    EXPECT_EQ(model()->rowCount(), 0);

    // Switching back starts a new refresh by itself, with no direct call.
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return model()->rowCount() > 0; }, 20000));
    expectEngineFirstOrder();
}

TEST_F(ProcessTabTest, SecondRefreshInsideTheWalkKeepsTheCursorUntilBothEnd)
{
    showAndWait();
    bool busyInside = false;
    // Fires inside the outer refresh's walk and starts a nested one; the cursor must be shown
    // before and after it, and go only when the outer call returns.
    QTimer::singleShot(0, tabs.get(), [&] {
        busyInside = busyCursorShown();
        tab->RefreshProcessList();
        busyInside = busyInside && busyCursorShown(); // the outer refresh still runs
    });
    tab->RefreshProcessList();
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(busyCursorShown());
    expectEngineFirstOrder();
}

TEST_F(ProcessTabTest, PageDestroyedDuringTheWalkEndsTheRefreshQuietly)
{
    showAndWait();
    // The QPointer becomes null when the page is deleted, which is checked once the refresh
    // returns.
    QPointer<ProcessTab> page(tab);
    QTimer::singleShot(0, tabs.get(), [&] { delete tab; });
    page->RefreshProcessList();
    EXPECT_TRUE(page.isNull());
    // Cleared so nothing later touches the deleted page.
    tab = nullptr;
}

} // namespace

TEST_F(ProcessTabTest, ARemoteEngineNamedByHostIsLookedUpWithoutHoldingTheList)
{
    const int port = engine->rpcPort;
    int asked = 0;
    // Names the engine by host name and its RPC port; asked counts how often the tab consults it.
    tab->remoteEngineHost = [&]() -> std::optional<std::pair<QString, int>> {
        ++asked;
        return std::make_pair(QStringLiteral("localhost"), port);
    };
    auto connectionToEngineIsRed = [&] {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (cell(row, RemotePort).toInt() == port &&
                cell(row, RemoteIp) == QStringLiteral("127.0.0.1") && red(row))
                return true;
        return false;
    };
    showAndWait();
    // The name's address arrives later; the list is then shown again with it.
    EXPECT_TRUE(WaitFor(connectionToEngineIsRed, 20000));
    // The host is consulted again when the list is shown a second time, hence at least two calls.
    EXPECT_GE(asked, 2);
    // The executable's own rows are not the engine's while a remote one is in use.
    for (int row = 0; row < model()->rowCount(); ++row)
        if (cell(row, RemotePort).toInt() != port) {
            EXPECT_FALSE(red(row)) << "row " << row;
        }
}
