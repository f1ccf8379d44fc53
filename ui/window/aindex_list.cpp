// Managing the download list: selecting many rows, the state filter and its
// counts, the name search, sorting, the keys, and the commands that act on
// every selected download at once.
#include "ui/window/aindex.h"

#include "store/SettingsStore.h"
#include "sys/Fun.h"
#include "ui/DownloadListModel.h"
#include "ui/DownloadListProxy.h"
#include "ui/KeyboardMenus.h"
#include "ui/Messages.h"
#include "ui/Translations.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace {

// Indexed by filter id: the same number is each button's id in stateFilter and the index into the
// counts, so the order here must follow StateCounts' filter numbering. QT_TRANSLATE_NOOP only
// marks the texts for the Tfrm_index context; tr() translates them where they are shown.
const char *const FilterCaptions[StateCounts::FilterCount] = {
    QT_TRANSLATE_NOOP("Tfrm_index", "全部"),   QT_TRANSLATE_NOOP("Tfrm_index", "下载中"),
    QT_TRANSLATE_NOOP("Tfrm_index", "等待"),   QT_TRANSLATE_NOOP("Tfrm_index", "已暂停"),
    QT_TRANSLATE_NOOP("Tfrm_index", "已完成"), QT_TRANSLATE_NOOP("Tfrm_index", "出错"),
    QT_TRANSLATE_NOOP("Tfrm_index", "等待重试")};

// Exact, case-sensitive match of status against each name; an empty list matches nothing.
bool isOneOf(const QString &status, std::initializer_list<const char *> states)
{
    for (const char *state : states)
        if (status == QLatin1String(state))
            return true;
    return false;
}

// Keeps the picks whose status is in states, in their given order, dropping the status. An empty
// states list keeps every pick. For example, statuses active, paused and error with Running keep
// only the active one.
DownloadService::Picks picksWhere(const std::vector<Tfrm_index::ListPick> &picks,
                                  std::initializer_list<const char *> states)
{
    DownloadService::Picks chosen;
    for (const Tfrm_index::ListPick &pick : picks)
        if (states.size() == 0 || isOneOf(pick.status, states))
            chosen.push_back({pick.gid, pick.name});
    return chosen;
}

// The states of the engine's queue, the ones its order applies to.
constexpr std::initializer_list<const char *> Queued = {"waiting", "paused"};
// "waiting" is in both Queued and Running, so a waiting download can be paused and also moved in
// the queue.
constexpr std::initializer_list<const char *> Running = {"active", "waiting"};
// A download that waits to go on by itself may be tried now by hand.
constexpr std::initializer_list<const char *> Retriable = {"error", "retrying", "removed"};

} // namespace

// Sorting state lives in the "ListSort" setting as "column order", with 1 meaning descending. It
// is restored once here and written back on every later header change.
void Tfrm_index::buildListSorting()
{
    QHeaderView *header = lv_downlist->horizontalHeader();
    header->setSectionsClickable(true);
    // A third click on a header goes back to the engine's order.
    header->setSortIndicatorClearable(true);
    // Unsorted until the saved sort says otherwise: the view sorts on column 0 by default.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    lv_downlist->setSortingEnabled(true);
    // A missing setting splits into one empty string, whose toInt fails, so nothing is restored.
    const QStringList saved = ReadSetting(QStringLiteral("ListSort")).split(QLatin1Char(' '));
    bool ok = false;
    const int column = saved.value(0).toInt(&ok);
    // Only columns before Dir, plus Progress, are restored; anything else leaves the list unsorted
    // as set above. For example, a saved "3 1" sorts column 3 descending, and a column of -1 fails
    // the range check, so the engine's order stays.
    if (ok &&
        ((column >= 0 && column < DownloadListModel::Dir) || column == DownloadListModel::Progress))
        sortList(column,
                 saved.value(1) == QLatin1String("1") ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Whatever column the header reports is saved, so a cleared indicator is saved too and read
    // back as unsorted.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [](int column, Qt::SortOrder order) {
        GetOrSet(QStringLiteral("ListSort"),
                 QString::number(column) + QLatin1Char(' ') +
                     QString::number(order == Qt::DescendingOrder ? 1 : 0));
    });
}

// With sorting enabled, setting the indicator makes the view sort the proxy and emits
// sortIndicatorChanged, so the setting is written again.
void Tfrm_index::sortList(int column, Qt::SortOrder order)
{
    lv_downlist->horizontalHeader()->setSortIndicator(column, order);
}

// Rows may be dragged within the list, but drops are taken over in eventFilter rather than handled
// by the view.
void Tfrm_index::buildQueueDragging()
{
    lv_downlist->setDragEnabled(true);
    lv_downlist->setDragDropMode(QAbstractItemView::DragDrop);
    lv_downlist->setDefaultDropAction(Qt::MoveAction);
    lv_downlist->setDropIndicatorShown(true);
    lv_downlist->viewport()->setAcceptDrops(true);
    // The view would move rows of its own model; the engine's queue is what moves.
    lv_downlist->viewport()->installEventFilter(this);
}

// Serves two uses. With dropNow false it only answers whether position is a valid target, for the
// drag's feedback; with dropNow true it also moves the dragged gids in the engine's queue. A
// sorted proxy refuses, since the shown order is then not the engine's.
bool Tfrm_index::dropQueuedRows(const QMimeData &data, const QPoint &position, bool dropNow)
{
    if (downlistProxy->sortColumn() >= 0)
        return false;
    // On a row, the dragged ones go before it, or after it from its lower
    // half; below the last row, to the end.
    QString before;
    // An empty before moves the rows to the end. It stays empty below the last row, and also when
    // the row after the target is missing or not queued.
    const QModelIndex under = lv_downlist->indexAt(position);
    if (under.isValid()) {
        int row = under.row();
        const int source = downlistProxy->sourceRow(row);
        if (source < 0 || !downlistModel->isQueued(source))
            return false;
        // For example, a drop on the lower half of view row 4 targets row 5; if row 5 maps to a
        // queued source row, the rows go before its gid.
        if (position.y() > lv_downlist->visualRect(under).center().y())
            ++row;
        const int next = downlistProxy->sourceRow(row);
        if (next >= 0 && downlistModel->isQueued(next))
            before = downlistModel->cellText(next, DownloadListModel::Gid);
    }
    // Preview path: the answer is known without reading the dragged data.
    if (!dropNow)
        return true;
    DownloadService::Picks picks;
    // The drag carries newline-separated gids; empty pieces are skipped. A gid no longer in
    // DatalistJson uses itself as its name.
    for (const QString &gid : QString::fromUtf8(data.data(DownloadListModel::QueueMimeType))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const ListRow *row = DatalistJson.find(gid);
        picks.push_back({gid, row ? row->valueText(QStringLiteral("name")) : gid});
    }
    // Errors thrown during the move are shown with this prefix; a failed outcome shows its own
    // text.
    RunShowingErrors(tr("移动失败:\r"), [&] {
        if (const DownloadService::Outcome outcome = m_service.moveBefore(picks, before);
            !outcome.ok)
            ShowMessage(outcome.text);
    });
    return true;
}

// Only the list's viewport is watched; events of any other object go to the base class unchanged.
bool Tfrm_index::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != lv_downlist->viewport())
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drag = static_cast<QDropEvent *>(event);
        const QMimeData *data = drag->mimeData();
        // Returning true for these keeps the view's own drag handling away from drags that are not
        // queue rows.
        if (!data->hasFormat(DownloadListModel::QueueMimeType)) {
            // Files and links dropped on the list are added, as anywhere in the window.
            if (event->type() == QEvent::Drop)
                dropEvent(drag);
            else if (data->hasUrls() || data->hasText())
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        const bool drop = event->type() == QEvent::Drop;
        // Ignored and consumed, so the view shows no drop indicator over a place the rows cannot
        // go.
        if (!dropQueuedRows(*data, drag->position().toPoint(), drop)) {
            drag->ignore();
            return true;
        }
        // Over a place it can go, the view draws where; the drop itself
        // moves the engine's queue, never the view's rows.
        if (!drop)
            return false;
        // Accepting as a move and returning true stops the view from handling the drop itself; the
        // update clears the drawn indicator.
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        lv_downlist->viewport()->update();
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// Builds the exclusive state-filter buttons, the hidden category box and the name search, each
// wired straight to a filter of downlistProxy.
void Tfrm_index::buildListFinding()
{
    stateFilter = new QButtonGroup(this);
    stateFilter->setExclusive(true);
    for (int f = 0; f < StateCounts::FilterCount; ++f) {
        auto *button = new QToolButton;
        button->setObjectName(QStringLiteral("filter%1").arg(f));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // Reached by Tab, not taken by a click: the list keeps the focus.
        button->setFocusPolicy(Qt::TabFocus);
        // Every count starts at 0 until ShowCounts has a pass's counts.
        button->setText(tr(FilterCaptions[f]) + QStringLiteral(" 0"));
        // A count never cut off: the search box gives way first.
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        stateFilter->addButton(button, f);
    }
    // Only clicks reach idClicked, so this initial check does not call the proxy.
    stateFilter->button(StateCounts::All)->setChecked(true);
    connect(stateFilter, &QButtonGroup::idClicked, this,
            [this](int filter) { downlistProxy->setStateFilter(filter); });

    // Off until a pass brings categories: with them off nothing changes here.
    categoryFilter = new QComboBox;
    categoryFilter->setObjectName(QStringLiteral("categoryFilter"));
    categoryFilter->setAccessibleName(tr("按分类筛选"));
    categoryFilter->setToolTip(tr("只显示一个分类的下载"));
    categoryFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    categoryFilter->setFocusPolicy(Qt::TabFocus);
    categoryFilter->setVisible(false);
    // The item data is the category index, or -1 for the "all" item. An index below 0 comes from
    // an emptied box. The counts are redrawn because the buttons count only the chosen category.
    connect(categoryFilter, &QComboBox::currentIndexChanged, this, [this](int index) {
        downlistProxy->setCategoryFilter(index < 0 ? -1 : categoryFilter->itemData(index).toInt());
        ShowCounts(m_counts);
    });

    txt_search = new QLineEdit;
    txt_search->setObjectName(QStringLiteral("txt_search"));
    txt_search->setAccessibleName(tr("按文件名搜索"));
    txt_search->setPlaceholderText(tr("按文件名搜索 (Ctrl+F)"));
    txt_search->setClearButtonEnabled(true);
    connect(txt_search, &QLineEdit::textChanged, this,
            [this](const QString &text) { downlistProxy->setSearchText(text); });
    // A widget shortcut, so Escape clears the search only while the box has the focus.
    auto *clear = new QShortcut(QKeySequence(Qt::Key_Escape), txt_search, nullptr, nullptr,
                                Qt::WidgetShortcut);
    connect(clear, &QShortcut::activated, txt_search, &QLineEdit::clear);
}

// m_counts keeps the last counts so a change of category can recount without a new pass.
// counts.in() picks the per-state counts of the proxy's current category. Texts are set only when
// they differ.
void Tfrm_index::ShowCounts(const StateCounts &counts)
{
    // The buttons count what they would show: the chosen category's rows.
    m_counts = counts;
    const int (&of)[StateCounts::FilterCount] = counts.in(downlistProxy->categoryFilter());
    for (int f = 0; f < StateCounts::FilterCount; ++f) {
        const QString text =
            tr(FilterCaptions[f]) + QLatin1Char(' ') + QString::number(of[f]);
        QAbstractButton *button = stateFilter->button(f);
        if (button->text() != text)
            button->setText(text);
    }
}

// Item 0 is "all categories" with data -1, and item c+1 holds category c, up to
// CategoryIndex::Most items. Each item's last shown count is cached under Qt::UserRole + 1, so a
// text is rebuilt only when its count changes.
void Tfrm_index::ShowCategories(const QStringList &names, const StateCounts &counts)
{
    // The items are made again only when the rules changed, their texts
    // only when a count did.
    const QStringList &shown = m_categoryNames;
    if (names != shown) {
        // The chosen name is read from the old names before they are replaced; item i stands for
        // name i-1.
        const QString chosen = categoryFilter->currentIndex() > 0
                                   ? shown.value(categoryFilter->currentIndex() - 1)
                                   : QString();
        // Blocking signals keeps clear() and addItem() from firing currentIndexChanged, which
        // would set the proxy's filter from a half-built box; the filter is set explicitly below.
        const QSignalBlocker quiet(categoryFilter);
        categoryFilter->clear();
        categoryFilter->addItem(QString(), -1);
        for (int c = 0; c < names.size() && c < CategoryIndex::Most; ++c)
            categoryFilter->addItem(QString(), c);
        // The same category stays chosen when it is still there.
        const int again = chosen.isEmpty() ? -1 : int(names.indexOf(chosen));
        categoryFilter->setCurrentIndex(again < 0 || again >= CategoryIndex::Most ? 0 : again + 1);
        downlistProxy->setCategoryFilter(again < 0 || again >= CategoryIndex::Most ? -1 : again);
        m_categoryNames = names;
        categoryFilter->setVisible(!names.isEmpty());
        // Recounts for the category now in force; this also stores counts in m_counts.
        ShowCounts(counts);
    }
    // Items made afresh above carry no cached count, so their data is invalid and each gets its
    // text.
    for (int i = 0; i < categoryFilter->count(); ++i) {
        const int count = i == 0 ? counts.of[StateCounts::All]
                                 : counts.byCategory[i - 1][StateCounts::All];
        const QVariant last = categoryFilter->itemData(i, Qt::UserRole + 1);
        if (last.isValid() && last.toInt() == count)
            continue;
        categoryFilter->setItemData(i, count, Qt::UserRole + 1);
        categoryFilter->setItemText(i, (i == 0 ? tr("全部分类") : names.at(i - 1)) +
                                           QLatin1Char(' ') + QString::number(count));
    }
}

// List keys are widget shortcuts on lv_downlist, so they fire only while the list has the focus
// and not while typing in the search box.
void Tfrm_index::buildListKeys()
{
    auto onList = [this](QKeySequence keys, auto action) {
        auto *shortcut = new QShortcut(keys, lv_downlist, nullptr, nullptr, Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    onList(QKeySequence(Qt::Key_Delete), [this] {
        // PopupMenuCommand acts on the picks stored by pickForMenu, so the current selection must
        // be stored first.
        pickForMenu(selectedPicks());
        PopupMenuCommand(QStringLiteral("itemDelete"));
    });
    onList(QKeySequence(Qt::SHIFT | Qt::Key_Delete), [this] {
        pickForMenu(selectedPicks());
        PopupMenuCommand(QStringLiteral("itemRemove"));
    });
    onList(QKeySequence(Qt::Key_Space), [this] { toggleSelected(); });
    // Return and keypad Enter both open the current row. With no current row the negative source
    // row skips the open.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter})
        onList(QKeySequence(key), [this] {
            const int row = downlistProxy->sourceRow(lv_downlist->currentIndex().row());
            if (row >= 0)
                OpenDownload(row);
        });
    // A new download from anywhere in the window (Ctrl+N), Insert on the
    // list, and Ctrl+V on the list, which opens the add dialog with the
    // clipboard's text in it.
    auto *add = new QShortcut(QKeySequence::New, this);
    connect(add, &QShortcut::activated, this, &Tfrm_index::btn_AddClick);
    onList(QKeySequence(Qt::Key_Insert), [this] { btn_AddClick(); });
    // Paste goes to the add dialog with the clipboard text; failures are shown with this prefix.
    onList(QKeySequence::Paste, [this] {
        const QString text = QGuiApplication::clipboard()->text();
        RunShowingErrors(tr("增加下载失败!\r"), [this, &text] { addClick(text); });
    });
    // Shift+F10 opens the menu of the focused control, as the Menu key does.
    qApp->installEventFilter(new KeyboardMenus(this));
    // The first page is made current so the search box is on screen before it takes the focus;
    // selecting its text lets typing replace the old search.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        cxpg_index->setCurrentIndex(0);
        txt_search->setFocus(Qt::ShortcutFocusReason);
        txt_search->selectAll();
    });
}

// Maps each selected view row to its source row. A row whose gid is empty is skipped.
std::vector<Tfrm_index::ListPick> Tfrm_index::selectedPicks() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : lv_downlist->selectionModel()->selectedRows())
        rows.push_back(downlistProxy->mapToSource(index).row());
    // The engine's order, which a queue move needs to keep a block in order.
    std::sort(rows.begin(), rows.end());
    std::vector<ListPick> picks;
    picks.reserve(rows.size());
    for (const int row : rows) {
        const QString gid = downlistModel->cellText(row, DownloadListModel::Gid);
        if (!gid.isEmpty())
            picks.push_back({gid, downlistModel->cellText(row, DownloadListModel::Name),
                             downlistModel->cellText(row, DownloadListModel::Status)});
    }
    return picks;
}

// Stores the picks the menu commands act on; the first pick also serves as the single selected
// download, and an empty list clears both.
void Tfrm_index::pickForMenu(const std::vector<ListPick> &picks)
{
    m_picks = picks;
    m_selectedGid = picks.empty() ? QString() : picks.front().gid;
    m_selectedStatus = picks.empty() ? QString() : picks.front().status;
}

// Gids in selection order, unsorted and unfiltered, for putting the selection back with reselect.
QStringList Tfrm_index::selectedGids() const
{
    QStringList gids;
    for (const QModelIndex &index : lv_downlist->selectionModel()->selectedRows())
        gids << downlistModel->cellText(downlistProxy->mapToSource(index).row(),
                                        DownloadListModel::Gid);
    return gids;
}

// Restores a selection by gid after the rows changed. A gid no longer listed, or a row the proxy
// hides, is skipped.
void Tfrm_index::reselect(const QStringList &gids, const QString &current)
{
    QItemSelection selection;
    for (const QString &gid : gids) {
        const int row = DatalistJson.indexOf(gid);
        const QModelIndex index = downlistProxy->mapFromSource(downlistModel->index(row, 0));
        if (row >= 0 && index.isValid())
            selection.select(index, index);
    }
    QItemSelectionModel *model = lv_downlist->selectionModel();
    // Putting the current row back must not scroll the view to it.
    const bool autoScroll = lv_downlist->hasAutoScroll();
    lv_downlist->setAutoScroll(false);
    const int currentRow = current.isEmpty() ? -1 : DatalistJson.indexOf(current);
    const QModelIndex currentIndex =
        downlistProxy->mapFromSource(downlistModel->index(currentRow, 0));
    // NoUpdate moves the current index without touching the selection, which ClearAndSelect then
    // replaces as a whole.
    if (currentIndex.isValid())
        model->setCurrentIndex(currentIndex, QItemSelectionModel::NoUpdate);
    model->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lv_downlist->setAutoScroll(autoScroll);
}

// If any selected download is running, all running ones are paused; otherwise the paused ones
// resume. For example, one active and one paused pick give itemStop, which pauses only the active
// one.
void Tfrm_index::toggleSelected()
{
    const std::vector<ListPick> picks = selectedPicks();
    if (picks.empty())
        return;
    pickForMenu(picks);
    const bool anyRunning = !picksWhere(picks, Running).empty();
    PopupMenuCommand(anyRunning ? QStringLiteral("itemStop") : QStringLiteral("itemStart"));
}

// A download waiting for a choice may always choose files; otherwise only one in a listed state
// whose kind in DownloadKinds has metadata.
bool Tfrm_index::canChooseFiles(const ListPick &pick) const
{
    if (pick.status == WaitingForChoice)
        return true;
    // The engine changes the selection of a download that has not stopped.
    static const QStringList Changeable{QStringLiteral("active"), QStringLiteral("waiting"),
                                        QStringLiteral("paused"), QStringLiteral("done")};
    return Changeable.contains(pick.status) && DownloadKinds.value(pick.gid).withMetadata;
}

// The status decides between the file choice and the download's info.
void Tfrm_index::OpenDownload(int sourceRow)
{
    const QString gid = downlistModel->cellText(sourceRow, DownloadListModel::Gid);
    if (downlistModel->cellText(sourceRow, DownloadListModel::Status) == WaitingForChoice)
        ChooseFiles(gid);
    else
        ShowDownloadInfo(gid);
}

// A pick qualifies by a retriable status, or by being remembered by the service whatever its
// status.
DownloadService::Picks Tfrm_index::retriablePicks(const std::vector<ListPick> &picks) const
{
    // A finished download only the record keeps can be fetched again too.
    DownloadService::Picks chosen;
    for (const ListPick &pick : picks)
        if (isOneOf(pick.status, Retriable) || m_service.isRemembered(pick.gid))
            chosen.push_back({pick.gid, pick.name});
    return chosen;
}

// Entries depend on the picks: commands that need a selection appear only with picks, and each
// appears only if some pick is in a state it applies to. A mixed selection can therefore offer
// both pause and resume.
JsonNode Tfrm_index::DownloadMenuEntries(const std::vector<ListPick> &picks)
{
    JsonNode menu;
    menu.setObject();
    AddMenuEntry(menu, QStringLiteral("itemAdd"), tr("添加新的下载"), true, 11);
    AddMenuEntry(menu, QStringLiteral("a1"), QStringLiteral("-"), true, -1);
    if (!picks.empty()) {
        if (!picksWhere(picks, Running).empty())
            AddMenuEntry(menu, QStringLiteral("itemStop"), tr("暂停下载"), true, 2);
        if (!picksWhere(picks, {"paused"}).empty())
            AddMenuEntry(menu, QStringLiteral("itemStart"), tr("继续下载"), true, 0);
        if (picks.size() == 1 && canChooseFiles(picks.front()))
            AddMenuEntry(menu, QStringLiteral("itemFiles"), tr("选择文件…"), true, -1);
        if (!retriablePicks(picks).empty())
            AddMenuEntry(menu, QStringLiteral("itemRetry"), tr("重新下载"), true, 0);
        // A torrent's seeding: its goal, and the end of it.
        if (picks.size() == 1 && DownloadKinds.value(picks.front().gid).torrent) {
            if (picks.front().status == DownloadService::SeedingState)
                AddMenuEntry(menu, QStringLiteral("itemStopSeeding"), tr("停止做种"), true, -1);
            if (!picksWhere(picks, {"active", "waiting", "paused", "done", "seeding", "complete"})
                     .empty())
                AddMenuEntry(menu, QStringLiteral("itemSeeding"), tr("做种设置…"), true, -1);
        } else if (picks.size() == 1 && picks.front().status == QLatin1String("complete") &&
                   m_service.isRemembered(picks.front().gid) &&
                   m_service.canSeedAgain(picks.front().gid)) {
            // Its goal met, the engine let it go: it may seed again.
            AddMenuEntry(menu, QStringLiteral("itemSeeding"), tr("做种设置…"), true, -1);
        }
        // Into another category's folder, files and all, while not finished.
        if (picks.size() == 1 && !m_categoryNames.isEmpty() &&
            DownloadService::CanChangeCategory(picks.front().status) &&
            !m_service.isRemembered(picks.front().gid))
            AddMenuEntry(menu, QStringLiteral("itemCategory"), tr("设置分类…"), true, -1);
        if (picks.size() == 1 &&
            DownloadService::CanReplaceLink(picks.front().status,
                                            m_service.isRemembered(picks.front().gid)))
            AddMenuEntry(menu, QStringLiteral("itemReplaceLink"), tr("更换链接…"), true, -1);
        // All favourites offers removal; any non-favourite offers adding, and itemAddf toggles
        // them through the service.
        bool allFavourites = true;
        for (const ListPick &pick : picks)
            allFavourites = allFavourites && m_service.isFavourite(pick.gid);
        if (allFavourites)
            AddMenuEntry(menu, QStringLiteral("itemAddf"), tr("移除收藏下载"), true, 5);
        else
            AddMenuEntry(menu, QStringLiteral("itemAddf"), tr("加入收藏下载"), true, 6);
        // A limit is set for one download at a time, one not yet finished.
        if (picks.size() == 1 && !picksWhere(picks, {"active", "waiting", "paused"}).empty())
            AddMenuEntry(menu, QStringLiteral("itemLimit"), tr("限制速度…"), true, -1);
        AddMenuEntry(menu, QStringLiteral("a2"), QStringLiteral("-"), true, -1);
        AddMenuEntry(menu, QStringLiteral("itemDelete"), tr("删除下载"), true, 1);
        AddMenuEntry(menu, QStringLiteral("itemRemove"), tr("彻底删除下载(包括文件)"), true, 1);
        // Queue moves are offered only when every pick is waiting or paused.
        if (picksWhere(picks, Queued).size() == picks.size()) {
            AddMenuEntry(menu, QStringLiteral("q0"), QStringLiteral("-"), true, -1);
            AddMenuEntry(menu, QStringLiteral("itemTop"), tr("移到最前"), true, -1);
            AddMenuEntry(menu, QStringLiteral("itemUp"), tr("上移"), true, -1);
            AddMenuEntry(menu, QStringLiteral("itemDown"), tr("下移"), true, -1);
            AddMenuEntry(menu, QStringLiteral("itemBottom"), tr("移到最后"), true, -1);
        }
    }
    AddMenuEntry(menu, QStringLiteral("itemAllRemove"), tr("彻底删除未活动的"), true, 7);
    AddMenuEntry(menu, QStringLiteral("a5"), QStringLiteral("-"), true, -1);
    AddMenuEntry(menu, QStringLiteral("itemPauseAll"), tr("全部暂停"), true, 2);
    AddMenuEntry(menu, QStringLiteral("itemResumeAll"), tr("全部开始"), true, 0);
    // The view and browse entries need a single pick.
    if (picks.size() == 1) {
        AddMenuEntry(menu, QStringLiteral("a3"), QStringLiteral("-"), true, -1);
        // The engine knows nothing more of a download only the record keeps.
        if (!m_service.isRemembered(picks.front().gid))
            AddMenuEntry(menu, QStringLiteral("itemView"), tr("查看下载信息"), true, 10);
        AddMenuEntry(menu, QStringLiteral("itemDfile"), tr("浏览文件"), true, 12);
    }
    AddMenuEntry(menu, QStringLiteral("a4"), QStringLiteral("-"), true, -1);
    AddMenuEntry(menu, QStringLiteral("itemHistory"), tr("下载历史…"), true, -1);
    // Before the first rebuild the time is the zero date, written without its time.
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    // lastRefreshTime is invalid before the first rebuild. The format depends only on a midnight
    // time, so a refresh at exactly 00:00:00 also shows the date alone.
    const QDateTime last = lastRefreshTime();
    const QDateTime when = last.isValid() ? last : zero;
    const QString stamp = WindowLocale().toString(
        when, when.time() == QTime(0, 0) ? tr("yyyy年M月d日") : tr("yyyy年M月d日 HH:mm:ss"));
    AddMenuEntry(menu, QStringLiteral("Loops"), tr("刷新-") + stamp, true, -1);
    return menu;
}

// Runs a menu command on the picks stored by pickForMenu, each branch filtering them to the ones
// the command applies to. Any name not matched above is taken as a queue move, and a name other
// than top, up or down moves to the end.
void Tfrm_index::runBatchCommand(const QString &name)
{
    const std::vector<ListPick> picks = m_picks;
    DownloadService::Outcome outcome;
    if (name == QLatin1String("itemStop")) {
        outcome = m_service.pauseMany(picksWhere(picks, Running));
    } else if (name == QLatin1String("itemStart")) {
        outcome = m_service.resumeMany(picksWhere(picks, {"paused"}));
    } else if (name == QLatin1String("itemRetry")) {
        outcome = m_service.retry(retriablePicks(picks));
    } else if (name == QLatin1String("itemDelete")) {
        // With no picks it returns with no message; otherwise the question gives the count and the
        // names before removal.
        const DownloadService::Picks all = picksWhere(picks, {});
        if (all.empty() ||
            !AskYesNo(tr("确认要删除这 ") + QString::number(all.size()) +
                      tr(" 项下载? 文件保留在原处:") + DownloadService::NamesForQuestion(all)))
            return;
        outcome = m_service.removeMany(all);
    } else if (name == QLatin1String("itemRemove")) {
        // The service builds the removal plan first; its question is asked, and the same plan is
        // carried out.
        const DownloadService::BatchRemovalQuestion plan =
            m_service.planRemovalWithFiles(picksWhere(picks, {}));
        if (!AskYesNo(plan.question))
            return;
        outcome = m_service.removeWithFiles(plan);
    } else if (name == QLatin1String("itemAddf")) {
        outcome = m_service.toggleFavourites(picksWhere(picks, {}));
        // A successful toggle replaces the service's text with a fixed success message.
        if (outcome.ok)
            outcome.text = tr("收藏操作成功!");
    } else if (name == QLatin1String("itemPauseAll")) {
        outcome = m_service.pauseAll();
    } else if (name == QLatin1String("itemResumeAll")) {
        outcome = m_service.resumeAll();
    } else {
        using Move = DownloadService::QueueMove;
        const Move move = name == QLatin1String("itemTop")    ? Move::First
                          : name == QLatin1String("itemUp")   ? Move::Up
                          : name == QLatin1String("itemDown") ? Move::Down
                                                              : Move::Last;
        outcome = m_service.moveInQueue(picksWhere(picks, Queued), move);
    }
    // An empty text shows nothing; otherwise ok decides between a plain and an error message.
    if (!outcome.text.isEmpty())
        ShowMessage(outcome.text, outcome.ok ? MsgPlain : MsgError);
}
