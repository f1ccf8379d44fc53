// The download list by category: the categories with their counts beside the
// state filter, choosing one, and nothing of it while categories are off.
#include "rpc/ZirorA.h"
#include "service/wayin/Categories.h"
#include "support/LiveWindow.h"
#include "sys_printers.h"
#include "ui/DownloadListProxy.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class CategoryList : public LiveWindow
{
protected:
    void SetUp() override
    {
        for (const char *name : {"a.mp4", "b.mp3", "c.pdf", "d.pdf", "e.xyz", "f.mp4", "g.mp3"})
            WriteFile(files.path() + QLatin1Char('/') + QLatin1String(name),
                      QByteArray(16 * 1024, name[0]));
        LiveWindow::SetUp();
    }
    // The count the filter shows beside a category ("全部分类" for all).
    int shownCount(const QString &category) const
    {
        for (int i = 0; i < window->categoryFilter->count(); ++i) {
            const QString text = window->categoryFilter->itemText(i);
            if (text.section(QLatin1Char(' '), 0, -2) == category)
                return text.section(QLatin1Char(' '), -1).toInt();
        }
        return -1;
    }
    bool countsAre(const std::map<QString, int> &expected) const
    {
        for (const auto &[category, count] : expected)
            if (shownCount(category) != count)
                return false;
        return true;
    }
    QString shownCounts() const
    {
        QStringList items;
        for (int i = 0; i < window->categoryFilter->count(); ++i)
            items << window->categoryFilter->itemText(i);
        return items.join(QStringLiteral(", "));
    }
    void choose(const QString &category)
    {
        for (int i = 0; i < window->categoryFilter->count(); ++i)
            if (window->categoryFilter->itemText(i).section(QLatin1Char(' '), 0, -2) == category)
                window->categoryFilter->setCurrentIndex(i);
    }
    // The names of the rows the list shows, sorted.
    QStringList shownNames() const
    {
        QStringList names;
        for (int r = 0; r < window->downlistProxy->rowCount(); ++r) {
            const ListRow *row = window->DatalistJson.find(
                window->DatalistJson.at(window->downlistProxy->sourceRow(r)).name());
            names << (row ? row->valueText(QStringLiteral("name")) : QString());
        }
        names.sort();
        return names;
    }
    bool allFinished() const
    {
        if (window->DatalistJson.count() != 7)
            return false;
        for (int i = 0; i < window->DatalistJson.count(); ++i) {
            const QString status = window->DatalistJson.at(i).valueText(QStringLiteral("status"));
            if (status != QLatin1String("complete") && status != QLatin1String("done"))
                return false;
        }
        return true;
    }
};

TEST_F(CategoryList, TheListIsFilteredByCategoryWithCounts)
{
    // Off, as it starts: nothing of categories in the window.
    ASSERT_TRUE(
        WaitFor([&] { return window->DatalistJson.count() == 0 && !messages.texts.size(); }, 2000));
    EXPECT_FALSE(window->categoryFilter->isVisibleTo(window.get()));

    ASSERT_TRUE(Categories::SetEnabled(true));
    service->categoriesChanged();
    const QString downloadFolder = service->engine().offeredFolder();
    ASSERT_FALSE(downloadFolder.isEmpty());
    QDir().mkpath(downloadFolder);
    auto link = [&](const char *name) { return server->url(QLatin1String(name)); };

    // Sorted by the rules; one into the download folder and one into a
    // folder of the user's own, both unsorted: their names say the category.
    DownloadService::DialogAddition sorted;
    sorted.links =
        QStringList{link("a.mp4"), link("b.mp3"), link("c.pdf"), link("d.pdf"), link("e.xyz")}.join(
            QLatin1Char('\n'));
    sorted.folder = downloadFolder;
    ASSERT_TRUE(service->addFromDialog(sorted).ok);
    DownloadService::DialogAddition unsorted;
    unsorted.links = link("f.mp4");
    unsorted.folder = downloadFolder;
    unsorted.sortIntoCategories = false;
    ASSERT_TRUE(service->addFromDialog(unsorted).ok);
    unsorted.links = link("g.mp3");
    unsorted.folder = folder;
    ASSERT_TRUE(service->addFromDialog(unsorted).ok);
    ASSERT_TRUE(WaitFor([&] { return allFinished(); }, 30000));

    const std::map<QString, int> expected = {
        {QStringLiteral("全部分类"), 7}, {QStringLiteral("视频"), 2}, {QStringLiteral("音乐"), 2},
        {QStringLiteral("图片"), 0},     {QStringLiteral("文档"), 2}, {QStringLiteral("压缩包"), 0},
        {QStringLiteral("其他"), 1}};
    ASSERT_TRUE(WaitFor([&] { return countsAre(expected); }, 5000)) << shownCounts().toStdString();
    EXPECT_TRUE(window->categoryFilter->isVisibleTo(window.get()));
    EXPECT_FALSE(window->categoryFilter->accessibleName().isEmpty());
    // Sorted into the rule's folder; the unsorted one stayed where it was put.
    for (int i = 0; i < window->DatalistJson.count(); ++i) {
        const ListRow &row = window->DatalistJson.at(i);
        const QString name = row.valueText(QStringLiteral("name"));
        if (name == QLatin1String("a.mp4"))
            EXPECT_EQ(row.valueText(QStringLiteral("dir")),
                      downloadFolder + QStringLiteral("/视频"));
        if (name == QLatin1String("f.mp4"))
            EXPECT_EQ(row.valueText(QStringLiteral("dir")), downloadFolder);
    }

    // One category, with the state filter and the search on top of it;
    // the state buttons count that category's downloads alone.
    const auto buttonCounts = [&] {
        QList<int> counts;
        for (int f = 0; f < StateCounts::FilterCount; ++f)
            counts << window->stateFilter->button(f)->text().section(QLatin1Char(' '), -1).toInt();
        return counts;
    };
    ASSERT_EQ(buttonCounts(), (QList<int>{7, 0, 0, 0, 7, 0, 0}));
    choose(QStringLiteral("文档"));
    EXPECT_EQ(buttonCounts(), (QList<int>{2, 0, 0, 0, 2, 0, 0}));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("c.pdf"), QStringLiteral("d.pdf")}));
    window->txt_search->setText(QStringLiteral("C.P"));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("c.pdf")});
    window->txt_search->clear();
    window->stateFilter->button(StateCounts::Failed)->click();
    EXPECT_EQ(window->downlistProxy->rowCount(), 0);
    window->stateFilter->button(StateCounts::Finished)->click();
    EXPECT_EQ(window->downlistProxy->rowCount(), 2);
    window->stateFilter->button(StateCounts::All)->click();
    choose(QStringLiteral("音乐"));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("b.mp3"), QStringLiteral("g.mp3")}));

    // Remembered rows, which the engine no longer knows, keep their category.
    ASSERT_NO_FATAL_FAILURE(restartEngine());
    ASSERT_TRUE(WaitFor(
        [&] {
            return allFinished() && window->DatalistJson.at(0).remembered &&
                   countsAre(expected);
        },
        20000))
        << shownCounts().toStdString();
    EXPECT_EQ(window->categoryFilter->currentText(), QStringLiteral("音乐 2"));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("b.mp3"), QStringLiteral("g.mp3")}));
    EXPECT_EQ(buttonCounts(), (QList<int>{2, 0, 0, 0, 2, 0, 0}));
    choose(QStringLiteral("全部分类"));
    EXPECT_EQ(buttonCounts(), (QList<int>{7, 0, 0, 0, 7, 0, 0}));
    choose(QStringLiteral("音乐"));

    // Off again: every row, no filter to choose from.
    ASSERT_TRUE(Categories::SetEnabled(false));
    service->categoriesChanged();
    ASSERT_TRUE(WaitFor([&] { return !window->categoryFilter->isVisibleTo(window.get()); }, 5000));
    EXPECT_EQ(window->downlistProxy->rowCount(), 7);
    EXPECT_EQ(window->DatalistJson.at(0).category, -1);
}

// "设置分类…": a download not yet finished goes into the category's folder
// with what it has written; a file of that name there is never replaced,
// and a finished download stays where it is.
TEST_F(CategoryList, ADownloadMovesToAnotherCategoryWithItsFiles)
{
    ASSERT_TRUE(Categories::SetEnabled(true));
    service->categoriesChanged();
    const QString downloadFolder = service->engine().offeredFolder();
    ASSERT_FALSE(downloadFolder.isEmpty());
    QDir().mkpath(downloadFolder);
    QByteArray content(2 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 13 + i / 1000) & 0xff);
    WriteFile(files.path() + QStringLiteral("/p.pdf"), content);
    server->setRateLimit(256 * 1024);
    DownloadService::DialogAddition unsorted;
    unsorted.links = server->url(QStringLiteral("p.pdf"));
    unsorted.folder = downloadFolder;
    unsorted.sortIntoCategories = false;
    ASSERT_TRUE(service->addFromDialog(unsorted).ok);
    const QString gid = lastGid();
    const QString from = downloadFolder + QStringLiteral("/p.pdf");
    const auto completed = [&] {
        TVelmo2 client;
        client.Ac_tellStatus(gid, {QStringLiteral("completedLength")});
        return client.ExecList()
                   ? client.Q_Result().valueText(QStringLiteral("completedLength")).toLongLong()
                   : -1;
    };
    ASSERT_TRUE(WaitFor([&] { return completed() >= content.size() / 4; }, 20000));
    ASSERT_TRUE(service->pause(gid).ok);
    ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("paused"); }, 10000));

    // A file of that name in the target folder: nothing moves.
    const QString videos = downloadFolder + QStringLiteral("/视频");
    QDir().mkpath(videos);
    WriteFile(videos + QStringLiteral("/p.pdf"), "the user's own");
    DownloadService::Outcome outcome = service->moveToCategory(gid, QStringLiteral("视频"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.text.contains(QStringLiteral("p.pdf"))) << outcome.text.toStdString();
    EXPECT_EQ(ReadFile(videos + QStringLiteral("/p.pdf")), QByteArray("the user's own"));
    EXPECT_TRUE(QFileInfo::exists(from + QStringLiteral(".aria2")));
    EXPECT_EQ(engineStatus(gid), QStringLiteral("paused"));
    QFile::remove(videos + QStringLiteral("/p.pdf"));

    // Running: paused for the move, then on from where it was, in the new folder.
    const qint64 held = completed();
    ASSERT_TRUE(service->resume(gid).ok);
    ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("active"); }, 10000));
    outcome = service->moveToCategory(gid, QStringLiteral("视频"));
    ASSERT_TRUE(outcome.ok) << outcome.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(from));
    EXPECT_FALSE(QFileInfo::exists(from + QStringLiteral(".aria2")));
    const QString to = videos + QStringLiteral("/p.pdf");
    server->setRateLimit(0);
    ASSERT_TRUE(WaitFor([&] { return engineStatus(gid) == QLatin1String("complete"); }, 30000))
        << engineStatus(gid).toStdString();
    EXPECT_TRUE(ReadFile(to) == content);
    EXPECT_FALSE(QFileInfo::exists(to + QStringLiteral(".aria2")));
    // Every request after the first went on from the bytes it had.
    const QList<HttpServer::Request> requests = server->requests();
    ASSERT_GE(requests.size(), 2);
    for (qsizetype i = 1; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].header("Range").startsWith("bytes=") &&
                    requests[i].header("Range").mid(6).split('-').value(0).toLongLong() >= held)
            << requests[i].header("Range").constData();
    ASSERT_TRUE(WaitFor([&] { return shownCount(QStringLiteral("视频")) == 1; }, 5000))
        << shownCounts().toStdString();

    // Finished: it stays.
    outcome = service->moveToCategory(gid, QStringLiteral("文档"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(QFileInfo::exists(to));
}

} // namespace
