// The history window's export: everything is read on the store's own
// thread, as long as that takes, and a read that fails writes nothing.
#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "service/recovery/Recovery.h"
#include "store/RecordStore.h"
#include "support/MessageLog.h"
#include "support/Sandbox.h"
#include "support/Wait.h"
#include "ui/HistoryWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QPushButton>
#include <QTableView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

DownloadRecord Sample(int i)
{
    DownloadRecord r;
    r.engine = QStringLiteral("local");
    r.gid = QStringLiteral("%1").arg(i, 16, 16, QLatin1Char('0'));
    r.links = {QStringLiteral("http://127.0.0.1:8000/file-%1.iso").arg(i)};
    r.folder = QStringLiteral("/home/user/下载");
    r.addedAt = 1000 + i;
    r.state = QStringLiteral("complete");
    return r;
}

class HistoryExport : public ::testing::Test
{
protected:
    // Exports everything; whether it said it succeeded.
    bool exportAll(HistoryWindow &window, const QString &path)
    {
        std::optional<bool> outcome;
        QObject::connect(&window, &HistoryWindow::exportFinished, [&](bool ok) { outcome = ok; });
        window.exportTo(path, true);
        EXPECT_TRUE(WaitFor([&] { return outcome.has_value(); }, 60000));
        return outcome.value_or(false);
    }
    QString target() const { return sandbox.root() + QStringLiteral("/list.txt"); }

    Sandbox sandbox;
    MessageLog messages;
    tRunExec controller;
    DownloadService service{controller};
};

} // namespace

// The store is busy with writes far longer than a read of the window would
// wait: the export waits for its turn and writes every record.
TEST_F(HistoryExport, WaitsForABusyStoreAndWritesEverything)
{
    const QString path = sandbox.root() + QStringLiteral("/Records.sqlite");
    RecordStore store(path);
    for (int i = 0; i < 3; ++i)
        store.record(Sample(i));
    ASSERT_TRUE(store.flush());
    service.useRecords(&store);
    HistoryWindow window(service);
    ASSERT_EQ(window.model->rowCount(), 3);

    // Another program holds the file: writes that each wait out the lock,
    // together longer than a read of the window would wait.
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        for (int i = 10; i < 14; ++i)
            store.record(Sample(i));
        window.exportTo(target(), true);
        // The window went on at once; the export waits on the store's thread.
        EXPECT_TRUE(window.exporting());
        EXPECT_FALSE(window.exportButton->isEnabled());
        std::optional<bool> outcome;
        // Let go with the block: a later export must not write to outcome.
        QObject watcher;
        QObject::connect(&window, &HistoryWindow::exportFinished, &watcher,
                         [&](bool ok) { outcome = ok; });
        ASSERT_TRUE(WaitFor([&] { return outcome.has_value(); }, 60000));
        EXPECT_TRUE(*outcome) << messages.last().toStdString();
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_EQ(ReadFile(target()), QByteArray("http://127.0.0.1:8000/file-0.iso\n"
                                             "http://127.0.0.1:8000/file-1.iso\n"
                                             "http://127.0.0.1:8000/file-2.iso\n"));
    EXPECT_TRUE(messages.contains(QStringLiteral("已将 3 条记录导出到"))) << messages.last().toStdString();
    EXPECT_TRUE(window.exportButton->isEnabled());

    // A selection is written as it is, also as an input file.
    window.table->selectRow(1);
    std::optional<bool> outcome;
    QObject::connect(&window, &HistoryWindow::exportFinished, [&](bool ok) { outcome = ok; });
    window.exportTo(target(), false, true);
    ASSERT_TRUE(outcome.value_or(false));
    EXPECT_EQ(ReadFile(target()), QByteArray("http://127.0.0.1:8000/file-1.iso\n  dir=/home/user/下载\n"));
    EXPECT_TRUE(messages.last().contains(QStringLiteral("已将 1 条记录导出到"))) << messages.last().toStdString();
}

// The export says what it will write before the file is chosen: the
// selected records or all of them, and "all" means all, a selection or not.
TEST_F(HistoryExport, SaysWhatItWritesAndWritesEverythingWhenAskedWithRowsSelected)
{
    RecordStore store(sandbox.root() + QStringLiteral("/Records.sqlite"));
    for (int i = 0; i < 3; ++i)
        store.record(Sample(i));
    ASSERT_TRUE(store.flush());
    service.useRecords(&store);
    HistoryWindow window(service);
    ASSERT_EQ(window.model->rowCount(), 3);
    EXPECT_FALSE(window.exportSelectedAction->isEnabled());
    window.table->selectRow(0);
    window.table->selectionModel()->select(window.model->index(2, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(window.exportSelectedAction->isEnabled());
    EXPECT_EQ(window.exportSelectedAction->text(), QStringLiteral("导出所选的 2 条记录…"));
    EXPECT_EQ(window.exportAllAction->text(), QStringLiteral("导出全部记录…"));

    EXPECT_TRUE(exportAll(window, target())) << messages.last().toStdString();
    EXPECT_EQ(ReadFile(target()).count('\n'), 3) << ReadFile(target()).constData();
    EXPECT_TRUE(messages.last().contains(QStringLiteral("已将 3 条记录导出到"))) << messages.last().toStdString();
    service.useRecords(nullptr);
}

// A failed download's reason is in a column of its own, not only in a tooltip.
TEST_F(HistoryExport, AFailedRecordShowsItsReasonInTheTable)
{
    RecordStore store(sandbox.root() + QStringLiteral("/Records.sqlite"));
    DownloadRecord failed = Sample(1);
    failed.state = QStringLiteral("error");
    failed.errorCode = 3;
    failed.errorMessage = QStringLiteral("Resource not found");
    store.record(Sample(0));
    store.record(failed);
    ASSERT_TRUE(store.flush());
    service.useRecords(&store);
    HistoryWindow window(service);
    ASSERT_EQ(window.model->rowCount(), 2);
    QStringList reasons;
    for (int row = 0; row < 2; ++row)
        reasons << window.model->index(row, HistoryModel::Reason).data().toString();
    reasons.sort();
    // In the words the list uses, the engine's own in the tooltip.
    const QString words = ClassifyEngineError(3, failed.errorMessage).reason;
    EXPECT_FALSE(words.isEmpty());
    EXPECT_NE(words, failed.errorMessage);
    EXPECT_EQ(reasons, QStringList({QString(), words}));
    for (int row = 0; row < 2; ++row) {
        if (window.model->record(row).state != QLatin1String("error"))
            continue;
        EXPECT_TRUE(window.model->index(row, HistoryModel::Reason)
                        .data(Qt::ToolTipRole)
                        .toString()
                        .contains(failed.errorMessage));
    }
    EXPECT_EQ(window.model->headerData(HistoryModel::Reason, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("原因"));
    EXPECT_FALSE(window.table->isColumnHidden(HistoryModel::Reason));
    service.useRecords(nullptr);
}

// The list to import is looked for from the home folder.
TEST_F(HistoryExport, ImportStartsInTheHomeFolder)
{
    HistoryWindow window(service);
    QString shownFolder;
    QTimer::singleShot(0, [&] {
        WaitFor([&] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()) != nullptr; }, 10000);
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    window.importButton->click();
    EXPECT_EQ(shownFolder, QDir::homePath());
    EXPECT_NE(shownFolder, QDir::currentPath());
}

// A store that cannot be read, and one with nothing in it: the chosen file
// keeps what it had and the user is told why.
TEST_F(HistoryExport, ANothingToWriteLeavesTheFileAsItWas)
{
    const struct
    {
        const char *what;
        QString store;
        const char *says;
    } cases[] = {
        {"unreadable", sandbox.root() + QStringLiteral("/no such folder/Records.sqlite"), "无法读取"},
        {"empty", sandbox.root() + QStringLiteral("/Records.sqlite"), "没有可以导出的记录"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(target(), "kept\n");
        RecordStore store(c.store);
        service.useRecords(&store);
        HistoryWindow window(service);
        EXPECT_FALSE(exportAll(window, target()));
        EXPECT_EQ(ReadFile(target()), QByteArray("kept\n"));
        EXPECT_TRUE(messages.last().contains(QString::fromUtf8(c.says))) << messages.last().toStdString();
        service.useRecords(nullptr);
    }
}
