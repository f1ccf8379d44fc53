#pragma once

#include <QAbstractTableModel>
#include <QColor>

class JsonNode;
class tRunExec;

// How one cell of the option list is drawn: an invalid colour keeps the
// list's own text colour.
struct OptionCellLook
{
    QColor color;
    bool bold = false;
    bool operator==(const OptionCellLook &) const = default;
};

// A value that differs from its default is red and bold in both value cells;
// one that equals it is blue in the value cell only. The name cell is never marked.
OptionCellLook OptionCellLookFor(int column, const QString &value, const QString &defaultValue);

// The engine's global options, read from controller's lists whenever a
// cell is painted; the model keeps only the row count of the last refresh.
class OptionListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, ValueColumn, DefaultColumn, ColumnCount };

    explicit OptionListModel(tRunExec &controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Empties the list; the rows come back with setRowsFromOptions.
    void clearRows();
    // Row count := the options' member count now; the defaults are the
    // controller's default list, looked up by name at paint time.
    void setRowsFromOptions();
    void rowValueChanged(int row);

    QString optionName(int row) const;
    QString optionValue(int row) const;
    QString defaultValue(const QString &name) const;

private:
    tRunExec &m_controller;
    const JsonNode *option(int row) const;

    const JsonNode *defaults() const;

    int m_rows = 0;
    // The default list is reloaded by the controller on each read (from its
    // file or the engine), so it is fetched once per refresh and read in place.
    const JsonNode *m_defaults = nullptr;
};
