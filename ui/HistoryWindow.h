#pragma once

#include "store/RecordStore.h"

#include <QAbstractTableModel>
#include <QDialog>

class DownloadService;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

// The records found by one search, as a table.
class HistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Why a download failed stands beside its state, where it can be read.
    enum Column { Name, State, Reason, Size, Added, Finished, Folder, Link, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setRecords(std::vector<DownloadRecord> records);
    const DownloadRecord &record(int row) const { return m_records[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The words the history shows for a recorded state.
    static QString StateText(const QString &state);

private:
    std::vector<DownloadRecord> m_records;
};

// Every download the program has recorded, to search and act on: add again,
// copy links, open folders, export and import lists, and clear records.
class HistoryWindow : public QDialog
{
    Q_OBJECT
public:
    HistoryWindow(DownloadService &service, QWidget *parent = nullptr);

    QLineEdit *searchField = nullptr;
    QComboBox *stateFilter = nullptr;
    QCheckBox *dateFilter = nullptr;
    QDateEdit *fromDate = nullptr;
    QDateEdit *toDate = nullptr;
    QTableView *table = nullptr;
    QLabel *countLabel = nullptr;
    QPushButton *againButton = nullptr;
    QPushButton *copyButton = nullptr;
    QPushButton *folderButton = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *importButton = nullptr;
    QPushButton *clearButton = nullptr;
    // The export button's menu: what it will write, said before it is chosen.
    QAction *exportSelectedAction = nullptr;
    QAction *exportAllAction = nullptr;
    HistoryModel *model = nullptr;

    // Runs the search now (typing waits a moment first).
    void search();
    std::vector<DownloadRecord> selectedRecords() const;

    void downloadAgain();
    void copyLinks();
    void openFolder();
    // Writes the selected records (selectedOnly) or every record to path, as
    // an aria2 input file, or as plain links when asLinks. Every record is
    // read and written on the store's thread, without a time limit; the
    // outcome, with the number written, is shown, and exportFinished says
    // it. A read that fails writes nothing: the file at path stays as it was.
    void exportTo(const QString &path, bool asLinks, bool selectedOnly = false);
    bool exporting() const { return m_exporting; }
    void importFrom(const QString &path);
    void forgetSelected();
    void forgetOlderThan(int days);
    void forgetAll();

Q_SIGNALS:
    void exportFinished(bool ok);

private:
    void exportDone(bool ok, const QString &text);
    void chooseExport(bool selectedOnly);
    void chooseImport();
    void updateButtons();

    DownloadService &m_service;
    QTimer *m_searchDelay = nullptr;
    RecordStore::Query::Order m_order = RecordStore::Query::Order::AddedNewest;
    bool m_exporting = false;
};
