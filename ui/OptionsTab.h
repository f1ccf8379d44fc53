#pragma once

#include <QWidget>
#include <functional>

class DownloadService;
class OptionListModel;
class QMenu;
class QTableView;

// The page "配置管理": the engine's global options beside their defaults, and
// an editor that changes one option in the running engine.
class OptionsTab : public QWidget
{
    Q_OBJECT

public:
    OptionsTab(DownloadService &service, QMenu &pmeun,
               std::function<void(const QString &)> popupMenuCommand, QWidget *parent = nullptr);

    QTableView *lv_conf() const { return m_view; }
    OptionListModel *model() const { return m_model; }

    // Asks the engine for its options again and shows them.
    void RefreshOptionList();
    void EditGlobalOption(int row);
    // Fills the shared menu with this list's one entry.
    void FillContextMenu();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void cst_confShow();
    void lv_confMouseDown(const QPoint &position);
    void keepMinimumWidth(int column, int oldSize, int newSize);

    DownloadService &m_service;
    QMenu &m_menu;
    std::function<void(const QString &)> m_command;
    QTableView *m_view = nullptr;
    OptionListModel *m_model = nullptr;
};
