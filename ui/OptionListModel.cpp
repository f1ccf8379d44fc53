/*
 * Presents the controller's option list as a table of name, value and default, reading the option
 * nodes again on each data call and keeping only a row count and a pointer to the default list.
 * setRowsFromOptions takes both from the controller inside a model reset; clearRows empties the
 * table before the options are reloaded, and rowValueChanged repaints one row after its value was
 * changed. OptionCellLookFor decides each cell's colour and weight from the value and its default.
 */
#include "ui/OptionListModel.h"

#include "ui/Theme.h"

#include "ui/Messages.h"

#include "engine/Exec.h"

#include <QFont>

#include <exception>

OptionCellLook OptionCellLookFor(int column, const QString &value, const QString &defaultValue)
{
    // The name column and any column number outside the table get the list's own look.
    if (column != OptionListModel::ValueColumn && column != OptionListModel::DefaultColumn)
        return {};
    // Compared before the column is looked at, so a differing value marks both cells: value "5"
    // against default "16" gives the alarm colour, bold, in columns 1 and 2, while "16" against
    // "16" gives the notice colour in column 1 and nothing in column 2.
    if (value != defaultValue)
        return {ThemeColour(Theme::Colour::Alarm), true};
    if (column == OptionListModel::ValueColumn)
        return {ThemeColour(Theme::Colour::Notice), false};
    return {};
}

OptionListModel::OptionListModel(tRunExec &controller, QObject *parent)
    : QAbstractTableModel(parent), m_controller(controller)
{
}

int OptionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : m_rows;
}

int OptionListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

const JsonNode *OptionListModel::option(int row) const
{
    if (row < 0 || row >= m_rows)
        return nullptr;
    // The options may have shrunk since the last refresh; such rows stay blank.
    const JsonNode &options = m_controller.RPC_Conf();
    return row < options.count() ? &options.at(row) : nullptr;
}

const JsonNode *OptionListModel::defaults() const
{
    return m_defaults;
}

QString OptionListModel::optionName(int row) const
{
    const JsonNode *node = option(row);
    return node ? node->name() : QString();
}

QString OptionListModel::optionValue(int row) const
{
    const JsonNode *node = option(row);
    return node ? node->text() : QString();
}

QString OptionListModel::defaultValue(const QString &name) const
{
    const JsonNode *list = defaults();
    return list ? list->valueText(name) : QString();
}

QVariant OptionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const JsonNode *node = option(index.row());
    if (!node)
        return {};
    const int column = index.column();
    switch (role) {
    case Qt::ToolTipRole:
        // The tooltip is the cell's own display text, escaped if Qt could take it for markup.
        return PlainTextTip(data(index, Qt::DisplayRole).toString());
    case Qt::DisplayRole:
        if (column == NameColumn)
            return node->name();
        if (column == ValueColumn)
            return node->text();
        // The default column. When the defaults could not be read this is an empty string, and
        // then any non-empty value is marked as differing.
        return defaultValue(node->name());
    case Qt::ForegroundRole:
    case Qt::FontRole: {
        if (column == NameColumn)
            return {};
        const OptionCellLook look =
            OptionCellLookFor(column, node->text(), defaultValue(node->name()));
        if (role == Qt::ForegroundRole)
            return look.color.isValid() ? QVariant(look.color) : QVariant();
        if (!look.bold)
            return {};
        // Only the weight is set, so the list's family and size still apply.
        QFont font;
        font.setBold(true);
        return font;
    }
    default:
        return {};
    }
}

QVariant OptionListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("配置名");
    case ValueColumn:
        return tr("配置值");
    case DefaultColumn:
        return tr("默认值");
    default:
        return {};
    }
}

void OptionListModel::clearRows()
{
    beginResetModel();
    m_rows = 0;
    endResetModel();
}

void OptionListModel::setRowsFromOptions()
{
    beginResetModel();
    // Cleared first, so when the read throws no pointer from an earlier refresh is left behind.
    m_defaults = nullptr;
    try {
        m_defaults = &m_controller.RPC_DefConf();
    } catch (const std::exception &) {
        // Reading the defaults may ask the engine; without one the cells stay empty.
    }
    m_rows = m_controller.RPC_Conf().count();
    endResetModel();
}

void OptionListModel::rowValueChanged(int row)
{
    // Repaints from the value cell to the default cell, since both change look when the value
    // does.
    if (row >= 0 && row < m_rows)
        Q_EMIT dataChanged(index(row, ValueColumn), index(row, DefaultColumn));
}
