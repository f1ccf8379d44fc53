#pragma once

#include <QWidget>
#include <functional>

class DownloadService;
class FavouriteListModel;
class QMenu;
class QTableView;

// The page "收藏历史": the downloads kept as favourites, which can be
// downloaded again after the engine has forgotten them.
class FavouritesTab : public QWidget
{
    Q_OBJECT

public:
    // The shared dispatcher is not used: this list's entries are handled here.
    FavouritesTab(DownloadService &service, QMenu &pmeun,
                  std::function<void(const QString &)> popupMenuCommand, QWidget *parent = nullptr);

    QTableView *lv_histdown() const { return m_view; }
    FavouriteListModel *model() const { return m_model; }

    void FillFavouriteList();
    // Fills the shared menu with this list's entries for the current selection.
    void FillContextMenu();
    void FavouriteMenuCommand(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cst_HistlistShow();
    void lv_histdownMouseDown(const QPoint &position);
    void lv_histdownItemDblClick(int row);
    // False when the engine is not live: the rows then stay as they are.
    bool downloadAgain(int row);
    int selectedRow() const;

    DownloadService &m_service;
    QMenu &m_menu;
    QTableView *m_view = nullptr;
    FavouriteListModel *m_model = nullptr;
};
