// The built program driven through its window on the X display, the way a
// user walks through it: first start, adding, favourites, removal, options,
// connections, service control, closing and starting again.
#include "store/SettingsStore.h"
#include "e2e/X11Driver.h"
#include "platform/Processes.h"
#include "rpc/ZirorA.h"
#include "support/HttpServer.h"
#include "support/Sandbox.h"
#include "support/Torrent.h"
#include "support/Wait.h"
#include "sys/Json.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>

namespace {

using namespace x11;

// Where the controls sit in the fixed 860 x 510 window: the tab buttons are a
// 100 pixel column on the left, 40 pixels each; the pages fill the rest.
constexpr int TabColumn = 50;
constexpr int FirstTabTop = 0;
constexpr int TabHeight = 40;
constexpr int PageLeft = 100;
constexpr int ListHeader = 24; // header line of the lists, up to the first row
// The download list sits below the state filter and the search box.
constexpr int DownloadListTop = 29;
constexpr int FilterWidth = 72; // one state of the filter
constexpr int SearchLeft = 438;
constexpr int DownloadRowHeight = 20;

QString programPath()
{
    return qEnvironmentVariable("VELMO2_BINARY_DIR") + QStringLiteral("/velmo2");
}

QString buildFolder()
{
    return qEnvironmentVariable("VELMO2_BINARY_DIR");
}

struct Download
{
    QString gid;
    QString status;
    qint64 total = 0;
    qint64 completed = 0;
    QString path; // the first file
    QString uri;  // the first file's first source
    bool whole() const { return total > 0 && completed == total; }
};

// The engine's downloads in the order the download list shows them: active,
// waiting, stopped.
QList<Download> engineDownloads()
{
    QList<Download> downloads;
    TVelmo2 client;
    client.Ac_tellActive();
    client.Ac_tellWaiting(0, 1000);
    client.Ac_tellStopped(0, 1000);
    if (!client.Exec())
        return downloads;
    const JsonNode &lists = client.Q_Result();
    for (int l = 0; l < lists.count(); ++l) {
        const JsonNode &list = lists.at(l);
        for (int i = 0; i < list.count(); ++i) {
            const JsonNode &s = list.at(i);
            Download d;
            d.gid = s.valueText(QStringLiteral("gid"));
            d.status = s.valueText(QStringLiteral("status"));
            d.total = s.valueText(QStringLiteral("totalLength")).toLongLong();
            d.completed = s.valueText(QStringLiteral("completedLength")).toLongLong();
            if (const JsonNode *files = s.find(QStringLiteral("files"));
                files && files->count() > 0) {
                d.path = files->at(0).valueText(QStringLiteral("path"));
                if (const JsonNode *uris = files->at(0).find(QStringLiteral("uris"));
                    uris && uris->count() > 0)
                    d.uri = uris->at(0).valueText(QStringLiteral("uri"));
            }
            downloads << d;
        }
    }
    return downloads;
}

int rowOf(const QList<Download> &downloads, const QString &gid)
{
    for (int i = 0; i < downloads.size(); ++i)
        if (downloads[i].gid == gid)
            return i;
    return -1;
}

QString globalOption(const QString &name)
{
    TVelmo2 client;
    client.Ac_getGlobalOption();
    if (!client.ExecList())
        return QString();
    return client.Q_Result().valueText(name);
}

// Polls fn (no event loop needed: the program under test is another process).
template <typename Fn> bool eventually(Fn fn, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!fn()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(100);
    }
    return true;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (the test command runs the suite under Xvfb)";
        for (const char *tool : {"xdotool", "import", "convert"})
            if (RunCommand(QStringLiteral("sh"),
                           {QStringLiteral("-c"),
                            QStringLiteral("command -v %1").arg(QLatin1String(tool))})
                    .exitCode != 0)
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs it)";
    }

    void TearDown() override
    {
        // What the screen showed when a step failed.
        if (HasFailure()) {
            const QString path = buildFolder() + QStringLiteral("/velmo2-e2e-failure.png");
            if (Screenshot(0, path))
                std::cout << "screen at the failure: " << path.toStdString() << std::endl;
        }
        for (auto &process : m_processes)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        stopWindowManager();
    }

    QProcess &start(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(programPath(), arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // The main window of process is up; its X window id.
    quint64 mainWindow(const QProcess &process)
    {
        const bool up = WaitFor(
            [&] {
                return ReadSetting(QStringLiteral("AppPID")) ==
                           QString::number(process.processId()) &&
                       ReadSettingAsInteger(QStringLiteral("AppHandle")) != 0;
            },
            20000);
        if (!up)
            return 0;
        const quint64 window = quint64(ReadSettingAsInteger(QStringLiteral("AppHandle")));
        m_origin = Geometry(window).topLeft();
        return window;
    }

    qint64 enginePid() const { return platform::findProcessByExecutable(sandbox.enginePath()).pid; }

    QPoint at(int x, int y) const { return m_origin + QPoint(x, y); }
    void clickAt(int x, int y, int button = 1, int repeat = 1)
    {
        const QPoint p = at(x, y);
        Click(p.x(), p.y(), button, repeat);
    }
    void showTab(quint64 window, int index)
    {
        Focus(window);
        clickAt(TabColumn, FirstTabTop + TabHeight * index + TabHeight / 2);
    }
    // A download row's middle, on the name column.
    QPoint downloadRow(int row) const
    {
        return QPoint(PageLeft + 150,
                      DownloadListTop + ListHeader + DownloadRowHeight * row + DownloadRowHeight / 2);
    }
    // The button row below the download list (anchored to the bottom and the sides).
    QPoint addButton() const { return QPoint(PageLeft + 45, 510 - 396 + 357 + 12); }
    QPoint serviceButton() const
    {
        return QPoint(PageLeft + (760 - 658) + 498 + 40, 510 - 396 + 357 + 12);
    }

    // Opens the context menu at p and picks the entry reached with downs presses of Down.
    void menuEntry(qint64 pid, QPoint p, int downs)
    {
        const int before = VisibleWindowsOf(pid);
        clickAt(p.x(), p.y(), 1);
        clickAt(p.x(), p.y(), 3);
        ASSERT_TRUE(eventually([&] { return VisibleWindowsOf(pid) > before; }, 5000))
            << "no context menu";
        for (int i = 0; i < downs; ++i)
            Key(QStringLiteral("Down"));
        Key(QStringLiteral("Return"));
    }

    // Waits for a message box titled title (not the main window) and closes
    // it with Enter, which answers Yes where it asks. Its text cannot be read
    // from outside: the clipboard copy of a message box is not offered on X11.
    void answerBox(quint64 window, const QString &title)
    {
        const quint64 box = WaitForWindow(title, 20000, {window});
        ASSERT_NE(box, 0u) << "no message box " << title.toStdString();
        Focus(box);
        Key(QStringLiteral("Return"));
        ASSERT_TRUE(WaitUntilGone(box, 10000));
    }

    void screenshot(quint64 window, const QString &name)
    {
        // Give the page a moment to paint after it was switched to.
        QThread::msleep(700);
        const QString path = buildFolder() + QLatin1Char('/') + name;
        ASSERT_TRUE(Screenshot(window, path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }

    // A window manager as a desktop has one (openbox, when installed), so
    // that the window gets its frame and is placed as on a desktop.
    void startWindowManager()
    {
        if (RunCommand(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("command -v openbox")})
                .exitCode != 0)
            return;
        m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager.waitForStarted(5000))
            return;
        // Up once it announces itself on the root window.
        eventually(
            [] {
                return RunCommand(
                           QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .out.contains(QStringLiteral("window id"));
            },
            5000);
    }
    void stopWindowManager()
    {
        if (m_windowManager.state() == QProcess::NotRunning)
            return;
        m_windowManager.terminate();
        if (!m_windowManager.waitForFinished(5000)) {
            m_windowManager.kill();
            m_windowManager.waitForFinished(5000);
        }
    }

    // Pixels of colour ("#RRGGBB") inside area of the image at path.
    static int pixelsOf(const QString &path, const QRect &area, const QString &colour)
    {
        const CommandResult r = RunCommand(QStringLiteral("convert"),
                                           {path, QStringLiteral("-crop"),
                                            QStringLiteral("%1x%2+%3+%4")
                                                .arg(area.width())
                                                .arg(area.height())
                                                .arg(area.x())
                                                .arg(area.y()),
                                            QStringLiteral("+repage"), QStringLiteral("txt:-")},
                                           30000);
        return int(r.out.count(colour));
    }

    Sandbox sandbox;
    QPoint m_origin;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QProcess m_windowManager;
};

// A record added through the dialog into a folder that did not exist yet:
// no "dir"; the refresh gave it its name, the menu its mark.
QByteArray expectedHistory(const QString &gid, const QString &url, const QString &name)
{
    auto q = [](const QString &s) { return QByteArray("\"") + s.toUtf8() + "\""; };
    QByteArray b = "\xEF\xBB\xBF{\r\n";
    b += "  " + q(gid) + ":{\r\n";
    b += "    \"url\":" + q(url) + ",\r\n";
    b += "    \"name\":" + q(name) + ",\r\n";
    b += "    \"keep\":true\r\n";
    b += "  }\r\n";
    b += "}";
    return b;
}

} // namespace

TEST_F(EndToEnd, TheWholeRoadOfOneUser)
{
    QElapsedTimer total;
    total.start();

    QTemporaryDir www;
    HttpServer server(www.path());
    const QByteArray linked = randomBytes(300000);
    WriteFile(www.path() + QStringLiteral("/linked.bin"), linked);
    const QByteArray seeded = randomBytes(200000);
    WriteFile(www.path() + QStringLiteral("/seeded.bin"), seeded);
    const QString torrent =
        WriteFile(sandbox.root() + QStringLiteral("/in/seeded.bin.torrent"),
                  MakeSingleFileTorrent(QStringLiteral("seeded.bin"), seeded, server.url()));
    const QString link = server.url(QStringLiteral("linked.bin"));

    // First start: the engine comes from the program folder's own copy.
    QProcess &first = start({});
    const quint64 window = mainWindow(first);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return enginePid() != 0; }, 20000))
        << "no engine " << sandbox.enginePath().toStdString();
    EXPECT_TRUE(QFileInfo(sandbox.enginePath()).isExecutable());
    EXPECT_TRUE(
        QFileInfo::exists(sandbox.dataHome() + QStringLiteral("/applications/velmo2.desktop")));
    EXPECT_EQ(Geometry(window).size(), QSize(860, 510));
    ASSERT_TRUE(WaitForName(window, QStringLiteral("Velmo2"), 10000))
        << WindowName(window).toStdString();
    const QString folder = globalOption(QStringLiteral("dir"));
    ASSERT_FALSE(folder.isEmpty());

    // A link typed into the add dialog.
    Focus(window);
    clickAt(addButton().x(), addButton().y());
    const quint64 dialog = WaitForWindow(QStringLiteral("增加下载资源"), 10000);
    ASSERT_NE(dialog, 0u) << "the add dialog did not open";
    ASSERT_TRUE(Focus(dialog));
    Type(link);
    Key(QStringLiteral("Tab"));
    Key(QStringLiteral("Return"));
    ASSERT_TRUE(WaitUntilGone(dialog, 10000));
    QString linkedGid;
    ASSERT_TRUE(eventually(
        [&] {
            for (const Download &d : engineDownloads())
                if (d.uri == link)
                    linkedGid = d.gid;
            return !linkedGid.isEmpty();
        },
        10000))
        << "the link did not reach the engine";

    // A torrent handed over by a second start of the program.
    QProcess &forward = start({QStringLiteral("AddItem"), torrent});
    ASSERT_TRUE(forward.waitForFinished(15000));
    EXPECT_EQ(forward.exitCode(), 0);
    answerBox(window, QStringLiteral("Velmo2"));

    // Both arrive completely.
    ASSERT_TRUE(eventually(
        [&] {
            const QList<Download> all = engineDownloads();
            return all.size() == 2 && all[0].whole() && all[1].whole();
        },
        60000))
        << "the downloads did not complete";
    QString linkedFile, seededFile;
    for (const Download &d : engineDownloads())
        (d.gid == linkedGid ? linkedFile : seededFile) = d.path;
    // Into the engine's download folder, which the first start had no way to know before the engine
    // ran.
    EXPECT_EQ(linkedFile, folder + QStringLiteral("/linked.bin"));
    EXPECT_EQ(seededFile, folder + QStringLiteral("/seeded.bin"));
    ASSERT_TRUE(eventually(
        [&] { return ReadFile(linkedFile) == linked && ReadFile(seededFile) == seeded; }, 20000));
    QString seededGid;
    for (const Download &d : engineDownloads())
        if (d.gid != linkedGid)
            seededGid = d.gid;
    // A seeding torrent whose bytes are all there is paused by the next refresh;
    // wait for that so that the list and its menus hold still.
    ASSERT_TRUE(eventually(
        [&] {
            for (const Download &d : engineDownloads())
                if (d.status == QLatin1String("active"))
                    return false;
            return true;
        },
        15000));
    QThread::msleep(1500); // one refresh so that the rows follow the engine
    screenshot(window, QStringLiteral("velmo2-tab-downloads.png"));

    // Kept as favourite: right click on its row, "加入收藏下载".
    Focus(window);
    menuEntry(first.processId(), downloadRow(rowOf(engineDownloads(), linkedGid)), 2);
    answerBox(window, QStringLiteral("Velmo2"));

    // Removed with its files: "彻底删除下载(包括文件)" (after "删除下载") and Yes.
    Focus(window);
    menuEntry(first.processId(), downloadRow(rowOf(engineDownloads(), linkedGid)), 4);
    answerBox(window, QStringLiteral("温馨提示"));
    ASSERT_TRUE(eventually([&] { return rowOf(engineDownloads(), linkedGid) < 0; }, 10000));
    EXPECT_FALSE(QFileInfo::exists(linkedFile));
    EXPECT_TRUE(QFileInfo::exists(seededFile));

    // Downloaded again from the favourites tab.
    showTab(window, 3);
    QThread::msleep(500);
    screenshot(window, QStringLiteral("velmo2-tab-favourites.png"));
    Focus(window);
    menuEntry(first.processId(), QPoint(PageLeft + 150, ListHeader + 10), 1);
    answerBox(window, QStringLiteral("Velmo2"));
    QString againGid;
    ASSERT_TRUE(eventually(
        [&] {
            for (const Download &d : engineDownloads())
                if (d.uri == link && d.whole())
                    againGid = d.gid;
            return !againGid.isEmpty();
        },
        30000))
        << "the favourite was not downloaded again";
    ASSERT_TRUE(eventually([&] { return ReadFile(linkedFile) == linked; }, 10000));

    // An option changed in the options tab: double click its row, new value, "确认".
    showTab(window, 1);
    const QString option = QStringLiteral("bt-max-peers");
    int optionRow = -1;
    ASSERT_TRUE(eventually(
        [&] {
            JsonNode conf;
            if (!conf.loadFromFile(sandbox.baseDir() + QStringLiteral("/Config.json")))
                return false;
            for (int i = 0; i < conf.count(); ++i)
                if (conf.at(i).name() == option)
                    optionRow = i;
            return optionRow >= 0;
        },
        10000));
    screenshot(window, QStringLiteral("velmo2-tab-options.png"));
    const QString before = globalOption(option);
    const QString wanted = QString::number(before.toInt() + 7);
    const int optionRowHeight = 21;
    ASSERT_LT(optionRow, 20) << "the option's row is out of sight";
    Focus(window);
    clickAt(PageLeft + 60, ListHeader + optionRowHeight * optionRow + optionRowHeight / 2, 1, 2);
    const quint64 editor = WaitForWindow(QStringLiteral("编辑全局配置"), 10000);
    ASSERT_NE(editor, 0u) << "the option editor did not open";
    ASSERT_TRUE(Focus(editor));
    Key(QStringLiteral("ctrl+a"));
    Type(wanted);
    Key(QStringLiteral("Return"));
    ASSERT_TRUE(WaitUntilGone(editor, 10000));
    EXPECT_TRUE(eventually([&] { return globalOption(option) == wanted; }, 10000))
        << option.toStdString() << " is " << globalOption(option).toStdString() << ", wanted "
        << wanted.toStdString();

    // The process tab shows the engine's connections first: the details of
    // the first row name the engine.
    showTab(window, 2);
    QThread::msleep(1500);
    screenshot(window, QStringLiteral("velmo2-tab-processes.png"));
    // The engine's rows are drawn in red: the first row must be one.
    const QString shot = buildFolder() + QStringLiteral("/velmo2-tab-processes.png");
    const CommandResult firstRow =
        RunCommand(QStringLiteral("convert"),
                   {shot, QStringLiteral("-crop"),
                    QStringLiteral("%1x14+%2+%3").arg(400).arg(PageLeft + 2).arg(ListHeader + 2),
                    QStringLiteral("+repage"), QStringLiteral("txt:-")},
                   30000);
    // The light skin's red (#C80000, darker than pure red so that it reads on
    // white), as the font's smoothing draws it: strongly red pixels, whatever
    // their exact shade. Grey and black text have none.
    int red = 0;
    static const QRegularExpression pixel(QStringLiteral("\\((\\d+),(\\d+),(\\d+)"));
    for (auto m = pixel.globalMatch(firstRow.out); m.hasNext();) {
        const QRegularExpressionMatch p = m.next();
        if (p.captured(1).toInt() >= 150 && p.captured(2).toInt() <= 80 && p.captured(3).toInt() <= 80)
            ++red;
    }
    EXPECT_GT(red, 10) << "the first row is not the engine's";
    Focus(window);
    clickAt(PageLeft + 150, ListHeader + 10, 1, 2);
    answerBox(window, QStringLiteral("Velmo2"));

    // The service stopped (confirmed) and started with the service button.
    showTab(window, 0);
    const qint64 engineBefore = enginePid();
    Focus(window);
    clickAt(serviceButton().x(), serviceButton().y());
    answerBox(window, QStringLiteral("温馨提示"));
    ASSERT_TRUE(eventually([&] { return enginePid() == 0; }, 20000)) << "the engine still runs";
    EXPECT_TRUE(WaitForName(window, QStringLiteral("Velmo2 服务已经停止"), 10000))
        << WindowName(window).toStdString();
    Focus(window);
    clickAt(serviceButton().x(), serviceButton().y());
    ASSERT_TRUE(eventually([&] { return enginePid() != 0; }, 20000))
        << "the engine did not start again";
    EXPECT_NE(enginePid(), engineBefore);
    EXPECT_TRUE(WaitForName(window, QStringLiteral("Velmo2"), 10000))
        << WindowName(window).toStdString();

    // The window closed; the engine runs on.
    QThread::msleep(1500);
    QStringList kept;
    for (const Download &d : engineDownloads())
        kept << d.gid + QLatin1Char(' ') + d.path;
    const qint64 engine = enginePid();
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(enginePid(), engine);

    // A restart finds that engine and every download.
    QProcess &second = start({});
    const quint64 again = mainWindow(second);
    ASSERT_NE(again, 0u);
    ASSERT_TRUE(WaitForName(again, QStringLiteral("Velmo2"), 10000))
        << WindowName(again).toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(enginePid(), engine);
    QStringList found;
    for (const Download &d : engineDownloads())
        found << d.gid + QLatin1Char(' ') + d.path;
    EXPECT_EQ(found, kept);
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    // The list on disk: the favourite alone outlives the stopped service.
    const QByteArray history = ReadFile(sandbox.baseDir() + QStringLiteral("/HistoryDown.json"));
    EXPECT_EQ(history.toStdString(),
              expectedHistory(linkedGid, link, QStringLiteral("linked.bin")).toStdString());
    std::cout << "the whole road took " << total.elapsed() / 1000 << " s" << std::endl;
}

// Daily use with a long list on a desktop: the window opens centred, the list
// stays where the user scrolled it while it refreshes, the downloads not
// started yet carry their links' names, and questions have Chinese buttons.
TEST_F(EndToEnd, ALongListOnADesktop)
{
    startWindowManager();
    QTemporaryDir www;
    HttpServer server(www.path());
    QProcess &program = start({});
    const quint64 window = mainWindow(program);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(eventually([&] { return enginePid() != 0; }, 20000)) << "no engine";
    ASSERT_TRUE(WaitForName(window, QStringLiteral("Velmo2"), 10000))
        << WindowName(window).toStdString();

    const CommandResult display =
        RunCommand(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
    const QStringList size = display.out.split(QLatin1Char(' '));
    if (size.size() == 2) {
        const QRect screen(0, 0, size[0].toInt(), size[1].toInt());
        const QRect placed(ContentOrigin(window), Geometry(window).size());
        if (screen.width() >= placed.width() && screen.height() >= placed.height()) {
            // The frame's title bar may shift it a little.
            EXPECT_LE((placed.center() - screen.center()).manhattanLength(), 40)
                << placed.x() << "," << placed.y() << " on " << screen.width() << "x"
                << screen.height();
        }
    }

    // 80 links added paused: the engine knows no file of theirs yet.
    for (int i = 1; i <= 80; ++i) {
        TVelmo2 client;
        JsonNode options;
        options.addString(QStringLiteral("pause"), QStringLiteral("true"));
        client.Ac_addUri(server.url(QStringLiteral("下载-%1.iso").arg(i, 2, 10, QLatin1Char('0'))),
                         options, i - 1);
        ASSERT_TRUE(client.Exec()) << client.Q_Error().toJson().toStdString();
    }
    ASSERT_TRUE(eventually([&] { return engineDownloads().size() == 80; }, 10000));
    QThread::msleep(2500); // two refreshes, so that the list holds every row

    // The window manager has framed and placed the window by now.
    m_origin = ContentOrigin(window);
    // The list area below its header, in the window's own coordinates.
    const QRect list(PageLeft + 4, DownloadListTop + ListHeader + 2, 640, 296);
    const QString selectionColour = QStringLiteral("#CFE3FA");
    Focus(window);
    clickAt(downloadRow(2).x(), downloadRow(2).y());
    QThread::msleep(500);
    const QString before = buildFolder() + QStringLiteral("/velmo2-list-selected.png");
    ASSERT_TRUE(Screenshot(window, before));
    const int oneRow = pixelsOf(before, list, selectionColour);
    ASSERT_GT(oneRow, 1000) << "the chosen row is not shown selected";

    // Scrolled away with the wheel; three seconds later, after three
    // refreshes, the list is still where the user put it.
    const QPoint over = at(downloadRow(8).x(), downloadRow(8).y());
    Xdo({QStringLiteral("mousemove"), QString::number(over.x()), QString::number(over.y())});
    for (int i = 0; i < 8; ++i)
        Xdo({QStringLiteral("click"), QStringLiteral("5")});
    QThread::msleep(3000);
    screenshot(window, QStringLiteral("velmo2-list-scrolled.png"));
    const QString scrolled = buildFolder() + QStringLiteral("/velmo2-list-scrolled.png");
    EXPECT_LT(pixelsOf(scrolled, list, selectionColour), 50)
        << "the refresh brought the selected row back";

    // Back to the top; rows 1 to 3 picked with Shift, row 5 added with Ctrl.
    for (int i = 0; i < 8; ++i)
        Xdo({QStringLiteral("click"), QStringLiteral("4")});
    QThread::msleep(500);
    auto clickWith = [&](const QString &modifier, QPoint p) {
        Xdo({QStringLiteral("keydown"), modifier});
        clickAt(p.x(), p.y());
        Xdo({QStringLiteral("keyup"), modifier});
    };
    clickAt(downloadRow(1).x(), downloadRow(1).y());
    clickWith(QStringLiteral("shift"), downloadRow(3));
    clickWith(QStringLiteral("ctrl"), downloadRow(5));
    QThread::msleep(1500);
    screenshot(window, QStringLiteral("velmo2-list-selection.png"));
    const QString picked = buildFolder() + QStringLiteral("/velmo2-list-selection.png");
    const int pickedPixels = pixelsOf(picked, list, selectionColour);
    EXPECT_TRUE(pickedPixels > oneRow * 7 / 2 && pickedPixels < oneRow * 9 / 2)
        << "not four rows selected: " << pickedPixels << " for one " << oneRow;

    // Narrowed to the paused ones whose name holds "2.iso", two of them picked.
    clickAt(PageLeft + 3 + 3 * FilterWidth + FilterWidth / 2, 14);
    clickAt(PageLeft + SearchLeft + 100, 14);
    Type(QStringLiteral("2.iso"));
    QThread::msleep(1500);
    clickAt(downloadRow(2).x(), downloadRow(2).y());
    clickWith(QStringLiteral("ctrl"), downloadRow(4));
    QThread::msleep(1500);
    screenshot(window, QStringLiteral("velmo2-list-filtered.png"));
    const QString narrowed = buildFolder() + QStringLiteral("/velmo2-list-filtered.png");
    const int narrowedPixels = pixelsOf(narrowed, list, selectionColour);
    EXPECT_TRUE(narrowedPixels > oneRow * 3 / 2 && narrowedPixels < oneRow * 5 / 2)
        << "not two rows selected: " << narrowedPixels << " for one " << oneRow;
    // The whole list again.
    clickAt(PageLeft + SearchLeft + 100, 14);
    Key(QStringLiteral("ctrl+a"));
    Key(QStringLiteral("BackSpace"));
    clickAt(PageLeft + 3 + FilterWidth / 2, 14);

    // A question in Chinese: stopping the service asks first.
    Focus(window);
    clickAt(serviceButton().x(), serviceButton().y());
    const quint64 box = WaitForWindow(QStringLiteral("温馨提示"), 20000, {window});
    ASSERT_NE(box, 0u) << "no question";
    QThread::msleep(700);
    // The screen around the window and its frame.
    const QString screen = buildFolder() + QStringLiteral("/velmo2-screen.png");
    ASSERT_TRUE(Screenshot(0, screen));
    const QString dialog = buildFolder() + QStringLiteral("/velmo2-dialog-chinese.png");
    const QRect framed(m_origin - QPoint(8, 32), QSize(860 + 16, 510 + 40));
    ASSERT_EQ(RunCommand(QStringLiteral("convert"),
                         {screen, QStringLiteral("-crop"),
                          QStringLiteral("%1x%2+%3+%4")
                              .arg(framed.width())
                              .arg(framed.height())
                              .arg(framed.x())
                              .arg(framed.y()),
                          QStringLiteral("+repage"), dialog},
                         30000)
                  .exitCode,
              0);
    std::cout << "screenshot: " << dialog.toStdString() << std::endl;
    Focus(box);
    Key(QStringLiteral("Escape")); // No: the engine keeps running
    ASSERT_TRUE(WaitUntilGone(box, 10000));
    EXPECT_NE(enginePid(), 0);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
}
