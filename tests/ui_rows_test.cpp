/*
 * Unit tests for the download list and the helpers around it: the texts a row shows (time left,
 * state icon, name, masked secrets, names taken from links), the speed styles, and the list model,
 * which reads a ListRows in place and, on rowsRebuilt, compares a copy of the previous rows with
 * the current ones to announce only the cells that changed. Later tests cover the category filter
 * of the proxy, the speed history and the speed graph with an injected clock, removal plans built
 * from an engine status object, the remote engine dialog's secret, plain-text messages and placing
 * one window over another. Most tests build their own rows or status objects and check the results
 * directly. Widget tests need a running QApplication.
 */
#include "sys/Fun.h"
#include "sys/Json.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "service/rows/DownloadRows.h"
#include "service/rows/ListRows.h"
#include "ui/Messages.h"
#include "ui/RemoteEngineDialog.h"
#include "ui/graph/SpeedGraph.h"
#include "ui/window/WindowPlacement.h"
#include "service/torrents/DownloadFiles.h"
#include "sys/Fun.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include "ui/Theme.h"

#include <functional>
#include <set>

#include <QDateTime>
#include <gtest/gtest.h>

TEST(DownloadRows, TimeLeft)
{
    struct Case
    {
        qint64 total, completed, speed;
        const char *expected;
    };
    // The time left is (total - completed) / speed, capped at 25 hours (90000 s): (100005000 -
    // 5000) / 1000 = 100000 s is past the cap and shows 24:00:++, while 89999 s still shows
    // 24:59:59 and 3601 s shows 01:00:01.
    const Case cases[] = {
        {0, 0, 0, "00:00:00"},                     // size not known yet, idle
        {100, 0, 0, "00:00:00"},                   // no speed: nothing to divide by
        {100000000 + 5000, 5000, 1000, "24:00:++"}, // 100,000 s
        {89999, 0, 1, "24:59:59"},                 // just below the 25-hour limit
        {90000, 0, 1, "24:00:++"},
        {100, 200, 10, "00:00:00"},                // more done than the total
        {3601, 0, 1, "01:00:01"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeLeftText(c.total, c.completed, c.speed), QLatin1String(c.expected))
            << c.total << " " << c.completed << " " << c.speed;
}

TEST(DownloadRows, StateImagesAndDoneRule)
{
    // Statuses the table does not know get the same image as complete; seeding shares the image of
    // active.
    const std::pair<const char *, int> images[] = {{"active", 0}, {"error", 1}, {"paused", 2},
                                                   {"complete", 3}, {"done", 3}, {"waiting", 4},
                                                   {"removed", 5}, {"seeding", 0},
                                                   {"retrying", 16}, {"whatever", 3}};
    for (const auto &[status, index] : images)
        EXPECT_EQ(StateImageIndex(QLatin1String(status)), index) << status;

    // A download counts as done only when its total is known and nonzero and the bytes done reach
    // or pass it.
    EXPECT_FALSE(AllBytesPresent(0, 0)); // an unknown size is never done
    EXPECT_FALSE(AllBytesPresent(10, 9));
    EXPECT_TRUE(AllBytesPresent(10, 10));
    EXPECT_TRUE(AllBytesPresent(10, 11));
}

TEST(DownloadRows, NameAndMask)
{
    // A nonzero connection count is prefixed in brackets; 0 shows the name alone.
    EXPECT_EQ(RowName(QStringLiteral("a.iso"), 0), QStringLiteral("a.iso"));
    EXPECT_EQ(RowName(QStringLiteral("a.iso"), 3), QStringLiteral("[3]a.iso"));
    // A secret of 16 or more characters shows eight stars and its last four characters, whatever
    // its length; 15 characters show the stars alone, and an empty secret stays empty.
    const std::pair<const char *, const char *> masks[] = {
        {"0123456789ABCDEF0123456789ABCDEF", "********CDEF"},
        {"0123456789abcdef", "********cdef"},
        {"0123456789abcde", "********"}, // too short to show a part of it
        {"", ""},
    };
    for (const auto &[secret, shown] : masks)
        EXPECT_EQ(MaskSecret(QString::fromLatin1(secret)), QString::fromLatin1(shown)) << secret;
    EXPECT_EQ(MaskRemoteSecret(QStringLiteral("0123456789ABCDEF0123456789ABCDEF")),
              QStringLiteral("********CDEF"));
    EXPECT_EQ(MaskRemoteSecret(QStringLiteral("short one")), QStringLiteral("********"));
}

TEST(DownloadRows, NameFromLink)
{
    // The name is the last path segment, percent-decoded, with query and fragment cut off. For
    // magnet links it is the dn parameter, found whatever the scheme's case or the parameter's
    // position; a plus sign stays a plus sign.
    const std::pair<const char *, const char *> cases[] = {
        {"http://127.0.0.1/dir/a.iso", "a.iso"},
        {"https://h/d/%E4%B8%AD%E6%96%87%20a.iso?x=1#frag", "中文 a.iso"}, // percent-decoded, query dropped
        {"ftp://h/pub/b.tar.gz", "b.tar.gz"},
        {"http://h/dir/", ""}, // a folder names no file
        {"http://h", ""},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=My%20Show+S01", "My Show+S01"},
        {"MAGNET:?dn=x&xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "x"},
        {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", ""}, // no dn
        {"", ""},
    };
    for (const auto &[link, name] : cases)
        EXPECT_EQ(NameFromLink(QString::fromUtf8(link)), QString::fromUtf8(name)) << link;
}

TEST(DownloadListModel, SpeedColours)
{
    // The C locale fixes the decimal point the speed texts are parsed with.
    QLocale::setDefault(QLocale::c());
    struct Case
    {
        const char *speed;
        QColor color;
        bool bold;
    };
    // The bands as the cases check them: 999.99 KiB up to 1.00 MiB is Alarm and bold, 800.01 to
    // 999.00 KiB Strong, 500.01 to 800.00 KiB Notice, 200.01 KiB Good; 200.00 KiB and below, plain
    // bytes, GiB and 0 get no colour.
    const Case cases[] = {
        {"1.00 MiB", ThemeColour(Theme::Colour::Alarm), true},   {"999.99 KiB", ThemeColour(Theme::Colour::Alarm), true},
        {"999.00 KiB", ThemeColour(Theme::Colour::Strong), false}, {"800.01 KiB", ThemeColour(Theme::Colour::Strong), false},
        {"800.00 KiB", ThemeColour(Theme::Colour::Notice), false}, {"500.01 KiB", ThemeColour(Theme::Colour::Notice), false},
        {"200.01 KiB", ThemeColour(Theme::Colour::Good), false}, {"200.00 KiB", QColor(), false},
        {"2.00 GiB", QColor(), false},            {"512 B", QColor(), false},
        {"0", QColor(), false},
    };
    for (const Case &c : cases) {
        const SpeedStyle style = SpeedStyleFor(QLatin1String(c.speed));
        EXPECT_EQ(style.color, c.color) << c.speed;
        EXPECT_EQ(style.bold, c.bold) << c.speed;
    }
    // The list reads the texts the size formatting writes, units and all.
    EXPECT_TRUE(SpeedStyleFor(SizeText(2, 1024 * 1024)).bold);
    EXPECT_EQ(SpeedStyleFor(SizeText(2, 300 * 1024)).color, ThemeColour(Theme::Colour::Good));
}

TEST(DownloadListModel, ReadsRowsWithoutCopyAndStaysBlankBeyondThem)
{
    // The model is given the rows by reference: changing a row's field shows in the next read
    // without rowsRebuilt.
    ListRows rows;
    ListRow &row = rows.child(QStringLiteral("g1"));
    row.title = QStringLiteral("a.iso");
    DownloadListModel model(rows);
    model.setItemCount(3); // the rows shrank since the count was set
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, DownloadListModel::Name), Qt::DisplayRole).toString(), QStringLiteral("a.iso"));
    // Rows past the end of the data, though inside the count, give an invalid QVariant instead of
    // failing.
    EXPECT_FALSE(model.data(model.index(2, DownloadListModel::Name), Qt::DisplayRole).isValid());
    row.title = QStringLiteral("b.iso");
    EXPECT_EQ(model.cellText(0, DownloadListModel::Name), QStringLiteral("b.iso"));
    // Open connections show before the name.
    row.connections = 3;
    EXPECT_EQ(model.cellText(0, DownloadListModel::Name), QStringLiteral("[3]b.iso"));
    EXPECT_EQ(model.cellText(0, DownloadListModel::Gid), QStringLiteral("g1"));
}

namespace {

// A row as a pass builds it.
ListRow &addRow(ListRows &rows, const char *gid, const char *status, qint64 size, qint64 done,
                qint64 speed)
{
    // The image index is derived from the status as a pass would set it, so the rows stay
    // consistent with StateImageIndex.
    ListRow &row = rows.child(QLatin1String(gid));
    row.title = QLatin1String(gid);
    row.status = QLatin1String(status);
    row.dir = QStringLiteral("/d");
    row.ico = StateImageIndex(QLatin1String(status));
    row.size = size;
    row.done = done;
    row.speed = speed;
    return row;
}

} // namespace

TEST(DownloadListModel, ShowsStatesInWordsSpeedsPerSecondAndTheShareDone)
{
    // The C locale keeps the decimal point in the percentages and speeds the cases expect.
    QLocale::setDefault(QLocale::c());
    struct Case
    {
        const char *status;
        qint64 size, done, speed;
        const char *state, *speedText, *timeLeft, *progress;
        double share;
    };
    // Time left is the missing bytes over the speed: (1000 - 250) / 250 = 3 s, and (4 MiB - 1 MiB)
    // / 3 MiB per second = 1 s. Without a known size both time left and progress show a dash and
    // the share role gives -1.
    const Case cases[] = {
        {"active", 1000, 250, 250, "下载中", "250 B/s", "00:00:03", "25.0%", 0.25},
        {"active", 4 << 20, 1 << 20, 3 << 20, "下载中", "3.00 MiB/s", "00:00:01", "25.0%", 0.25},
        // Nobody can tell how long a download without speed or size takes.
        {"active", 0, 5000, 1024, "下载中", "1.00 KiB/s", "—", "—", -1},
        {"waiting", 1000, 0, 0, "等待", "0 B/s", "—", "0.0%", 0},
        {"paused", 1000, 999, 0, "已暂停", "0 B/s", "—", "99.9%", 0.999},
        {"complete", 1000, 1000, 0, "已完成", "0 B/s", "—", "100.0%", 1},
        {"done", 1000, 1000, 0, "已完成", "0 B/s", "—", "100.0%", 1},
        {"error", 1000, 10, 0, "出错", "0 B/s", "—", "1.0%", 0.01},
        {"removed", 1000, 10, 0, "已删除", "0 B/s", "—", "1.0%", 0.01},
        {"retrying", 1000, 10, 0, "等待重试", "0 B/s", "—", "1.0%", 0.01},
        {"seeding", 1000, 1000, 0, "做种中", "0 B/s", "—", "100.0%", 1},
        // The last byte missing is not 100 %.
        {"active", 100000, 99999, 1, "下载中", "1 B/s", "00:00:01", "99.9%", 0.99999},
    };
    for (const Case &c : cases) {
        ListRows rows;
        addRow(rows, "g", c.status, c.size, c.done, c.speed);
        DownloadListModel model(rows);
        model.setItemCount(1);
        auto shown = [&](int column) {
            return model.data(model.index(0, column), Qt::DisplayRole).toString();
        };
        const std::string at = std::string(c.status) + " " + std::to_string(c.done);
        EXPECT_EQ(shown(DownloadListModel::Status), QString::fromUtf8(c.state)) << at;
        EXPECT_EQ(shown(DownloadListModel::Speed), QString::fromUtf8(c.speedText)) << at;
        EXPECT_EQ(shown(DownloadListModel::TimeLeft), QString::fromUtf8(c.timeLeft)) << at;
        EXPECT_EQ(shown(DownloadListModel::Progress), QString::fromUtf8(c.progress)) << at;
        // ProgressRole gives the share done as a fraction for the bar, separately from the
        // percentage text.
        EXPECT_NEAR(model.data(model.index(0, DownloadListModel::Progress),
                               DownloadListModel::ProgressRole)
                        .toDouble(),
                    c.share, 1e-9)
            << at;
        // The row keeps the engine's word: filters, menus and drags read it.
        EXPECT_EQ(model.cellText(0, DownloadListModel::Status), QLatin1String(c.status)) << at;
    }
    // WaitingForChoice passes through stateWord unchanged.
    EXPECT_EQ(DownloadListModel::stateWord(WaitingForChoice), WaitingForChoice);
}

TEST(DownloadListModel, TheBarIsRepaintedWhenTheShareMoves)
{
    // Rows that stay the same, so that the changed ones are announced alone.
    const char *const quiet[] = {"c", "d", "e", "f"};
    // Row b has no known size, so its share starts out unknown.
    ListRows rows;
    addRow(rows, "a", "active", 1000, 100, 10);
    addRow(rows, "b", "paused", 0, 0, 0);
    for (const char *gid : quiet)
        addRow(rows, gid, "paused", 10, 1, 0);
    DownloadListModel model(rows);
    model.setItemCount(6);
    std::vector<std::pair<int, int>> announced; // row, last column
    // Only announcements that cover the Progress column are recorded, one entry per row.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         for (int r = from.row(); r <= to.row(); ++r)
                             for (int c = from.column(); c <= to.column(); ++c)
                                 if (c == DownloadListModel::Progress)
                                     announced.push_back({r, c});
                     });
    // a: more bytes; b: its size became known (the bytes done stay 0).
    ListRows previous(rows);
    rows.clear();
    addRow(rows, "a", "active", 1000, 200, 10);
    addRow(rows, "b", "paused", 5000, 0, 0);
    for (const char *gid : quiet)
        addRow(rows, gid, "paused", 10, 1, 0);
    // rowsRebuilt compares the copy taken before the rows were rebuilt with the current rows.
    model.rowsRebuilt(previous);
    EXPECT_EQ(announced, (std::vector<std::pair<int, int>>{{0, DownloadListModel::Progress},
                                                           {1, DownloadListModel::Progress}}));
}

TEST(DownloadListModel, EachChangeOfALineAnnouncesItsOwnCells)
{
    using M = DownloadListModel;
    // Each case changes row b only and lists the columns expected to be announced for it; row a is
    // given category 1 so that the two rows differ.
    const struct
    {
        const char *change;
        std::function<void(ListRow &)> apply;
        std::set<int> columns;
    } cases[] = {
        {"title", [](ListRow &r) { r.title = QStringLiteral("other"); }, {M::Name}},
        {"connections", [](ListRow &r) { r.connections = 3; }, {M::Name}},
        {"image", [](ListRow &r) { r.ico = 7; }, {M::Name}},
        {"category", [](ListRow &r) { r.category = 2; }, {M::Name}},
        {"remembered", [](ListRow &r) { r.remembered = true; }, {M::Name, M::TimeLeft}},
        {"size", [](ListRow &r) { r.size = 2000; }, {M::Total, M::TimeLeft, M::Progress}},
        {"done", [](ListRow &r) { r.done = 200; }, {M::Completed, M::TimeLeft, M::Progress}},
        // Within one speed style: only the speed and the time left.
        {"speed", [](ListRow &r) { r.speed = 11; }, {M::Speed, M::TimeLeft}},
        {"status", [](ListRow &r) { r.status = QStringLiteral("paused"); }, {M::Status}},
        {"reason", [](ListRow &r) { r.reason = QStringLiteral("why"); }, {M::Status}},
        {"folder", [](ListRow &r) { r.dir = QStringLiteral("/e"); }, {M::Dir}},
    };
    for (const auto &c : cases) {
        ListRows rows;
        addRow(rows, "a", "active", 1000, 100, 10).category = 1;
        addRow(rows, "b", "active", 1000, 100, 10);
        DownloadListModel model(rows);
        model.setItemCount(2);
        std::set<int> announced;
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex &from, const QModelIndex &to) {
                             // Each announced cell is encoded as row * 100 + column, so row 1
                             // gives 100 + column.
                             for (int r = from.row(); r <= to.row(); ++r)
                                 for (int col = from.column(); col <= to.column(); ++col)
                                     announced.insert(r * 100 + col);
                         });
        ListRows previous(rows);
        c.apply(rows.at(1));
        model.rowsRebuilt(previous);
        std::set<int> expected;
        for (int column : c.columns)
            expected.insert(100 + column);
        EXPECT_EQ(announced, expected) << c.change;
    }
}

TEST(DownloadListProxy, ALineThatChangesCategoryIsFilteredAgain)
{
    ListRows rows;
    addRow(rows, "a", "active", 1000, 100, 10).category = 0;
    addRow(rows, "b", "active", 1000, 100, 10).category = 1;
    DownloadListModel model(rows);
    model.setItemCount(2);
    // The proxy shows only rows whose category equals the filter, so at first only row b.
    DownloadListProxy proxy(model);
    proxy.setCategoryFilter(1);
    ASSERT_EQ(proxy.rowCount(), 1);
    // The rules changed: a is in category 1 now, b in none.
    ListRows previous(rows);
    rows.at(0).category = 1;
    rows.at(1).category = -1;
    // After the rebuild the proxy has filtered again: row a is now the one shown, found at source
    // row 0.
    model.rowsRebuilt(previous);
    ASSERT_EQ(proxy.rowCount(), 1);
    EXPECT_EQ(proxy.sourceRow(0), 0);
}

TEST(SpeedHistory, KeepsOnlyChangesAndTheLastOnesWhenFull)
{
    SpeedHistory history;
    // add takes a time, a download speed and an upload speed, and returns whether the sample was
    // kept.
    EXPECT_TRUE(history.add(1000, 10, 0));
    EXPECT_FALSE(history.add(2000, 10, 0)) << "the same speeds again are not kept";
    EXPECT_TRUE(history.add(3000, 10, 5));
    EXPECT_EQ(history.size(), 2);
    EXPECT_EQ(history.peakSince(0), 10);
    // The speed in force at the start counts; those before it do not.
    EXPECT_TRUE(history.add(4000, 0, 0));
    // At 3500 the sample from 3000 was still in force, so its 10 counts; from 4000 on only the 0
    // of the newest sample does.
    EXPECT_EQ(history.peakSince(3500), 10);
    EXPECT_EQ(history.peakSince(4000), 0);
    // Each added sample differs from the one before, so all are kept and the oldest drop out: the
    // first still held is i = 10, whose down is 11.
    for (int i = 0; i < SpeedHistory::Capacity + 10; ++i)
        history.add(5000 + i, i + 1, 0);
    EXPECT_EQ(history.size(), SpeedHistory::Capacity);
    EXPECT_EQ(history.at(0).down, 11);
    EXPECT_EQ(history.at(SpeedHistory::Capacity - 1).down, SpeedHistory::Capacity + 10);
    // Negative speeds (a counter that went wrong) count as none.
    history.clear();
    history.add(1, -5, -1);
    EXPECT_EQ(history.at(0).down, 0);
    EXPECT_EQ(history.at(0).up, 0);
}

TEST(SpeedGraph, PaintsOnlyWhenVisibleAndStandsStillWithoutSpeed)
{
    SpeedGraph graph;
    qint64 now = 1'000'000;
    // The graph reads the injected clock, so the test decides the time each sample gets.
    graph.setClock([&] { return now; });
    graph.resize(200, 60);
    graph.addSpeeds(0, 0);
    graph.addSpeeds(1000, 0);
    QApplication::processEvents();
    EXPECT_EQ(graph.paintCount(), 0) << "painted while hidden";
    EXPECT_EQ(graph.history().size(), 2) << "samples are kept while hidden";
    graph.show();
    QApplication::processEvents();
    const int shown = graph.paintCount();
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(graph.ticking()) << "a speed moves with the clock";
    graph.addSpeeds(1000, 0);
    QApplication::processEvents();
    EXPECT_EQ(graph.paintCount(), shown) << "the same speeds repainted the graph";
    // Five minutes of nothing: the clock stops moving it.
    graph.addSpeeds(0, 0);
    now += SpeedHistory::SpanMs + 1;
    // The clock's next tick finds nothing to move (its period is five
    // seconds; a loaded machine may deliver it late).
    EXPECT_TRUE(QTest::qWaitFor([&] { return !graph.ticking(); }, 20000));
    graph.hide();
    graph.addSpeeds(500, 0);
    // A hidden graph does not start its clock for a new speed.
    EXPECT_FALSE(graph.ticking());
}

// The speeds under the pointer: the sample in force at that time, left
// being the oldest shown and right now. A bare strip opens a large graph of
// the same speeds, which goes on being fed.
TEST(SpeedGraph, SaysTheSpeedsUnderThePointerAndOpensLarge)
{
    QLocale::setDefault(QLocale::c());
    SpeedGraph graph;
    qint64 now = 1'000'000'000;
    graph.setClock([&] { return now; });
    // At 0.5 s a pixel, x = 1 is the oldest moment shown, 60 s ago; x = 60 is 29.5 s into the
    // minute and still under the first sample, while x = 62 is 30.5 s in and under the second.
    graph.resize(122, 40); // 120 pixels for the minute shown: 0.5 s a pixel
    EXPECT_EQ(graph.textAt(60), QString());
    graph.addSpeeds(2 * 1024 * 1024, 0); // from a minute ago
    now += 30 * 1000;
    graph.addSpeeds(500, 3 * 1024); // the last half minute
    now += 30 * 1000;
    // The text is the time, two spaces, then the speeds; section 1 keeps the part after the first
    // separator.
    const auto speeds = [&](int x) { return graph.textAt(x).section(QStringLiteral("  "), 1); };
    EXPECT_EQ(speeds(1), QStringLiteral("下载 2.00 MiB/s  上传 0 B/s"));
    EXPECT_EQ(speeds(60), QStringLiteral("下载 2.00 MiB/s  上传 0 B/s"));
    EXPECT_EQ(speeds(62), QStringLiteral("下载 500 B/s  上传 3.00 KiB/s"));
    EXPECT_EQ(speeds(121), QStringLiteral("下载 500 B/s  上传 3.00 KiB/s"));
    // The rightmost pixel shows the current clock time.
    EXPECT_EQ(graph.textAt(121).section(QStringLiteral("  "), 0, 0),
              QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("HH:mm:ss")));

    graph.setBare(true);
    graph.show();
    EXPECT_EQ(graph.largeGraph(), nullptr);
    QTest::mouseClick(&graph, Qt::LeftButton, {}, QPoint(30, 20));
    SpeedGraph *large = graph.largeGraph();
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->isVisible());
    EXPECT_GT(large->height(), 100);
    // The large graph opens with the small one's samples, the two added so far.
    EXPECT_EQ(large->history().size(), 2);
    graph.addSpeeds(0, 0);
    EXPECT_EQ(large->history().size(), 3) << "the large graph is fed while it lives";
    large->close();
}

namespace {

JsonNode statusObject(const QString &dir, const QStringList &files, const QString *torrentName)
{
    // Builds a status object in the engine's layout: dir, a files array of path entries, and
    // bittorrent.info.name only when a torrent name is given.
    JsonNode s;
    s.addString(QStringLiteral("dir"), dir);
    JsonNode &list = s.add(QStringLiteral("files"));
    list.setArray();
    for (const QString &f : files)
        list.append().addString(QStringLiteral("path"), f);
    if (torrentName)
        s.add(QStringLiteral("bittorrent")).add(QStringLiteral("info")).addString(QStringLiteral("name"), *torrentName);
    return s;
}

void touch(const QString &path)
{
    // Creates the parent folders first, then an empty file; the assertion fails the test if the
    // file cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(RemovalPlan, DeletesOnlyWhatLiesInsideTheDownloadFolder)
{
    QTemporaryDir root;
    const QString dir = root.path() + QStringLiteral("/down");
    const QString outside = root.path() + QStringLiteral("/outside");
    touch(dir + QStringLiteral("/a.iso"));
    touch(dir + QStringLiteral("/a.iso.aria2"));
    touch(dir + QStringLiteral("/Show/ep1.mkv"));
    touch(dir + QStringLiteral("/Show.aria2"));
    touch(outside + QStringLiteral("/keep.txt"));
    // A link inside the download folder leading to a folder outside it.
    QFile::link(outside, dir + QStringLiteral("/link"));

    // A single file: the file and its control file.
    RemovalPlan plan = PlanRemoval(statusObject(dir, {dir + QStringLiteral("/a.iso")}, nullptr));
    // Each file is listed with its .aria2 control file next to it.
    EXPECT_EQ(plan.files, QStringList({dir + QStringLiteral("/a.iso"), dir + QStringLiteral("/a.iso.aria2")}));
    EXPECT_TRUE(plan.folder.isEmpty());

    // A torrent folder inside the download folder goes with its control file.
    const QString show = QStringLiteral("Show");
    // For a torrent the control file is named after the torrent, beside its folder, and the folder
    // itself is planned for removal.
    plan = PlanRemoval(statusObject(dir, {dir + QStringLiteral("/Show/ep1.mkv")}, &show));
    EXPECT_TRUE(plan.files.contains(dir + QStringLiteral("/Show/ep1.mkv")));
    EXPECT_TRUE(plan.files.contains(dir + QStringLiteral("/Show.aria2")));
    EXPECT_EQ(plan.folder, dir + QStringLiteral("/Show"));

    // Names that would reach the folder itself or leave it delete no folder.
    for (const QString &name : {QString(), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../outside"),
                                QStringLiteral("link"), QStringLiteral("/")}) {
        plan = PlanRemoval(statusObject(dir, {}, &name));
        EXPECT_TRUE(plan.folder.isEmpty()) << name.toStdString();
    }
    // Files outside the folder, or reached through a link leading out, are never listed.
    // "link/../victim" is root/victim to the kernel, which follows the link
    // first, though it reads as down/victim.
    touch(root.path() + QStringLiteral("/victim"));
    // Each path names a file outside the folder once links are followed, whether directly, through
    // the link, or through .. after the download folder or after the link.
    plan = PlanRemoval(statusObject(
        dir,
        {outside + QStringLiteral("/keep.txt"), dir + QStringLiteral("/link/keep.txt"),
         dir + QStringLiteral("/../outside/keep.txt"), dir + QStringLiteral("/link/../victim")},
        nullptr));
    EXPECT_TRUE(plan.files.isEmpty()) << plan.files.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(IsStrictlyInside(dir + QStringLiteral("/link/../victim"), dir));
}

// A torrent "Music" with cd1/01.flac and cd1/extra/02.flac, saved where the
// user may already have folders of that name: removing it with its files
// deletes its files and the folders they leave empty, up to the torrent's
// folder, and nothing the download does not list.
TEST(RemovalPlan, OnlyTheFoldersItsFilesLeaveEmptyAreRemoved)
{
    const struct
    {
        const char *layout;
        QStringList userFolders; // below down/, made before the download
        // Error code 13 in an error status marks a name that was already taken; its plan leaves
        // every file in place.
        bool refusedAsTaken;     // the engine's error 13
        bool linkedTorrentFolder;
        QStringList remaining; // below down/ afterwards
    } rows[] = {
        {"the torrent's folders alone", {}, false, false, {}},
        {"the user's empty sibling folders",
         {QStringLiteral("Music/Live/2019"), QStringLiteral("Music/Podcasts")},
         false,
         false,
         {QStringLiteral("Music"), QStringLiteral("Music/Live"), QStringLiteral("Music/Live/2019"),
          QStringLiteral("Music/Podcasts")}},
        {"an empty folder under a listed file's folder",
         {QStringLiteral("Music/cd1/covers")},
         false,
         false,
         {QStringLiteral("Music"), QStringLiteral("Music/cd1"),
          QStringLiteral("Music/cd1/covers")}},
        {"the name was taken (error 13)",
         {QStringLiteral("Music/Art")},
         true,
         false,
         {QStringLiteral("Music"), QStringLiteral("Music/Art"), QStringLiteral("Music/cd1"),
          QStringLiteral("Music/cd1/01.flac"), QStringLiteral("Music/cd1/extra"),
          QStringLiteral("Music/cd1/extra/02.flac")}},
        {"the torrent folder is a link", {}, false, true, {QStringLiteral("Music")}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.layout);
        QTemporaryDir temp;
        const QString dir = temp.path() + QStringLiteral("/down");
        const QString elsewhere = temp.path() + QStringLiteral("/elsewhere");
        QDir().mkpath(dir);
        for (const QString &folder : row.userFolders)
            QDir().mkpath(dir + QLatin1Char('/') + folder);
        const QStringList listed = {dir + QStringLiteral("/Music/cd1/01.flac"),
                                    dir + QStringLiteral("/Music/cd1/extra/02.flac")};
        if (row.linkedTorrentFolder) {
            QDir().mkpath(elsewhere);
            // The torrent's folder is a link to a folder outside the download folder, so the
            // listed files are written behind the link.
            ASSERT_TRUE(QFile::link(elsewhere, dir + QStringLiteral("/Music")));
        }
        for (const QString &file : listed)
            touch(file);
        const QString name = QStringLiteral("Music");
        JsonNode status = statusObject(dir, listed, &name);
        if (row.refusedAsTaken) {
            status.addString(QStringLiteral("status"), QStringLiteral("error"));
            status.addString(QStringLiteral("errorCode"), QStringLiteral("13"));
        }
        // The plan is carried out as the program would: its files are removed first, then the
        // folders they leave empty.
        const RemovalPlan plan = PlanRemoval(status);
        for (const QString &file : plan.files)
            QFile::remove(file);
        RemoveEmptyParents(plan);

        QStringList remaining;
        // The iterator does not follow links, so a linked Music folder is listed as one entry.
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            remaining << it.next().mid(dir.size() + 1);
        remaining.sort();
        EXPECT_EQ(remaining, row.remaining) << remaining.join(u',').toStdString();
        if (row.linkedTorrentFolder) {
            // What lies behind the link is not the torrent's folder to clear up.
            EXPECT_TRUE(QFileInfo(elsewhere + QStringLiteral("/cd1/extra")).isDir());
        }
    }
}

TEST(RemoteEngineDialogFields, TheSecretGoesOnlyWithTheAddressItWasGivenFor)
{
    const QString secret = QStringLiteral("secret-of-the-nas");
    struct Case
    {
        const char *what;
        QString edited;
        bool kept;
    } const cases[] = {
        {"another port", QStringLiteral("http://192.168.1.2:6801/jsonrpc"), false},
        {"another host", QStringLiteral("http://192.168.1.3:6800/jsonrpc"), false},
        {"https instead of http", QStringLiteral("https://192.168.1.2:6800/jsonrpc"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog is opened with a secret kept for this address.
        RemoteEngineDialog dialog(QStringLiteral("http://192.168.1.2:6800/jsonrpc"), secret,
                                  RemoteEngineDialog::InKeyring, true);
        // Changing host or port drops the secret; changing only the scheme keeps it.
        dialog.addressField->setText(c.edited);
        EXPECT_EQ(dialog.secret(), c.kept ? secret : QString());
    }
    // A secret typed for the new address stays with it.
    RemoteEngineDialog dialog(QStringLiteral("http://192.168.1.2:6800/jsonrpc"), secret,
                              RemoteEngineDialog::InKeyring, true);
    dialog.addressField->setText(QStringLiteral("http://10.0.0.7:6800/jsonrpc"));
    // A secret typed after the address changed belongs to the new address: it survives the change
    // to https, but changing the port to 443 drops it.
    QTest::keyClicks(dialog.secretField, QStringLiteral("new"));
    dialog.addressField->setText(QStringLiteral("https://10.0.0.7:6800/jsonrpc"));
    EXPECT_EQ(dialog.secret(), QStringLiteral("new"));
    dialog.addressField->setText(QStringLiteral("https://10.0.0.7:443/jsonrpc"));
    EXPECT_EQ(dialog.secret(), QString());
}

TEST(PlainText, WhatAnEngineSaysIsNeverTakenForMarkup)
{
    const QString said = QStringLiteral("<img src=\"http://evil/x.png\"><b>Unauthorized</b>");
    QTextDocument tip;
    // PlainTextTip escapes the text, so a rich-text document shows it exactly as given and no tag
    // in it is interpreted.
    tip.setHtml(PlainTextTip(said));
    EXPECT_EQ(tip.toPlainText(), said);
    EXPECT_EQ(PlainTextTip(QStringLiteral("a.iso")), QStringLiteral("a.iso"));

    RemoteEngineDialog dialog(QStringLiteral("http://192.168.1.2:6800/jsonrpc"), QString(),
                              RemoteEngineDialog::NotKept, true);
    EXPECT_EQ(dialog.resultLabel->textFormat(), Qt::PlainText);

    // A message box as the user gets it.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // The timer fires once events are processed, which happens while the message box is open; it
    // records the box's format and text and accepts it so that ShowMessage can return.
    QTimer::singleShot(0, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible()) {
                format = box->textFormat();
                shown = box->text();
                box->accept();
            }
    });
    ShowMessage(said);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, said);
}

// A window put over another lands on its middle, and inside the screen when
// the other stands at an edge or is larger than the screen.
TEST(PlaceOver, MiddleOfTheOtherWindowInsideTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size(300, 200);
    const struct
    {
        const char *where;
        QRect over;
    } cases[] = {
        {"middle", QRect(area.center() - QPoint(200, 150), QSize(400, 300))},
        {"right and bottom edge", QRect(area.right() - 100, area.bottom() - 80, 400, 300)},
        {"left and top edge", QRect(area.left() - 300, area.top() - 250, 400, 300)},
        {"larger than the screen", area.adjusted(-50, -50, 50, 50)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        // The other window is never shown; only its geometry is used.
        QWidget over;
        over.setGeometry(c.over);
        QWidget window;
        window.resize(size);
        WindowPlacement::placeOver(window, over);
        const QRect placed(window.pos(), size);
        EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y();
        // Centring is checked only where a window centred on the other would fit on the screen;
        // elsewhere it only has to lie inside, and a 2 pixel rounding is allowed.
        if (area.contains(QRect(over.frameGeometry().center() - QPoint(150, 100), size)))
            EXPECT_LE((placed.center() - over.frameGeometry().center()).manhattanLength(), 2)
                << placed.center().x() << "," << placed.center().y();
    }
}
