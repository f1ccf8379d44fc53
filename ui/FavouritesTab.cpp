/*
 * Shows the favourite downloads in a single-selection table and acts on them through a shared
 * context menu. Each time the program brings the page forward, showEvent reloads the model from
 * the service's history snapshot. A right click fills the menu for the current selection. A chosen
 * entry comes back to FavouriteMenuCommand, which acts on the selected row's URL, folder or GID
 * and then reloads the list. The one exception is a download-again attempt that reports the engine
 * unreached, which leaves the list as it is. A double click shows one favourite's fields in a
 * message.
 */
#include "ui/FavouritesTab.h"
#include "ui/PlainHeaderView.h"

#include "service/DownloadService.h"
#include "sys/Fun.h"
#include "sys/Items.h"
#include "sys/Json.h"
#include "ui/FavouriteListModel.h"
#include "ui/MenuBuilder.h"
#include "ui/Messages.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

FavouritesTab::FavouritesTab(DownloadService &service, QMenu &pmeun,
                             std::function<void(const QString &)>, QWidget *parent)
    : QWidget(parent), m_service(service), m_menu(pmeun)
{
    setObjectName(QStringLiteral("cst_Histlist"));
    m_model = new FavouriteListModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("lv_histdown"));
    m_view->setAccessibleName(tr("收藏与历史"));
    m_view->setHorizontalHeader(new PlainHeaderView(m_view));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(true);
    m_view->setSortingEnabled(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    // Rows are one font line high plus 6 pixels, whatever the style's default row height.
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    m_view->horizontalHeader()->setSectionsClickable(false);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setColumnWidth(FavouriteListModel::NameColumn, 350);
    m_view->setColumnWidth(FavouriteListModel::DirColumn, 180);
    m_view->setColumnWidth(FavouriteListModel::UrlColumn, 200);
    // The GID stays in the model for the menu commands but is never shown.
    m_view->setColumnHidden(FavouriteListModel::GidColumn, true);

    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { lv_histdownItemDblClick(index.row()); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this,
            &FavouritesTab::lv_histdownMouseDown);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void FavouritesTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window coming back from the task bar is not the page being brought to the front.
    if (!event->spontaneous())
        cst_HistlistShow();
}

void FavouritesTab::cst_HistlistShow()
{
    FillFavouriteList();
}

void FavouritesTab::FillFavouriteList()
{
    m_model->rebuild(m_service.historySnapshot());
}

int FavouritesTab::selectedRow() const
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    // -1 means nothing is selected. With SingleSelection there is at most one selected row.
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void FavouritesTab::FillContextMenu()
{
    JsonNode entries;
    // The row commands and the clear-all entry are offered only when a row is selected. With
    // nothing selected, only the refresh entry appears.
    if (selectedRow() >= 0) {
        AddMenuEntry(entries, QStringLiteral("listdown"), tr("下载此项"), true, 0);
        AddMenuEntry(entries, QStringLiteral("a1"), QStringLiteral("-"), true, -1);
        AddMenuEntry(entries, QStringLiteral("listremF"), tr("移除收藏"), true, 1);
        AddMenuEntry(entries, QStringLiteral("listcleall"), tr("移除所有收藏"), true, 7);
        AddMenuEntry(entries, QStringLiteral("a2"), QStringLiteral("-"), true, -1);
    }
    AddMenuEntry(entries, QStringLiteral("listret"), tr("刷新列表"), true, 8);
    // The menu outlives a click; a page that is gone by then takes no command.
    QPointer<FavouritesTab> self(this);
    BuildMenu(m_menu, entries, [self](const QString &name) {
        if (self)
            self->FavouriteMenuCommand(name);
    });
}

void FavouritesTab::lv_histdownMouseDown(const QPoint &position)
{
    FillContextMenu();
    // customContextMenuRequested gives viewport coordinates, so the position is mapped from the
    // viewport, not the view. This keeps the menu under the pointer below the header.
    PopupMenuAt(m_menu, m_view->viewport()->mapToGlobal(position));
}

void FavouritesTab::FavouriteMenuCommand(const QString &name)
{
    const int row = selectedRow();
    // The GID is copied before acting because FillFavouriteList at the end rebuilds the rows the
    // selection points into.
    const QString key = row >= 0 ? m_model->row(row).gid : QString();

    if (name == QLatin1String("listdown")) {
        // Only a failed download-again returns early. With no selection the command falls through
        // to the refresh.
        if (row >= 0 && !downloadAgain(row))
            return;
    } else if (name == QLatin1String("listremF")) {
        // An empty GID removes nothing, but the list is still refreshed.
        if (!key.isEmpty())
            m_service.releaseFavourite(key);
    } else if (name == QLatin1String("listcleall")) {
        m_service.releaseAllFavourites();
    }
    // Every name reaches this refresh, including the refresh entry itself and unknown names.
    FillFavouriteList();
}

bool FavouritesTab::downloadAgain(int row)
{
    // The reference points into the model's rows; nothing reloads them before it is last used.
    const FavouriteRow &favourite = m_model->row(row);
    try {
        const DownloadService::Outcome outcome =
            m_service.downloadAgain(favourite.url, favourite.dir);
        ShowMessage(outcome.text);
        // Not live: the rows stay as they are.
        return outcome.engineReached;
    } catch (const std::exception &error) {
        // The client could not be set up (no program folder, no engine executable).
        ShowMessage(tr("增加下载失败!") + QLatin1Char('\r') + QString::fromUtf8(error.what()));
    }
    // A failure to set up the client still counts as reached, so the caller goes on to reload the
    // list.
    return true;
}

void FavouritesTab::lv_histdownItemDblClick(int row)
{
    // Guards against a row outside the current snapshot.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const FavouriteRow &favourite = m_model->row(row);
    const QChar lf = QLatin1Char('\n');
    ShowMessage(favourite.name + QLatin1Char('\r') + favourite.dir + lf + favourite.url + lf +
                favourite.gid + lf);
}
