/*
 * A tab that shows the download service's global options in a read-only table backed by
 * OptionListModel. Each show that is not spontaneous reloads the options under a busy cursor. A
 * right click builds a one-entry context menu whose command goes to the owner's callback, and a
 * double click opens GlobalOptionEditor for the row and sends the new value to the service. The
 * value and default columns are kept at least ValueMinimumWidth pixels wide.
 */
#include "ui/PlainHeaderView.h"
#include "ui/OptionsTab.h"

#include "engine/Exec.h"
#include "service/DownloadService.h"
#include "sys/Fun.h"
#include "sys/Json.h"
#include "ui/GlobalOptionEditor.h"
#include "ui/MenuBuilder.h"
#include "ui/Messages.h"
#include "ui/OptionListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace {

const int ValueMinimumWidth = 100;

// The busy cursor for the length of a blocking refresh, also when it throws.
class BusyCursor
{
public:
    // Override cursors stack, so each constructor is paired with exactly one restore in the
    // destructor.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

OptionsTab::OptionsTab(DownloadService &service, QMenu &pmeun,
                       std::function<void(const QString &)> popupMenuCommand, QWidget *parent)
    : QWidget(parent), m_service(service), m_menu(pmeun), m_command(std::move(popupMenuCommand))
{
    setObjectName(QStringLiteral("cst_conf"));
    // The model keeps a reference to the service's controller, so the service has to outlive this
    // tab.
    m_model = new OptionListModel(m_service.controller(), this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("lv_conf"));
    m_view->setAccessibleName(tr("下载服务的选项"));
    m_view->setHorizontalHeader(new PlainHeaderView(m_view));
    m_view->setModel(m_model);

    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(13);
    m_view->setFont(font);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are never edited in place; changes go through the editor dialog.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setShowGrid(true);
    m_view->setSortingEnabled(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    m_view->horizontalHeader()->setSectionsClickable(false);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setStretchLastSection(false);
    m_view->setColumnWidth(OptionListModel::NameColumn, 120);
    m_view->setColumnWidth(OptionListModel::ValueColumn, 180);
    m_view->setColumnWidth(OptionListModel::DefaultColumn, 180);
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            &OptionsTab::keepMinimumWidth);

    // Enter only moves through the list; the editor opens on a double click.
    connect(m_view, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { EditGlobalOption(index.row()); });
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &OptionsTab::lv_confMouseDown);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void OptionsTab::keepMinimumWidth(int column, int, int newSize)
{
    if ((column == OptionListModel::ValueColumn || column == OptionListModel::DefaultColumn) &&
        newSize < ValueMinimumWidth)
        m_view->setColumnWidth(column, ValueMinimumWidth);
}

void OptionsTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window coming back from the task bar is not the page being brought to the front.
    if (!event->spontaneous())
        cst_confShow();
}

void OptionsTab::cst_confShow()
{
    RefreshOptionList();
}

void OptionsTab::RefreshOptionList()
{
    BusyCursor busy;
    // Emptied before the reload, so the view holds no rows while the option list is replaced.
    m_model->clearRows();
    try {
        m_service.reloadOptions();
    } catch (const std::exception &) {
        // No engine client to be had: the options last loaded are shown.
    }
    // Reached even after a failed reload, so the table does not stay empty from clearRows.
    m_model->setRowsFromOptions();
}

void OptionsTab::FillContextMenu()
{
    JsonNode entries;
    // "confRf" is the name the callback receives when this entry is clicked.
    AddMenuEntry(entries, QStringLiteral("confRf"), tr("强制刷新"), true, -1);
    BuildMenu(m_menu, entries, m_command);
}

void OptionsTab::lv_confMouseDown(const QPoint &position)
{
    FillContextMenu();
    // The position arrives in viewport coordinates; the menu needs screen coordinates.
    PopupMenuAt(m_menu, m_view->viewport()->mapToGlobal(position));
}

void OptionsTab::EditGlobalOption(int row)
{
    const QString name = m_model->optionName(row);
    // An empty name means the row is out of range or the option list shrank since the last
    // refresh.
    if (name.isEmpty())
        return;
    const QString defaultValue = m_model->defaultValue(name);

    QString value;
    {
        GlobalOptionEditor editor(name, m_model->optionValue(row), defaultValue, window());
        if (editor.exec() != QDialog::Accepted)
            return;
        value = editor.newValue();
    }
    if (value.isEmpty())
        return;

    bool applied = false;
    try {
        applied = m_service.changeGlobalOption(name, value);
    } catch (const std::exception &e) {
        // A value the client refuses to send (a line break in it) or a
        // client that cannot even be set up: the reason is shown as it is.
        ShowMessage(name + QLatin1Char('\r') + QString::fromUtf8(e.what()), MsgError);
        return;
    }
    if (applied) {
        // Only this row's value and default cells are repainted; the row count is unchanged.
        m_model->rowValueChanged(row);
        return;
    }
    // The service did not take the value; the message tells a running engine that turned it down
    // apart from one that is not running.
    const QString reason = m_service.controller().IsRuning
                               ? tr("部分全局配置值有限制/或者是禁止修改的,请重新操作多几次")
                               : tr("服务未启动,无法全局修改");
    ShowMessage(name + QLatin1Char('\r') + reason, MsgError);
}
