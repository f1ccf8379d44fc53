/*
 * Browses the download records kept in the service's record store, in a filterable, sortable
 * table, and acts on the selected ones. HistoryModel only holds the records the last query
 * returned. Each time the search text, state choice, optional date range or sort column changes,
 * the window turns them into a RecordStore query and replaces the model with the result. Buttons
 * and menus download selected records again, copy their first links, open their folder, forget
 * records, and import or export lists. Each forget call asks the service for a full pass and then
 * searches again. Exporting all records runs through searchLater; its callback hands the outcome
 * back to the application through a queued call.
 */
#include "ui/HistoryWindow.h"

#include "platform/Shell.h"
#include "service/DownloadService.h"
#include "service/records/RecordExport.h"
#include "service/recovery/Recovery.h"
#include "sys/Fun.h"
#include "ui/Messages.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// ---- The model ---------------------------------------------------------------

void HistoryModel::setRecords(std::vector<DownloadRecord> records)
{
    // A reset rather than row signals, because every query replaces the whole list.
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// A state with no caption here is shown as the engine's own word.
QString HistoryModel::StateText(const QString &state)
{
    if (state == QLatin1String("complete"))
        return tr("已完成");
    if (state == QLatin1String("error"))
        return tr("出错");
    if (state == QLatin1String("removed"))
        return tr("已删除");
    if (state == QLatin1String("paused"))
        return tr("已暂停");
    if (state == QLatin1String("waiting"))
        return tr("等待");
    if (state == QLatin1String("active"))
        return tr("下载中");
    return state;
}

namespace {

QString TimeText(qint64 ms)
{
    // Zero or less means the time was never set, shown as an empty cell. Otherwise it is local
    // time to the minute.
    if (ms <= 0)
        return QString();
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_records.size()))
        return {};
    const DownloadRecord &r = m_records[size_t(index.row())];
    // Display and tooltip share one text; only the Reason tooltip adds to it.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        QString text;
        switch (index.column()) {
        case Name: text = r.shownName(); break;
        case State: text = StateText(r.state); break;
        case Reason:
            // In the list's words; the engine's own, in English, in the tooltip.
            if (r.state == QLatin1String("error")) {
                text = ClassifyEngineError(r.errorCode, r.errorMessage).reason;
                // When the engine's message is empty or equals the classified reason, the tooltip
                // shows the reason alone. Otherwise it shows both, one per line.
                if (role == Qt::ToolTipRole && !r.errorMessage.isEmpty() && r.errorMessage != text)
                    text += QLatin1Char('\n') + r.errorMessage;
            }
            break;
        // A zero or negative length shows an empty cell rather than a size of nothing.
        case Size: text = r.totalLength > 0 ? SizeText(2, r.totalLength) : QString(); break;
        case Added: text = TimeText(r.addedAt); break;
        case Finished: text = TimeText(r.finishedAt); break;
        case Folder: text = r.folder; break;
        // Every link of the record, separated by spaces.
        case Link: text = r.links.join(QLatin1Char(' ')); break;
        }
        // Names, links, folders and errors come from servers and the engine:
        // a tooltip shows them as the text they are.
        return role == Qt::ToolTipRole ? PlainTextTip(text) : text;
    }
    // A screen reader hears that a download has no reason, not silence.
    if (role == Qt::AccessibleTextRole && index.column() == Reason)
        return r.state == QLatin1String("error") ? ClassifyEngineError(r.errorCode, r.errorMessage).reason
                                                 : tr("无");
    if (role == Qt::TextAlignmentRole && index.column() == Size)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name: return tr("名称");
    case State: return tr("状态");
    case Reason: return tr("原因");
    case Size: return tr("大小");
    case Added: return tr("添加时间");
    case Finished: return tr("完成时间");
    case Folder: return tr("文件夹");
    case Link: return tr("链接");
    }
    return {};
}

// ---- The window --------------------------------------------------------------

HistoryWindow::HistoryWindow(DownloadService &service, QWidget *parent)
    : QDialog(parent), m_service(service)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(tr("下载历史"));
    // Closing destroys the window, which is why the export callback holds it only through a
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 520);
    auto *layout = new QVBoxLayout(this);

    auto *filters = new QHBoxLayout;
    searchField = new QLineEdit;
    searchField->setObjectName(QStringLiteral("historySearch"));
    searchField->setPlaceholderText(tr("搜索名称、链接或文件夹"));
    searchField->setAccessibleName(tr("搜索"));
    searchField->setClearButtonEnabled(true);
    filters->addWidget(searchField, 1);
    stateFilter = new QComboBox;
    stateFilter->setObjectName(QStringLiteral("historyState"));
    stateFilter->setAccessibleName(tr("状态"));
    // Each entry carries the engine states it matches. The empty list of the first entry means no
    // state condition.
    stateFilter->addItem(tr("全部状态"), QStringList());
    stateFilter->addItem(tr("已完成"), QStringList{QStringLiteral("complete")});
    stateFilter->addItem(tr("出错"), QStringList{QStringLiteral("error")});
    stateFilter->addItem(tr("已删除"), QStringList{QStringLiteral("removed")});
    stateFilter->addItem(tr("未完成"), QStringList{QStringLiteral("active"), QStringLiteral("waiting"),
                                                  QStringLiteral("paused")});
    filters->addWidget(stateFilter);
    dateFilter = new QCheckBox(tr("添加日期"));
    dateFilter->setObjectName(QStringLiteral("historyDateFilter"));
    filters->addWidget(dateFilter);
    // The range defaults to the last 30 days. It stays disabled until the date check box is
    // ticked, which is set further below.
    fromDate = new QDateEdit(QDate::currentDate().addDays(-30));
    fromDate->setObjectName(QStringLiteral("historyFrom"));
    fromDate->setAccessibleName(tr("起始日期"));
    fromDate->setCalendarPopup(true);
    fromDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    toDate = new QDateEdit(QDate::currentDate());
    toDate->setObjectName(QStringLiteral("historyTo"));
    toDate->setAccessibleName(tr("截止日期"));
    toDate->setCalendarPopup(true);
    toDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    filters->addWidget(fromDate);
    auto *dash = new QLabel(QStringLiteral("–"));
    filters->addWidget(dash);
    filters->addWidget(toDate);
    layout->addLayout(filters);

    model = new HistoryModel(this);
    table = new QTableView;
    table->setObjectName(QStringLiteral("historyTable"));
    table->setAccessibleName(tr("下载历史"));
    table->setModel(model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setWordWrap(false);
    table->horizontalHeader()->setSectionsClickable(true);
    table->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator starts on the Added column, newest first.
    table->horizontalHeader()->setSortIndicator(HistoryModel::Added, Qt::DescendingOrder);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(HistoryModel::Name, 260);
    table->setColumnWidth(HistoryModel::State, 70);
    table->setColumnWidth(HistoryModel::Reason, 230);
    table->setColumnWidth(HistoryModel::Size, 80);
    table->setColumnWidth(HistoryModel::Added, 120);
    table->setColumnWidth(HistoryModel::Finished, 120);
    table->setColumnWidth(HistoryModel::Folder, 160);
    layout->addWidget(table, 1);

    countLabel = new QLabel;
    countLabel->setObjectName(QStringLiteral("historyCount"));
    layout->addWidget(countLabel);

    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    againButton = button(tr("重新下载"), "historyAgain");
    copyButton = button(tr("复制链接"), "historyCopy");
    folderButton = button(tr("打开文件夹"), "historyFolder");
    buttons->addStretch(1);
    exportButton = button(tr("导出…"), "historyExport");
    importButton = button(tr("导入…"), "historyImport");
    clearButton = button(tr("清除记录"), "historyClear");
    layout->addLayout(buttons);

    // Which records go into the file is chosen before the file is.
    auto *exportMenu = new QMenu(exportButton);
    // The entry's text is set by updateButtons, which puts the selected count in it.
    exportSelectedAction = exportMenu->addAction(QString(), this, [this] { chooseExport(true); });
    exportSelectedAction->setObjectName(QStringLiteral("historyExportSelected"));
    exportAllAction = exportMenu->addAction(tr("导出全部记录…"), this, [this] { chooseExport(false); });
    exportAllAction->setObjectName(QStringLiteral("historyExportAll"));
    exportButton->setMenu(exportMenu);

    auto *clearMenu = new QMenu(clearButton);
    clearMenu->addAction(tr("清除所选记录"), this, &HistoryWindow::forgetSelected);
    clearMenu->addAction(tr("清除 30 天前的记录"), this, [this] { forgetOlderThan(30); });
    clearMenu->addAction(tr("清除 90 天前的记录"), this, [this] { forgetOlderThan(90); });
    clearMenu->addAction(tr("清除全部记录…"), this, &HistoryWindow::forgetAll);
    clearButton->setMenu(clearMenu);

    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    // Typing restarts a 200 ms single-shot timer, so the search runs once the text has been still
    // that long rather than once per key.
    m_searchDelay->setInterval(200);
    connect(m_searchDelay, &QTimer::timeout, this, &HistoryWindow::search);
    connect(searchField, &QLineEdit::textChanged, m_searchDelay, qOverload<>(&QTimer::start));
    connect(stateFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::search);
    connect(dateFilter, &QCheckBox::toggled, this, [this] {
        fromDate->setEnabled(dateFilter->isChecked());
        toDate->setEnabled(dateFilter->isChecked());
        search();
    });
    connect(fromDate, &QDateEdit::dateChanged, this, &HistoryWindow::search);
    connect(toDate, &QDateEdit::dateChanged, this, &HistoryWindow::search);
    fromDate->setEnabled(false);
    toDate->setEnabled(false);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        using Order = RecordStore::Query::Order;
        // Name, State, Size and Added sort the table. A click on any other column returns here and
        // leaves the indicator as it was. Added toggles between newest and oldest; the others
        // always set one order.
        switch (section) {
        case HistoryModel::Name: m_order = Order::Name; break;
        case HistoryModel::State: m_order = Order::State; break;
        case HistoryModel::Size: m_order = Order::Size; break;
        case HistoryModel::Added:
            m_order = m_order == Order::AddedNewest ? Order::AddedOldest : Order::AddedNewest;
            break;
        default: return;
        }
        // Name and oldest-first show ascending. State, Size and newest-first show descending.
        table->horizontalHeader()->setSortIndicator(
            section, m_order == Order::AddedOldest || m_order == Order::Name ? Qt::AscendingOrder
                                                                             : Qt::DescendingOrder);
        search();
    });
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &HistoryWindow::updateButtons);
    connect(table, &QTableView::doubleClicked, this, &HistoryWindow::openFolder);
    connect(againButton, &QPushButton::clicked, this, &HistoryWindow::downloadAgain);
    connect(copyButton, &QPushButton::clicked, this, &HistoryWindow::copyLinks);
    connect(folderButton, &QPushButton::clicked, this, &HistoryWindow::openFolder);
    connect(importButton, &QPushButton::clicked, this, &HistoryWindow::chooseImport);
    search();
}

void HistoryWindow::search()
{
    RecordStore *store = m_service.records();
    // Without a store there are no records: an empty table and a message in place of a count.
    if (!store) {
        model->setRecords({});
        countLabel->setText(tr("没有下载记录。"));
        return;
    }
    RecordStore::Query query;
    query.text = searchField->text().trimmed();
    query.states = stateFilter->currentData().toStringList();
    if (dateFilter->isChecked()) {
        query.addedFrom = fromDate->date().startOfDay().toMSecsSinceEpoch();
        // The upper bound is midnight after the chosen day, so records added at any time on that
        // day fall inside.
        query.addedTo = toDate->date().addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    query.order = m_order;
    RecordStore::Found found = store->search(query);
    // A failed search leaves the previous rows in place; only the label changes.
    if (!found.ok) {
        countLabel->setText(tr("下载记录暂时无法读取。"));
        return;
    }
    // Counted before the move empties found.records.
    const qint64 shown = qint64(found.records.size());
    model->setRecords(std::move(found.records));
    // total counts every match. When fewer rows came back, the label names both, for example 1000
    // shown of 5000.
    countLabel->setText(found.total > shown
                            ? tr("共 %1 条记录，显示前 %2 条").arg(found.total).arg(shown)
                            : tr("共 %1 条记录").arg(found.total));
    // A reset drops the selection, so the buttons are brought up to date here as well.
    updateButtons();
}

std::vector<DownloadRecord> HistoryWindow::selectedRecords() const
{
    std::vector<DownloadRecord> records;
    // Copies of the records, in the order the selection model lists the rows.
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        records.push_back(model->record(index.row()));
    return records;
}

void HistoryWindow::updateButtons()
{
    const bool any = table->selectionModel()->hasSelection();
    againButton->setEnabled(any);
    copyButton->setEnabled(any);
    // Opening a folder also needs an engine whose folders can be browsed from here.
    folderButton->setEnabled(any && m_service.engine().foldersCanBeBrowsed());
    const int selected = int(table->selectionModel()->selectedRows().size());
    exportSelectedAction->setEnabled(selected > 0);
    // %n selects the plural form for the count.
    exportSelectedAction->setText(selected > 0 ? tr("导出所选的 %n 条记录…", nullptr, selected)
                                               : tr("导出所选记录…"));
}

void HistoryWindow::downloadAgain()
{
    const DownloadService::Outcome outcome = m_service.downloadRecordsAgain(selectedRecords());
    // An empty text means there is nothing to report.
    if (!outcome.text.isEmpty())
        ShowMessage(outcome.text, outcome.ok ? MsgInfo : MsgError);
}

void HistoryWindow::copyLinks()
{
    QStringList links;
    // Only each record's first link is copied, one per line. Records without links are skipped.
    for (const DownloadRecord &record : selectedRecords())
        if (!record.links.isEmpty())
            links << record.links.first();
    if (!links.isEmpty())
        QApplication::clipboard()->setText(links.join(QLatin1Char('\n')));
}

void HistoryWindow::openFolder()
{
    const std::vector<DownloadRecord> records = selectedRecords();
    if (records.empty() || !m_service.engine().foldersCanBeBrowsed())
        return;
    // Only the first selected record is opened.
    const DownloadRecord &record = records.front();
    // A single-file download points at the file itself. Otherwise, or if the file is gone, the
    // record's folder is used.
    QString path = record.files.size() == 1 ? record.files.first() : QString();
    if (path.isEmpty() || !QFile::exists(path))
        path = record.folder;
    if (path.isEmpty() || !QFile::exists(path)) {
        ShowMessage(tr("文件夹已不存在：%1").arg(record.folder), MsgError);
        return;
    }
    platform::showInFileManager(path);
}

namespace {

// Writes the records to path whole or not at all; what to tell the user.
std::pair<bool, QString> WriteExport(const std::vector<DownloadRecord> &records, const QString &path,
                                     bool asLinks)
{
    // Nothing to write, so a file already at path is left as it was.
    if (records.empty())
        return {false, HistoryWindow::tr("没有可以导出的记录，%1 未改动。").arg(path)};
    const QString text = asLinks ? ExportLinks(records) : ExportInputFile(records);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        return {false, HistoryWindow::tr("无法写入 %1：%2").arg(path, file.errorString())};
    return {true, HistoryWindow::tr("已将 %n 条记录导出到 %1。", nullptr, int(records.size())).arg(path)};
}

} // namespace

void HistoryWindow::exportTo(const QString &path, bool asLinks, bool selectedOnly)
{
    // One export at a time; a request made while one is running is dropped.
    if (m_exporting)
        return;
    // Selected records are already in memory and are written at once, without the busy flag.
    if (selectedOnly) {
        const auto [ok, text] = WriteExport(selectedRecords(), path, asLinks);
        exportDone(ok, text);
        return;
    }
    RecordStore *store = m_service.records();
    if (!store) {
        exportDone(false, tr("没有下载记录，%1 未改动。").arg(path));
        return;
    }
    m_exporting = true;
    // The button stays disabled until exportDone runs.
    exportButton->setEnabled(false);
    RecordStore::Query everything;
    everything.order = RecordStore::Query::Order::AddedOldest;
    // Every record, oldest first.
    everything.limit = std::numeric_limits<int>::max();
    QPointer<HistoryWindow> window(this);
    // The callback captures a QPointer and copies of path and asLinks, never this, because the
    // window may be closed before it runs.
    store->searchLater(everything, [window, path, asLinks](RecordStore::Found found) {
        const auto [ok, text] =
            found.ok ? WriteExport(found.records, path, asLinks)
                     : std::pair<bool, QString>{false, tr("下载记录无法读取，%1 未改动。").arg(path)};
        // Queued on qApp, so exportDone or ShowMessage runs in the application's event loop
        // whichever thread ran the callback. With the window gone, the message is still shown.
        QMetaObject::invokeMethod(
            qApp,
            [window, ok, text] {
                if (window)
                    window->exportDone(ok, text);
                else
                    ShowMessage(text, ok ? MsgInfo : MsgError);
            },
            Qt::QueuedConnection);
    });
}

void HistoryWindow::exportDone(bool ok, const QString &text)
{
    m_exporting = false;
    exportButton->setEnabled(true);
    ShowMessage(text, ok ? MsgInfo : MsgError);
    Q_EMIT exportFinished(ok);
}

void HistoryWindow::importFrom(const QString &path)
{
    QFile file(path);
    // A list of links is small; anything huge is not one.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024) {
        ShowMessage(tr("无法读取 %1").arg(path), MsgError);
        return;
    }
    const QString text = QString::fromUtf8(file.readAll());
    // A folder outside the download folder only when the user agrees to it by name.
    const QStringList outside = m_service.importFoldersOutside(text);
    QStringList confirmed;
    if (!outside.isEmpty()) {
        // At most 10 folders are listed, plus an ellipsis line when there are more. Agreement
        // still covers every folder in outside.
        QStringList shown = outside.mid(0, 10);
        if (outside.size() > shown.size())
            shown << QStringLiteral("…");
        if (!AskYesNo(tr("这个列表要把下载保存到下载文件夹以外的文件夹：\n%1\n\n"
                         "这些文件夹里的同名文件可能被覆盖。确定要保存到这些文件夹吗？")
                          .arg(shown.join(QLatin1Char('\n')))))
            return;
        confirmed = outside;
    }
    const DownloadService::Outcome outcome = m_service.importList(text, confirmed);
    if (!outcome.text.isEmpty())
        ShowMessage(outcome.text, outcome.ok ? MsgInfo : MsgError);
    // The table is searched again 1.5 s later. The call is bound to this window, so a closed
    // window gets no call.
    QTimer::singleShot(1500, this, &HistoryWindow::search);
}

void HistoryWindow::chooseExport(bool selectedOnly)
{
    const int selected = int(selectedRecords().size());
    // Nothing selected: the selected-only export has nothing to write, so no dialog opens.
    if (selectedOnly && selected == 0)
        return;
    QString filter;
    const QString inputFile = tr("aria2 输入文件 (*.txt *.aria2)");
    const QString links = tr("链接列表 (*.txt)");
    // A name to start from, in the home folder rather than wherever the
    // program was started.
    const QString suggested = QDir::home().filePath(tr("Velmo2-下载列表") + QStringLiteral(".txt"));
    const QString title = selectedOnly ? tr("导出所选的 %n 条记录", nullptr, selected)
                                       : tr("导出全部下载记录");
    const QString path = QFileDialog::getSaveFileName(this, title, suggested,
                                                      inputFile + QStringLiteral(";;") + links, &filter);
    if (!path.isEmpty())
        exportTo(path, filter == links, selectedOnly);
}

void HistoryWindow::chooseImport()
{
    // From the home folder, not wherever the program was started.
    const QString path = QFileDialog::getOpenFileName(
        this, tr("导入下载列表"), QDir::homePath(), tr("下载列表 (*.txt *.aria2);;所有文件 (*)"));
    if (!path.isEmpty())
        importFrom(path);
}

void HistoryWindow::forgetSelected()
{
    std::vector<qint64> ids;
    for (const DownloadRecord &record : selectedRecords())
        ids.push_back(record.id);
    // Nothing selected, or no store: nothing to forget.
    if (ids.empty() || !m_service.records())
        return;
    m_service.records()->forget(ids);
    m_service.wantFullPass();
    search();
}

void HistoryWindow::forgetOlderThan(int days)
{
    if (!m_service.records() || !AskYesNo(tr("确定要清除 %1 天前添加的全部下载记录吗？").arg(days)))
        return;
    // The cut-off is now minus days, in milliseconds since the epoch. With 30 at noon, records
    // added before noon 30 days ago are forgotten.
    m_service.records()->forgetOlderThan(
        QDateTime::currentDateTime().addDays(-days).toMSecsSinceEpoch());
    m_service.wantFullPass();
    search();
}

void HistoryWindow::forgetAll()
{
    if (!m_service.records() ||
        !AskYesNo(tr("确定要清除全部下载记录吗？已完成的下载将从列表中消失，文件不受影响。")))
        return;
    m_service.records()->forgetAll();
    m_service.wantFullPass();
    search();
}
