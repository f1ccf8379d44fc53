#pragma once

#include "service/DownloadService.h"

#include <QSortFilterProxyModel>

class DownloadListModel;

// The download list as the user narrowed and ordered it: one state (or all),
// one category (or all), a piece of the name, and a column to sort on. Unsorted, the rows stay in
// the engine's order. It sits over the live model, so the rows the refresh
// updates in place are re-sorted and re-filtered one by one, not reset.
class DownloadListProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit DownloadListProxy(DownloadListModel &model, QObject *parent = nullptr);

    // StateCounts::Filter; All shows every row.
    void setStateFilter(int filter);
    int stateFilter() const { return m_filter; }
    // The number of a category (a row's "category"); -1 shows every row.
    void setCategoryFilter(int category);
    int categoryFilter() const { return m_category; }
    // Rows whose name holds text, letter case aside; "" shows every row.
    void setSearchText(const QString &text);
    QString searchText() const { return m_search; }

    // The model's row under a row of this view, -1 for none.
    int sourceRow(int proxyRow) const;
    // A sorted list is not the engine's order: nothing is dragged in it.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    DownloadListModel &m_model;
    int m_filter = StateCounts::All;
    int m_category = -1;
    QString m_search;
};
